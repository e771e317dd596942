#pragma once
// The blocked-site notifications of the notifications subsystem, as split routing reaches them:
// its history bound to the notification owner, the active notice receipt, the owner's choice and
// the built-in history texts. Until that subsystem installs its own, the inert defaults keep the
// history "unavailable" (so the daemon's own list is used), give no receipt, and keep the choice
// in the older unscoped preference "split_block_notify".
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "services/notifications/reminder_account.h"
#include "services/split_routing/split_blocked_sites.h"
#include "utils/seam.h"

namespace quelvo {

// The active blocked-notice receipt: renewed as a whole, so identity tells two apart. Only the
// fields fixed for the custody (and the permission) are here, so a snapshot that moves the
// history's generations does not read as another custody; the session binding stays with the
// notifications subsystem.
struct BlockedOsStart {
  std::string id;
  std::string permission;  // the recorded notification permission ("denied" when refused)
  std::string ownerEpoch, commandNonce, payloadSha256, serviceId;
  bool operator==(const BlockedOsStart&) const = default;
};

inline constexpr const char* kSplitBlockNotifyKey = "split_block_notify";

struct BlockedNoticeSeams : SeamTable {
  // "available" or "unavailable".
  ValueNotifier<std::string> availability{"unavailable"};
  Seam<Task<std::vector<BlockedSite>>()> fetch;
  Seam<Task<void>()> clear;
  Seam<std::optional<BlockedOsStart>()> activeReceipt;
  Seam<bool(const BlockedOsStart&)> isCurrentReceipt;
  Seam<Task<bool>()> notificationsOn;
  // Throws when the choice could not be stored.
  Seam<Task<void>(bool)> setNotifications;
  // The three history texts for a language tag: waiting, unavailable, the notifications note.
  Seam<std::vector<std::string>(std::string)> historyForLanguage;
  Seam<ReminderAccountScope()> captureOwner;

  BlockedNoticeSeams();
  static void resetForTest();
};

BlockedNoticeSeams& blockedNoticeSeams();

}  // namespace quelvo
