// A trial start end to end over the real objects, its outcomes and its guards.
#include <gtest/gtest.h>

#include "support/nopay/nopay_test_runtime.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using std::chrono::seconds;

class NopayControllerStartTest : public ::testing::Test {
 protected:
  NopayTestWorld world;
  std::unique_ptr<NopayTestRuntime> rt = std::make_unique<NopayTestRuntime>(world);
  NopayController& c() { return *rt->controller; }

  NopayStartOutcome startToEnd(NopayStartParams params) {
    Task<NopayStartOutcome> starting = c().startTrial(std::move(params));
    // EXPECT does not return, so get() is called even when the start did not finish and that
    // failure has been recorded.
    EXPECT_TRUE(world.finish(starting));
    return starting.get();
  }
  // The confirm answers the warnings 120 and 60.
  void confirmWarns120() {
    world.backend.on("POST", "/nopay/confirm", [this](const FakeRequest&) {
      // The trial turns active before its status is read, so the confirm answer already describes
      // the active trial. The deadline is wall time plus the remaining seconds in milliseconds:
      // 600 s left gives now + 600'000.
      world.trial->setState("active");
      const NopayJson status = world.trial->status();
      return FakeResponse::success(
          {{"status", status},
           {"warn_at_s", NopayJson::array({120, 60})},
           {"deadline_ms", world.wallMs() + status["remaining_s"].get<int64_t>() * 1000}});
    });
  }
};

TEST_F(NopayControllerStartTest, AStartConnectsThroughEveryStepAndThenRunsItsTimers) {
  confirmWarns120();
  Task<NopayStartOutcome> starting = c().startTrial(rt->startParams("attempt-1"));
  // A second start meanwhile is busy and touches neither the outbox nor the correlation.
  ASSERT_TRUE(world.pump([&] { return c().busy() == NopayBusy::picking; }));
  // Correlation and log size are captured while the first attempt is running, so any trace the
  // rejected second start leaves in either is visible.
  const NopayJson correlation = NopayCorrelation::props();
  const size_t logged = rt->events->logged.size();
  Task<NopayStartOutcome> second = c().startTrial(rt->startParams("attempt-2"));
  // The second task is done without any pumping: the busy guard answers before the start does any
  // asynchronous work.
  ASSERT_TRUE(second.done());
  EXPECT_EQ(second.get().kind, NopayStartOutcomeKind::busy);
  EXPECT_EQ(rt->events->attemptId(), "attempt-1");
  EXPECT_EQ(NopayCorrelation::props(), correlation);
  EXPECT_EQ(rt->events->logged.size(), logged);

  ASSERT_TRUE(world.finish(starting));
  ASSERT_EQ(starting.get().kind, NopayStartOutcomeKind::connected);
  EXPECT_EQ(c().state().phase, NopayPhase::active);
  EXPECT_EQ(c().busy(), NopayBusy::none);
  // Health and connect may be asked more than once, since several hosts or attempts can be tried,
  // so only a minimum is checked. Start and confirm must each be sent exactly once.
  EXPECT_GE(world.requests("/health"), 1u);
  EXPECT_EQ(world.requests("/nopay/start"), 1u);
  EXPECT_GE(world.requests("/nopay/connect"), 1u);
  EXPECT_EQ(world.requests("/nopay/confirm"), 1u);
  EXPECT_GE(world.daemonCalls("trial_start"), 1u);
  const auto deadlines = world.daemon->requests("trial_deadline");
  ASSERT_FALSE(deadlines.empty());
  const NopayJson confirm = world.backend.requests("/nopay/confirm")[0].json();
  (void)confirm;
  EXPECT_TRUE(deadlines[0].params.contains("deadline_ms"));
  // The stored trial has to carry the first attempt's id; the rejected second start must not have
  // replaced it.
  EXPECT_EQ(rt->store->cached()->trialId, 42);
  EXPECT_EQ(rt->store->cached()->attemptId, "attempt-1");
  const NopayJson start = world.backend.requests("/nopay/start")[0].json();
  EXPECT_EQ(start["app_version"], "1.4.0");
  EXPECT_EQ(start["build"], 212);
  EXPECT_EQ(start["machine_id"], "machine-digest-1");
  ASSERT_EQ(rt->events->named("nopay_start_result").size(), 1u);
  EXPECT_EQ(rt->events->named("nopay_start_result")[0]["ok"], true);
  EXPECT_EQ(rt->events->named("nopay_start_result")[0]["http_status"], 200);
  EXPECT_EQ(rt->events->named("nopay_api_race").size(), 1u);
  ASSERT_EQ(rt->events->named("nopay_timer_started").size(), 1u);
  EXPECT_EQ(rt->events->named("nopay_timer_started")[0]["minutes"], 10);
  EXPECT_TRUE(rt->events->named("nopay_timer_started")[0].contains("expires_at"));
  EXPECT_EQ(NopayCorrelation::props()["nopay_trial_id"], 42);

  std::vector<int64_t> warned;
  // Listening begins after the connect, so the vector holds only warnings that the countdown gives
  // from here on.
  Subscription listening = c().listenWarnings([&](int64_t t) { warned.push_back(t); });
  // The refresh runs at the 120th housekeeping tick, not before.
  const size_t statusBefore = world.requests("/nopay/status");
  // 119 s must bring no refresh and one more second must bring exactly one. The pump between them
  // gives a request sent too early the chance to reach the backend before the count is compared.
  world.advance(seconds(119));
  world.pump([] { return true; });
  EXPECT_EQ(world.requests("/nopay/status"), statusBefore);
  world.advance(seconds(1));
  EXPECT_TRUE(world.pump([&] { return world.requests("/nopay/status") == statusBefore + 1; }));
  // About 480 s of the ten minutes remain here. In 10 s steps the 120 s warning comes after about
  // 36 rounds and the 60 s one after about 42, so 60 rounds are enough and the loop still ends if
  // a warning is missing.
  for (int i = 0; i < 60 && warned.size() < 2; ++i) {
    world.advance(seconds(10));
    world.pump([] { return true; });
  }
  // There is no 300 in the list: the thresholds sent with the confirm replace the usual ones
  // instead of being added to them.
  EXPECT_EQ(warned, (std::vector<int64_t>{120, 60}));
}

