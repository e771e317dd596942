/*
 * Starts a CorporatePolicyWatch with a stop function, a check and a question whether the
 * connection is still current, then moves the clock in 60 s ticks. A check that gives false, or
 * cannot confirm the policy, must stop the tunnel once; the test's stop only counts. Checks that
 * end after a cancel or a new start must have no effect.
 */
#include "features/business/corporate_policy_watch.h"

#include "business_fixture.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kCorporatePolicyWatchPolicy = "/business/v1/me/services/42/policy";

class PolicyWatchTest : public BusinessTest {
 protected:
  // Works in two stages, as the watch expects: it hands over `owns` and gets back the stop to
  // call. Asking owns() only when the stop runs lets a watch that has been replaced count nothing.
  CorporatePolicyWatch::CaptureStop captureStop() {
    return [this](std::function<bool()> owns) -> std::function<Task<void>()> {
      return [this, owns] {
        if (owns()) ++stops;
        return readyTask();
      };
    };
  }
  // Without a test of its own, a case uses the real policy check for service 42, company 7,
  // version 3.
  Task<bool> startWatch(bool immediately, CorporatePolicyWatch::PolicyTest test = {}) {
    if (!test) {
      // The backend's test, counting the checks that ended.
      test = [this, inner = CorporatePolicyWatch::policyTest("42", "7", 3)] {
        Task<bool> check = inner();
        check.onDone([this] { ++ended; });
        return check;
      };
    }
    return watch.start(
        captureStop(), immediately, [this] { return current; }, std::move(test));
  }
  // One tick, and the check it started ended.
  void tick() {
    // Remembered before the tick, so the wait ends with this tick's check and not an earlier one.
    const int before = ended;
    clock.advance(60s);
    ASSERT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return ended > before;
    }));
    // The check's end is counted before its consequences have necessarily run; this lets a stop
    // that follows from it happen before `stops` is read.
    clock.runUntilIdle();
  }
  // One answer for each check, in order.
  void servePolicies(std::vector<json> policies) {
    std::vector<FakeResponse> answers;
    for (const json& p : policies) answers.push_back(FakeResponse::json(200, p));
    backend->onSequence("GET", kCorporatePolicyWatchPolicy, answers);
  }

  CorporatePolicyWatch watch;
  int stops = 0;
  int ended = 0;
  bool current = true;
};

// The first tick always sees the expected policy and stops nothing; the second sees the case. In
// "new version" the company is "7" as text, which equals the number 7, so the version alone causes
// the stop.
TEST_F(PolicyWatchTest, AChangedOrUnconfirmedPolicyStopsTheTunnelAtTheNextTick) {
  const json same = {{"organization_id", 7}, {"version", 3}};
  struct Case {
    std::string name;
    std::optional<json> second;  // none: the backend is down
    int stops;
  };
  const std::vector<Case> cases = {
      {"same version", same, 0},
      {"new version", json{{"organization_id", "7"}, {"version", 4}}, 1},
      {"other company", json{{"organization_id", "8"}, {"version", 3}}, 1},
      {"unreadable", json{{"version", "three"}}, 1},
      {"network failure", std::nullopt, 1},
  };
  for (const Case& c : cases) {
    backend->clearRequests();
    backend->setBaseDown(0, false);
    stops = 0;
    servePolicies({same, c.second.value_or(same)});
    auto started = startWatch(false);
    EXPECT_TRUE(await(started));
    tick();
    EXPECT_EQ(stops, 0) << c.name;
    // Taken down only now, since the first check still needs its answer.
    if (!c.second) backend->setBaseDown(0, true);
    tick();
    EXPECT_EQ(stops, c.stops) << c.name;
    watch.cancel();
  }
}

// Version 4 against the expected 3 fails without any tick; the second start shows that a stop does
// not spoil the watch for later use.
TEST_F(PolicyWatchTest, AnImmediateCheckOfAChangedPolicyStopsAtOnceAndGivesFalse) {
  servePolicies({{{"organization_id", 7}, {"version", 4}}});
  EXPECT_FALSE(await(startWatch(true)));
  EXPECT_EQ(stops, 1);
  servePolicies({{{"organization_id", 7}, {"version", 3}}});
  EXPECT_TRUE(await(startWatch(true)));
  EXPECT_EQ(stops, 1);
}

// The Completer keeps a check open for as long as the test wants, so its false can arrive after
// the watch has been cancelled or replaced.
TEST_F(PolicyWatchTest, ALateAnswerAfterACancelOrAGoneConnectionStopsNothing) {
  int checks = 0;
  Completer<bool> answer;
  auto pending = [&] {
    ++checks;
    return answer.future();
  };
  EXPECT_TRUE(await(startWatch(false, pending)));
  clock.advance(60s);
  EXPECT_EQ(checks, 1);
  clock.advance(60s);
  EXPECT_EQ(checks, 1) << "a tick during a pending check does nothing";
  watch.cancel();
  answer.complete(false);
  clock.runUntilIdle();
  EXPECT_EQ(stops, 0);

  // A new start replaces a waiting one the same way.
  Completer<bool> first;
  EXPECT_TRUE(await(startWatch(false, [&] { return first.future(); })));
  clock.advance(60s);
  EXPECT_TRUE(await(startWatch(false, [] { return readyTask(true); })));
  first.complete(false);
  clock.runUntilIdle();
  EXPECT_EQ(stops, 0);

  // The connection went away: the next tick ends the watch quietly.
  checks = 0;
  // The watch reads this field through the callback given to start(), so the change reaches the
  // one already running.
  current = false;
  clock.advance(60s);
  clock.advance(60s);
  EXPECT_EQ(stops, 0);
}

}  // namespace
}  // namespace quelvo::testing
