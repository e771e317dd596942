// The fixer's reconnect run with a scripted tunnel controller: the retry table, the stop and start
// of an up tunnel with the inspection's verdict, the retries and their monotonic deadline, the
// reasons a run ends without a verdict, and the protocol fix's switch.
#include "autofix_harness.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// The tests call _autofixReconnect with an owner and arguments, advance the scripted clock and
// read the answer. True or false is a verdict, and a start that fails for good counts as false; an
// empty value means that the run ended without one, and its reason is then recorded here through
// onUnknown. The rules for retrying and for choosing the target are plain functions and are tested
// without a page.
std::vector<std::string> gUnknown;
// Who asked for each protocol switch, in order, as home reports it through its seam.
std::vector<std::string> gSwitchedBy;

class ReconnectRunTest : public AutofixHarness {
 protected:
  ReconnectRunTest() {
    gUnknown.clear();
    gSwitchedBy.clear();
    homeSeams().protocolSwitched.replace([](std::string by, std::string, std::optional<std::string>,
                                            std::string) { gSwitchedBy.push_back(by); });
  }
  // Takes the arguments by value and sets just the callback, so that a test can fill in the rest
  // before or after.
  static AutofixReconnectArgs noting(AutofixReconnectArgs args = {}) {
    args.onUnknown = [](std::string reason) { gUnknown.push_back(reason); };
    return args;
  }
};

TEST(AutofixRetryable, EightFragmentsAreFinalAndEverythingElseIsRetried) {
  // The fragment may stand anywhere in the text and its case does not matter: "Address already in
  // use" is final here, and so is the lower-case form in the retry cases below.
  for (const char* text :
       {"VPN_PERMISSION_DENIED", "needs the system_extension", "Local device key unavailable",
        "kestrix_device_key_unavailable: x", "Not signed in", "cannot create the tunnel interface",
        "open tun: Device or resource busy", "bind: Address already in use"}) {
    EXPECT_FALSE(_autofixRetryable(text)) << text;
  }
  // A failure without a text counts as retryable too.
  for (const char* text : {"", "timeout", "kestrix node is not ready", "network unreachable"}) {
    EXPECT_TRUE(_autofixRetryable(text)) << text;
  }
}

TEST_F(ReconnectRunTest, AnUpTunnelIsStoppedStartedAgainAndTheInspectionGivesTheVerdict) {
  for (const bool alive : {true, false}) {
    SCOPED_TRACE(alive);
    // Both rounds share the recorder, and each expects exactly one inspection.
    gTraffic.clear();
    gProbeAlive = alive;
    auto& home = ready();
    tunnelUp(home);
    // Taken after tunnelUp, so the differences below belong to the run.
    const size_t stopsBefore = engine->stops.size();
    const size_t connectsBefore = engine->connects.size();
    auto owner = HomeAutofixOwner::create(home);
    const auto run = home._autofixReconnect(owner, noting());
    advance(30s);
    ASSERT_TRUE(run.done());
    // A tunnel that starts but carries nothing gives false, which is still a verdict and not an
    // empty answer.
    EXPECT_EQ(run.get(), std::optional<bool>(alive));
    ASSERT_EQ(engine->stops.size(), stopsBefore + 1);
    // The source of the stop marks it as the fixer's own and not as a disconnect by the user.
    EXPECT_EQ(engine->stops.back(), DisconnectSource::autofix);
    ASSERT_EQ(engine->connects.size(), connectsBefore + 1);
    EXPECT_EQ(engine->connects.back(), "svc-a");
    ASSERT_EQ(gTraffic.size(), 1u);
    EXPECT_EQ(gTraffic[0].alive, alive);
    EXPECT_EQ(gTraffic[0].protocol, "wireguard");
    EXPECT_EQ(gTraffic[0].serviceId, "svc-a");
    unmount();
  }
}

