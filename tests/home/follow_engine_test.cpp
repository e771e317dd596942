// Home follows the engine between its own operations: the launch restore and automatic connect,
// the live status sync, the silent resume with its back-off, and the tunnel-health verdicts with
// their recovery, give-up and notice; a scripted controller and fake traffic probe on fake time.
#include "home_harness.h"
#include "localization/translations.h"
#include "services/update/app_updater.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

ActiveServiceList gFollowEngineListed;
Task<ServicesRead> followEngineListedRead(AccountRequestScope, OwnerTest) {
  return readyTask(ServicesRead::data(gFollowEngineListed));
}

// The device's network and the tunnel's traffic as the test scripts them.
std::optional<std::string> gFingerprint = "eth0=192.168.1.2";
// Answers the probe and is independent of the fingerprint, so a test can script a dead tunnel on a
// working network or a device that is offline altogether.
bool gTrafficFlows = true;
int gProbes = 0;
Task<std::optional<std::string>> scriptedFingerprint() { return readyTask(gFingerprint); }
Task<bool> scriptedProbe() {
  ++gProbes;
  return readyTask(gTrafficFlows);
}

// What home told its neighbours.
struct Told {
  std::vector<std::pair<std::string, DisconnectSource>> disconnected;  // service id, source
  std::vector<json> noTraffic;
  std::vector<std::string> spared;  // by/kind
  std::vector<std::string> restored;
};
Told gTold;

// The scripted values are file-level and outlive a test, so the constructor sets them all again.
// The seams are replaced here, after the harness has reset them and before home is mounted. The
// fixed 0.5 from resumeRandom keeps the resume waits repeatable, which lets the tests name exact
// seconds.
class FollowEngineTest : public HomeHarness {
 protected:
  FollowEngineTest() {
    gFollowEngineListed = {serviceOf(serviceJson("svc-a")), serviceOf(serviceJson("svc-b"))};
    gFingerprint = "eth0=192.168.1.2";
    gTrafficFlows = true;
    gProbes = 0;
    gTold = {};
    auto& seams = homeSeams();
    seams.performActiveServicesRead.replace(followEngineListedRead);
    seams.readNetworkFingerprint.replace(scriptedFingerprint);
    seams.trafficProbe.replace(scriptedProbe);
    seams.resumeRandom.replace([] { return 0.5; });
    seams.disconnectedEvent.replace(
        [](std::string, std::optional<std::string> id, DisconnectSource source, bool) {
          gTold.disconnected.emplace_back(id.value_or(""), source);
        });
    seams.tunnelNoTraffic.replace([](std::string action, std::string, std::optional<std::string>,
                                     std::optional<int64_t> next,
                                     std::optional<std::string> trigger) {
      // The optional members are written when present, so a report without a retry time or trigger
      // has no such key.
      json j = {{"action", action}};
      if (next) j["next_retry_sec"] = *next;
      if (trigger) j["trigger"] = *trigger;
      gTold.noTraffic.push_back(j);
    });
    seams.tunnelSparedOffline.replace(
        [](std::string by, std::string kind, std::string, std::optional<std::string>) {
          gTold.spared.push_back(by + "/" + kind);
        });
    seams.tunnelRestored.replace([](std::string, std::optional<std::string> id) {
      gTold.restored.push_back(id.value_or(""));
    });
    engine->protocol = VPNProtocolType::wireguard;
    engine->preferred = VPNProtocolType::wireguard;
    engine->available = std::vector<VPNProtocolType>{VPNProtocolType::wireguard};
  }

