#pragma once
// Closing home's suspended notice hides it for a day per service; it comes back early when a
// service enters its last day before deletion. Not per account: service ids are global.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "models/checkout_orders.h"

namespace quelvo {

inline constexpr const char* kSuspendedNoticeDismissedKey = "suspended_notice_dismissed";
inline constexpr auto kSuspendedNoticeHideFor = std::chrono::seconds(86400);

using SuspendedDismissalMap = std::map<std::string, std::chrono::system_clock::time_point>;

class SuspendedNoticeDismissals {
 public:
  static SuspendedNoticeDismissals& instance();

  // Reads the stored dismissals once per process; one made meanwhile wins.
  Task<void> load();
  // The services the notice lists, or none when it stays hidden.
  std::vector<SuspendedService> visible(const std::vector<SuspendedService>& services) const;
  bool isHidden(const SuspendedService& service) const;
  void dismiss(const std::vector<SuspendedService>& services);
  // Raised after loading and after every dismissal.
  ValueNotifier<int64_t>& revision() { return revision_; }
  bool loaded() const { return loaded_; }

  static void resetForTest();

 private:
  static Task<void> _write(SuspendedDismissalMap dismissals);

  ValueNotifier<int64_t> revision_{0};
  SuspendedDismissalMap dismissals_;
  bool loaded_ = false;
  bool loading_ = false;
};

// The stored value: each entry whose value reads as whole milliseconds since the epoch.
SuspendedDismissalMap suspendedDismissalsFromStored(std::string_view text);

}  // namespace quelvo
