// Whole picks on a scripted world: probes, phases, tunnel tries, the exit switch, budgets that
// background, permission and plan time do not use up, and cancellation.
#include <gtest/gtest.h>

#include "features/nopay/pick/nopay_pick_lifecycle.h"
#include "pick_world.h"

namespace quelvo::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(NopayPickerTest, NothingAnsweringGivesNoCandidatesWithoutAConnect) {
  PickWorld w;
  w.start.singles = {pickSingle("s1"), pickSingle("s2")};
  w.start.entries = {pickEntry("e1", "RU")};
  w.start.pairAvailable = true;
  w.world.probeFails("s1", 300);
  w.world.probeFails("s2", 400, "refused");
  w.world.probeFails("e1", 500);
  const NopayPickResult r = w.runToEnd();
  EXPECT_EQ(pickKind(r), Kind::noCandidates);
  EXPECT_EQ(r.decision, NopayPickDecision::none);
  EXPECT_TRUE(w.world.connectCalls.empty());
  EXPECT_EQ(w.world.eventsNamed("nopay_probe_result").size(), 3u);
  EXPECT_EQ(w.world.eventsNamed("nopay_probe_result")[1], (NopayJson{{"kind", "single"},
                                                                     {"candidate", "L-s2"},
                                                                     {"region", "eu"},
                                                                     {"ok", false},
                                                                     {"ms", 400},
                                                                     {"tries", 2},
                                                                     {"err_code", "refused"}}));
  ASSERT_EQ(w.world.eventsNamed("nopay_pick_finished").size(), 1u);
  EXPECT_EQ(w.world.eventsNamed("nopay_pick_finished")[0], (NopayJson{{"singles_ok", 0},
                                                                      {"entries_ok", 0},
                                                                      {"ms", 500},
                                                                      {"decision", "none"},
                                                                      {"prepared", false}}));
  EXPECT_EQ(w.progress.front(), std::nullopt);
  EXPECT_EQ(w.progress.back(), std::nullopt);

  // Only the first run of a picker raises the probe time-out to 3 s.
  ASSERT_EQ(w.world.probeSpecs.size(), 1u);
  EXPECT_EQ(w.world.probeSpecs[0].timeoutMs, 3000);
  EXPECT_EQ(pickKind(w.runToEnd()), Kind::noCandidates);
  EXPECT_EQ(w.world.probeSpecs[1].timeoutMs, 2000);
}

TEST(NopayPickerTest, EntriesAnsweringOnlyWithoutBannerBecomeThePairListRussiaFirst) {
  PickWorld w;
  w.start.singles = {pickSingle("s1")};
  w.start.entries = {pickEntry("e1", "DE"), pickEntry("e2", "ru"), pickEntry("e3", "NL")};
  w.start.pairAvailable = true;
  w.world.probeFails("s1", 300);
  w.world.probeFails("e1", 100, "tcp_no_banner");
  w.world.probeFails("e2", 300, "tcp_no_banner");
  w.world.probeFails("e3", 50);
  w.world.connects["e2#1"] = {{ms(100), pickError(NopayErrorCode::candidateUnavailable, 409)}};
  const NopayPickResult r = w.runToEnd();
  EXPECT_EQ(w.connectKeys(), (std::vector<std::string>{"e2#1", "e1#1"}));
  EXPECT_EQ(r.decision, NopayPickDecision::pair);
  EXPECT_EQ(r.mode, NopayMode::pair);
  EXPECT_EQ(r.pairReason, "no_single_reachable");
  EXPECT_EQ(r.entriesOk, 2);
  EXPECT_EQ(w.world.connectCalls[1].request.pairReason, "no_single_reachable");
  EXPECT_EQ(w.world.eventsNamed("nopay_pair_fallback")[0],
            (NopayJson{{"reason", "no_single_reachable"}, {"singles_tried", 0}}));
}

