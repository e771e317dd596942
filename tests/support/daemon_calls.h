#pragma once
// The daemon calls the app has open, for a fixture's quiet check: a connector around the real one
// that counts the connections the app holds, from the connect until the caller lets go of it (a
// call lets go once its reply is read). The status feed holds its connection for good, and a call
// the fake daemon answers with silence stays open on purpose: once the daemon has marked either,
// it no longer counts, so busy() may stay true a little longer than the app is busy, never
// shorter.
#include <gio/gio.h>

#include <chrono>
#include <memory>
#include <string>

#include "fakes/fake_daemon.h"
#include "foundation/scheduler.h"
#include "services/my_vpn/daemon_transport.h"

namespace quelvo::testing {

class DaemonCallCount {
 public:
  DaemonCallCount()
      : seam_([open = open_](const std::string& path, GCancellable* cancellable) {
          return counted(open, path, cancellable);
        }) {}
  DaemonCallCount(const DaemonCallCount&) = delete;
  DaemonCallCount& operator=(const DaemonCallCount&) = delete;

  // Connections connecting or held by the app.
  int open() const { return *open_; }
  // A call (not the feed's subscription, nor one the daemon leaves unanswered on purpose) is
  // connecting or waiting for its reply.
  bool busy(const fakes::FakeDaemon& daemon) const {
    return *open_ > static_cast<int>(daemon.subscriberCount() + daemon.silentCount());
  }
  // Real I/O and the timers due now until no call is on its way for two turns in a row (a reply
  // handled in one turn may start the next call), for a fixture without MyAPI's quiet check.
  bool waitIdle(FakeScheduler& clock, const fakes::FakeDaemon& daemon,
                std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    int idle = 0;
    return runMainLoopUntil(
        [&] {
          clock.runUntilIdle();
          idle = busy(daemon) ? 0 : idle + 1;
          return idle >= 2;
        },
        limit);
  }

 private:
  static Task<DaemonConnectOutcome> counted(std::shared_ptr<int> open, std::string path,
                                            GCancellable* cancellable) {
    ++*open;
    DaemonConnectOutcome outcome;
    try {
      outcome = co_await connectDaemonSocket(path, cancellable);
    } catch (...) {
      --*open;
      throw;
    }
    if (!outcome.connection) {
      --*open;
      co_return outcome;
    }
    auto held = std::move(outcome.connection);
    GSocketConnection* raw = held.get();
    outcome.connection = DaemonConnectionPtr(raw, [held, open](GSocketConnection*) mutable {
      held.reset();
      --*open;
    });
    co_return outcome;
  }

  std::shared_ptr<int> open_ = std::make_shared<int>(0);
  ScopedDaemonConnector seam_;
};

}  // namespace quelvo::testing
