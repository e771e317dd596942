// Whether the daemon answers, as the calls and the watch on its socket's path find it.
#include "services/my_vpn/daemon_presence.h"

#include <gtest/gtest.h>

#include "daemon_fixture.h"
#include "services/my_vpn/daemon_transport.h"

namespace quelvo::testing_support {
namespace {

using namespace std::chrono_literals;

class DaemonPresenceTest : public DaemonFixture {
 protected:
  DaemonPresenceState presence() const { return DaemonPresence::instance().state().value(); }
};

// What each kind of connect says of the daemon; a connect that only hangs says nothing.
TEST_F(DaemonPresenceTest, EachConnectOutcomeMovesThePresenceItShows) {
  struct Case {
    const char* name;
    std::optional<DaemonConnectOutcome> outcome;  // none: the real socket
    DaemonPresenceState want;
    std::optional<std::string> reason;
  };
  const Case cases[] = {
      {"refused", DaemonConnectOutcome{nullptr, true, "Permission denied"},
       DaemonPresenceState::accessDenied, "linux_daemon_access_denied"},
      {"missing", DaemonConnectOutcome{nullptr, false, "No such file or directory"},
       DaemonPresenceState::notRunning, "linux_daemon_not_running"},
      {"answering", std::nullopt, DaemonPresenceState::answering, std::nullopt},
  };
  EXPECT_EQ(presence(), DaemonPresenceState::unknown);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ScopedDaemonConnector> seam;
    if (c.outcome) {
      seam.emplace([o = *c.outcome](const std::string&, GCancellable*) { return readyTask(o); });
    }
    (void)await(DaemonClient::status());
    EXPECT_EQ(presence(), c.want);
    EXPECT_EQ(DaemonPresence::instance().reasonKey(), c.reason);
  }

  Completer<DaemonConnectOutcome> hung;
  ScopedDaemonConnector hanging([&](const std::string&, GCancellable*) { return hung.future(); });
  auto reply = DaemonClient::status();
  clock.advance(3s);
  ASSERT_TRUE(reply.done());
  EXPECT_EQ(presence(), DaemonPresenceState::answering);
  hung.complete(DaemonConnectOutcome{nullptr, false, "cancelled"});
  clock.runUntilIdle();
}

// After one call, the daemon's leaving and its return on the same socket are seen without any
// call of ours.
TEST_F(DaemonPresenceTest, TheSocketsRemovalAndReturnAreSeenWithoutACall) {
  (void)await(DaemonClient::status());
  ASSERT_EQ(presence(), DaemonPresenceState::answering);
  daemon->stop();
  EXPECT_TRUE(runMainLoopUntil([&] { return presence() == DaemonPresenceState::notRunning; }));
  daemon->start();
  EXPECT_TRUE(runMainLoopUntil([&] { return presence() == DaemonPresenceState::answering; }));
}

}  // namespace
}  // namespace quelvo::testing_support