TEST(NopayPickerTest, ProbeWaitEndsOnceEachKindHasEnoughOrTheGraceFindsAnAnswer) {
  struct Case {
    const char* name;
    std::function<void(ScriptedPickWorld&)> script;
    int64_t firstConnectMs;
  };
  const Case cases[] = {
      {"three of six singles ok, both entries failed",
       [](ScriptedPickWorld& s) {
         s.probeOk("s1", 100);
         s.probeOk("s2", 200);
         s.probeOk("s3", 300);
         s.probeFails("e1", 350);
         s.probeFails("e2", 400);
       },
       400},
      {"one ok and the rest hanging: the grace ends it",
       [](ScriptedPickWorld& s) { s.probeOk("s1", 200); }, 650},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PickWorld w;
    for (int i = 1; i <= 6; ++i) w.start.singles.push_back(pickSingle("s" + std::to_string(i)));
    w.start.entries = {pickEntry("e1", "PL"), pickEntry("e2", "PL")};
    w.start.pairAvailable = true;
    c.script(w.world);
    const NopayPickResult r = w.runToEnd();
    ASSERT_FALSE(w.world.connectCalls.empty());
    EXPECT_EQ(w.msAt(w.world.connectCalls[0].at), c.firstConnectMs);
    EXPECT_EQ(r.decision, NopayPickDecision::single);
  }
}

TEST(NopayPickerTest, LateProbeAnswersAreTriedBeforeTheNextSingle) {
  PickWorld w;
  w.start.singles = {pickSingle("s1"), pickSingle("s2"), pickSingle("s3")};
  w.world.probeOk("s1", 200);
  w.world.probeOk("s2", 1000);
  w.world.connects["s1"] = {{ms(500), pickError(NopayErrorCode::candidateUnavailable, 409)}};
  const NopayPickResult r = w.runToEnd();
  EXPECT_EQ(w.connectKeys(), (std::vector<std::string>{"s1", "s2"}));
  EXPECT_EQ(w.msAt(w.world.connectCalls[0].at), 650);
  EXPECT_EQ(w.msAt(w.world.connectCalls[1].at), 1150);
  EXPECT_EQ(r.decision, NopayPickDecision::single);
  EXPECT_EQ(r.singlesOk, 2);
  EXPECT_EQ(w.world.eventsNamed("nopay_probe_result").size(), 2u);
  EXPECT_EQ(r.attempts, (std::vector<NopayAttemptRecord>{{"L-s1", "node_error"}, {"L-s2", {}}}));
}

TEST(NopayPickerTest, BusyRetriesOnceAfterItsCappedWait) {
  PickWorld w;
  w.start.singles = {pickSingle("s1"), pickSingle("s2")};
  w.world.probeOk("s1", 100);
  w.world.probeOk("s2", 150);
  w.world.connects["s1"] = {{ms(100), pickError(NopayErrorCode::busy, 429, 10)}};
  const NopayPickResult r = w.runToEnd();
  EXPECT_EQ(w.connectKeys(), (std::vector<std::string>{"s1", "s1", "s2"}));
  EXPECT_EQ(w.msAt(w.world.connectCalls[1].at) - w.msAt(w.world.connectCalls[0].at), 3100);
  EXPECT_EQ(r.decision, NopayPickDecision::single);
  EXPECT_EQ(w.world.connectCalls[2].request.n, 3);
  EXPECT_EQ(w.world.eventsNamed("nopay_connect_attempt")[0],
            (NopayJson{{"mode", "single"}, {"candidate", "L-s1"}, {"n", 1}, {"prepared", false}}));
}

