// The live trial engine over the real trial: the fake trial backend on loopback, the fake daemon's
// trial methods and banner ports, on the fake clock.
#include "features/nopay/home/nopay_live_engine.h"

#include <gtest/gtest.h>

#include "support/nopay/nopay_test_runtime.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using std::chrono::seconds;

class NopayLiveEngineTest : public ::testing::Test {
 protected:
  explicit NopayLiveEngineTest(fakes::FakeNopayOptions options = {}) : world(options) {}

  NopayTestWorld world;
  std::unique_ptr<NopayTestRuntime> rt = std::make_unique<NopayTestRuntime>(world);
  NopayLiveEngine& e() { return rt->engine(); }

  template <class T>
  T finish(const Task<T>& task) {
    EXPECT_TRUE(world.finish(task));
    return task.get();
  }
  void finish(const Task<void>& task) {
    EXPECT_TRUE(world.finish(task));
    task.get();
  }
  NopayStartResult started() {
    const NopayStartResult result = finish(e().start("attempt-1", false));
    EXPECT_EQ(result.kind, NopayStartResultKind::connected);
    return result;
  }
  bool hasError(const std::string& where, const std::string& code,
                std::optional<std::string> detail = std::nullopt) {
    for (const NopayJson& p : rt->events->named("nopay_error")) {
      if (p.value("where", "") != where || p.value("err_code", "") != code) continue;
      if (!detail || p.value("error_detail", "") == *detail) return true;
    }
    return false;
  }
  // The server reports the trial ended ("stopped") in that session; the controller reads it.
  void endOnServer(int64_t session) {
    NopayJson status = world.trial->status();
    status["state"] = "ended";
    status["active"] = false;
    status["end_reason"] = "stopped";
    status["session_no"] = session;
    world.backend.on("GET", "/nopay/status", [status](const FakeRequest&) {
      return FakeResponse::success({{"status", status}});
    });
    finish(rt->controller->refreshStatus());
  }
};

TEST_F(NopayLiveEngineTest, AnActiveTrialRebuildsEachSecondAndTheTickerStopsAtTheEnd) {
  EXPECT_FALSE(e().ticking());
  started();
  const NopayHomeView& first = e().view();
  // Readers between two changes get the very same snapshot.
  EXPECT_EQ(&e().view(), &first);
  EXPECT_EQ(first.stage, NopayHomeStage::running);
  EXPECT_EQ(first.tunnelLook, NopayTunnelLook::connected);
  EXPECT_EQ(first.exitPlace.label(), "Germany \u00b7 Frankfurt");
  EXPECT_EQ(first.switchesLeft, 2);
  EXPECT_EQ(first.minutes, 10);
  ASSERT_TRUE(first.remainingSeconds && first.endsAt);
  const int64_t before = *first.remainingSeconds;
  const WallTime endsAt = *first.endsAt;
  EXPECT_TRUE(e().ticking());

  int told = 0;
  Subscription listening = e().addListener([&] { ++told; });
  for (int i = 0; i < 3; ++i) {
    world.advance(seconds(1));
    world.pump([] { return true; });
  }
  EXPECT_GE(told, 3);
  ASSERT_TRUE(e().view().remainingSeconds);
  EXPECT_LE(*e().view().remainingSeconds, before - 3);
  // The local end time is converted once per deadline, not re-read each second.
  EXPECT_EQ(e().view().endsAt, endsAt);

  endOnServer(1);
  EXPECT_EQ(rt->controller->state().phase, NopayPhase::ended);
  EXPECT_TRUE(world.pumpMoving([&] { return !e().ticking(); }, seconds(30)));
  ASSERT_TRUE(e().view().end);
  EXPECT_EQ(e().view().end->reason, "stopped");
}

TEST_F(NopayLiveEngineTest, ABusyStartShowsPickingOverAPinnedFailure) {
  e().pinnedStage = NopayHomeStage::failed;
  e().refresh(false).get();
  EXPECT_EQ(e().view().stage, NopayHomeStage::failed);
  Task<NopayStartOutcome> starting = rt->controller->startTrial(rt->startParams());
  ASSERT_TRUE(world.pump([&] { return rt->controller->busy() != NopayBusy::none; }));
  EXPECT_EQ(e().view().stage, NopayHomeStage::picking);
  EXPECT_EQ(e().view().tunnelLook, NopayTunnelLook::connecting);
  EXPECT_TRUE(e().ticking());
  rt->controller->cancelPick();
  ASSERT_TRUE(world.finish(starting));
  EXPECT_EQ(e().view().stage, NopayHomeStage::failed);
}

