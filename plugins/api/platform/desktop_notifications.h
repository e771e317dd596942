#pragma once
// Desktop notifications (the session's notification server).
#include <string>

#include "channels/method_result.h"
#include "foundation/task.h"

namespace quelvo {

class DesktopNotifications {
 public:
  static constexpr const char* kServiceName = "desktop_notifications";
  virtual ~DesktopNotifications() = default;
  // Shows the notification with this id; a later one with the same id replaces it. Throws
  // PlatformException "unavailable" when no notification server answers.
  virtual Task<void> show(int id, std::string title, std::string body) = 0;
};

}  // namespace quelvo
