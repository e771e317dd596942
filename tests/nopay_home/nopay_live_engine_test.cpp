// The live trial engine over the real trial: the fake trial backend on loopback, the fake daemon's
// trial methods and banner ports, on the fake clock.
#include "features/nopay/home/nopay_live_engine.h"

#include <gtest/gtest.h>

#include "features/nopay/home/nopay_memories.h"
#include "support/nopay/nopay_test_runtime.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using std::chrono::seconds;

// Holds one fake world and one runtime over it. Tests act through the engine, the controller or
// the feed, and change the backend's answers by replacing its routes, so what the engine shows has
// come through the same path as a real answer.
class NopayLiveEngineTest : public ::testing::Test {
 protected:
  // The options reach the world before the runtime is built over it, so a derived fixture can
  // choose the kind of offer the backend gives.
  explicit NopayLiveEngineTest(fakes::FakeNopayOptions options = {}) : world(options) {}

  NopayTestWorld world;
  // Declared after the world and so destroyed before it: the runtime never outlives the world it
  // was built on.
  std::unique_ptr<NopayTestRuntime> rt = std::make_unique<NopayTestRuntime>(world);
  NopayLiveEngine& e() { return rt->engine(); }

  // Fake time moves a millisecond a turn: the tunnel's 12 s limit then spans seconds of real
  // time, however slowly the daemon's answer comes on a loaded machine.
  template <class T>
  T finish(const Task<T>& task) {
    EXPECT_TRUE(world.pumpMoving([&] { return task.done(); }, seconds(600), Duration(1)));
    return task.get();
  }
  void finish(const Task<void>& task) {
    EXPECT_TRUE(world.pumpMoving([&] { return task.done(); }, seconds(600), Duration(1)));
    task.get();
  }
  // Uses EXPECT because gtest's ASSERT macros only work in functions that return void. A start
  // that did not connect is reported, and the test goes on.
  NopayStartResult started() {
    const NopayStartResult result = finish(e().start("attempt-1", false));
    EXPECT_EQ(result.kind, NopayStartResultKind::connected);
    return result;
  }
  // Looks through all recorded errors, not just the last. Without a detail the place and code are
  // enough; with one, a record whose detail differs is passed over and the search continues.
  bool hasError(const std::string& where, const std::string& code,
                std::optional<std::string> detail = std::nullopt) {
    for (const NopayJson& p : rt->events->named("nopay_error")) {
      if (p.value("where", "") != where || p.value("err_code", "") != code) continue;
      if (!detail || p.value("error_detail", "") == *detail) return true;
    }
    return false;
  }
  // The server's status with these fields changed; the controller reads it.
  void statusOnServer(const NopayJson& extra) {
    // Starts from the backend's current status and lays the given fields over it. The handler
    // holds its own copy, so the route keeps giving this same answer, whatever the fake trial does
    // later, until it is replaced.
    NopayJson status = world.trial->status();
    for (const auto& [key, value] : extra.items()) status[key] = value;
    world.backend.on("GET", "/nopay/status", [status](const FakeRequest&) {
      return FakeResponse::success({{"status", status}});
    });
    finish(rt->controller->refreshStatus());
  }
  // The server reports the trial ended ("stopped") in that session; the controller reads it.
  void endOnServer(int64_t session, const NopayJson& extra = NopayJson::object()) {
    NopayJson status = world.trial->status();
    status["state"] = "ended";
    status["active"] = false;
    status["end_reason"] = "stopped";
    status["session_no"] = session;
    // Applied last, so a case can override the fields set above, for example turn the end reason
    // "stopped" into "paid".
    for (const auto& [key, value] : extra.items()) status[key] = value;
    world.backend.on("GET", "/nopay/status", [status](const FakeRequest&) {
      return FakeResponse::success({{"status", status}});
    });
    finish(rt->controller->refreshStatus());
  }
};