TEST_F(NopayLiveEngineTest, TurningOffStopsOnlyTheLocalTunnelAndTurningOnShowsConnecting) {
  started();
  const size_t stops = world.daemonCalls("trial_stop");
  finish(e().turnOff());
  EXPECT_EQ(world.daemonCalls("trial_stop"), stops + 1);
  EXPECT_EQ(world.requests("/nopay/stop"), 0u);
  EXPECT_EQ(e().view().stage, NopayHomeStage::vpnOff);
  EXPECT_EQ(e().view().tunnelLook, NopayTunnelLook::idle);
  // Already down: nothing more is sent.
  finish(e().turnOff());
  EXPECT_EQ(world.daemonCalls("trial_stop"), stops + 1);

  const size_t starts = world.daemonCalls("trial_start");
  Task<bool> turning = e().turnOn();
  EXPECT_EQ(e().view().stage, NopayHomeStage::running);
  EXPECT_EQ(e().view().tunnelLook, NopayTunnelLook::connecting);
  EXPECT_TRUE(finish(turning));
  EXPECT_EQ(world.daemonCalls("trial_start"), starts + 1);
  EXPECT_GE(world.daemonCalls("trial_deadline"), 2u);
  EXPECT_EQ(e().view().stage, NopayHomeStage::running);
  EXPECT_EQ(e().view().tunnelLook, NopayTunnelLook::connected);
  EXPECT_FALSE(e().tunnelDown);
}

TEST_F(NopayLiveEngineTest, ATurnOnWithoutAProfileSendsNothingAndTheSysextCodeSetsItsIssue) {
  started();
  finish(e().turnOff());
  // Neither held nor stored: nothing reaches the daemon.
  e().envelope.reset();
  world.kv->values.erase(kNopayTrialProfileKey);
  const size_t starts = world.daemonCalls("trial_start");
  EXPECT_FALSE(finish(e().turnOn()));
  EXPECT_TRUE(hasError("turn_on", "no_profile"));
  EXPECT_EQ(world.daemonCalls("trial_start"), starts);
  EXPECT_EQ(e().view().stage, NopayHomeStage::vpnOff);

  // A stored profile that is no envelope counts as none too.
  world.kv->values[kNopayTrialProfileKey] =
      NopayJson({{"trial_id", 42}, {"mode", "single"}, {"envelope", {{"v", 1}}}}).dump();
  EXPECT_FALSE(finish(e().turnOn()));
  EXPECT_EQ(world.daemonCalls("trial_start"), starts);

  world.kv->values[kNopayTrialProfileKey] =
      NopayJson(
          {{"trial_id", 42},
           {"mode", "single"},
           {"envelope", {{"payload", "eyJ0cmlhbCI6dHJ1ZX0"}, {"signature", "sim-signature"}}}})
          .dump();
  fakes::TrialScript refusing;
  refusing.startError = "SYSTEM_EXTENSION_APP_LOCATION";
  world.daemon->setTrialScript(refusing);
  EXPECT_FALSE(finish(e().turnOn()));
  EXPECT_EQ(world.daemonCalls("trial_start"), starts + 1);
  EXPECT_EQ(e().sysextIssue, NopaySysextIssue::location);
  EXPECT_TRUE(hasError("turn_on", "sysext_location"));

  world.daemon->setTrialScript(fakes::TrialScript{});
  EXPECT_TRUE(finish(e().turnOn()));
  EXPECT_FALSE(e().sysextIssue);
}

TEST_F(NopayLiveEngineTest, AFailingCheckRunAfterTheTunnelIsUpStillAnswersTrue) {
  started();
  finish(e().turnOff());
  rt->checks->setSleep([](Duration) -> Task<void> {
    throw std::runtime_error("sleep refused");
    co_return;
  });
  const size_t errors = rt->events->named("nopay_error").size();
  EXPECT_TRUE(finish(e().turnOn()));
  EXPECT_EQ(rt->events->named("nopay_error").size(), errors + 1);
  EXPECT_TRUE(hasError("turn_on", "exception", "runtime_error"));
  EXPECT_EQ(e().view().stage, NopayHomeStage::running);
  EXPECT_FALSE(e().turningOn);
}