  // Home mounted with the tunnel up for svc-a, as the launch found it.
  HomePageState& connected() {
    // Status and service are set before mounting, because the launch reads them to adopt the
    // tunnel. The protocol is set on the model afterwards, once the page state exists.
    engine->tunnelStatus = TunnelStatus::connected;
    engine->activeService = "svc-a";
    auto& home = mount();
    EXPECT_EQ(shown(home), ConnectState::connect);
    home.model().connect._selectedProtocol = VPNProtocolType::wireguard;
    return home;
  }
  ConnectState shown(HomePageState& home) { return home.model().connect.connectState; }
  std::optional<std::string> selected(HomePageState& home) {
    const auto& s = home.model().selection._selectedService;
    return s ? std::optional<std::string>(s->id) : std::nullopt;
  }
  int stopsBy(DisconnectSource source) {
    return int(std::count(engine->stops.begin(), engine->stops.end(), source));
  }
  void setUpdateMarker(std::chrono::seconds age) {
    // The age is counted back from the scheduler's wall clock in milliseconds, so 100 s is stored
    // as now minus 100000. The real clock would not fit the fake time home runs on.
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         scheduler().wallNow().time_since_epoch())
                         .count();
    auto& prefs = *await(Prefs::instance());
    await(prefs.setInt(kUpdateReconnectPref,
                       now - std::chrono::duration_cast<std::chrono::milliseconds>(age).count()));
  }
  bool updateMarkerKept() {
    return (*await(Prefs::instance())).getInt(kUpdateReconnectPref).has_value();
  }
};

TEST_F(FollowEngineTest, LaunchAdoptsTheDaemonsTunnelAndWatchesIt) {
  engine->tunnelStatus = TunnelStatus::connected;
  // The list starts with svc-a, which is what home selects when no tunnel runs, so svc-b shows
  // that the running tunnel decided the selection.
  engine->activeService = "svc-b";
  auto& home = mount();
  EXPECT_EQ(selected(home), "svc-b");
  EXPECT_EQ(shown(home), ConnectState::connect);
  EXPECT_TRUE(home.model().connect._tunnelPollTimer.active());
  EXPECT_TRUE(engine->connects.empty());
  EXPECT_EQ(VpnDesiredState::serviceId(), "svc-b");
}

// Each case is a launch of its own, told apart by the update marker and the kill_switch_enabled
// preference. A marker 100 s old leads to a connect and one 900 s old does not; without a marker,
// the preference decides.
TEST_F(FollowEngineTest, LaunchConnectsAfterAFreshUpdateOrWithOnDemand) {
  struct Case {
    std::optional<std::chrono::seconds> markerAge;
    bool onDemand;
    size_t connects;
    std::string trace;
  };
  const std::vector<Case> cases = {
      {100s, false, 1, "launch: reconnecting after an in-app update (wireguard)"},
      {900s, false, 0, ""},
      {std::nullopt, true, 1, "launch: On Demand on and no tunnel, auto-connecting wireguard"},
      {std::nullopt, false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.markerAge ? c.markerAge->count() : -1);
    // The engine is shared by all the cases, so the records of the previous launch must go before
    // this one is counted.
    engine->connects.clear();
    engine->traces.clear();
    engine->tunnelStatus = TunnelStatus::disconnected;
    if (c.markerAge) setUpdateMarker(*c.markerAge);
    await((*await(Prefs::instance())).setBool("kill_switch_enabled", c.onDemand));
    auto& home = mount();
    EXPECT_EQ(engine->connects.size(), c.connects);
    if (!c.trace.empty()) {
      EXPECT_TRUE(engine->traced(c.trace)) << c.trace;
    }
    // The marker is gone after every launch, also when it was too old to act on, so it cannot
    // cause a connect at a later start.
    EXPECT_FALSE(updateMarkerKept());
    (void)home;
    unmount();
  }
}

TEST_F(FollowEngineTest, ADaemonStopSeenTwiceShowsOffAndDropsAnUnexplainedWish) {
  auto& home = connected();
  // The wish has to exist first, or its absence at the end would prove nothing.
  ASSERT_TRUE(VpnDesiredState::serviceId());
  engine->tunnelStatus = TunnelStatus::disconnected;
  engine->activeService.reset();
  // One status poll. The first off reading is not believed, so a single odd answer does not flip
  // the button; the second, at 10 s, is.
  advance(5s);
  EXPECT_EQ(shown(home), ConnectState::connect) << "one reading is not enough";
  advance(5s);
  EXPECT_EQ(shown(home), ConnectState::disconnect);
  EXPECT_TRUE(home.model().connect._tunnelDropped);
  ASSERT_EQ(gTold.disconnected.size(), 1u);
  EXPECT_EQ(gTold.disconnected[0].second, DisconnectSource::system);
  settle();
  EXPECT_FALSE(VpnDesiredState::serviceId()) << "unexplained_off";
  // Long enough for a silent resume to have shown itself. The network was there all along, so
  // nothing explained the stop and home must not bring the tunnel back.
  advance(300s);
  EXPECT_TRUE(engine->connects.empty());
}