// Follows the ticker over a whole trial: off before the start, a notification for each second
// while the trial is active, and off again after the end.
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
  // Copied out as values because first refers to the engine's own snapshot, which is rebuilt while
  // the time moves below.
  const int64_t before = *first.remainingSeconds;
  const WallTime endsAt = *first.endsAt;
  EXPECT_TRUE(e().ticking());

  int told = 0;
  Subscription listening = e().addListener([&] { ++told; });
  for (int i = 0; i < 3; ++i) {
    world.advance(seconds(1));
    world.pump([] { return true; });
  }
  // Lower bounds, since other changes may notify as well. After three steps of one second, a count
  // of 600 for example must read 597 or less.
  EXPECT_GE(told, 3);
  ASSERT_TRUE(e().view().remainingSeconds);
  EXPECT_LE(*e().view().remainingSeconds, before - 3);
  // The local end time is converted once per deadline, not re-read each second.
  EXPECT_EQ(e().view().endsAt, endsAt);

  endOnServer(1);
  EXPECT_EQ(rt->controller->state().phase, NopayPhase::ended);
  // The phase changes with the status answer, but the ticker is given time to stop and is not
  // expected to be off at that very moment.
  EXPECT_TRUE(world.pumpMoving([&] { return !e().ticking(); }, seconds(30)));
  ASSERT_TRUE(e().view().end);
  EXPECT_EQ(e().view().end->reason, "stopped");
}

// A pinned stage survives a refresh. A running pick covers it without removing it, so the failure
// shows again once the pick is cancelled.
TEST_F(NopayLiveEngineTest, ABusyStartShowsPickingOverAPinnedFailure) {
  e().pinnedStage = NopayHomeStage::failed;
  finish(e().refresh(false));
  EXPECT_EQ(e().view().stage, NopayHomeStage::failed);
  // Started on the controller directly, because the engine's own start would clear the pin first
  // and leave nothing to cover.
  Task<NopayStartOutcome> starting = rt->controller->startTrial(rt->startParams());
  ASSERT_TRUE(world.pump([&] { return rt->controller->busy() != NopayBusy::none; }));
  EXPECT_EQ(e().view().stage, NopayHomeStage::picking);
  EXPECT_EQ(e().view().tunnelLook, NopayTunnelLook::connecting);
  EXPECT_TRUE(e().ticking());
  rt->controller->cancelPick();
  ASSERT_TRUE(world.finish(starting));
  EXPECT_EQ(e().view().stage, NopayHomeStage::failed);
}

// Turning off is local: the daemon gets one stop and the server none, so the trial stays live and
// can be turned on again. Daemon calls are compared with a count taken just before, since the
// start has used the daemon too.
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
  // Read before anything is pumped: the connecting look has to be there as soon as turnOn returns,
  // not once the daemon has answered.
  EXPECT_EQ(e().view().stage, NopayHomeStage::running);
  EXPECT_EQ(e().view().tunnelLook, NopayTunnelLook::connecting);
  EXPECT_TRUE(finish(turning));
  EXPECT_EQ(world.daemonCalls("trial_start"), starts + 1);
  // Counted over the whole test, in which the tunnel is started twice.
  EXPECT_GE(world.daemonCalls("trial_deadline"), 2u);
  EXPECT_EQ(e().view().stage, NopayHomeStage::running);
  EXPECT_EQ(e().view().tunnelLook, NopayTunnelLook::connected);
  EXPECT_FALSE(e().tunnelDown);
}

// The profile can be held in the engine or stored under a key, and turning on needs one of the
// two. The held one stays empty after the first step, so the later attempts depend on what the
// store contains.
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

  // This envelope has a payload and a signature, unlike the one before it, so the attempt gets as
  // far as the daemon and the start count rises by one.
  world.kv->values[kNopayTrialProfileKey] =
      NopayJson(
          {{"trial_id", 42},
           {"mode", "single"},
           {"envelope", {{"payload", "eyJ0cmlhbCI6dHJ1ZX0"}, {"signature", "sim-signature"}}}})
          .dump();
  fakes::TrialScript refusing;
  // The daemon's error code is translated twice: into the issue the engine keeps, location, and
  // into the logged code sysext_location.
  refusing.startError = "SYSTEM_EXTENSION_APP_LOCATION";
  world.daemon->setTrialScript(refusing);
  EXPECT_FALSE(finish(e().turnOn()));
  EXPECT_EQ(world.daemonCalls("trial_start"), starts + 1);
  EXPECT_EQ(e().sysextIssue, NopaySysextIssue::location);
  EXPECT_TRUE(hasError("turn_on", "sysext_location"));

  world.daemon->setTrialScript(fakes::TrialScript{});
  // A turn-on that succeeds also clears the issue left by the refused one.
  EXPECT_TRUE(finish(e().turnOn()));
  EXPECT_FALSE(e().sysextIssue);
}

