#pragma once
// The daemon's own word when its tunnel changes: one connection subscribed to its "events" lines.
// Followers re-read the status when told, so nothing needs to ask the daemon on a beat. The
// connection ends when the daemon goes; `start` opens it again (the daemon's presence says when).
#include <memory>

#include "foundation/lifetime.h"
#include "foundation/notifier.h"
#include "foundation/task.h"

namespace quelvo {

class DaemonStatusFeed {
 public:
  static DaemonStatusFeed& instance();
  // A fresh feed that follows nothing (the old one's connection is closed).
  static void resetForTest();

  DaemonStatusFeed() = default;
  ~DaemonStatusFeed();
  DaemonStatusFeed(const DaemonStatusFeed&) = delete;
  DaemonStatusFeed& operator=(const DaemonStatusFeed&) = delete;

  // Opens the subscription unless one is open or opening. Returns at once.
  void start();
  // Fires for every line the daemon pushes, and once when the subscription ends.
  const ChangeNotifier& changes() const { return changes_; }
  // The subscription is open.
  bool following() const { return following_; }
  // False once the daemon refused the subscription: its followers have to ask on their own.
  bool offered() const { return offered_; }

 private:
  struct Connection;
  Task<void> run(std::shared_ptr<Connection> connection);

  ChangeNotifier changes_;
  std::shared_ptr<Connection> open_;
  bool following_ = false, offered_ = true;
  LifetimeGuard lifetime_;
};

}  // namespace quelvo
