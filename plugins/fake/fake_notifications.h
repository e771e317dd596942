#pragma once
// Records shown and cancelled notifications; failNext makes the next shows throw "unavailable";
// initAnswer scripts initialize; respond() fires a response as the server would.
#include <string>
#include <vector>

#include "platform/desktop_notifications.h"

namespace quelvo::fake {

class FakeNotifications : public DesktopNotifications {
 public:
  struct Shown {
    int id;
    std::string title, body;
    DesktopNotificationDetails details;
    std::string payload;
  };
  std::vector<Shown> shown;
  std::vector<int> cancelled;
  int failNext = 0;
  bool initAnswer = true;
  int initCalls = 0;
  std::string defaultActionLabel;
  OnResponse onResponse;

  Task<bool> initialize(std::string label, OnResponse response) override {
    ++initCalls;
    defaultActionLabel = std::move(label);
    onResponse = std::move(response);
    return readyTask(initAnswer);
  }
  using DesktopNotifications::show;
  Task<void> show(int id, std::string title, std::string body, DesktopNotificationDetails details,
                  std::string payload) override {
    if (failNext > 0) {
      --failNext;
      throw PlatformException("unavailable", "no notification server");
    }
    shown.push_back(
        {id, std::move(title), std::move(body), std::move(details), std::move(payload)});
    return readyTask();
  }
  Task<void> cancel(int id) override {
    cancelled.push_back(id);
    return readyTask();
  }
  // A body click (no key), an action, or a close, for the last notice shown with this id.
  void respond(int id, std::optional<std::string> actionKey = std::nullopt,
               bool dismissed = false) {
    std::string payload;
    for (const auto& s : shown)
      if (s.id == id) payload = s.payload;
    if (onResponse) onResponse({id, payload, std::move(actionKey), dismissed});
  }
};

}  // namespace quelvo::fake