// The answer of turnOn tells whether the tunnel is up. The checks run after that, so their failure
// is logged but neither changes the answer nor leaves turningOn set.
TEST_F(NopayLiveEngineTest, AFailingCheckRunAfterTheTunnelIsUpStillAnswersTrue) {
  started();
  finish(e().turnOff());
  // The co_return is never reached, but it makes the lambda a coroutine, so the exception arises
  // inside the task and not in the call that creates it.
  rt->checks->setSleep([](Duration) -> Task<void> {
    throw std::runtime_error("sleep refused");
    co_return;
  });
  const size_t errors = rt->events->named("nopay_error").size();
  EXPECT_TRUE(finish(e().turnOn()));
  // Exactly one more error than before, so the failure is not logged a second time further up. Its
  // detail is the type of the exception, not its message.
  EXPECT_EQ(rt->events->named("nopay_error").size(), errors + 1);
  EXPECT_TRUE(hasError("turn_on", "exception", "runtime_error"));
  EXPECT_EQ(e().view().stage, NopayHomeStage::running);
  EXPECT_FALSE(e().turningOn);
}

// Three states refuse a turn-on: no trial yet, a trial handed over and a trial ended. None of them
// may reach the daemon.
TEST_F(NopayLiveEngineTest, ATurnOnOutsideALiveTrialAnswersFalseWithoutTheTunnel) {
  EXPECT_FALSE(finish(e().turnOn()));
  started();
  const size_t starts = world.daemonCalls("trial_start");
  e().handedOver = true;
  EXPECT_FALSE(finish(e().turnOn()));
  EXPECT_EQ(e().view().stage, NopayHomeStage::hidden);
  // Taken back so that the end alone is the reason for the last refusal.
  e().handedOver = false;
  endOnServer(1);
  EXPECT_FALSE(finish(e().turnOn()));
  EXPECT_EQ(world.daemonCalls("trial_start"), starts);
}

// An offer that is eligible but has no price cannot be started. It counts as a refusal with a
// server error, not as an unreachable API, so no stage is pinned and the start route is never
// called.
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

// Separates two ways of having no offer. A failed request means unreachable and pins apiDown; an
// answer that says not eligible means refused, with the code of its reason.
TEST_F(NopayLiveEngineTest, AnOfferThatIsNotThereOrRefusedEndsAsTheCardSays) {
  // No offer at all: the API is down for the card.
  world.backend.on("GET", "/nopay/offer", [](const FakeRequest&) {
    return FakeResponse::refusal(500, "down", "server_error");
  });
  const NopayStartResult down = finish(e().start("attempt-1", false));
  EXPECT_EQ(down.kind, NopayStartResultKind::unreachable);
  EXPECT_EQ(e().pinnedStage, NopayHomeStage::apiDown);
  EXPECT_EQ(e().view().stage, NopayHomeStage::apiDown);

  world.backend.on("GET", "/nopay/offer", [](const FakeRequest&) {
    return FakeResponse::success(
        {{"contract", "nopay-1"}, {"eligible", false}, {"reason", "country"}});
  });
  // Drops the pinned apiDown, so the second attempt begins without the first one's failure.
  e().clearFailure();
  const NopayStartResult refused = finish(e().start("attempt-2", false));
  EXPECT_EQ(refused.kind, NopayStartResultKind::refused);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->code(), NopayErrorCode::country);
  EXPECT_TRUE(hasError("start", "offer_unavailable", "country"));
  EXPECT_FALSE(finish(e().offerAvailable()));
  // Covers both attempts: neither went past the offer.
  EXPECT_EQ(world.requests("/nopay/start"), 0u);
}