TEST_F(NopayLiveEngineTest, ATurnOnOutsideALiveTrialAnswersFalseWithoutTheTunnel) {
  EXPECT_FALSE(finish(e().turnOn()));
  started();
  const size_t starts = world.daemonCalls("trial_start");
  e().handedOver = true;
  EXPECT_FALSE(finish(e().turnOn()));
  EXPECT_EQ(e().view().stage, NopayHomeStage::hidden);
  e().handedOver = false;
  endOnServer(1);
  EXPECT_FALSE(finish(e().turnOn()));
  EXPECT_EQ(world.daemonCalls("trial_start"), starts);
}

TEST_F(NopayLiveEngineTest, AnEligibleOfferWithoutAPriceIsRefusedBeforeAnyStartRequest) {
  world.backend.on("GET", "/nopay/offer", [this](const FakeRequest&) {
    NopayJson offer = world.trial->offer(true);
    offer.erase("price_hint");
    return FakeResponse::success(offer);
  });
  const NopayStartResult result = finish(e().start("attempt-1", false));
  EXPECT_EQ(result.kind, NopayStartResultKind::refused);
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->code(), NopayErrorCode::serverError);
  EXPECT_TRUE(hasError("start", "offer_unavailable", "no_price"));
  EXPECT_EQ(world.requests("/nopay/start"), 0u);
  EXPECT_FALSE(e().pinnedStage);
}

TEST_F(NopayLiveEngineTest, AnOfferThatIsNotThereOrRefusedEndsAsTheCardSays) {
  // No offer at all: the API is down for the card.
  world.backend.on("GET", "/nopay/offer", [](const FakeRequest&) {
    return FakeResponse::refusal(500, "down", "server_error");
  });
  const NopayStartResult down = finish(e().start("attempt-1", false));
  EXPECT_EQ(down.kind, NopayStartResultKind::unreachable);
  EXPECT_EQ(e().pinnedStage, NopayHomeStage::apiDown);
  EXPECT_EQ(e().view().stage, NopayHomeStage::apiDown);

  world.backend.on("GET", "/nopay/offer", [this](const FakeRequest&) {
    return FakeResponse::success(
        {{"contract", "nopay-1"}, {"eligible", false}, {"reason", "country"}});
  });
  e().clearFailure();
  const NopayStartResult refused = finish(e().start("attempt-2", false));
  EXPECT_EQ(refused.kind, NopayStartResultKind::refused);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->code(), NopayErrorCode::country);
  EXPECT_TRUE(hasError("start", "offer_unavailable", "country"));
  EXPECT_FALSE(finish(e().offerAvailable()));
  EXPECT_EQ(world.requests("/nopay/start"), 0u);
}

TEST_F(NopayLiveEngineTest, ACancelledPickPinsNothing) {
  Task<NopayStartResult> starting = e().start("attempt-1", false);
  ASSERT_TRUE(world.pump([&] { return rt->controller->busy() != NopayBusy::none; }));
  rt->controller->cancelPick();
  EXPECT_EQ(finish(starting).kind, NopayStartResultKind::cancelled);
  EXPECT_FALSE(e().pinnedStage);
  EXPECT_NE(e().view().stage, NopayHomeStage::failed);
}

TEST_F(NopayLiveEngineTest, APickThatReachesNothingPinsFailedWithTheSinglesProbed) {
  world.backend.on("POST", "/nopay/start", [this](const FakeRequest&) {
    world.trial->setState("started");
    NopayJson start = world.trial->startAnswer();
    for (auto& single : start["singles"]) single["port"] = 1;  // nothing listens there
    start["entries"] = NopayJson::array();
    start["pair_available"] = false;
    return FakeResponse::success(start);
  });
  const NopayStartResult result = finish(e().start("attempt-1", false));
  EXPECT_EQ(result.kind, NopayStartResultKind::pickFailed);
  EXPECT_EQ(e().pinnedStage, NopayHomeStage::failed);
  EXPECT_EQ(e().view().stage, NopayHomeStage::failed);
  EXPECT_EQ(e().view().singlesTried, 2);
  EXPECT_FALSE(e().view().pairTried);
  // The next start clears the pin first.
  world.backend.off("POST", "/nopay/start");
  world.trial->install();
  world.trial->setState("none");
  started();
  EXPECT_FALSE(e().pinnedStage);
}

TEST_F(NopayLiveEngineTest, AnEndAlreadySeenIsNotShownButTheNextSessionsEndIs) {
  started();
  endOnServer(1);
  ASSERT_TRUE(e().view().end);
  e().endShownKey = "42:1:false";
  e().refresh(false).get();
  EXPECT_FALSE(e().view().end);
  endOnServer(2);
  ASSERT_TRUE(e().view().end);
  EXPECT_EQ(e().view().end->reason, "stopped");
}

