#pragma once
// Blocked-site notices and their ledger: which desktop ids this custody issued (withdrawn when it
// ends, also after a restart) and which notice each id carries, so that a tap can be proven to
// come from a notice of this custody.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "services/notifications/blocked_os_notifications.h"
#include "services/notifications/local_notifier.h"

namespace quelvo {

inline constexpr const char* kBlockedOsOwnedIdsKey = "notifications.blocked_os_owned_ids.v1";
inline constexpr const char* kBlockedOsTapsKey = "notifications.blocked_os_taps.v1";
inline constexpr const char* kBlockedOsNoticeKind = "blocked_site_native_v1";

struct BlockedOsNotice {
  std::shared_ptr<BlockedOsOwner> owner;
  int id = 0;
  std::string noticeId, title, body, actionTitle;

  bool valid() const;
  // {"kind", "owner_epoch", "notice_id"} as JSON text.
  std::string payload() const;
  BlockedOwnedNotice owned() const;
  // 43000 plus the seq modulo 64.
  static int idForSeq(int64_t seq);
};

// A lower-case UUID version 4 from the secure random source.
std::string blockedOsUuid();
bool blockedOsUuidText(const std::string& text);

class BlockedOsLedger {
 public:
  static Task<bool> remember(BlockedOsNotice notice);
  static Task<std::vector<int>> inventory();
  static Task<void> forgetInventory();
  static Task<bool> ownsTap(std::shared_ptr<BlockedOsOwner> owner, std::optional<int> id,
                            std::string noticeId);

  static std::set<int>& _issued();
  static void resetForTest();
};

}  // namespace quelvo