TEST_F(FollowEngineTest, WithoutAnAddressTheResumeWaitsForTheNetworkAndANudgeHurriesIt) {
  auto& home = connected();
  gFingerprint = "";
  engine->tunnelStatus = TunnelStatus::disconnected;
  engine->activeService.reset();
  // Two polls, enough for home to believe the tunnel is off. Unlike a stop with the network
  // present, this one keeps the wish and makes the session eligible for a resume.
  advance(10s);
  ASSERT_EQ(shown(home), ConnectState::disconnect);
  EXPECT_TRUE(VpnDesiredState::sessionResumeEligible());
  ASSERT_TRUE(VpnDesiredState::serviceId());
  // The first attempt finds no address.
  advance(10s);
  EXPECT_TRUE(engine->traced("auto resume: the device has no network, waiting for it"));
  EXPECT_EQ(home._autoResume().lastWait(), Duration(180s));
  // The address returns before the nudge, so that the hurried attempt finds a network. The nudge
  // cuts the wait from 180 s to 3 s, and the connect follows when those have passed.
  gFingerprint = "eth0=192.168.1.2";
  home._autoResume().nudge();
  EXPECT_EQ(home._autoResume().lastWait(), Duration(3s));
  advance(3s);
  EXPECT_EQ(engine->connects, std::vector<std::string>{"svc-a"});
}

TEST_F(FollowEngineTest, AfterTheAppsOwnStopFailedResumesBackOff) {
  auto& home = connected();
  settle();
  engine->connectResult = ConnectResult(ConnectResultReason::unknown, "handshake timed out");
  // Set by hand because the fake's connect returns connectResult without recording it as the last
  // result.
  engine->lastResult = engine->connectResult;
  engine->statusAfterConnect = TunnelStatus::disconnected;
  HomeDisconnectArgs stop;
  stop.source = DisconnectSource::app;
  await(home._disconect(std::move(stop)));
  ASSERT_EQ(shown(home), ConnectState::disconnect);
  ASSERT_TRUE(VpnDesiredState::sessionResumeEligible());
  std::vector<int64_t> waits;
  size_t seen = 0;
  // Steps of one second catch each attempt as it happens, and lastWait() then holds the wait until
  // the next one. With a first attempt at 5 s and waits of 15, 30, 60, 120 and 180, the sixth
  // comes at about 410 s. The 1200 s limit ends the loop if the attempts stop coming.
  for (int second = 0; second < 1200 && waits.size() < 6; ++second) {
    advance(1s);
    if (engine->connects.size() == seen) continue;
    seen = engine->connects.size();
    if (const auto wait = home._autoResume().lastWait()) {
      waits.push_back(std::chrono::duration_cast<std::chrono::seconds>(*wait).count());
    }
  }
  // The first attempt came after 5 s; each failure waits longer.
  EXPECT_EQ(waits, (std::vector<int64_t>{15, 30, 60, 120, 180, 180}));
  EXPECT_TRUE(VpnDesiredState::serviceId());
}

TEST_F(FollowEngineTest, AResumeRefusedForGoodForgetsTheWish) {
  auto& home = connected();
  engine->connectResult = ConnectResult(ConnectResultReason::unknown, "Service EXPIRED at noon");
  engine->lastResult = engine->connectResult;
  // The state after a drop is built directly, eligibility, engine and button, so the attempt can
  // be called once without waiting for polls or the back-off.
  VpnDesiredState::setSessionResumeEligible(true);
  engine->tunnelStatus = TunnelStatus::disconnected;
  engine->activeService.reset();
  home.rebuild([&] { home.setConnectState(ConnectState::disconnect); });
  // The outcome done ends the resuming: a text that says the service expired will not change by
  // trying again, so the wish goes and the stop is reported as the app's.
  EXPECT_EQ(await(home._autoResumeAttempt()), ResumeOutcome::done);
  EXPECT_EQ(engine->connects.size(), 1u);
  EXPECT_FALSE(VpnDesiredState::serviceId());
  ASSERT_EQ(gTold.disconnected.size(), 1u);
  EXPECT_EQ(gTold.disconnected[0].second, DisconnectSource::app);
}

