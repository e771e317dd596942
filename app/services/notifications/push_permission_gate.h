#pragma once
// Asks for the notification permission at most once: a global flag, else the owner's
// `permissionRequested`. On this desktop push permission cannot be asked, so the connect-time
// ask ends at once; it still runs one at a time.
#include <functional>

#include "foundation/task.h"

namespace quelvo {

inline constexpr const char* kPushPermissionAskedKey = "notifications.push_permission_asked.v1";

class PushPermissionGate {
 public:
  static PushPermissionGate& instance();

  Task<bool> wasAsked();
  Task<void> markAsked();
  // Returns at once while an earlier ask runs.
  Task<void> onVpnConnected(bool fresh = false);
  bool busy() const { return busy_; }

  // Whether push permission can be asked here (never on this desktop); tests replace it.
  std::function<Task<bool>()> supportedProbe;

  static void resetForTest();

 private:
  Task<void> _onVpnConnected(bool fresh);
  bool busy_ = false;
};

// Opens the system's notification settings: nothing to open on this desktop.
Task<void> openSystemNotificationSettings();

}  // namespace quelvo
