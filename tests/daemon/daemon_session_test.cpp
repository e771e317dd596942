/*
 * Drives DaemonSession through a scripted send function to check how login and logout hand-overs
 * are queued, fail and are dropped. Updates are queued first, and running the fake clock until
 * idle lets the session send. The test then completes the recorded answer by hand, which ends that
 * update and lets the next one start.
 */
#include "services/my_vpn/daemon_session.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/scheduler.h"
#include "test_support.h"

namespace quelvo {
namespace {

using nlohmann::ordered_json;
using testing_support::settle;

// A daemon whose answers the test releases one by one.
struct ScriptedDaemon {
  struct Sent {
    std::string method;
    ordered_json params;
    Completer<bool> answer;
  };
  std::vector<Sent> sent;
  // Runs before the request is recorded, so a throw leaves no entry in `sent`.
  std::function<void(const std::string&)> throwFor;

  // The returned function captures `this`, so the script must be declared before the session and
  // outlive it.
  DaemonSession::Send send() {
    return [this](std::string method, ordered_json params) -> Task<bool> {
      if (throwFor) throwFor(method);
      sent.push_back({method, params, {}});
      return sent.back().answer.future();
    };
  }
};

TEST(DaemonSession, HandOversRunOneAtATimeInTheOrderAsked) {
  ScopedFakeScheduler clock;
  ScriptedDaemon daemon;
  DaemonSession session(daemon.send());
  auto login = session.update("access", "refresh", [] { return true; });
  auto logout = session.update(std::nullopt, std::nullopt, [] { return true; });
  clock.runUntilIdle();
  ASSERT_EQ(daemon.sent.size(), 1u);
  EXPECT_EQ(daemon.sent[0].method, "auth.login");
  EXPECT_EQ(daemon.sent[0].params.dump(), R"({"access_token":"access","refresh_token":"refresh"})");
  EXPECT_TRUE(session.busy());

  daemon.sent[0].answer.complete(true);
  clock.runUntilIdle();
  EXPECT_TRUE(login.done());
  EXPECT_TRUE(login.get());
  ASSERT_EQ(daemon.sent.size(), 2u);  // the logout only after the login's reply
  EXPECT_EQ(daemon.sent[1].method, "auth.logout");
  EXPECT_EQ(daemon.sent[1].params.dump(), "{}");

  // A false answer is an ordinary result: it comes out of the update as false, without an
  // exception.
  daemon.sent[1].answer.complete(false);
  EXPECT_FALSE(settle(clock, logout));
  EXPECT_FALSE(session.busy());
}

TEST(DaemonSession, AFailingHandOverDoesNotBlockTheNext) {
  ScopedFakeScheduler clock;
  ScriptedDaemon daemon;
  // The throw leaves the send function directly, before any task exists, yet it must surface
  // through the first update's task.
  daemon.throwFor = [](const std::string& method) {
    if (method == "auth.login") throw std::runtime_error("socket exploded");
  };
  DaemonSession session(daemon.send());
  auto first = session.update("a", "r", [] { return true; });
  auto second = session.update("", "r", [] { return true; });
  clock.runUntilIdle();
  ASSERT_TRUE(first.done());
  EXPECT_THROW(first.get(), std::runtime_error);
  ASSERT_EQ(daemon.sent.size(), 1u);
  EXPECT_EQ(daemon.sent[0].method, "auth.logout");  // an empty token turns a login into a logout
  daemon.sent[0].answer.complete(true);
  EXPECT_TRUE(settle(clock, second));
}

TEST(DaemonSession, DropsHandOversWhoseAccountMovedOn) {
  ScopedFakeScheduler clock;
  ScriptedDaemon daemon;
  DaemonSession session(daemon.send());
  // Captured by reference below, so the test can flip them while the updates are pending.
  bool firstCurrent = true;
  bool secondCurrent = true;
  auto first = session.update("a1", "r1", [&] { return firstCurrent; });
  auto second = session.update(
      "a2", "r2", [&] { return secondCurrent; }, /*renewal=*/true);
  clock.runUntilIdle();
  ASSERT_EQ(daemon.sent.size(), 1u);

  // The account changes while the daemon answers the first, and signs out before the second's turn.
  firstCurrent = false;
  secondCurrent = false;
  daemon.sent[0].answer.complete(true);
  // The daemon said true, but the account check is asked again after the reply, so the result is
  // false.
  EXPECT_FALSE(settle(clock, first));
  EXPECT_FALSE(settle(clock, second));
  EXPECT_EQ(daemon.sent.size(), 1u);  // the second sent nothing

  // Lands at index 1 because the dropped update left no entry.
  auto renewal = session.update(
      "a3", "r3", [] { return true; }, /*renewal=*/true);
  clock.runUntilIdle();
  ASSERT_EQ(daemon.sent.size(), 2u);
  EXPECT_EQ(daemon.sent[1].params.dump(),
            R"({"access_token":"a3","refresh_token":"r3","renewal":true})");
  daemon.sent[1].answer.complete(true);
  EXPECT_TRUE(settle(clock, renewal));
}

}  // namespace
}  // namespace quelvo