// A failed start is retried every 10 s while the rule allows, up to 240 s from the run's start.
TEST_F(ReconnectRunTest, FailedStartsRetryOnlyWhereTheRuleAllows) {
  // A plain fixer run retries whatever _autofixRetryable allows. With a protocol fix, or for a
  // connection check, a plain timeout is final and a node that is not ready is still retried.
  struct Case {
    const char* name;
    DisconnectSource source;
    std::optional<std::string> protocol;
    std::string failure;
    bool retried;
  };
  const Case cases[] = {
      {"fixer, plain", DisconnectSource::autofix, std::nullopt, "handshake timeout", true},
      {"fixer, plain, final", DisconnectSource::autofix, std::nullopt,
       "bind: address already in use", false},
      {"fixer, protocol", DisconnectSource::autofix, "wireguard", "handshake timeout", false},
      {"check", DisconnectSource::checkReconnect, std::nullopt, "handshake timeout", false},
      {"check, node", DisconnectSource::checkReconnect, std::nullopt, "Kestrix node is not ready",
       true},
      {"fixer, protocol, node", DisconnectSource::autofix, "wireguard", "kestrix_node_not_ready",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& home = ready();
    startsFailWith(c.failure);
    const size_t before = engine->connects.size();
    AutofixReconnectArgs args = noting();
    args.protocol = c.protocol;
    const auto run = home._autofixReconnect(HomeAutofixOwner::create(home, c.source), args);
    // One second is enough for the first start to fail, and too short for a retry.
    advance(1s);
    if (!c.retried) {
      ASSERT_TRUE(run.done());
      EXPECT_EQ(run.get(), std::optional<bool>(false));
      EXPECT_EQ(engine->connects.size(), before + 1);
    } else {
      EXPECT_FALSE(run.done());
      // The starts add up as one at 1 s, two at 11 s and three at 21 s. The last step goes to 261
      // s, past the limit of 240 s.
      advance(10s);
      EXPECT_EQ(engine->connects.size(), before + 2);
      advance(10s);
      EXPECT_EQ(engine->connects.size(), before + 3);
      advance(240s);
      ASSERT_TRUE(run.done());
      EXPECT_EQ(run.get(), std::optional<bool>(false));
    }
    // Running out of retries is an answer, so no reason for an unknown outcome may be reported.
    EXPECT_TRUE(gUnknown.empty());
    unmount();
  }
}

TEST_F(ReconnectRunTest, TheDeadlineHoldsWhenTheWallClockIsSetBack) {
  auto& home = ready();
  startsFailWith("kestrix node is not ready");
  const auto run =
      home._autofixReconnect(HomeAutofixOwner::create(home, DisconnectSource::checkReconnect));
  advance(15s);
  // A deadline taken from the wall clock would move an hour away here, and the run would go on far
  // beyond the last check.
  clock.jumpWallClock(-1h);
  // This makes 235 s, just short of the limit; the next step reaches 245 s.
  advance(220s);
  EXPECT_FALSE(run.done());
  advance(10s);
  ASSERT_TRUE(run.done());
  // The count below is the start at 0 s and 23 retries from 10 s to 230 s. At 240 s the deadline
  // is reached, so no further start comes.
  EXPECT_EQ(run.get(), std::optional<bool>(false));
  // One start and a retry every 10 s until 240 s.
  EXPECT_EQ(engine->connects.size(), 24u);
}

TEST_F(ReconnectRunTest, APickWhileTheRunWaitsEndsItWithoutAVerdict) {
  auto& home = ready({serviceJson("svc-a"), serviceJson("svc-b")});
  // The engine reports the new tunnel still settling: the run polls the control.
  engine->statusAfterConnect = TunnelStatus::disconnecting;
  // The owner is created with "svc-a" selected, and that is the service the run stays tied to.
  const auto run = home._autofixReconnect(HomeAutofixOwner::create(home), noting());
  advance(1s);
  ASSERT_FALSE(run.done());
  // The selection is moved without a new user action or a new owner, so the change of context
  // alone has to end the run.
  home.model().selection._selectedService = gAutofixListed[1];
  advance(1s);
  ASSERT_TRUE(run.done());
  // The pick says nothing about the tunnel, so the answer is empty and not false.
  EXPECT_EQ(run.get(), std::nullopt);
  EXPECT_EQ(gUnknown, std::vector<std::string>{"selection moved"});
  EXPECT_TRUE(engine->traced("autofix reconnect: stopped (selection moved), context=false"));
}

TEST_F(ReconnectRunTest, RunsThatEndWithoutAVerdictNameTheirReason) {
  struct Case {
    const char* name;
    // Runs between the creation of the owner and the start of the run, which is when something can
    // make the owner out of date.
    std::function<void(HomePageState&)> before;
    json service;
    bool check;
    std::string reason;
  };
  const Case cases[] = {
      {"a newer user action", [](HomePageState& h) { ++h.model().connect._userActionSerial; },
       serviceJson("svc-a"), false, "not current at start"},
      {"a corporate service", nullptr, serviceJson("svc-a", {{"access", "corporate"}}), false,
       "no target VPN"},
      {"an engine that moved", [this](HomePageState&) { ++engine->generation; },
       serviceJson("svc-a"), true, "not current at start"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The runs share the recorder, and the comparison below expects exactly one reason.
    gUnknown.clear();
    auto& home = ready({c.service});
    auto owner = HomeAutofixOwner::create(
        home, c.check ? DisconnectSource::checkReconnect : DisconnectSource::autofix);
    if (c.before) c.before(home);
    const auto run = home._autofixReconnect(owner, noting());
    advance(1s);
    ASSERT_TRUE(run.done());
    EXPECT_EQ(run.get(), std::nullopt);
    EXPECT_EQ(gUnknown, std::vector<std::string>{c.reason});
    // The prefix of the trace follows the owner's source, so the two kinds of run can be told
    // apart in the log.
    EXPECT_TRUE(engine->traced(std::string(c.check ? "check" : "autofix") +
                               " reconnect: stopped (" + c.reason + ")"));
    unmount();
  }
}

TEST_F(ReconnectRunTest, AResyncFirstTakesTheEnginesGenerationOnlyWhileTheContextHolds) {
  auto& home = ready();
  auto owner = HomeAutofixOwner::create(home);
  // Without the resync this owner would no longer be current, and the run would end at its start
  // as in the case above where the engine moved.
  engine->generation += 5;  // something else moved the engine
  AutofixReconnectArgs args = noting();
  args.resyncFirst = true;
  const auto run = home._autofixReconnect(owner, args);
  advance(30s);
  ASSERT_TRUE(run.done());
  EXPECT_EQ(run.get(), std::optional<bool>(true));

  owner = HomeAutofixOwner::create(home);
  // Changed after the owner was created, so the owner still has the old protocol and the resync
  // has to refuse.
  home.model().connect._selectedProtocol = P::vless;  // the context moved
  const auto refused = home._autofixReconnect(owner, args);
  advance(1s);
  ASSERT_TRUE(refused.done());
  EXPECT_EQ(refused.get(), std::nullopt);
  // A single entry also shows that the first run, which did resync, reported no reason.
  EXPECT_EQ(gUnknown, std::vector<std::string>{"context changed at start"});
}

TEST_F(ReconnectRunTest, AProtocolFixSwitchesTheLiveTunnelByAutofix) {
  // The service must offer both protocols, so that there is something to switch to from the live
  // one.
  auto& home =
      ready({serviceJson("svc-a", {{"protocols",
                                    {{{"id", "wireguard"},
                                      {"name", "WireGuard"},
                                      {"artefacts", {{"peer1_conf", "W0ludGVyZmFjZV0="}}}},
                                     {{"id", "vless"},
                                      {"name", "VLESS"},
                                      {"artefacts", {{"client_url_txt", "dmxlc3M="}}}}}}})});
  tunnelUp(home);
  auto owner = HomeAutofixOwner::create(home);
  AutofixReconnectArgs args = noting();
  args.protocol = "vless";
  const auto run = home._autofixReconnect(owner, args);
  advance(60s);
  ASSERT_TRUE(run.done());
  EXPECT_EQ(gSwitchedBy, std::vector<std::string>{"autofix"});
  EXPECT_EQ(home.model().connect._selectedProtocol, P::vless);
  // The owner follows the switch it asked for; with the old protocol it would take its own step
  // for a change of context.
  EXPECT_EQ(owner->currentProtocol, P::vless);
  EXPECT_EQ(run.get(), std::optional<bool>(true)) << (gUnknown.empty() ? "" : gUnknown[0]);
  ASSERT_FALSE(gTraffic.empty());
  // The inspection has to be reported for the new protocol, not for the one the run started with.
  EXPECT_EQ(gTraffic.back().protocol, "vless");
}

TEST_F(ReconnectRunTest, ASwitchThatCannotStopTheTunnelGivesNone) {
  auto& home = ready();
  tunnelUp(home);
  // The stop is not confirmed and the tunnel stays up, so the switch can't go on to a start.
  engine->stopDropsTunnel = false;
  engine->stopAnswer = false;
  AutofixReconnectArgs args = noting();
  args.protocol = "vless";
  const auto run = home._autofixReconnect(HomeAutofixOwner::create(home), args);
  advance(60s);
  ASSERT_TRUE(run.done());
  // The new protocol was not tried, so there is no verdict on it.
  EXPECT_EQ(run.get(), std::nullopt);
  EXPECT_EQ(gUnknown, std::vector<std::string>{"protocol switch"});
}

TEST_F(ReconnectRunTest, ASplitFixReconnectsTheEntryOnThePremiumProtocol) {
  auto& home = ready({serviceJson("svc-a"), serviceJson("svc-e", {{"split_tunneling", true}})});
  // The answer names "svc-e" as the entry and "svc-a" for the rest of the traffic, which agrees
  // with the solution below.
  backend->on(
      "GET", "/split-tunneling",
      fakes::FakeResponse::json(
          200, {{"status", "success"},
                {"data", {{"revision", 3}, {"entry_service_id", "svc-e"}, {"others", "svc-a"}}}}));
  AutofixReconnectArgs args = noting();
  args.solution = AutofixSolution{AutofixKind::splitExisting, "fix-1", "svc-a", "svc-e"};
  auto owner = HomeAutofixOwner::create(home);
  const auto run = home._autofixReconnect(owner, args);
  // The run first has to fetch the split configuration, so the test waits for the first connect or
  // an early end before it advances the clock.
  ASSERT_TRUE(until([&] { return run.done() || !engine->connects.empty(); }));
  advance(30s);
  ASSERT_TRUE(run.done());
  EXPECT_EQ(home.model().selection._selectedService->id, "svc-e");
  // The run moved the selection itself, so the owner moves along; a pick by the user would have
  // ended it.
  EXPECT_EQ(owner->currentServiceId, std::optional<std::string>("svc-e"));
  ASSERT_FALSE(engine->connects.empty());
  EXPECT_EQ(engine->connects.back(), "svc-e");
  // The fixture sets no protocol for this run: the split fix brings its own.
  EXPECT_EQ(engine->connectProtocols.back(), P::quelvoKestrix);
  EXPECT_TRUE(gUnknown.empty()) << gUnknown[0];
}

TEST_F(ReconnectRunTest, AnUnreadableSplitConfigurationGivesNone) {
  auto& home = ready();
  backend->on("GET", "/split-tunneling", fakes::FakeResponse::json(500, {{"status", "error"}}));
  AutofixReconnectArgs args = noting();
  args.solution = AutofixSolution{AutofixKind::splitBuy, std::nullopt, "svc-a", std::nullopt};
  const auto run = home._autofixReconnect(HomeAutofixOwner::create(home), args);
  ASSERT_TRUE(until([&] { return run.done(); }));
  EXPECT_EQ(run.get(), std::nullopt);
  EXPECT_EQ(gUnknown, std::vector<std::string>{"split config"});
  // The run ends before it touches the tunnel, because without the configuration the entry to
  // connect to is unknown.
  EXPECT_TRUE(engine->connects.empty());
}

TEST(AutofixConnectionTarget, TheRuleOfTheTarget) {
  const ActiveServiceList services = {
      serviceOf(serviceJson("svc-a")),
      serviceOf(serviceJson("svc-c", {{"access", "corporate"}})),
      serviceOf(serviceJson("svc-e", {{"split_tunneling", true}})),
      serviceOf(serviceJson("svc-n")),
      serviceOf(serviceJson("svc-g", {{"access", "guest"}})),
      serviceOf(serviceJson("svc-ce", {{"access", "corporate"}, {"split_tunneling", true}}))};
  // The base configuration meets the rule. The variants below each change one field, so a refusal
  // has a single cause.
  LocationSplitConfig split;
  split.entryServiceId = "svc-e";
  split.others = "svc-a";
  const AutofixSolution plain{AutofixKind::changeIp, std::nullopt, std::nullopt, std::nullopt};
  const AutofixSolution existing{AutofixKind::splitExisting, std::nullopt, "svc-a", "svc-e"};
  // This entry is listed, but it is not the one the configuration names.
  const AutofixSolution wrongEntry{AutofixKind::splitExisting, std::nullopt, "svc-a", "svc-n"};
  const AutofixSolution trial{AutofixKind::splitTrial, std::nullopt, "svc-a", std::nullopt};
  LocationSplitConfig direct = split;
  direct.others = "direct";
  LocationSplitConfig plainEntry = split;
  plainEntry.entryServiceId = "svc-n";
  LocationSplitConfig corporateEntry = split;
  corporateEntry.entryServiceId = "svc-ce";
  LocationSplitConfig fromGuest = split;
  fromGuest.others = "svc-g";
  const AutofixSolution guestTrial{AutofixKind::splitTrial, std::nullopt, "svc-g", std::nullopt};
  struct Case {
    const char* name;
    std::optional<AutofixSolution> solution;
    // The service the run is about; a split solution can lead to another one, the entry.
    std::string id;
    std::optional<LocationSplitConfig> config;
    // Empty where the rule finds no target, which ends a run with "no target VPN".
    std::optional<std::string> target;
  };
  const Case cases[] = {
      {"no solution", std::nullopt, "svc-a", std::nullopt, "svc-a"},
      {"plain", plain, "svc-a", std::nullopt, "svc-a"},
      {"corporate", plain, "svc-c", std::nullopt, std::nullopt},
      {"unlisted", plain, "svc-z", std::nullopt, std::nullopt},
      {"split existing", existing, "svc-a", split, "svc-e"},
      {"split, another entry", wrongEntry, "svc-a", split, std::nullopt},
      {"split trial", trial, "svc-a", split, "svc-e"},
      {"others direct", trial, "svc-a", direct, std::nullopt},
      {"entry without split", trial, "svc-a", plainEntry, std::nullopt},
      {"no configuration", trial, "svc-a", std::nullopt, std::nullopt},
      {"corporate entry", trial, "svc-a", corporateEntry, std::nullopt},
      {"split of a guest service", guestTrial, "svc-g", fromGuest, std::nullopt},
  };
  for (const auto& c : cases) {
    // Two cases show the way through: a plain solution on "svc-a" keeps "svc-a", while a split
    // trial with the base configuration leads to its entry "svc-e". The corporate entry supports
    // split tunneling and is still refused.
    const auto target = autofixConnectionTargetRule(services, c.solution, c.id, c.config);
    EXPECT_EQ(target ? std::optional<std::string>(target->id) : std::nullopt, c.target) << c.name;
  }
}

}  // namespace
}  // namespace quelvo::testing