TEST(NopayPickerTest, BusyWithFourSecondsLeftHandsOverToPairsForBudget) {
  PickWorld w;
  w.start.singles = {pickSingle("s1")};
  w.start.entries = {pickEntry("e1", "PL")};
  w.start.pairAvailable = true;
  w.startedAgo = ms(40700);  // about 4 s left when the busy answer comes
  w.world.probeOk("s1", 100);
  w.world.probeOk("e1", 100);
  w.world.connects["s1"] = {{ms(100), pickError(NopayErrorCode::busy, 429)}};
  const NopayPickResult r = w.runToEnd();
  EXPECT_EQ(w.connectKeys(), (std::vector<std::string>{"s1", "e1#1"}));
  EXPECT_EQ(r.pairReason, "singles_budget");
  EXPECT_EQ(w.world.connectCalls[1].request.pairReason, "singles_budget");
  EXPECT_EQ(w.world.eventsNamed("nopay_pair_fallback")[0],
            (NopayJson{{"reason", "singles_budget"},
                       {"singles_tried", 1},
                       {"singles", {{{"candidate", "L-s1"}, {"err", "busy"}}}}}));
  EXPECT_EQ(r.decision, NopayPickDecision::pair);
}

TEST(NopayPickerTest, RejectedKeysAreNotTriedAgainAndNetworkFailuresWaitForTheLastChance) {
  PickWorld w;
  w.start.singles = {pickSingle("s1"), pickSingle("s2")};
  w.world.probeOk("s1", 100, 2083);
  w.world.probeOk("s2", 120);
  w.world.connects["s1"] = {
      {ms(100), pickError(NopayErrorCode::candidateUnavailable, 409, {}, "auth")}};
  w.world.connects["s2"] = {{ms(100), pickError(NopayErrorCode::network)}};
  const NopayPickResult r = w.runToEnd();
  EXPECT_EQ(w.connectKeys(), (std::vector<std::string>{"s1", "s2", "s2"}));
  EXPECT_EQ(w.world.connectCalls[0].request.kestrixPort, "2083");
  EXPECT_EQ(w.world.connectCalls[1].request.kestrixPort, "");
  EXPECT_EQ(w.world.connectCalls[1].timeout, ms(2000));
  EXPECT_EQ(w.world.connectCalls[2].request.kestrixPort, "auto");
  EXPECT_EQ(w.world.connectCalls[2].timeout, ms(12000));
  const auto results = w.world.eventsNamed("nopay_connect_result");
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0], (NopayJson{{"ok", false},
                                   {"ms", 100},
                                   {"err_stage", "profile"},
                                   {"err_code", "key_rejected"},
                                   {"http_status", 409}}));
  EXPECT_EQ(
      results[1],
      (NopayJson{
          {"ok", false}, {"ms", 100}, {"err_stage", "api"}, {"err_code", "network_changed"}}));
  EXPECT_EQ(pickKind(r), Kind::allFailed);
  EXPECT_EQ(r.attempts.size(), 3u);
}

