// The running session over the real objects: status sync and bonus, extend, stop, restore, the
// end with its post-end work and self-stop reports, and dispose.
#include <gtest/gtest.h>

#include "support/nopay/nopay_test_runtime.h"

namespace quelvo::testing {
namespace {

using fakes::DaemonAnswer;
using fakes::DaemonRequest;
using fakes::FakeDaemon;
using fakes::FakeRequest;
using fakes::FakeResponse;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

class NopayControllerRunTest : public ::testing::Test {
 protected:
  // The world is declared before the runtime and so outlives it. Tests that replace rt on the same
  // world play an app restart: storage, daemon and backend keep what they hold.
  NopayTestWorld world;
  std::unique_ptr<NopayTestRuntime> rt = std::make_unique<NopayTestRuntime>(world);
  NopayController& c() { return *rt->controller; }

  void connect() {
    // The ASSERT lines return from this helper only, so after a failed connect the calling test
    // still runs on and may report follow-up failures.
    Task<NopayStartOutcome> starting = c().startTrial(rt->startParams());
    ASSERT_TRUE(world.finish(starting));
    ASSERT_EQ(starting.get().kind, NopayStartOutcomeKind::connected);
  }
  template <class T>
  void run(const Task<T>& task) {
    // finish may move fake time while it waits, which lets a request time out. Tests that measure
    // time from the end of a task use runStill instead.
    ASSERT_TRUE(world.finish(task));
    task.get();
  }
  void elapse(Duration total, Duration step = milliseconds(10)) { world.elapse(total, step); }
  // Without moving time: the trial backend and the daemon answer in real time.
  template <class T>
  void runStill(const Task<T>& task) {
    ASSERT_TRUE(world.pump([&] { return task.done(); }));
    task.get();
  }
  void storeTrial(int64_t savedAtMs) {
    // The trial is written straight into the key-value storage, past the store object, so the
    // controller meets it as something left by an earlier run. savedAtMs sets its age.
    NopayStoredTrial t{42, "trial-secret-7f3a", "attempt-9", NopayFlow::a, "A1", savedAtMs};
    world.kv->values[kNopayTrialKey] = t.toJsonString();
  }
  // The daemon's trial tunnel was running and its own side stopped it just now.
  void daemonStoppedItself() {
    // The tunnel is started through the platform, not the controller, so the controller has no
    // session and must learn of the stop from the daemon.
    Task<void> starting = rt->platform.native->startTrial(std::nullopt, "{}", NopayMode::single);
    ASSERT_TRUE(world.pump([&] { return starting.done(); }));
    world.daemon->stopTrialBy("daemon");
  }
  void statusWith(std::function<void(NopayJson&)> change) {
    world.backend.on("GET", "/nopay/status", [this, change](const FakeRequest&) {
      // The status is read anew for each request and changed in a copy. The answer therefore
      // follows the fake server's current trial, while the trial itself stays as it was.
      NopayJson status = world.trial->status();
      change(status);
      return FakeResponse::success({{"status", status}});
    });
  }
};

TEST_F(NopayControllerRunTest, ALaterUnsyncedExpiryTakesEffectFiveSecondsLater) {
  connect();
  const ServerTime before = *c().state().expiresAt;
  // The request goes through the API object and bypasses the controller, which still shows the old
  // expiry until its next refresh.
  Task<NopayExtend> extending = rt->api->extend(NopayExtendRequest{});  // the server grants more
  ASSERT_TRUE(world.pump([&] { return extending.done(); }));
  statusWith([](NopayJson& s) { s["lease_synced"] = false; });
  run(c().refreshStatus());
  EXPECT_EQ(*c().state().expiresAt, before);
  // 4900 ms and then 100 ms meet the five-second limit exactly: the old expiry must still stand at
  // 4.9 s and be replaced at 5.0 s.
  world.advance(milliseconds(4900));
  EXPECT_EQ(*c().state().expiresAt, before);
  world.advance(milliseconds(100));
  EXPECT_GT(*c().state().expiresAt, before + minutes(9));
  // The backend still answers lease_synced false, so this true value was set by the controller
  // when it took over the held expiry.
  EXPECT_TRUE(c().state().status->leaseSynced);
}

TEST_F(NopayControllerRunTest, AnotherUnsyncedLaterExpiryRestartsTheFiveSeconds) {
  connect();
  const ServerTime before = *c().state().expiresAt;
  Task<NopayExtend> extending = rt->api->extend(NopayExtendRequest{});
  ASSERT_TRUE(world.pump([&] { return extending.done(); }));
  statusWith([](NopayJson& s) { s["lease_synced"] = false; });
  run(c().refreshStatus());
  world.advance(seconds(3));
  // The second refresh brings the same later expiry, still unsynced, and must start the wait again
  // from zero.
  run(c().refreshStatus());
  world.advance(milliseconds(4500));  // 7.5 s after the first: it would have been taken
  EXPECT_EQ(*c().state().expiresAt, before);
  // This makes 5.5 s since the second refresh, past the restarted wait.
  world.advance(seconds(1));
  EXPECT_GT(*c().state().expiresAt, before + minutes(9));
}

TEST_F(NopayControllerRunTest, AGrantedBonusAddsSixHundredToTheThresholdsOnce) {
  connect();
  statusWith([](NopayJson& s) { s["bonus_granted"] = true; });
  run(c().refreshStatus());
  // The second refresh reports the same bonus again. If each report added its threshold, 600 would
  // appear twice. The controller and its countdown hold separate lists that have to agree.
  run(c().refreshStatus());
  EXPECT_EQ(c().thresholds(), (std::vector<int64_t>{600, 300, 60}));
  EXPECT_EQ(c().countdown().thresholds(), (std::vector<int64_t>{600, 300, 60}));
}

TEST_F(NopayControllerRunTest, AnUnansweredStopEndsLocallyAsStoppedWithinFifteenSeconds) {
  connect();
  // The request never gets an answer, so the stop can finish only through the controller's own
  // time limit. The 16 s bound below leaves one second of slack over the fifteen.
  world.backend.on("POST", "/nopay/stop", [](const FakeRequest&) { return FakeResponse::hang(); });
  const auto began = world.clock.now();
  Task<void> stopping = c().stopTrial(NopayStopReason::signedInExisting);
  ASSERT_TRUE(world.finish(stopping));
  EXPECT_LE(world.clock.now() - began, seconds(16));
  EXPECT_EQ(c().state().phase, NopayPhase::ended);
  EXPECT_EQ(c().state().endReason, NopayEndReason::stopped);
  EXPECT_EQ(c().busy(), NopayBusy::none);
  // The tunnel has to come down even though the server never confirmed the stop.
  EXPECT_GE(world.daemonCalls("trial_stop"), 1u);
}

TEST_F(NopayControllerRunTest, AStopBeforeTheStoreWasReadStillReachesTheServer) {
  storeTrial(world.wallMs());
  world.trial->setState("active");
  // No restore() ran in this runtime, so stopTrial itself has to read the store to find the trial
  // it reports to the server.
  Task<void> stopping = c().stopTrial(NopayStopReason::paid);
  ASSERT_TRUE(world.finish(stopping));
  ASSERT_EQ(world.requests("/nopay/stop"), 1u);
  EXPECT_EQ(world.backend.requests("/nopay/stop")[0].json()["reason"], "paid");
  // A paid stop leaves the tunnel to the service.
  EXPECT_EQ(world.daemonCalls("trial_stop"), 0u);
}

TEST_F(NopayControllerRunTest, AnExtendWhosePushFailsKeepsTheNewExpiryAndReportsTheFailure) {
  connect();
  const ServerTime before = *c().state().expiresAt;
  // The server grants the extension but the daemon refuses the new deadline. The grant is not
  // rolled back: the outcome carries the push failure while the state shows the later expiry.
  world.daemon->on("trial_deadline", [](const DaemonRequest&, FakeDaemon&) {
    return DaemonAnswer::error("io_error", "deadline not kept");
  });
  Task<std::optional<NopayController::ExtendOutcome>> extending = c().extend();
  ASSERT_TRUE(world.finish(extending));
  const auto outcome = extending.get();
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->pushFailure);
  EXPECT_GT(*c().state().expiresAt, before + minutes(9));
  EXPECT_EQ(world.backend.requests("/nopay/extend")[0].json()["reason"], "keep");
}

TEST_F(NopayControllerRunTest, AStoredTrialEightDaysOldIsRestoredAndOneMillisecondOlderCleared) {
  // 691'200'000 ms is 8 times 86'400'000 ms, eight days. The limit is inclusive: this age is still
  // restored, and the same age plus 1 ms is not.
  storeTrial(world.wallMs() - 691'200'000);
  world.trial->setState("active");
  run(c().restore());
  EXPECT_EQ(world.requests("/nopay/status"), 1u);
  EXPECT_EQ(c().state().phase, NopayPhase::active);
  EXPECT_TRUE(rt->store->cached());

  rt.reset();
  // Requests of the first half are dropped so that the empty list below proves the expired trial
  // was discarded by its age alone, without asking the server.
  world.backend.clearRequests();
  storeTrial(world.wallMs() - 691'200'001);
  rt = std::make_unique<NopayTestRuntime>(world);
  run(c().restore());
  EXPECT_TRUE(world.backend.requests().empty());
  EXPECT_EQ(world.kv->values.count(kNopayTrialKey), 0u);
  EXPECT_EQ(c().state().phase, NopayPhase::none);
}

TEST_F(NopayControllerRunTest, ASelfStopFoundHalfAnHourLaterIsLoggedOnceWithoutACheck) {
  storeTrial(world.wallMs());
  world.trial->setState("ended");
  daemonStoppedItself();
  world.advance(minutes(31));
  // runStill keeps the clock in place, so the stop is exactly 31 minutes old when it is found: too
  // old for a network check, but still logged.
  runStill(c().restore());
  ASSERT_EQ(rt->events->named("nopay_tunnel_self_stopped").size(), 1u);
  EXPECT_EQ(rt->events->named("nopay_tunnel_self_stopped")[0],
            (NopayJson{{"left_sec", 0}, {"by", "daemon"}}));
  elapse(seconds(5));
  EXPECT_TRUE(world.head->urls.empty());
  // An ended trial without bonus or keep card is cleared.
  EXPECT_EQ(world.kv->values.count(kNopayTrialKey), 0u);

  // After a restart the same stop is not reported again.
  rt.reset();
  // The first run cleared the trial, so it is stored again under the same id. Without it, the
  // silence below could simply come from having no trial.
  storeTrial(world.wallMs());
  rt = std::make_unique<NopayTestRuntime>(world);
  run(c().restore());
  EXPECT_TRUE(rt->events->named("nopay_tunnel_self_stopped").empty());
}

TEST_F(NopayControllerRunTest, ASelfStopFoundOneSecondLaterRunsTheCheckTwoSecondsLater) {
  storeTrial(world.wallMs());
  world.trial->setState("ended");
  daemonStoppedItself();
  world.advance(seconds(1));
  runStill(c().restore());
  EXPECT_EQ(rt->events->named("nopay_tunnel_self_stopped").size(), 1u);
  const auto found = world.clock.now();
  // The check waits for the 3 s after the stop. Only the lower bound is checked: while the answers
  // travel over real I/O the pump keeps moving fake time, so how late the probe starts depends on
  // the machine (2.7 s of fake time under the sanitizers).
  // The limits are generous for the same reason.
  ASSERT_TRUE(world.pumpMoving([&] { return world.head->probes() > 0; }, seconds(60)));
  // The stop was 1 s old when found, so 2 s of the three remain. The bound allows 100 ms of
  // tolerance below that.
  EXPECT_GE(world.clock.now() - found, milliseconds(1900));
  ASSERT_TRUE(world.pumpMoving([&] { return !rt->events->named("nopay_post_end_net").empty(); },
                               seconds(60)));
  EXPECT_EQ(rt->events->named("nopay_post_end_net")[0]["ok"], true);
  EXPECT_TRUE(c().endWorkDone());
}

TEST_F(NopayControllerRunTest, AnEndRunsThePostEndCheckThreeSecondsAfterTheTunnelStopped) {
  connect();
  // With runStill no fake time passes during the stop, so the moment taken below is also the
  // moment the tunnel stopped, and the 3 s can be measured from it.
  runStill(c().stopTrial(NopayStopReason::signedInExisting));
  EXPECT_EQ(c().state().phase, NopayPhase::ended);
  const auto ended = world.clock.now();
  // Connecting may already have probed through the same head, so the count is taken first and only
  // the difference is attributed to the post-end check.
  const size_t probed = world.head->probes();
  ASSERT_TRUE(world.pumpMoving([&] { return !rt->events->named("nopay_post_end_net").empty(); },
                               seconds(6)));
  EXPECT_GE(world.clock.now() - ended, milliseconds(3000));
  EXPECT_LE(world.clock.now() - ended, milliseconds(3500));
  EXPECT_TRUE(c().endWorkDone());
  EXPECT_EQ(world.head->probes(), probed + 2);  // the first foreign target and the Russian one
}

TEST_F(NopayControllerRunTest, ANewStartWithinThreeSecondsOfAnEndCancelsItsPostEndCheck) {
  connect();
  run(c().stopTrial(NopayStopReason::signedInExisting));
  world.advance(seconds(1));
  Task<NopayStartOutcome> again = c().startTrial(rt->startParams("attempt-2"));
  ASSERT_TRUE(world.finish(again));
  EXPECT_EQ(again.get().kind, NopayStartOutcomeKind::connected);
  // Together with the second above this goes well past the 3 s at which the cancelled check would
  // have run and reported.
  elapse(seconds(5));
  EXPECT_TRUE(rt->events->named("nopay_post_end_net").empty());
}

TEST_F(NopayControllerRunTest, ARefreshForAnotherIssuedTrialChangesNothing) {
  struct Case {
    const char* name;
    // Two ways for an answer to be out of date: the trial it was asked for is no longer stored, or
    // it names trial 43 while the session runs 42.
    bool clearStore;  // the stored trial goes while the answer travels
    std::function<FakeResponse(NopayTestWorld&)> answer;
  };
  const Case cases[] = {
      {"ended after the store was cleared", true,
       [](NopayTestWorld& w) {
         NopayJson s = w.trial->status();
         s["state"] = "ended";
         s["end_reason"] = "stopped";
         return FakeResponse::success({{"status", s}});
       }},
      {"unauthorized after the store was cleared", true,
       [](NopayTestWorld&) { return FakeResponse::refusal(401, "No trial", "unauthorized"); }},
      {"ended for another trial", false,
       [](NopayTestWorld& w) {
         NopayJson s = w.trial->status();
         s["trial_id"] = 43;
         s["state"] = "ended";
         s["end_reason"] = "stopped";
         return FakeResponse::success({{"status", s}});
       }},
  };
  for (const auto& k : cases) {
    // Each round begins without a trial on the server, with empty storage and a new runtime, so
    // nothing left by the previous case can decide the result.
    world.trial->setState("none");
    rt.reset();
    world.kv->values.clear();
    rt = std::make_unique<NopayTestRuntime>(world);
    connect();
    const NopayState before = c().state();
    world.backend.on("GET", "/nopay/status",
                     [this, &k](const FakeRequest&) { return k.answer(world); });
    // The refresh starts before the store is cleared, so the trial disappears while the request is
    // under way. Clearing first would test a refresh that has no trial to ask about.
    Task<void> refreshing = c().refreshStatus();
    if (k.clearStore) run(rt->store->clear());
    run(refreshing);
    EXPECT_EQ(c().state().phase, NopayPhase::active) << k.name;
    EXPECT_EQ(c().state().trialId, before.trialId) << k.name;
    EXPECT_EQ(c().state().expiresAt, before.expiresAt) << k.name;
    // A late "ended" or 401 must not stop the countdown either, or the active trial would lose its
    // warnings and its local end.
    EXPECT_TRUE(c().countdown().running()) << k.name;
  }
}

TEST_F(NopayControllerRunTest, AStopWithoutAStoredTrialSendsNothing) {
  // With nothing stored there is no trial to name, so neither the server nor the daemon is called,
  // and busy must still return to none.
  run(c().stopTrial(NopayStopReason::signedInExisting));
  EXPECT_EQ(world.requests("/nopay/stop"), 0u);
  EXPECT_EQ(world.daemonCalls("trial_stop"), 0u);
  EXPECT_EQ(c().busy(), NopayBusy::none);
}

TEST_F(NopayControllerRunTest, AnEndWhileNothingRanIsDoneAtOnceWithoutACheck) {
  NopayJson s = world.trial->status();
  s["state"] = "ended";
  s["end_reason"] = "stopped";
  // The ended status is applied to a controller that never had a tunnel. The phase changes, but
  // there is no tunnel stop to check after, so the end work counts as done immediately.
  c().applyStatus(TrialStatus::fromJson(s));
  EXPECT_EQ(c().state().phase, NopayPhase::ended);
  EXPECT_TRUE(c().endWorkDone());
  elapse(seconds(5));
  EXPECT_TRUE(world.head->urls.empty());
  EXPECT_TRUE(rt->events->named("nopay_post_end_net").empty());
}

TEST_F(NopayControllerRunTest, ATickEndFollowedByAnEndedStatusIsHandledOnce) {
  connect();
  // The server moves the expiry to 2 s from now: an earlier expiry is taken at once.
  const std::string soon = nopayTimeString(rt->clock.now() + seconds(2));
  statusWith([soon](NopayJson& s) { s["expires_at"] = soon; });
  run(c().refreshStatus());
  // The count is taken before the end, so the stop + 1 below covers exactly the stop caused by
  // this end.
  const size_t stops = world.daemonCalls("trial_stop");
  // The countdown reaches the expiry and ends the session locally. The server's status still says
  // active at this point, so the reason "expired" comes from the controller.
  ASSERT_TRUE(
      world.pumpMoving([&] { return c().state().phase == NopayPhase::ended; }, seconds(10)));
  EXPECT_EQ(c().state().endReason, NopayEndReason::expired);
  statusWith([](NopayJson& s) {
    s["state"] = "ended";
    s["end_reason"] = "expired";
  });
  // The server now reports the same end. Handling it again would stop the tunnel twice or send a
  // second network report.
  run(c().refreshStatus());
  ASSERT_TRUE(world.pumpMoving([&] { return c().endWorkDone(); }, seconds(10)));
  elapse(seconds(5));
  EXPECT_EQ(world.daemonCalls("trial_stop"), stops + 1);
  EXPECT_EQ(rt->events->named("nopay_post_end_net").size(), 1u);
}

TEST_F(NopayControllerRunTest, TheKeepCardNeedsAConnectionAndLastsADayAfterTheEarlierEnd) {
  struct Case {
    const char* name;
    const char* reason;
    bool connected;
    // Negative values lie in the future: -300 means the trial would have expired in five minutes.
    int64_t expiresAgoS;  // "expires_at" this long before now
    bool open;
  };
  // The day is 86'400 s, counted from the earlier of end and expiry. 86'390 s leaves the card open
  // and 86'401 s closes it, also for a stop that is reported only now.
  const Case cases[] = {
      {"expired, never connected", "expired", false, 60, false},
      {"expired a minute ago", "expired", true, 60, true},
      {"expired a day less 10 s ago", "expired", true, 86'390, true},
      {"expired a day and 1 s ago", "expired", true, 86'401, false},
      // A stop ends now; the earlier expiry a day ago closes the card.
      {"stopped, expiry a day and 1 s ago", "stopped", true, 86'401, false},
      // A stop before the expiry: the stop's time counts.
      {"stopped before its expiry", "stopped", true, -300, true},
      {"traffic cap", "traffic_cap", true, 60, true},
      {"revoked", "revoked", true, 60, false},
      {"paid", "paid", true, 60, false},
  };
  for (const auto& k : cases) {
    rt.reset();
    rt = std::make_unique<NopayTestRuntime>(world);
    const ServerTime now = rt->clock.now();
    NopayJson s = world.trial->status();
    s["state"] = "ended";
    s["end_reason"] = k.reason;
    s["expires_at"] = nopayTimeString(now - seconds(k.expiresAgoS));
    // The connection is placed ten minutes before the expiry. For the case with -300 that gives
    // 300 s ago, so connected_at is in the past there too.
    if (k.connected) s["connected_at"] = nopayTimeString(now - seconds(k.expiresAgoS + 600));
    c().applyStatus(TrialStatus::fromJson(s));
    ASSERT_EQ(c().state().phase, NopayPhase::ended) << k.name;
    EXPECT_EQ(c().keepCardOpen(), k.open) << k.name;
  }
}

TEST_F(NopayControllerRunTest, CloseEndedActsOnlyOnAnEndedSession) {
  storeTrial(world.wallMs());
  world.trial->setState("active");
  run(c().restore());
  ASSERT_EQ(c().state().phase, NopayPhase::active);
  // On an active session closeEnded must leave phase and store alone and send no end-seen, or
  // closing would drop a trial that is still running.
  run(c().closeEnded());
  EXPECT_EQ(c().state().phase, NopayPhase::active);
  EXPECT_TRUE(rt->store->cached());
  EXPECT_EQ(world.requests("/nopay/end-seen"), 0u);

  const std::string connected = nopayTimeString(rt->clock.now() - seconds(600));
  statusWith([connected](NopayJson& s) {
    s["state"] = "ended";
    s["end_reason"] = "stopped";
    s["ended_unseen"] = true;
    s["connected_at"] = connected;
  });
  run(c().refreshStatus());
  ASSERT_EQ(c().state().phase, NopayPhase::ended);
  ASSERT_TRUE(c().keepCardOpen());
  run(c().closeEnded());
  EXPECT_EQ(world.requests("/nopay/end-seen"), 1u);
  EXPECT_FALSE(rt->store->cached());
  EXPECT_EQ(world.kv->values.count(kNopayTrialKey), 0u);
  // Closing resets the state completely, so endClosed is what still tells that an end was closed.
  EXPECT_EQ(c().state(), NopayState::initial());
  EXPECT_TRUE(c().endClosed());
  EXPECT_TRUE(c().endWorkDone());
}

TEST_F(NopayControllerRunTest, DisposeStopsTimersCountdownAndTheDaemonPoll) {
  connect();
  run(c().restore());  // the tunnel subscription and with it the daemon's state poll
  elapse(seconds(3));
  // The poll must be proven to run first. Otherwise the unchanged counts at the end would hold
  // even if dispose stopped nothing.
  ASSERT_GT(world.daemonCalls("trial_state"), 0u);
  c().dispose();
  EXPECT_FALSE(c().countdown().running());
  world.pump([] { return true; });
  // The counts are taken after dispose and a pump, so only calls made later can raise them.
  const size_t polls = world.daemonCalls("trial_state");
  const size_t statuses = world.requests("/nopay/status");
  const NopayState state = c().state();
  // 130 s goes beyond the 120 s at which a live session refreshes its status, so a surviving
  // housekeeping timer would show up as a request.
  elapse(seconds(130), milliseconds(100));
  EXPECT_EQ(world.daemonCalls("trial_state"), polls);
  EXPECT_EQ(world.requests("/nopay/status"), statuses);
  EXPECT_EQ(c().state(), state);
}

TEST_F(NopayControllerRunTest, ADisposedControllerGoesWithAPickInFlight) {
  Task<NopayStartOutcome> starting = c().startTrial(rt->startParams());
  ASSERT_TRUE(world.pump([&] { return c().busy() == NopayBusy::picking; }));
  c().dispose();
  // The controller is released while the start task is unfinished and still held here. The two
  // seconds then let whatever the pick left behind run. There is no final assertion: the test
  // passes by reaching its end without a crash.
  rt->trial->controller.reset();
  elapse(seconds(2));
  rt.reset();
}

}  // namespace
}  // namespace quelvo::testing
