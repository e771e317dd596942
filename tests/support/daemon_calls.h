#pragma once
// The daemon calls the app has open, for a fixture's quiet check: a connector around the real one
// that counts the connections the app holds, from the connect until the caller lets go of it (a
// call lets go once its reply is read). The status feed holds its connection for good, and a call
// the fake daemon answers with silence stays open on purpose: once the daemon has marked either,
// it no longer counts, so busy() may stay true a little longer than the app is busy, never
// shorter.
#include <gio/gio.h>

#include <memory>
#include <string>

#include "fakes/fake_daemon.h"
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
