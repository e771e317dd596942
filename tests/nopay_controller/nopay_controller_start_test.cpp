// A trial start end to end over the real objects, its outcomes and its guards.
#include <gtest/gtest.h>

#include "support/nopay/nopay_test_runtime.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using std::chrono::milliseconds;
using std::chrono::seconds;

class NopayControllerStartTest : public ::testing::Test {
 protected:
  NopayTestWorld world;
  std::unique_ptr<NopayTestRuntime> rt = std::make_unique<NopayTestRuntime>(world);
  NopayController& c() { return *rt->controller; }

  NopayStartOutcome startToEnd(NopayStartParams params) {
    Task<NopayStartOutcome> starting = c().startTrial(std::move(params));
    EXPECT_TRUE(world.finish(starting));
    return starting.get();
  }
};

TEST_F(NopayControllerStartTest, AStartConnectsThroughEveryStepAndRunsItsTimers) {
  world.backend.on("POST", "/nopay/confirm", [this](const FakeRequest&) {
    world.trial->setState("active");
    return FakeResponse::success(
        {{"status", world.trial->status()},
         {"warn_at_s", NopayJson::array({120, 60})},
         {"deadline_ms",
          world.trial->status()["remaining_s"].get<int64_t>() * 1000 + world.wallMs()}});
  });
  const NopayStartOutcome outcome = startToEnd(rt->startParams());
  ASSERT_EQ(outcome.kind, NopayStartOutcomeKind::connected);
  EXPECT_EQ(c().state().phase, NopayPhase::active);
  EXPECT_EQ(c().busy(), NopayBusy::none);
  EXPECT_GE(world.requests("/health"), 1u);
  EXPECT_EQ(world.requests("/nopay/start"), 1u);
  EXPECT_GE(world.requests("/nopay/connect"), 1u);
  EXPECT_EQ(world.requests("/nopay/confirm"), 1u);
  EXPECT_GE(world.daemonCalls("trial_start"), 1u);
  ASSERT_GE(world.daemonCalls("trial_deadline"), 1u);
  EXPECT_EQ(rt->store->cached()->trialId, 42);
  EXPECT_EQ(rt->events->named("nopay_start_result").size(), 1u);
  ASSERT_EQ(rt->events->named("nopay_timer_started").size(), 1u);
  EXPECT_EQ(rt->events->named("nopay_timer_started")[0]["minutes"], 10);
}

}  // namespace
}  // namespace quelvo::testing
