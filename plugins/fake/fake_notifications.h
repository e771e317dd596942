#pragma once
// Records shown notifications; failNext makes the next shows throw "unavailable".
#include <string>
#include <vector>

#include "platform/desktop_notifications.h"

namespace quelvo::fake {

class FakeNotifications : public DesktopNotifications {
 public:
  struct Shown {
    int id;
    std::string title, body;
  };
  std::vector<Shown> shown;
  int failNext = 0;
  Task<void> show(int id, std::string title, std::string body) override {
    if (failNext > 0) {
      --failNext;
      throw PlatformException("unavailable", "no notification server");
    }
    shown.push_back({id, std::move(title), std::move(body)});
    return readyTask();
  }
};

}  // namespace quelvo::fake