// Nothing here calls refresh, so refreshedOnce can only have been set by the start itself. It must
// be set by the time the start answers, so that the caller reads a refreshed engine.
TEST_F(NopayLiveEngineTest, AStartRefusalThatHidesTheCardRefreshesTheEngineFirst) {
  world.backend.on("POST", "/nopay/start", [](const FakeRequest&) {
    return FakeResponse::refusal(403, "Not here", "disabled");
  });
  EXPECT_FALSE(e().refreshedOnce);
  const NopayStartResult result = finish(e().start("attempt-1", false));
  EXPECT_EQ(result.kind, NopayStartResultKind::refused);
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->code(), NopayErrorCode::disabled);
  EXPECT_TRUE(e().refreshedOnce);
  EXPECT_FALSE(e().pinnedStage);
}

TEST_F(NopayLiveEngineTest, ACancelledPickPinsNothing) {
  Task<NopayStartResult> starting = e().start("attempt-1", false);
  // Pumps only until the pick is under way: a cancel before that would have no pick to stop, and
  // one after it would come too late.
  ASSERT_TRUE(world.pump([&] { return rt->controller->busy() != NopayBusy::none; }));
  rt->controller->cancelPick();
  EXPECT_EQ(finish(starting).kind, NopayStartResultKind::cancelled);
  EXPECT_FALSE(e().pinnedStage);
  EXPECT_NE(e().view().stage, NopayHomeStage::failed);
}