// The refusal words are looked for anywhere in the text and in any case. A timeout is not a
// refusal, nor is the native policy text, which the resume handles with a stop and another try.
TEST_F(FollowEngineTest, RefusalTextsMatchInAnyCase) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Service EXPIRED", true},
      {"DEVICE_LIMIT reached", true},
      {"bind: Address already in use", true},
      {"timeout", false},
      {"", false},
      {"KESTRIX_NATIVE_POLICY_ACTION_REQUIRED", false},
  };
  for (const auto& [text, refused] : cases) {
    EXPECT_EQ(HomePage::resumeRefusedForGood(text), refused) << text;
  }
}

TEST_F(FollowEngineTest, ANativePolicyHoldGetsOneStopThenARetry) {
  auto& home = connected();
  engine->connectResult = ConnectResult(ConnectResultReason::unknown,
                                        "KESTRIX_NATIVE_POLICY_ACTION_REQUIRED: clear it");
  engine->lastResult = engine->connectResult;
  VpnDesiredState::setSessionResumeEligible(true);
  engine->tunnelStatus = TunnelStatus::disconnected;
  engine->activeService.reset();
  home.rebuild([&] { home.setConnectState(ConnectState::disconnect); });
  // Counted first so that the check below sees just the stop this attempt adds.
  const int before = stopsBy(DisconnectSource::app);
  // The hold can be lifted, so the outcome is retry and the wish stays, in contrast to a refusal
  // for good.
  EXPECT_EQ(await(home._autoResumeAttempt()), ResumeOutcome::retry);
  EXPECT_EQ(stopsBy(DisconnectSource::app), before + 1);
  EXPECT_TRUE(VpnDesiredState::serviceId());
}

TEST_F(FollowEngineTest, AReconnectInPlaceRunsTheConnectWatchOncePerGrace) {
  auto& home = connected();
  engine->tunnelStatus = TunnelStatus::connecting;
  // Two polls that read connecting while home showed connected: home takes it as the tunnel
  // reconnecting by itself, not as a connect of its own.
  advance(10s);
  ASSERT_EQ(shown(home), ConnectState::connecting);
  ASSERT_TRUE(home.model().connect._reconnectingInPlace);
  engine->traces.clear();
  // The grace is 180 s from the moment the reconnect was noticed: nothing at 170 s, the watch at
  // 180 s. Clearing the traces first keeps earlier ones from matching.
  advance(170s);
  EXPECT_FALSE(engine->traced("checking whether traffic flows"));
  advance(10s);
  EXPECT_TRUE(engine->traced("live tunnel: reconnecting by itself for 180s"));
  const auto count = [&] {
    return std::count_if(engine->traces.begin(), engine->traces.end(), [](const auto& t) {
      return t.find("checking whether traffic flows") != std::string::npos;
    });
  };
  EXPECT_EQ(count(), 1);
  advance(20s);
  EXPECT_EQ(count(), 1) << "200 s in: still one watch";
}

// The grace must count time spent asleep, yet not stretch when the wall clock moves backwards.
TEST_F(FollowEngineTest, TheReconnectGraceCountsASleepAndSurvivesAClockThatJumpsBack) {
  struct Case {
    const char* name;
    Duration jump;
    Duration armedAfter;  // of fake time after the jump
  };
  // A jump of 600 s is past the 180 s grace, so the next 5 s poll starts the watch. With the clock
  // 600 s back, the watch still comes after 180 s of running time: silent at 175, started at 180.
  const Case cases[] = {{"ten minutes asleep", 600s, 5s}, {"clock set back", -600s, 180s}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& home = connected();
    engine->tunnelStatus = TunnelStatus::connecting;
    advance(10s);
    ASSERT_TRUE(home.model().connect._reconnectingInPlace);
    engine->traces.clear();
    clock.jumpWallClock(c.jump);
    // For the sleep case this advances by 0 s: the jump by itself starts nothing until a poll
    // runs.
    advance(c.armedAfter - 5s);
    EXPECT_FALSE(engine->traced("checking whether traffic flows"));
    advance(5s);
    EXPECT_TRUE(engine->traced("checking whether traffic flows"));
    // Ends this home so that the next case mounts a new one, with its own grace.
    unmount();
  }
}

