#pragma once
// The down split exits whose warning the user closed, by service id, kept across restarts in the
// preference string list "split_exit_dismissed" (sorted, not scoped to an account). A dismissal is
// forgotten as soon as its service is no longer down or no longer listed, so the warning returns
// the next time that service goes down. An exit is down when the services list marks it with a
// split exit status; missing exits are split_missing_exits.h's.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "models/active_service.h"
#include "services/prefs/stored_string_list.h"

namespace quelvo {

inline constexpr const char* kSplitExitDismissedKey = "split_exit_dismissed";

class SplitExitDismissals {
 public:
  static SplitExitDismissals& instance();
  static void resetForTest();

  // Once per process: the stored ids joined with those dismissed before; loaded also after a
  // failed read.
  Task<void> load();
  // Keeps the dismissed ids of listed services that are still down; an empty list or an empty set
  // changes nothing.
  Task<void> reconcile(ActiveServiceList services);
  // Adds the ids; saves when the set grew.
  Task<void> dismiss(std::vector<std::string> ids);

  // Raised by one whenever dismissed changes or loading ends.
  ValueNotifier<int64_t> revision{0};
  const std::set<std::string>& dismissed() const { return dismissed_; }
  bool loaded() const { return stored_.loaded(); }

 private:
  void _raise() { revision.setValue(revision.value() + 1); }
  Task<void> _save();

  std::set<std::string> dismissed_;
  StoredStringListLoad stored_;
};

}  // namespace quelvo