// Takes away every route: the singles point to a port where nothing listens, and there are no
// entries to form a pair with. The view then reports two singles tried and no pair.
TEST_F(NopayLiveEngineTest, APickThatReachesNothingPinsFailedWithTheSinglesProbed) {
  world.backend.on("POST", "/nopay/start", [this](const FakeRequest&) {
    // This handler stands in for the fake's own start route, so the trial's state has to be moved
    // on here by hand.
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

// The key of a seen end begins with the trial and the session, 42 and 1. The end of session 2
// therefore does not match the remembered key and is shown, although its reason is the same.
TEST_F(NopayLiveEngineTest, AnEndAlreadySeenIsNotShownButTheNextSessionsEndIs) {
  // The home page's first refresh restores the controller before anything starts.
  finish(e().refresh(false));
  started();
  endOnServer(1);
  ASSERT_TRUE(e().view().end);
  e().endShownKey = "42:1:false";
  // Back in the foreground: the server still reports that end, and it stays hidden.
  finish(e().refresh(false));
  EXPECT_EQ(rt->controller->state().phase, NopayPhase::ended);
  EXPECT_FALSE(e().view().end);
  endOnServer(2);
  ASSERT_TRUE(e().view().end);
  EXPECT_EQ(e().view().end->reason, "stopped");
}

// Suppression is a pair of reason and source, the source telling whether the server's answer or
// the app's own knowledge decided. An empty value means that the user gets to see the end.
TEST_F(NopayLiveEngineTest, AnEndOfAKeptTrialOrOfAnAccountWithAServiceIsSuppressed) {
  finish(e().refresh(false));
  started();
  struct Case {
    NopayJson status;
    bool signedIn;
    int64_t ownVpns;
    std::optional<std::pair<std::string, std::string>> suppression;
  };
  using P = std::pair<std::string, std::string>;
  // For an account's own service the server's word goes before the app's count. With one VPN and
  // signed in, a missing field gives suppression by the app, but an explicit false gives none.
  // Signed out, neither the server's true nor the count suppresses anything. A kept trial is
  // suppressed even when signed out, as is one ended by "paid".
  const std::vector<Case> cases = {
      {NopayJson::object(), false, 1, std::nullopt},
      {{{"kept", true}}, false, 0, P{"kept_node", "server"}},
      {{{"end_reason", "paid"}}, false, 0, P{"kept_node", "app"}},
      {{{"has_active_service", true}}, true, 0, P{"has_active_service", "server"}},
      {{{"has_active_service", true}}, false, 0, std::nullopt},
      {NopayJson::object(), true, 1, P{"has_active_service", "app"}},
      {{{"has_active_service", false}}, true, 1, std::nullopt},
  };
  int64_t session = 1;
  for (const Case& c : cases) {
    // Each case ends a new session, 1 to 7, so no case meets an end already dealt with. The end
    // after the loop uses 8.
    endOnServer(session++, c.status);
    // A refresh would close a suppressed end at once; the table reads the decision itself.
    e().signedIn = c.signedIn;
    e().ownVpns(c.ownVpns);
    // The fields above are set past the engine's own paths, so the change is announced by hand;
    // otherwise view() could still return the previous case's snapshot.
    e()._changed();
    EXPECT_EQ(e()._suppression(), c.suppression) << c.status.dump() << c.signedIn;
    EXPECT_EQ(e().view().end.has_value(), !c.suppression && !c.status.contains("end_reason"))
        << c.status.dump();
  }

  // A refresh leaves an end the user must see open, and closes a suppressed one.
  finish(e().refresh(true));
  EXPECT_EQ(rt->controller->state().phase, NopayPhase::ended);
  EXPECT_TRUE(e().view().end);
  EXPECT_TRUE(rt->events->named("nopay_end_suppressed").empty());
  // The same account, now without the server's field: the app's count decides, and the next
  // refresh closes the end, taking the phase from ended to none.
  endOnServer(session, NopayJson::object());
  ASSERT_EQ(e()._suppression(), (P{"has_active_service", "app"}));
  finish(e().refresh(true));
  EXPECT_EQ(rt->controller->state().phase, NopayPhase::none);
  EXPECT_FALSE(e().view().end);
  const auto logged = rt->events->named("nopay_end_suppressed");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].value("source", ""), "app");
}

// Fed through the feed alone, without a started trial. The direct rule adds a fifth chip, which
// reads applied while the other checks are still pending, because no check of its own will ever
// report on it.
TEST_F(NopayLiveEngineTest, TheLocalDirectChipIsAppliedWithoutASiteOfItsOwnToCheck) {
  NopayJson start = world.trial->startAnswer();
  start["direct_country"] = {{"code", "RU"}, {"name", "Russia"}, {"basis", "ip"}};
  rt->feed->onStart(NopayStart::fromJson(start));
  NopayJson connect = world.trial->connectAnswer({{"mode", "single"}});
  connect.erase("status");
  connect["ru_direct"] = true;
  rt->feed->onConnect(NopayConnect::fromJson(connect));
  const NopayHomeView& view = e().view();
  EXPECT_TRUE(view.ruDirect);
  EXPECT_EQ(view.directCountry, "RU");
  EXPECT_EQ(view.directCountryName, "Russia");
  ASSERT_EQ(view.chips.size(), 5u);
  EXPECT_EQ(view.chips[4], (NopayChip{NopayCheckCategory::localDirect, NopayChipState::applied}));
  EXPECT_EQ(view.chips[0].state, NopayChipState::pending);

  // A run that recorded other checks but left the rule off leaves the chip unverified.
  connect["ru_direct"] = false;
  rt->feed->onConnect(NopayConnect::fromJson(connect));
  rt->feed->log("nopay_checks_result", {{"foreign", {{"ok", true}, {"err", nullptr}}}});
  const NopayHomeView& after = e().view();
  ASSERT_EQ(after.chips.size(), 4u);
  EXPECT_EQ(after.chips[0].state, NopayChipState::ok);
  // With the rule off the view has no such chip, so the decision is asked for directly. The same
  // recorded checks give unverified with the rule off and applied with it on.
  EXPECT_EQ(e()._chipState(NopayCheckCategory::localDirect, false), NopayChipState::unverified);
  EXPECT_EQ(e()._chipState(NopayCheckCategory::localDirect, true), NopayChipState::applied);
  // With a site of its own to check and nothing recorded, it waits.
  rt->feed->reset();
  rt->checks->configure("RU", true);
  ASSERT_TRUE(rt->checks->directTarget()) << "the built-in Russian site";
  EXPECT_EQ(e()._chipState(NopayCheckCategory::localDirect, true), NopayChipState::pending);
}

// The time left is first cut to whole milliseconds, then rounded up to seconds. So 1,001,000 µs is
// 1001 ms and shows 2, while 1,000,999 µs is cut to 1000 ms and shows 1. At 999 µs no whole
// millisecond is left, and no wait is shown, just as for a time already past.
TEST_F(NopayLiveEngineTest, TheSwitchWaitRoundsUpFromWholeMilliseconds) {
  // Read once: the fake clock stands still through the loop, so the time left is exactly the
  // table's value when the view is built.
  const auto now = rt->clock.monotonic();
  const std::vector<std::pair<std::chrono::microseconds, std::optional<int64_t>>> cases = {
      {std::chrono::microseconds(1'001'000), 2},
      {std::chrono::microseconds(1'000'999), 1},
      {std::chrono::microseconds(1'000), 1},
      {std::chrono::microseconds(999), std::nullopt},
      {std::chrono::microseconds(-5'000), std::nullopt},
  };
  for (const auto& [left, wait] : cases) {
    e().switchWaitUntil = now + left;
    // Setting the field directly rebuilds nothing. This call counts as a change, so the next
    // view() reads the new wait.
    e().clearFailure();
    EXPECT_EQ(e().view().switchWaitSeconds, wait) << left.count();
  }
  e().switchWaitUntil.reset();
  e().clearFailure();
  EXPECT_FALSE(e().view().switchWaitSeconds);
}

// Two sources feed the state: the connect answer tells what the running profile has, the status
// what the server has set. The state is pending while the server has IPv6 on and the profile does
// not.
TEST_F(NopayLiveEngineTest, TheIpv6StateFollowsTheProfileAndTheServerAndIsRemembered) {
  started();
  NopayJson connect = world.trial->connectAnswer({{"mode", "single"}});
  connect.erase("status");
  connect["request_id"] = "req-ipv6";
  connect["ipv6"] = {{"available", true}, {"enabled", false}};
  rt->feed->onConnect(NopayConnect::fromJson(connect));
  ASSERT_TRUE(e().view().ipv6);
  EXPECT_FALSE(e().view().ipv6->enabled);
  EXPECT_FALSE(e().view().ipv6Pending);
  // The server turned it on; the running profile still lacks it.
  statusOnServer({{"ipv6", {{"available", true}, {"enabled", true}}}});
  ASSERT_TRUE(e().view().ipv6);
  EXPECT_TRUE(e().view().ipv6->enabled);
  EXPECT_TRUE(e().view().ipv6Pending);
  // Both halves are remembered for the trial: the server's state and, apart from it, that the
  // running profile has IPv6 off. Without the second, a restored engine could not tell that the
  // change is pending.
  const auto recalled = finish(NopayIpv6Memory::load(42));
  ASSERT_TRUE(recalled);
  EXPECT_EQ(recalled->state, (NopayIpv6State{true, true}));
  EXPECT_EQ(recalled->profile, false);
  // Fresh answers equal to earlier ones are still taken: the connect answer again, then the
  // same status again.
  rt->feed->onConnect(NopayConnect::fromJson(connect));
  ASSERT_TRUE(e().view().ipv6);
  // The latest answer wins, even when it equals an earlier one from the same source: enabled goes
  // from true to false here and back to true with the repeated status.
  EXPECT_FALSE(e().view().ipv6->enabled) << "the repeated connect answer";
  statusOnServer({{"ipv6", {{"available", true}, {"enabled", true}}}});
  ASSERT_TRUE(e().view().ipv6);
  EXPECT_TRUE(e().view().ipv6->enabled) << "the repeated status";
  endOnServer(1);
  EXPECT_FALSE(e().view().ipv6);
}

TEST_F(NopayLiveEngineTest, AFlowsTunnelIsKeptAndAHandOverHidesTheTrial) {
  started();
  // Turned off first, so that tunnelUpOn has a down state to clear and not one that is already up.
  finish(e().turnOff());
  NopayJson connect = world.trial->connectAnswer({{"mode", "pair"}});
  finish(e().tunnelUpOn(NopayConnect::fromJson(connect)));
  EXPECT_FALSE(e().tunnelDown);
  EXPECT_EQ(e().mode, NopayMode::pair);
  // The profile is stored under the same key that turnOn falls back to, together with its mode and
  // trial, so the pair can be brought up again later.
  const NopayJson stored = NopayJson::parse(world.kv->values[kNopayTrialProfileKey]);
  EXPECT_EQ(stored["mode"], "pair");
  EXPECT_EQ(stored["trial_id"], 42);

  const size_t stops = world.daemonCalls("trial_stop");
  // A hand-over stops the trial tunnel exactly once and hides the card, though the server has not
  // ended the trial.
  finish(e().handOverTunnel());
  EXPECT_EQ(world.daemonCalls("trial_stop"), stops + 1);
  EXPECT_EQ(e().view().stage, NopayHomeStage::hidden);
  EXPECT_EQ(e().view().tunnelLook, NopayTunnelLook::idle);
}

// An attempt id other than the current one is ignored, so a late drop cannot remove a newer
// attempt. During a live trial even the current id stays, and later events keep it.
TEST_F(NopayLiveEngineTest, AnAttemptIsDroppedOnlyWhileNoTrialIsLive) {
  rt->events->beginAttempt("attempt-9");
  e().dropAttempt("attempt-8");
  EXPECT_EQ(rt->events->attemptId(), "attempt-9");
  e().dropAttempt("attempt-9");
  EXPECT_FALSE(rt->events->attemptId());
  started();
  const auto live = rt->events->attemptId();
  ASSERT_TRUE(live);
  e().dropAttempt(*live);
  EXPECT_EQ(rt->events->attemptId(), live);
}

TEST_F(NopayLiveEngineTest, TheChipsFollowTheLocalDirectRule) {
  EXPECT_EQ(nopayChipOrder(false).size(), 4u);
  ASSERT_EQ(nopayChipOrder(true).size(), 5u);
  // The local direct chip goes last, so the places of the other four are the same with and without
  // the rule.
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
  // Eligible and yet asked for an error: no reason for refusal exists, so the fault is put down to
  // the server. This is the code the offer without a price ends with.
  EXPECT_EQ(of(std::nullopt, true), NopayErrorCode::serverError);
  EXPECT_EQ(of("used", false), NopayErrorCode::used);
  EXPECT_EQ(of("busy", false), NopayErrorCode::busy);
  EXPECT_EQ(of("has_service", false), NopayErrorCode::hasService);
  EXPECT_EQ(of("country", false), NopayErrorCode::country);
  EXPECT_EQ(of("platform", false), NopayErrorCode::platform);
  EXPECT_EQ(of("min_build", false), NopayErrorCode::minBuild);
  // Reasons without a code of their own fall back to disabled, and so do unknown words such as
  // "somewhere_else", a missing reason and a missing offer.
  for (const char* other : {"control", "disabled", "need_key", "somewhere_else"}) {
    EXPECT_EQ(of(other, false), NopayErrorCode::disabled) << other;
  }
  EXPECT_EQ(of(std::nullopt, false), NopayErrorCode::disabled);
  EXPECT_EQ(nopayErrorForOfferReason(std::nullopt), NopayErrorCode::disabled);
}

// Runs the same fixture with offers priced through the store, where an offer carries a price
// handle that has to be released.
class NopayLiveEngineStoreTest : public NopayLiveEngineTest {
 protected:
  // Static because it is called for the base constructor's argument, before any part of this
  // object has been built.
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
  // Holds its own share of the handle, so its disposal can still be read after the engine has let
  // go of the offer.
  const std::shared_ptr<NopayStorePriceHandle> handle = e()._offer()->storePrice;
  ASSERT_TRUE(handle);
  EXPECT_FALSE(handle->disposed());
  // An offer belongs to the account it was fetched for. Once the key differs, the next view()
  // drops the offer, disposes of its price handle and hides the card, with no request or
  // notification in between.
  rt->accountKey = "account-7";
  // A new account drops the snapshot without any other change.
  const NopayHomeView& after = e().view();
  EXPECT_TRUE(handle->disposed());
  EXPECT_FALSE(e()._offer());
  EXPECT_EQ(after.stage, NopayHomeStage::hidden);
}

// A gateway price comes with the offer itself, so there is no loading state and the price can be
// read as soon as the offer has been answered.
TEST_F(NopayLiveEngineTest, AGatewayPriceNeverLoadsAndAnOfferDuringATrialIsNotAsked) {
  EXPECT_TRUE(finish(e().offerAvailable()));
  EXPECT_FALSE(e().view().priceLoading);
  ASSERT_TRUE(e().priceShown());
  EXPECT_EQ(e().priceShown()->route, "gateway");
  EXPECT_EQ(e().priceShown()->one, "4.99");
  started();
  // Counted after the start, which asks for the offer itself; from here on the answer is false
  // without another request.
  const size_t offers = world.requests("/nopay/offer");
  EXPECT_FALSE(finish(e().offerAvailable()));
  EXPECT_EQ(world.requests("/nopay/offer"), offers);
}

}  // namespace
}  // namespace quelvo::testing
