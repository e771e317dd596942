#pragma once
// Desktop notifications (the session's notification server).
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "channels/method_result.h"
#include "foundation/task.h"

namespace quelvo {

// One button of a notice: the key reported back and its label.
struct DesktopNotificationAction {
  std::string key;
  std::string label;
};

struct DesktopNotificationDetails {
  std::vector<DesktopNotificationAction> actions;
};

// A tap, an action or a close: the notice's id and payload, the action key (none for the body).
struct DesktopNotificationResponse {
  int id = 0;
  std::string payload;
  std::optional<std::string> actionKey;
  bool dismissed = false;
};

class DesktopNotifications {
 public:
  static constexpr const char* kServiceName = "desktop_notifications";
  using OnResponse = std::function<void(const DesktopNotificationResponse&)>;
  virtual ~DesktopNotifications() = default;
  // Connects to the notification server; true when one answered. Responses of notices shown
  // afterwards reach `onResponse`; a body click is reported without an action key.
  virtual Task<bool> initialize(std::string defaultActionLabel, OnResponse onResponse) = 0;
  // Shows the notification with this id; a later one with the same id replaces it. Throws
  // PlatformException "unavailable" when no notification server answers.
  virtual Task<void> show(int id, std::string title, std::string body,
                          DesktopNotificationDetails details, std::string payload) = 0;
  Task<void> show(int id, std::string title, std::string body) {
    return show(id, std::move(title), std::move(body), {}, std::string());
  }
  virtual Task<void> cancel(int id) = 0;
  // The ids on screen; this desktop cannot list them (PlatformException "unsupported").
  virtual Task<std::vector<int>> listDelivered() {
    throw PlatformException("unsupported", "delivered notices cannot be listed");
  }
};

}  // namespace quelvo