TEST_F(NopayControllerStartTest, AnOfferWithoutItsIdIsRefusedStaleWithoutAStartRequest) {
  NopayStartParams params = rt->startParams();
  // Without an id the start cannot name an offer. The controller refuses with the same code the
  // server would use, after the health race but before any start request.
  params.offer.offerId.reset();
  const NopayStartOutcome outcome = startToEnd(std::move(params));
  EXPECT_EQ(outcome.kind, NopayStartOutcomeKind::refused);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->code(), NopayErrorCode::offerStale);
  EXPECT_EQ(world.requests("/nopay/start"), 0u);
  EXPECT_GE(world.requests("/health"), 1u);
  EXPECT_EQ(c().busy(), NopayBusy::none);
  // The failed attempt must clear its correlation, or later events would be tied to a start that
  // is over.
  EXPECT_TRUE(NopayCorrelation::props().empty());
}

TEST_F(NopayControllerStartTest, TwoStaleOffersInARowAreRefusedAfterOneFreshOffer) {
  // Every start is refused as stale. The first refusal fetches one new offer and retries; the
  // second ends the attempt, which gives two requests and one refresh instead of an endless loop.
  world.backend.on("POST", "/nopay/start", [](const FakeRequest&) {
    return FakeResponse::refusal(409, "Offer changed", "offer_stale");
  });
  const NopayStartOutcome outcome = startToEnd(rt->startParams());
  EXPECT_EQ(outcome.kind, NopayStartOutcomeKind::refused);
  EXPECT_EQ(outcome.error->code(), NopayErrorCode::offerStale);
  EXPECT_EQ(world.requests("/nopay/start"), 2u);
  EXPECT_EQ(rt->offerRefreshes, 1);
  const auto results = rt->events->named("nopay_start_result");
  ASSERT_EQ(results.size(), 2u);
  // The duration cannot be predicted, so ms is copied from the result itself. All other keys are
  // compared exactly, and an extra key would fail the comparison.
  EXPECT_EQ(results[1], (NopayJson{{"ok", false},
                                   {"ms", results[1]["ms"]},
                                   {"http_status", 409},
                                   {"err_code", "offer_stale"},
                                   {"reason", "offer_stale"}}));
  EXPECT_FALSE(rt->store->cached());
}