TEST_F(FollowEngineTest, AStuckReconnectInPlaceIsReportedWithItsSeconds) {
  std::vector<std::optional<int64_t>> reported;
  homeSeams().connectStuck.replace([&reported](std::string, std::optional<int64_t> reconnecting,
                                               bool, std::optional<std::string>,
                                               int64_t) { reported.push_back(reconnecting); });
  auto& home = connected();
  engine->tunnelStatus = TunnelStatus::connecting;
  advance(10s);
  ASSERT_TRUE(home.model().connect._reconnectingInPlace);
  // With traffic flowing the watch would find the tunnel working and have nothing to report.
  gTrafficFlows = false;
  advance(180s);
  ASSERT_TRUE(engine->traced("live tunnel: reconnecting by itself for 180s"));
  advance(40s);
  ASSERT_EQ(reported.size(), 1u);
  // The report carries the 180 s counted when the watch began, not the 220 s that have passed by
  // now. The stored seconds are cleared afterwards, so they cannot leak into a later report.
  EXPECT_EQ(reported[0], 180);
  EXPECT_FALSE(home.model().follow._reconnectingSeconds);
}

TEST_F(FollowEngineTest, ATunnelRunningForAnotherServiceBecomesTheSelection) {
  engine->tunnelStatus = TunnelStatus::disconnected;
  auto& home = mount();
  ASSERT_EQ(selected(home), "svc-a");
  engine->activeService = "svc-b";
  // Called directly, with the engine already naming svc-b. Home moves its selection to the running
  // tunnel and neither connects nor stops, since either would disturb a tunnel that is up.
  home._followTunnelStartedBySystem(TunnelStatus::connected);
  EXPECT_EQ(selected(home), "svc-b");
  EXPECT_TRUE(engine->connects.empty());
  EXPECT_TRUE(engine->stops.empty());
  EXPECT_TRUE(engine->traced("tunnel up for svc-b without a tap, ticking it instead of svc-a"));
}

TEST_F(FollowEngineTest, ADeadTunnelIsReconnectedAndAnOfflineOneSpared) {
  auto& home = connected();
  settle();
  gTrafficFlows = false;
  // Neither traffic nor an address: the tunnel is not to blame, and a reconnect could not succeed,
  // so it is spared and no stop is sent.
  gFingerprint = "";
  home._tunnelHealth().sessionStarted();
  spawn(home._verifyTunnelHealth(), "verify");
  advance(6s);
  EXPECT_TRUE(engine->traced("device network: no_address, sparing the tunnel (tunnel_health)"));
  EXPECT_EQ(gTold.spared, std::vector<std::string>{"tunnel_health/no_address"});
  // A new session with the same network still missing: the tunnel is spared again, but the
  // neighbours are not told a second time.
  home._tunnelHealth().sessionStarted();
  spawn(home._verifyTunnelHealth(), "verify again");
  advance(6s);
  EXPECT_EQ(gTold.spared.size(), 1u) << "once per offline spell";
  EXPECT_TRUE(engine->stops.empty());

  gFingerprint = "eth0=192.168.1.2";
  // The recovery's connect must leave the tunnel up for the recovery to end; its stop has just set
  // the status to disconnected.
  engine->statusAfterConnect = TunnelStatus::connected;
  home._tunnelHealth().sessionStarted();
  const int probes = gProbes;
  spawn(home._verifyTunnelHealth(), "verify online");
  advance(6s);
  // One failed probe is not enough: the tunnel is probed twice before it counts as dead and is
  // stopped and connected again.
  EXPECT_EQ(gProbes - probes, 2);
  ASSERT_FALSE(gTold.noTraffic.empty());
  EXPECT_EQ(gTold.noTraffic[0]["action"], "reconnect");
  EXPECT_EQ(stopsBy(DisconnectSource::app), 1);
  EXPECT_EQ(engine->connects.size(), 1u);
  EXPECT_TRUE(engine->traced("tunnel health: connected but no traffic — reconnecting (dead)"));
  EXPECT_FALSE(home._tunnelHealthInRecovery());
}