TEST(NopayPickerTest, WantedCountryPairSwitchesItsExitWhenChecksFail) {
  struct Case {
    const char* name;
    bool reconnect;
    bool secondChecksPass;
    std::optional<Kind> failure;
    int starts;
    bool confirmHasTunnelMs;
  };
  const Case cases[] = {
      {"in place and passing", false, true, std::nullopt, 1, false},
      {"in place and failing again", false, false, Kind::allFailed, 1, false},
      {"with a reconnect", true, true, std::nullopt, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PickWorld w;
    w.start.entries = {pickEntry("E", "PL", {{1, "NL"}, {2, "DE"}, {3, "DE"}})};
    w.start.pairAvailable = true;
    w.world.probeOk("E", 100);
    w.onMeasured = [](NopayPickMeasurement) -> Task<std::optional<NopayPickPlan>> {
      NopayPickPlan plan;
      plan.exitCountry = " de ";
      return readyTask(std::optional<NopayPickPlan>(plan));
    };
    w.world.checkRuns = {{ms(300), {NopayCheckCategory::foreign}},
                         {ms(300), c.secondChecksPass ? std::vector<NopayCheckCategory>{}
                                                      : std::vector<NopayCheckCategory>{
                                                            NopayCheckCategory::foreign}}};
    w.world.switches = {{ms(100), std::nullopt, c.reconnect, "L-E/DE", "L-E/DE3"}};
    const NopayPickResult r = w.runToEnd();
    EXPECT_EQ(w.connectKeys(), (std::vector<std::string>{"E#2"}));
    ASSERT_EQ(w.world.switchCalls.size(), 1u);
    const NopaySwitchRequest& sw = w.world.switchCalls[0].first;
    EXPECT_EQ(sw.kind, NopaySwitchKind::exit);
    EXPECT_EQ(sw.reason, NopaySwitchReason::checkFailed);
    EXPECT_EQ(sw.exitRank, 3);
    EXPECT_EQ(sw.keyId, "key-1");
    ASSERT_EQ(w.world.checkCalls.size(), 2u);
    EXPECT_EQ(w.world.checkCalls[1].first, NopayCheckRunKind::afterSwitch);
    EXPECT_EQ(w.world.checkCalls[1].second, ms(5000));
    EXPECT_EQ(w.world.starts, c.starts);
    EXPECT_EQ(pickKind(r), c.failure);
    EXPECT_EQ(
        w.world.eventsNamed("nopay_route_switched")[0],
        (NopayJson{
            {"from", "L-E/DE"}, {"to", "L-E/DE3"}, {"reason", "check_failed"}, {"auto", true}}));
    if (c.failure) {
      EXPECT_TRUE(w.world.confirmCalls.empty());
      EXPECT_GE(w.world.stops, 1);
      continue;
    }
    ASSERT_EQ(w.world.confirmCalls.size(), 1u);
    EXPECT_EQ(w.world.confirmCalls[0].requestId, w.world.connectCalls[0].request.requestId);
    EXPECT_EQ(w.world.confirmCalls[0].tunnelMs.has_value(), c.confirmHasTunnelMs);
    EXPECT_EQ(r.decision, NopayPickDecision::pair);
    EXPECT_EQ(r.tunnelMs.has_value(), c.confirmHasTunnelMs);
    ASSERT_TRUE(r.connect);
    EXPECT_EQ(r.connect->requestId, "switch-" + sw.requestId);
  }
}

TEST(NopayPickerTest, RouteSwitchesNameWhyTheRouteMovedOnWithAWantedCountry) {
  PickWorld w;
  w.start.singles = {pickSingle("s1", "DE"), pickSingle("s2", "FR")};
  w.start.entries = {pickEntry("E1", "PL"), pickEntry("E2", "PL"), pickEntry("E3", "PL")};
  w.start.pairAvailable = true;
  w.world.probeOk("s1", 50);
  w.world.probeOk("s2", 60);
  w.world.probeOk("E1", 100);
  w.world.probeOk("E2", 110);
  w.world.probeOk("E3", 120);
  w.onMeasured = [](NopayPickMeasurement) -> Task<std::optional<NopayPickPlan>> {
    NopayPickPlan plan;
    plan.exitCountry = "nl";
    return readyTask(std::optional<NopayPickPlan>(plan));
  };
  const NopayError gone = pickError(NopayErrorCode::candidateUnavailable, 409);
  w.world.connects["s1"] = {{ms(100), gone}};
  w.world.connects["s2"] = {{ms(100), gone}};
  w.world.connects["E1#1"] = {{ms(100), gone}};
  // E2's checks fail and it has no other exit there; E3 then passes.
  w.world.checkRuns = {{ms(300), {NopayCheckCategory::foreign}}};
  const NopayPickResult r = w.runToEnd();
  EXPECT_EQ(w.connectKeys(), (std::vector<std::string>{"s1", "s2", "E1#1", "E2#1", "E3#1"}));
  EXPECT_TRUE(w.world.switchCalls.empty());
  EXPECT_EQ(r.decision, NopayPickDecision::pair);
  const auto route = [](const char* from, const char* to, const char* reason, const char* fromC,
                        const char* toC, const char* mode) {
    return NopayJson{
        {"from", from},          {"to", to},          {"reason", reason},       {"auto", true},
        {"from_country", fromC}, {"to_country", toC}, {"wanted_country", "NL"}, {"to_mode", mode}};
  };
  EXPECT_EQ(w.world.eventsNamed("nopay_route_switched"),
            (std::vector<NopayJson>{
                route("L-s1", "L-s2", "exit_down", "DE", "FR", "single"),
                route("L-s2", "L-E1", "single_failed", "FR", "NL", "pair"),
                route("L-E1", "L-E2", "entry_down", "NL", "NL", "pair"),
                route("L-E2", "L-E3", "check_failed", "NL", "NL", "pair"),
            }));
}

TEST(NopayPickerTest, ASingleFailingItsChecksIsLoggedByCategoryAndNotTriedAgain) {
  PickWorld w;
  w.start.singles = {pickSingle("s1")};
  w.start.entries = {pickEntry("e1", "PL")};
  w.start.pairAvailable = true;
  w.world.probeOk("s1", 100);
  w.world.probeOk("e1", 100);
  w.world.checkRuns = {{ms(300), {NopayCheckCategory::foreign, NopayCheckCategory::video}}};
  const NopayPickResult r = w.runToEnd();
  EXPECT_EQ(w.connectKeys(), (std::vector<std::string>{"s1", "e1#1"}));
  EXPECT_EQ(r.pairReason, "singles_checks_failed");
  EXPECT_EQ(w.world.eventsNamed("nopay_pair_fallback")[0],
            (NopayJson{{"reason", "singles_checks_failed"},
                       {"singles_tried", 1},
                       {"singles", {{{"candidate", "L-s1"}, {"err", "checks:foreign,video"}}}}}));
  EXPECT_EQ(r.attempts,
            (std::vector<NopayAttemptRecord>{{"L-s1", "checks_failed"}, {"L-e1", std::nullopt}}));
  // The failed single's tunnel is down before the pair's comes up.
  EXPECT_EQ(w.world.stopsDone, 1);
  EXPECT_EQ(r.decision, NopayPickDecision::pair);
}

TEST(NopayPickerTest, TriesAreAdmittedAndCutByTheirBudgets) {
  {
    SCOPED_TRACE("the first three singles are admitted on the whole budget");
    PickWorld w;
    w.start.pick.singleBudgetS = 1;
    w.start.singles = {pickSingle("s1"), pickSingle("s2"), pickSingle("s3"), pickSingle("s4")};
    w.start.entries = {pickEntry("e1", "PL")};
    w.start.pairAvailable = true;
    for (const char* cid : {"s1", "s2", "s3", "s4", "e1"}) w.world.probeOk(cid, 100);
    for (const char* cid : {"s1", "s2", "s3", "s4"}) {
      w.world.connects[cid] = {{ms(100), pickError(NopayErrorCode::candidateUnavailable, 409)}};
    }
    const NopayPickResult r = w.runToEnd();
    EXPECT_EQ(w.connectKeys(), (std::vector<std::string>{"s1", "s2", "s3", "e1#1"}));
    // The first two tries spend the whole budget; the third only what the phase has left.
    EXPECT_EQ(w.world.connectCalls[1].timeout, ms(2000));
    EXPECT_EQ(w.world.connectCalls[2].timeout, ms(800));
    EXPECT_EQ(r.pairReason, "singles_budget");
  }
  {
    SCOPED_TRACE("the first try gets 15 s with 5 s left");
    PickWorld w;
    w.start.singles = {pickSingle("s1")};
    w.world.probeOk("s1", 100);
    w.startedAgo = ms(40000);
    const NopayPickResult r = w.runToEnd();
    ASSERT_EQ(w.world.tunnelLimits.size(), 1u);
    EXPECT_EQ(w.world.tunnelLimits[0], ms(6000));
    EXPECT_EQ(r.decision, NopayPickDecision::single);
  }
}

TEST(NopayPickerTest, BackgroundPlanAndPermissionTimeCostNoBudget) {
  struct Case {
    const char* name;
    std::function<void(PickWorld&)> setup;
    int64_t elapsedMs;
  };
  const Case cases[] = {
      {"no time excluded", [](PickWorld&) {}, 1000},
      {"30 s hidden during a try",
       [](PickWorld& w) {
         w.world.tunnels = {{ms(30500), ScriptedPickWorld::upOutcome(500)}};
         scheduler().after(ms(300), [] { appLifecycle().moveTo(LifecycleState::hidden); });
         scheduler().after(ms(30300), [] { appLifecycle().moveTo(LifecycleState::resumed); });
       },
       1000},
      {"inactive changes nothing",
       [](PickWorld& w) {
         w.world.tunnels = {{ms(10500), ScriptedPickWorld::upOutcome(500)}};
         scheduler().after(ms(300), [] { appLifecycle().moveTo(LifecycleState::inactive); });
         scheduler().after(ms(10300), [] { appLifecycle().moveTo(LifecycleState::resumed); });
       },
       11000},
      {"a 20 s plan callback",
       [](PickWorld& w) {
         w.onMeasured = [](NopayPickMeasurement) -> Task<std::optional<NopayPickPlan>> {
           Task<void> thinking = sleep(seconds(20));
           co_await thinking;
           co_return NopayPickPlan{};
         };
       },
       1000},
      {"a 9 s start with 7 s of permission wait",
       [](PickWorld& w) {
         NopayTunnelOutcome o = ScriptedPickWorld::upOutcome(2000);
         o.granted = true;
         o.permissionWait = seconds(7);
         w.world.tunnels = {{ms(9000), o}};
       },
       2500},
      {"the server clock re-anchored by -20 s",
       [](PickWorld& w) {
         scheduler().after(ms(300), [&w] {
           w.nopayClock.observe(std::chrono::microseconds(0), w.nopayClock.now() - seconds(20));
         });
       },
       1000},
      {"a run started while hidden counts from its start",
       [](PickWorld& w) {
         appLifecycle().moveTo(LifecycleState::hidden);
         w.startedAgo = seconds(5);
         scheduler().after(ms(300), [] { appLifecycle().moveTo(LifecycleState::resumed); });
       },
       5700},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PickWorld w;
    NopayPickLifecycle lifecycle(w.picker);
    lifecycle.attach();
    lifecycle.attach();
    w.start.singles = {pickSingle("s1")};
    w.world.probeOk("s1", 100);
    c.setup(w);
    const NopayPickResult r = w.runToEnd();
    appLifecycle().moveTo(LifecycleState::resumed);
    EXPECT_EQ(r.decision, NopayPickDecision::single);
    EXPECT_EQ(r.elapsed, ms(c.elapsedMs));
    EXPECT_EQ(w.world.tunnelLimits[0], ms(6000));
  }
}

TEST(NopayPickerTest, PermissionWaitIsReportedApartFromTheTunnelTime) {
  PickWorld w;
  w.start.singles = {pickSingle("s1")};
  w.world.probeOk("s1", 100);
  NopayTunnelOutcome o = ScriptedPickWorld::upOutcome(2000);
  o.granted = true;
  o.permissionWait = seconds(7);
  w.world.tunnels = {{ms(9000), o}};
  const NopayPickResult r = w.runToEnd();
  EXPECT_EQ(w.world.eventsNamed("nopay_permission_result")[0],
            (NopayJson{{"granted", true}, {"ms", 7000}}));
  EXPECT_EQ(w.world.eventsNamed("nopay_connect_result")[0],
            (NopayJson{{"ok", true}, {"ms", 2000}}));
  EXPECT_EQ(r.tunnelMs, 2000);
  EXPECT_EQ(w.world.confirmCalls[0].tunnelMs, 2000);
}

TEST(NopayPickerTest, CancelDuringAConnectEndsAtOnceAfterTheTunnelStop) {
  PickWorld w;
  w.start.singles = {pickSingle("s1")};
  w.world.probeOk("s1", 100);
  w.world.connects["s1"] = {{ms(100), std::nullopt, true}};
  w.world.stopDelay = ms(200);
  Task<NopayPickResult> running = w.begin();
  w.settleUntil([&] { return !w.world.connectCalls.empty(); });
  w.clock.advance(ms(500));
  w.picker.cancel();
  w.clock.runUntilIdle();
  EXPECT_FALSE(running.done());  // the tunnel stop is awaited
  EXPECT_EQ(w.world.stops, 1);
  w.clock.advance(ms(200));
  ASSERT_TRUE(running.done());
  const NopayPickResult r = running.get();
  EXPECT_EQ(pickKind(r), Kind::cancelled);
  EXPECT_EQ(w.world.stopsDone, 1);
  EXPECT_EQ(w.msNow(), 800);
  EXPECT_EQ(w.world.eventsNamed("nopay_pick_finished").size(), 1u);
  EXPECT_EQ(w.world.starts, 0);
}

TEST(NopayPickerTest, APlanOfNothingCancelsThePick) {
  PickWorld w;
  w.start.singles = {pickSingle("s1")};
  w.world.probeOk("s1", 100);
  w.onMeasured = [](NopayPickMeasurement m) -> Task<std::optional<NopayPickPlan>> {
    EXPECT_EQ(m.singles.size(), 1u);
    EXPECT_EQ(m.msByCid.at("s1"), 100);
    return readyTask(std::optional<NopayPickPlan>());
  };
  const NopayPickResult r = w.runToEnd();
  EXPECT_EQ(pickKind(r), Kind::cancelled);
  EXPECT_TRUE(w.world.connectCalls.empty());
}

TEST(NopayPickerTest, WhatPutsPairsFirstDecidesTheirPairReason) {
  struct Case {
    const char* name;
    std::optional<NopayFlow> flow;
    std::optional<std::string> hint;
    std::optional<bool> planPairFirst;
    std::string firstTry;
    std::optional<std::string> pairReason;
  };
  const Case cases[] = {
      {"flow C", NopayFlow::c, std::nullopt, std::nullopt, "e1#1", std::nullopt},
      {"api only via a door", NopayFlow::a, "api_only_via_door", std::nullopt, "e1#1",
       "api_only_via_door"},
      {"the plan", NopayFlow::b, std::nullopt, true, "e1#1", std::nullopt},
      {"nothing: singles first", NopayFlow::a, std::nullopt, false, "s1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PickWorld w;
    w.flow = c.flow;
    w.start.singles = {pickSingle("s1")};
    w.start.entries = {pickEntry("e1", "DE")};
    w.start.pairAvailable = true;
    w.start.pairReasonHint = c.hint;
    w.world.probeOk("s1", 100);
    w.world.probeOk("e1", 200);
    if (c.planPairFirst) {
      const bool pairFirst = *c.planPairFirst;
      w.onMeasured = [pairFirst](NopayPickMeasurement) {
        NopayPickPlan plan;
        plan.pairFirst = pairFirst;
        return readyTask(std::optional<NopayPickPlan>(plan));
      };
    }
    const NopayPickResult r = w.runToEnd();
    ASSERT_FALSE(w.world.connectCalls.empty());
    EXPECT_EQ(w.connectKeys()[0], c.firstTry);
    EXPECT_EQ(r.pairReason, c.pairReason);
    const bool pairWon = c.firstTry != "s1";
    EXPECT_EQ(r.decision, pairWon ? NopayPickDecision::pair : NopayPickDecision::single);
    if (pairWon) {
      EXPECT_EQ(w.world.connectCalls[0].request.pairReason, c.pairReason);
    }
    const auto fallbacks = w.world.eventsNamed("nopay_pair_fallback");
    ASSERT_EQ(fallbacks.size(), c.pairReason ? 1u : 0u);
    if (c.pairReason) {
      EXPECT_EQ(fallbacks[0]["reason"], *c.pairReason);
    }
  }
}

}  // namespace
}  // namespace quelvo::testing