TEST_F(NopayControllerStartTest, ACancelDuringTheRaceEndsCancelledWithoutAStoredTrial) {
  Task<NopayStartOutcome> starting = c().startTrial(rt->startParams());
  // startTrial sets busy before its first wait, so without pumping the cancel arrives while the
  // race is still open and no trial has been requested.
  ASSERT_EQ(c().busy(), NopayBusy::starting);
  c().cancelPick();
  ASSERT_TRUE(world.finish(starting));
  const NopayStartOutcome outcome = starting.get();
  EXPECT_EQ(outcome.kind, NopayStartOutcomeKind::pickFailed);
  ASSERT_TRUE(outcome.pick && outcome.pick->failure);
  EXPECT_EQ(outcome.pick->failure->kind, NopayPickFailureKind::cancelled);
  EXPECT_EQ(world.requests("/nopay/start"), 0u);
  EXPECT_FALSE(rt->store->cached());
  EXPECT_EQ(c().busy(), NopayBusy::none);
  EXPECT_TRUE(NopayCorrelation::props().empty());
}

TEST_F(NopayControllerStartTest, ACancelAfterTheStartStopsTheTrialAndClearsTheStore) {
  Task<NopayStartOutcome> starting = c().startTrial(rt->startParams());
  ASSERT_TRUE(world.pump([&] { return c().busy() == NopayBusy::picking; }));
  // By the picking phase the server has granted the trial and it is stored. Unlike a cancel during
  // the race, this one has something to undo.
  ASSERT_TRUE(rt->store->cached());
  c().cancelPick();
  ASSERT_TRUE(world.finish(starting));
  EXPECT_EQ(starting.get().kind, NopayStartOutcomeKind::pickFailed);
  EXPECT_EQ(starting.get().pick->failure->kind, NopayPickFailureKind::cancelled);
  ASSERT_EQ(world.requests("/nopay/stop"), 1u);
  // The server is told the reason so that the trial ends there as well. The cached trial and the
  // stored value must both go, or a later restore would bring the cancelled trial back.
  EXPECT_EQ(world.backend.requests("/nopay/stop")[0].json()["reason"], "cancel_pick");
  EXPECT_FALSE(rt->store->cached());
  EXPECT_EQ(world.kv->values.count(kNopayTrialKey), 0u);
  EXPECT_EQ(c().state(), NopayState::initial());
  EXPECT_EQ(c().busy(), NopayBusy::none);
}

TEST_F(NopayControllerStartTest, StartErrorCodesFallIntoTheirClasses) {
  using C = NopayErrorCode;
  // Several codes share a class: attemptsExhausted counts as ip_limit and network as timeout.
  // Codes without a class of their own, such as revoked, become "other".
  const std::vector<std::pair<C, std::string>> cases = {{C::disabled, "denied"},
                                                        {C::contractMismatch, "denied"},
                                                        {C::hasService, "denied"},
                                                        {C::busy, "busy"},
                                                        {C::used, "used"},
                                                        {C::ipLimit, "ip_limit"},
                                                        {C::attemptsExhausted, "ip_limit"},
                                                        {C::serverError, "server_5xx"},
                                                        {C::network, "timeout"},
                                                        {C::timeout, "timeout"},
                                                        {C::offerStale, "offer_stale"},
                                                        {C::revoked, "other"},
                                                        {C::badResponse, "other"}};
  for (const auto& [code, expected] : cases) {
    EXPECT_EQ(NopayController::startErrCode(code), expected) << nopayWire(code);
  }
}

}  // namespace
}  // namespace quelvo::testing