TEST_F(FollowEngineTest, AStillDeadTunnelGivesUpOnceThenBacksOff) {
  auto& home = connected();
  settle();
  gTrafficFlows = false;
  // The recovery's tunnel comes up through the connection wait, which starts the poll again.
  engine->statusAfterConnect = TunnelStatus::connecting;
  // Answers with an opener, which gives the notice its button.
  homeSeams().giveUpNoticeOpener.replace([](bool) { return std::function<void()>([] {}); });
  home._tunnelHealth().sessionStarted();
  spawn(home._verifyTunnelHealth(), "verify");
  advance(6s);
  ASSERT_EQ(engine->connects.size(), 1u);
  // The recovery's connect left the status at connecting; this brings the tunnel up so that its
  // first check can run. Later connects come up at once.
  engine->tunnelStatus = TunnelStatus::connected;
  engine->statusAfterConnect = TunnelStatus::connected;
  // The recovery's own tunnel is still dead at its first check.
  gTold.noTraffic.clear();
  advance(10s);
  ASSERT_EQ(gTold.noTraffic.size(), 1u);
  EXPECT_EQ(gTold.noTraffic[0]["action"], "gave_up");
  // A second dead verdict does not reconnect straight away: home keeps the tunnel, tells the
  // customer and sets the next try 120 s ahead.
  EXPECT_EQ(gTold.noTraffic[0]["next_retry_sec"], 120);
  ASSERT_EQ(shown(home), ConnectState::connect);
  ASSERT_TRUE(notice());
  EXPECT_EQ(notice()->message, tr("tunnel_dead_gave_up"));
  ASSERT_TRUE(notice()->action);
  EXPECT_EQ(notice()->action->label, tr("autofix_card_button"));
  // A notice with an action is gone at 12 s.
  advance(12s);
  EXPECT_FALSE(notice());

  // Verdicts before the retry time are silent; the next reconnects carry "backoff".
  spawn(home._verifyTunnelHealth(nullptr, false), "early verdict");
  advance(4s);
  EXPECT_FALSE(notice());
  EXPECT_EQ(engine->connects.size(), 1u);
  gTold.noTraffic.clear();
  // Passes the 120 s retry time. The total of 2 connects is the first recovery and this one retry.
  advance(240s);
  ASSERT_FALSE(gTold.noTraffic.empty());
  EXPECT_EQ(gTold.noTraffic.back()["action"], "reconnect");
  EXPECT_EQ(gTold.noTraffic.back()["trigger"], "backoff");
  EXPECT_EQ(engine->connects.size(), 2u);
}

TEST_F(FollowEngineTest, ATapCancellingTheRecoveryEndsItWithoutTheVerdict) {
  auto& home = connected();
  settle();
  gTrafficFlows = false;
  // Keeps the recovery waiting inside its connect, so that the tap can arrive in the middle of it.
  engine->holdConnect = true;
  home._tunnelHealth().sessionStarted();
  spawn(home._verifyTunnelHealth(), "verify");
  advance(6s);
  ASSERT_EQ(engine->connects.size(), 1u);
  // The customer's tap takes over while the recovery's connect waits.
  ++home.model().connect._connectOperation;
  // The late result belongs to a cancelled operation, so the recovery must end without putting its
  // verdict over whatever the customer's tap is doing.
  engine->heldConnect->complete(ConnectResult(ConnectResultReason::unknown, "cancelled"));
  engine->holdConnect = false;
  advance(10s);
  EXPECT_NE(home.model().error._homeError, tr("connection_check_verdict_tunnel_not_up"));
  EXPECT_FALSE(home._tunnelHealthInRecovery());
}

}  // namespace
}  // namespace quelvo::testing
