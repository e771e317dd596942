// The premium engine's native channel on this desktop: no handler, so every call takes its
// fallback; and the premium protocol is available exactly when the daemon offers it.
#include <gtest/gtest.h>

#include "channels/channel_names.h"
#include "channels/method_channel.h"
#include "daemon/daemon_fixture.h"
#include "fake/fake_platform.h"
#include "foundation/scheduler.h"
#include "services/my_vpn/events/connection_events.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"

namespace quelvo {
namespace {

class KestrixChannelTest : public ::testing::Test {
 protected:
  // Drives the fake scheduler's due work on each turn of the main loop until the task is done,
  // since a coroutine here could wait on either. The result is copied out because the task is only
  // borrowed, and a task without a value skips that step.
  template <class T>
  T await(const Task<T>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    }));
    if constexpr (!std::is_void_v<T>) return T(task.get());
  }
  // Every method gets the same reply until the next call of answer(). The coroutine reads the
  // reply from the lambda object and not from its own frame, so the handler must not be replaced
  // while a call is running. The tests await each call before they set a new answer.
  void answer(EncodableValue reply) {
    channel.setMethodCallHandler([reply](const MethodCall&) -> Task<MethodResult> {
      co_return MethodResult::success(reply);
    });
  }

  ScopedFakeScheduler clock;
  fake::FakePlatform platform;
  // Declared after the platform because it is built on that platform's messenger, and members are
  // constructed in this order.
  MethodChannel channel{platform.messenger, appChannel("kestrix")};
};

// A missing handler must look like "nothing known" and not like an error: an empty journal, no
// capture answer and an unknown status. Forgetting the always-on setting counts as done, so it
// returns true.
TEST_F(KestrixChannelTest, WithoutAHandlerEveryCallTakesItsFallbackAtOnce) {
  EXPECT_EQ(await(KestrixVPNProtocol::diagnostics()), std::vector<std::string>{});
  EXPECT_EQ(await(KestrixVPNProtocol::routesCaptured()), std::nullopt);
  KestrixVPNProtocol premium("42");
  EXPECT_EQ(await(premium.status()), TunnelStatus::unknown);
  await(KestrixVPNProtocol::clearDiagnostics());
  EXPECT_EQ(KestrixVPNProtocol::tunnelAdapterState(), TunnelAdapterState::unknown);
  EXPECT_TRUE(await(KestrixVPNProtocol::forgetAlwaysOnOrOwe("acct")));
  await(KestrixVPNProtocol::settleAlwaysOnForgetDebt("acct"));

  // So the connection events' journal is empty: no restart is asked for.
  ConnectionEvents::resetForTest();
  TestModeSwitch::Force on(ConnectionEvents::enabled, true);
  EXPECT_FALSE(await(ConnectionEvents::kestrixRestartRequested()));
}

TEST_F(KestrixChannelTest, RouteCaptureCountsOnlyWhenTheAnswerIsKnown) {
  struct Case {
    EncodableMap reply;
    std::optional<bool> captured;
  };
  // "known" has to be the boolean true before "captured" is looked at. Absent, false or the text
  // "true" all give no answer. Once it is known, anything but the boolean true means not captured,
  // so {known: true} alone is false and not empty.
  const std::vector<Case> cases = {
      {{{"captured", true}}, std::nullopt},
      {{{"known", false}, {"captured", true}}, std::nullopt},
      {{{"known", "true"}, {"captured", true}}, std::nullopt},
      {{{"known", true}, {"captured", true}}, true},
      {{{"known", true}, {"captured", "true"}}, false},
      {{{"known", true}}, false},
  };
  for (const auto& c : cases) {
    answer(c.reply);
    EXPECT_EQ(await(KestrixVPNProtocol::routesCaptured()), c.captured);
  }
  answer(EncodableList{"a", "b"});
  EXPECT_EQ(await(KestrixVPNProtocol::diagnostics()), (std::vector<std::string>{"a", "b"}));
  // One element that is not a string discards the whole list; the two good lines are not rescued.
  answer(EncodableList{"a", 3, "b"});
  EXPECT_EQ(await(KestrixVPNProtocol::diagnostics()), std::vector<std::string>{});
  KestrixVPNProtocol premium("42");
  answer("disconnecting");
  EXPECT_EQ(await(premium.status()), TunnelStatus::disconnecting);
  // A word that names no status becomes unknown, so a new state on the native side cannot break
  // the reader.
  answer("paused");
  EXPECT_EQ(await(premium.status()), TunnelStatus::unknown);
}

TEST_F(KestrixChannelTest, TheRestartAskIsReadFromTheJournalOfTheLastFiveMinutes) {
  ConnectionEvents::resetForTest();
  TestModeSwitch::Force on(ConnectionEvents::enabled, true);
  const std::string gaveUp = "carrier retry closed: profile exchange kept failing temporarily";
  // The same two lines in both orders: the newest one decides. A carrier that became ready after
  // the retry gave up withdraws the wish for a restart.
  answer(EncodableList{"carrier ready", gaveUp});
  EXPECT_TRUE(await(ConnectionEvents::kestrixRestartRequested()));
  answer(EncodableList{gaveUp, "carrier ready"});
  EXPECT_FALSE(await(ConnectionEvents::kestrixRestartRequested()));
  // The recorder's state is static, so it is cleared again for whichever test runs next.
  ConnectionEvents::resetForTest();
}

class KestrixAvailabilityTest : public testing_support::DaemonFixture {};

// The second list drops the premium entry again, so availability must be able to go back to false
// and not just switch on once. The plain "quelvo" entry does not count for it.
TEST_F(KestrixAvailabilityTest, FollowsTheDaemonsProtocolList) {
  EXPECT_FALSE(KestrixVPNProtocol::nativeAvailable());
  daemon->setProtocols({{"quelvo", "QuelvoVPN"}, {"quelvo-kestrix", "QuelvoVPN KESTRIX"}});
  await(LinuxDaemonVPNProtocol::refreshDaemonProtocols());
  EXPECT_TRUE(KestrixVPNProtocol::nativeAvailable());
  daemon->setProtocols({{"quelvo", "QuelvoVPN"}});
  await(LinuxDaemonVPNProtocol::refreshDaemonProtocols());
  EXPECT_FALSE(KestrixVPNProtocol::nativeAvailable());
}

}  // namespace
}  // namespace quelvo