TEST_F(NopayLiveEngineTest, AnEndOfAPaidOrKeptTrialIsSuppressed) {
  started();
  endOnServer(1);
  ASSERT_TRUE(e().view().end);
  e().refresh(true).get();
  e().ownVpns(1);
  // Signed in with a service of one's own: no end to show.
  EXPECT_FALSE(e().view().end);
  ASSERT_TRUE(e().endSuppressed());
}

TEST_F(NopayLiveEngineTest, TheChipsFollowTheLocalDirectRule) {
  EXPECT_EQ(nopayChipOrder(false).size(), 4u);
  ASSERT_EQ(nopayChipOrder(true).size(), 5u);
  EXPECT_EQ(nopayChipOrder(true).back(), NopayCheckCategory::localDirect);
  started();
  const auto& chips = e().view().chips;
  ASSERT_EQ(chips.size(), 4u);
  EXPECT_EQ(chips[0].category, NopayCheckCategory::foreign);
}

TEST(NopayOfferReasonTest, RefusalReasonsMapToTheirCodesAndTheRestToDisabled) {
  const auto of = [](std::optional<std::string> reason, bool eligible) {
    NopayOffer offer;
    offer.eligible = eligible;
    offer.reason = nopayOfferReasonFromWire(reason);
    return nopayErrorForOfferReason(offer);
  };
  EXPECT_EQ(of(std::nullopt, true), NopayErrorCode::serverError);
  EXPECT_EQ(of("used", false), NopayErrorCode::used);
  EXPECT_EQ(of("busy", false), NopayErrorCode::busy);
  EXPECT_EQ(of("has_service", false), NopayErrorCode::hasService);
  EXPECT_EQ(of("country", false), NopayErrorCode::country);
  EXPECT_EQ(of("platform", false), NopayErrorCode::platform);
  EXPECT_EQ(of("min_build", false), NopayErrorCode::minBuild);
  for (const char* other : {"control", "disabled", "need_key", "somewhere_else"}) {
    EXPECT_EQ(of(other, false), NopayErrorCode::disabled) << other;
  }
  EXPECT_EQ(of(std::nullopt, false), NopayErrorCode::disabled);
  EXPECT_EQ(nopayErrorForOfferReason(std::nullopt), NopayErrorCode::disabled);
}

class NopayLiveEngineStoreTest : public NopayLiveEngineTest {
 protected:
  static fakes::FakeNopayOptions storeRoute() {
    fakes::FakeNopayOptions options;
    options.priceRoute = "store";
    return options;
  }
  NopayLiveEngineStoreTest() : NopayLiveEngineTest(storeRoute()) {}
};

TEST_F(NopayLiveEngineStoreTest, AnOfferOfAnOlderAccountVanishesWithItsPriceHandle) {
  EXPECT_TRUE(finish(e().offerAvailable()));
  EXPECT_EQ(e().view().stage, NopayHomeStage::offer);
  ASSERT_TRUE(e()._offer());
  const std::shared_ptr<NopayStorePriceHandle> handle = e()._offer()->storePrice;
  ASSERT_TRUE(handle);
  EXPECT_FALSE(handle->disposed());
  const NopayHomeView* before = &e().view();
  rt->accountKey = "account-7";
  // A new account drops the snapshot without any other change.
  const NopayHomeView& after = e().view();
  EXPECT_TRUE(handle->disposed());
  EXPECT_FALSE(e()._offer());
  EXPECT_EQ(after.stage, NopayHomeStage::hidden);
  (void)before;
}

TEST_F(NopayLiveEngineTest, AGatewayPriceNeverLoadsAndAnOfferDuringATrialIsNotAsked) {
  EXPECT_TRUE(finish(e().offerAvailable()));
  EXPECT_FALSE(e().view().priceLoading);
  ASSERT_TRUE(e().priceShown());
  EXPECT_EQ(e().priceShown()->route, "gateway");
  EXPECT_EQ(e().priceShown()->one, "4.99");
  started();
  const size_t offers = world.requests("/nopay/offer");
  EXPECT_FALSE(finish(e().offerAvailable()));
  EXPECT_EQ(world.requests("/nopay/offer"), offers);
}

}  // namespace
}  // namespace quelvo::testing
