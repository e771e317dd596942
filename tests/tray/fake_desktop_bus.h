// The desktop's side of the session bus for tray tests: a StatusNotifierWatcher (with or without a
// registered host) and a notification server that records what it is asked to show. Served from a
// thread of its own so that blocking calls of the code under test still get their answers.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GDBusConnection GDBusConnection;

namespace quelvo::testing_support {

struct ShownNotification {
  std::string appName, summary, body;
  unsigned replacesId = 0;
};

struct FakeDesktopBusOptions {
  bool watcher = true;  // own "org.kde.StatusNotifierWatcher"
  bool hostRegistered = true;
  bool notifications = true;  // own "org.freedesktop.Notifications"
};

class FakeDesktopBus {
 public:
  // Connects to the bus at that address; throws std::runtime_error when it cannot.
  FakeDesktopBus(const std::string& address, FakeDesktopBusOptions options);
  ~FakeDesktopBus();

  void setHostRegistered(bool registered) { hostRegistered_ = registered; }
  std::vector<ShownNotification> notifications() const;

 private:
  void run(std::string address);

  FakeDesktopBusOptions options_;
  std::atomic<bool> hostRegistered_;
  mutable std::mutex mutex_;
  std::vector<ShownNotification> shown_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  std::string failure_;
  std::atomic<bool> ready_{false};
  std::thread thread_;

  friend struct FakeDesktopBusCalls;
};

}  // namespace quelvo::testing_support
