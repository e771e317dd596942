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
  unsigned id = 0;                   // the id the server answered
  std::vector<std::string> actions;  // key, label, key, label, ...
  std::vector<std::string> hints;    // the hint names
};

struct FakeDesktopBusOptions {
  bool watcher = true;  // own "org.kde.StatusNotifierWatcher"
  bool hostRegistered = true;
  bool notifications = true;  // own "org.freedesktop.Notifications"
  bool actions = true;        // announce the "actions" capability
  bool bodyMarkup = false;    // announce "body-markup"
};

class FakeDesktopBus {
 public:
  // Connects to the bus at that address; throws std::runtime_error when it cannot.
  FakeDesktopBus(const std::string& address, FakeDesktopBusOptions options);
  ~FakeDesktopBus();

  void setHostRegistered(bool registered) { hostRegistered_ = registered; }
  std::vector<ShownNotification> notifications() const;
  std::vector<unsigned> closed() const;
  // How often a tray item registered itself with the watcher (a panel rebuilds it each time).
  int itemRegistrations() const { return itemRegistrations_; }
  // As the server would: a click on an action ("default" for the body), or a close.
  void invokeAction(unsigned id, const std::string& key);
  void closeNotification(unsigned id, unsigned reason = 2);

 private:
  void run(std::string address);

  FakeDesktopBusOptions options_;
  std::atomic<bool> hostRegistered_;
  std::atomic<int> itemRegistrations_{0};
  mutable std::mutex mutex_;
  std::vector<ShownNotification> shown_;
  std::vector<unsigned> closed_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  std::string failure_;
  std::atomic<bool> ready_{false};
  std::thread thread_;

  friend struct FakeDesktopBusCalls;
};

}  // namespace quelvo::testing_support
