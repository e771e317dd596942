// The protocol home keeps for the selected service (narrowing, the automatic order, the split pin,
// the reports of automatic changes, the daemon list and the catalogue) and the owned switch of a
// live tunnel to another protocol.
#include "home_harness.h"
#include "localization/translations.h"
#include "pages/home/view/home_navigation.h"
#include "profiles/profile_fixtures.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/my_vpn/protocols/protocol_status.h"
#include "services/my_vpn/protocols/russia_protocol_policy.h"
#include "utils/tv_device.h"
#include "widgets/home/ring/ring_protocol_picker.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using P = VPNProtocolType;

// One captured call of the protocolSwitched seam. The seam passes by, from, id, to, while the
// fields run by, from, to, serviceId, so the recorder below has to reorder them.
struct Switched {
  std::string by, from, to;
  std::optional<std::string> serviceId;
};
std::vector<Switched> gSwitched;
std::vector<P> gSplitNotices;

// Read when the seam is called, not when it is installed, so a test may fill it after the
// constructor as long as that happens before home loads.
ActiveServiceList gProtocolSwitchListed;
Task<ServicesRead> protocolSwitchListedRead(AccountRequestScope, OwnerTest) {
  return readyTask(ServicesRead::data(gProtocolSwitchListed));
}

class ProtocolSwitchTest : public HomeHarness {
 protected:
  // The recorders are globals because the seam replacements capture nothing; they outlive a test,
  // so each fixture starts by emptying them.
  ProtocolSwitchTest() {
    gSwitched.clear();
    gSplitNotices.clear();
    gProtocolSwitchListed.clear();
    auto& seams = homeSeams();
    seams.performActiveServicesRead.replace(protocolSwitchListedRead);
    seams.protocolSwitched.replace(
        [](std::string by, std::string from, std::optional<std::string> id, std::string to) {
          gSwitched.push_back({by, from, to, id});
        });
    seams.showSplitNeedsKestrixNotice.replace([](P p) { gSplitNotices.push_back(p); });
    // The default engine runs WireGuard and VLESS. Tests about Kestrix replace this list before
    // they mount home.
    engine->available = std::vector<P>{P::wireguard, P::vless};
  }
  ~ProtocolSwitchTest() override {
    TvDevice::resetForTest();
    // The daemon's list is process-wide: leave none behind.
    daemon->setProtocols({});
    // setProtocols changes what the fake daemon answers; the refresh is what carries the emptied
    // list into the process-wide one.
    await(LinuxDaemonVPNProtocol::refreshDaemonProtocols());
  }

  // Home with the service selected and the tunnel down on WireGuard.
  HomePageState& ready(const json& service = serviceJson("svc-a")) {
    // Filled before mount() so that a read during the launch already answers with this service.
    // The model is then written directly, and tests need not wait for that read.
    gProtocolSwitchListed = {serviceOf(service)};
    auto& home = mount();
    home.model().services._services = gProtocolSwitchListed;
    home.model().services._servicesLoading = false;
    home.model().selection._selectedService = gProtocolSwitchListed[0];
    // Set after mounting, so it replaces whatever protocol the launch's own sync had picked.
    home.model().connect._selectedProtocol = P::wireguard;
    return home;
  }
  // Starts the switch without awaiting it and then settles. Cases that depend on elapsed time
  // spawn the switch themselves and call advance().
  void runSwitch(HomePageState& home, P target) {
    spawn(home._switchProtocol(target), "switch");
    settle();
  }
  // Opens the protocol menu of home with the service selected; whether it lists a protocol to
  // reinstall. The engine runs Kestrix, which the service's own list lacks.
  bool menuOffersReinstall(const json& service) {
    engine->available = std::vector<P>{P::wireguard, P::quelvoKestrix};
    daemon->setProtocols(
        {{"wireguard", "WireGuard"}, {"quelvo-kestrix", "QuelvoVPN KESTRIX", true}});
    EXPECT_TRUE(await(LinuxDaemonVPNProtocol::refreshDaemonProtocols()));
    auto& home = ready(service);
    const std::set<std::string> catalogue = {"wireguard", "vless", "shadowsocks",
                                             std::string(wireName(P::quelvoKestrix))};
    home.model().protocol._catalogAvailableIds = catalogue;
    home.rebuild();
    settle();
    // Guards the answer below: the list of candidates for a reinstall is not empty for either kind
    // of service, so a menu without the entry is the result of a rule and not of having nothing to
    // offer.
    EXPECT_FALSE(
        reinstallMenuProtocols(home.model().selection._selectedService.get(), catalogue, false)
            .empty())
        << "the service lacks protocols the catalogue offers";
    // If the menu is absent, a false result would say nothing about its entries.
    EXPECT_TRUE(tester.exists(Key("home-protocol-menu")));
    tester.tap(Key("home-protocol-menu"));
    settle();
    return tester.findText(tr(kProtocolReinstallRequiredKey)) != nullptr;
  }
  // Up on WireGuard for svc-a, as the engine runs it.
  void tunnelUp(HomePageState& home) {
    // The engine and home are set separately and must agree: with a tunnel up, a sync copies the
    // engine's protocol into home's selection.
    engine->tunnelStatus = TunnelStatus::connected;
    engine->activeService = "svc-a";
    engine->protocol = P::wireguard;
    home.setConnectState(ConnectState::connect);
  }
};

TEST_F(ProtocolSwitchTest, TheAutomaticOrder) {
  auto& home = ready(serviceJson("svc-a", {{"protocol_id", "vless"}}));
  struct Case {
    std::vector<P> list;
    P selected;
    std::optional<P> expected;
  };
  // Each row drops the reason that decided the one before. Kestrix beats the selected WireGuard;
  // without it the service's own vless wins; with neither listed the selected Shadowsocks stays;
  // Hysteria is not in its list, so the first entry, WireGuard, is taken; an empty list gives no
  // protocol.
  const Case cases[] = {
      {{P::wireguard, P::quelvoKestrix}, P::wireguard, P::quelvoKestrix},
      {{P::wireguard, P::vless}, P::wireguard, P::vless},  // the service's own
      {{P::wireguard, P::shadowsocks}, P::shadowsocks, P::shadowsocks},
      {{P::wireguard, P::shadowsocks}, P::hysteria, P::wireguard},
      {{}, P::wireguard, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(memberName(c.selected)));
    // The selection is an input of _automaticProtocol, so it is set anew for each row.
    home.model().connect._selectedProtocol = c.selected;
    EXPECT_EQ(home._automaticProtocol(c.list), c.expected);
  }
}

TEST_F(ProtocolSwitchTest, KestrixOnlyServicesAndTheSplitPin) {
  engine->available = std::vector<P>{P::wireguard, P::quelvoKestrix};
  auto& home = ready(serviceJson("svc-s", {{"vpn_tier", "shared"}}));
  // The engine offers two protocols, but the shared tier narrows them to Kestrix alone.
  EXPECT_EQ(home._availableProtocols(), std::vector<P>{P::quelvoKestrix});
  home.model().connect._selectedProtocol = P::quelvoKestrix;
  // WireGuard is outside the narrowed list, so the pick is dropped: the selection stays and no
  // switch is reported.
  await(home._customerPicksProtocol(P::wireguard));
  EXPECT_EQ(home.model().connect._selectedProtocol, P::quelvoKestrix);
  EXPECT_TRUE(gSwitched.empty());
  // Without Kestrix in its configuration it offers nothing, and the selection stays.
  engine->available = std::vector<P>{P::wireguard};
  EXPECT_TRUE(home._availableProtocols().empty());
  // With an empty list there is no automatic protocol, as in the last row of TheAutomaticOrder, so
  // the sync has nothing to put in place of the current selection.
  home._syncSelectedProtocolWithService();
  EXPECT_EQ(home.model().connect._selectedProtocol, P::quelvoKestrix);
}

TEST_F(ProtocolSwitchTest, AServiceBoundToKestrixOffersNoProtocolToReinstall) {
  EXPECT_FALSE(menuOffersReinstall(serviceJson("svc-s", {{"vpn_tier", "shared"}})));
}

TEST_F(ProtocolSwitchTest, APersonalServiceOffersTheProtocolsItLacks) {
  // Engine, daemon list and catalogue are the same as in the test above; the service's tier makes
  // the difference.
  EXPECT_TRUE(menuOffersReinstall(serviceJson("svc-a")));
}

TEST_F(ProtocolSwitchTest, SplitRoutingPinsKestrix) {
  json split = serviceJson("svc-x", {{"split_tunneling", true}});
  // Adds Kestrix to the service's own protocols, which otherwise lack it. The configuration
  // travels as base64 text of a JSON object, so it is encoded here too.
  split["protocols"].push_back(
      {{"id", "quelvo-kestrix"},
       {"name", "KESTRIX"},
       {"artefacts",
        {{"config_json",
          b64(R"({"protocol":"quelvo-kestrix","profile_schema_version":1,"enrollment_required":true})")}}}});
  engine->available = std::vector<P>{P::wireguard, P::quelvoKestrix};
  daemon->setProtocols({{"wireguard", "WireGuard"}, {"quelvo-kestrix", "QuelvoVPN KESTRIX", true}});
  ASSERT_TRUE(await(LinuxDaemonVPNProtocol::refreshDaemonProtocols()));
  auto& home = ready(split);
  // An assertion that stops the test, since everything after it describes a pinned service.
  ASSERT_TRUE(home._splitPinsKestrix());
  // ready() left WireGuard selected; the pin makes the sync move it to Kestrix without a pick by
  // the customer.
  home._syncSelectedProtocolWithService();
  EXPECT_EQ(home.model().connect._selectedProtocol, P::quelvoKestrix);
  await(home._customerPicksProtocol(P::wireguard));
  // The notice carries the protocol that was refused, not the one that stays. No switch is started
  // either, which _switching confirms below.
  EXPECT_EQ(gSplitNotices, std::vector<P>{P::wireguard});
  EXPECT_EQ(home.model().connect._selectedProtocol, P::quelvoKestrix);
  EXPECT_FALSE(home.model().connect._switching);
}

TEST_F(ProtocolSwitchTest, OnlyALaterAutomaticChangeOfTheSameServiceIsReported) {
  auto& home = ready();
  // Hysteria is not among the engine's protocols, which forces the sync to choose: no Kestrix and
  // no other preference applies, so it lands on WireGuard and passes that on to the engine.
  home.model().connect._selectedProtocol = P::hysteria;
  home._syncSelectedProtocolWithService();  // the launch synced svc-a first
  EXPECT_EQ(home.model().connect._selectedProtocol, P::wireguard);
  EXPECT_EQ(engine->protocol, P::wireguard);
  // Forgets what was recorded so far, so the count of one below covers just the change from
  // WireGuard to VLESS.
  gSwitched.clear();
  // Taking WireGuard away makes the current selection impossible, and the next sync must change it
  // by itself.
  engine->available = std::vector<P>{P::vless};
  home._syncSelectedProtocolWithService();
  ASSERT_EQ(gSwitched.size(), 1u);
  EXPECT_EQ(gSwitched[0].by, "auto");
  EXPECT_EQ(gSwitched[0].from, "wireguard");
  EXPECT_EQ(gSwitched[0].to, "vless");
  EXPECT_EQ(gSwitched[0].serviceId, "svc-a");
  // A tunnel that is not down: home takes the engine's protocol, unreported.
  engine->protocol = P::shadowsocks;
  home.setConnectState(ConnectState::connect);
  home._syncSelectedProtocolWithService();
  // Shadowsocks is not in the engine's available list, which holds VLESS alone at this point. What
  // a running tunnel uses outranks that list.
  EXPECT_EQ(home.model().connect._selectedProtocol, P::shadowsocks);
  EXPECT_EQ(gSwitched.size(), 1u);
}

TEST_F(ProtocolSwitchTest, ASwitchWithTheTunnelDownOnlySelects) {
  auto& home = ready();
  runSwitch(home, P::vless);
  EXPECT_EQ(home.model().connect._selectedProtocol, P::vless);
  EXPECT_EQ(engine->protocol, P::vless);
  // A switch by the customer is also remembered as the preference, both in the engine and in the
  // stored setting.
  EXPECT_EQ(engine->remembered, std::vector<P>{P::vless});
  Prefs* prefs = await(Prefs::instance());
  // Polled, because the stored value may arrive after the switch itself has finished.
  EXPECT_TRUE(until([&] { return prefs->getString(kPreferredProtocolKey) == "vless"; }));
  ASSERT_EQ(gSwitched.size(), 1u);
  EXPECT_EQ(gSwitched[0].by, "user");
  // With no tunnel up there is nothing to stop, and choosing a protocol must not start a
  // connection.
  EXPECT_TRUE(engine->stops.empty());
  EXPECT_TRUE(engine->connects.empty());
  EXPECT_FALSE(home.model().connect._switching);
  EXPECT_EQ(home.model().connect.connectState, ConnectState::disconnect);
}

TEST_F(ProtocolSwitchTest, TheSameProtocolWithTheTunnelUpStopsAndReconnects) {
  auto& home = ready();
  tunnelUp(home);
  // Makes the fake engine report a running tunnel after the connect, so the switch can end as a
  // success.
  engine->statusAfterConnect = TunnelStatus::connected;
  // Both tasks are kept rather than awaited, so that the second call arrives while the first still
  // runs. This relies on the first one marking the switch as running before it first waits.
  auto first = home._switchProtocol(P::wireguard);
  // A second switch while one runs is dropped.
  auto second = home._switchProtocol(P::vless);
  settle();
  ASSERT_TRUE(until([&] { return first.done() && second.done(); }));
  // The target equals the current protocol, so the tunnel restarts but no change of protocol is
  // reported.
  EXPECT_TRUE(gSwitched.empty());
  EXPECT_EQ(engine->stops, std::vector<DisconnectSource>{DisconnectSource::switching});
  EXPECT_EQ(engine->connects, std::vector<std::string>{"svc-a"});
  EXPECT_EQ(engine->connectProtocols, std::vector<P>{P::wireguard});
  // One hold spans the whole stop and reconnect. It is finished exactly once, with true for a
  // switch that succeeded; the interrupted switch further down finishes it with false.
  EXPECT_EQ(engine->holdsTaken, 1);
  EXPECT_EQ(engine->holdFinishes, std::vector<bool>{true});
  EXPECT_EQ(home.model().connect.connectState, ConnectState::connect);
  EXPECT_FALSE(home.model().connect._switching);
}

TEST_F(ProtocolSwitchTest, AnOldTunnelThatStaysUpFailsTheSwitchWithoutAConnect) {
  auto& home = ready();
  tunnelUp(home);
  // The fake accepts the stop but its tunnel stays up, so the switch waits for a status that does
  // not come.
  engine->stopDropsTunnel = false;
  spawn(home._switchProtocol(P::vless), "switch");
  settle();
  // Moves the clock by 32 s in two steps, settling what the first one releases before the second,
  // so that the switch gives up waiting.
  advance(16s);
  advance(16s);
  // _switchError holds the message key itself, while _homeError holds translated text.
  EXPECT_EQ(home.model().error._switchError, "protocol_switch_stop_failed");
  EXPECT_TRUE(engine->connects.empty());
  // The selection was already moved before the stop and is not rolled back when the stop fails.
  EXPECT_EQ(home.model().connect._selectedProtocol, P::vless);
  // The hold must be released on failure too; only the number of finishes is checked here, not the
  // outcome passed.
  EXPECT_EQ(engine->holdFinishes.size(), 1u);
  EXPECT_FALSE(home.model().connect._switching);
  // Seen down and then up again: the stale error goes.
  home.setConnectState(ConnectState::disconnect);
  // Called once in each state, because home has to notice the tunnel down before a later connected
  // state counts as a new tunnel.
  home._dropSwitchErrorIfTunnelReplaced();
  home.setConnectState(ConnectState::connect);
  home._dropSwitchErrorIfTunnelReplaced();
  EXPECT_FALSE(home.model().error._switchError);
}

TEST_F(ProtocolSwitchTest, ATargetTheEngineRefusesLeavesTheOldTunnelRunning) {
  auto& home = ready();
  tunnelUp(home);
  // The engine's permission is asked for before anything is torn down. That order keeps the
  // customer online when the target cannot be used: no stop is sent and no hold is taken.
  engine->connectAllowed = false;
  engine->blockedReason = "protocol_configuration_unavailable";
  runSwitch(home, P::vless);
  EXPECT_TRUE(engine->stops.empty());
  EXPECT_EQ(engine->holdsTaken, 0);
  EXPECT_EQ(home.model().error._homeError, tr("protocol_configuration_unavailable"));
  EXPECT_EQ(home.model().connect.connectState, ConnectState::connect);
}

TEST_F(ProtocolSwitchTest, ATapDuringTheSwitchsConnectEndsItQuietly) {
  auto& home = ready();
  tunnelUp(home);
  // Leaves the connect unanswered in heldConnect, so the tap falls in the middle of the switch.
  engine->holdConnect = true;
  spawn(home._switchProtocol(P::vless), "switch");
  settle();
  // Must stop the test on failure, since heldConnect is dereferenced below and is only there once
  // a connect was requested.
  ASSERT_EQ(engine->connects.size(), 1u);
  ASSERT_TRUE(home.model().connect._switching);
  ASSERT_EQ(home.model().connect.connectState, ConnectState::connecting);
  spawn(home._pressConnectButton(), "tap");
  settle();
  // The connect succeeds after the customer has already cancelled. This late success must neither
  // revive the switch nor show an error.
  engine->heldConnect->complete(ConnectResult::success());
  settle();
  advance(2s);
  EXPECT_FALSE(home.model().connect._switching);
  EXPECT_FALSE(home.model().error._switchError);
  // The last stop is looked at because the switch has already sent one of its own for the old
  // tunnel.
  EXPECT_EQ(engine->stops.back(), DisconnectSource::user);
  EXPECT_EQ(engine->holdFinishes, std::vector<bool>{false});
}

TEST_F(ProtocolSwitchTest, TheDaemonListAndTheCatalogue) {
  auto& home = ready();
  // Hysteria serves as a marker: the engine does not offer it, so a resync would replace it.
  home.model().connect._selectedProtocol = P::hysteria;
  EXPECT_FALSE(await(home._refreshDaemonProtocols()));
  EXPECT_EQ(home.model().connect._selectedProtocol, P::hysteria);  // unchanged list: no resync
  engine->daemonListChanged = true;
  EXPECT_TRUE(await(home._refreshDaemonProtocols()));
  EXPECT_EQ(home.model().connect._selectedProtocol, P::wireguard);
  // On a TV the engine is not asked at all, which the unchanged count shows; a false result alone
  // could also mean an unchanged list.
  const int asked = engine->daemonRefreshes;
  TvDevice::_apply(true);
  EXPECT_FALSE(await(home._refreshDaemonProtocols()));
  EXPECT_EQ(engine->daemonRefreshes, asked);
}

// Three outcomes in one value: empty for a dismissed dialog, true to go on with the picked
// protocol, false to take Kestrix instead.
std::optional<bool> gWarningAnswer;
std::vector<std::string> gWarningAnswers;
Completer<std::optional<bool>>* gHeldWarning = nullptr;

TEST_F(ProtocolSwitchTest, TheRussiaWarningDecidesThePick) {
  // The warning depends on the recorded country, which is process-wide state; the reset at the end
  // of the test removes it again.
  await(RussiaProtocolPolicy::recordNetworkCountry("ru"));
  // Kestrix has to be available, or the answer false would have no protocol to move to.
  engine->available = std::vector<P>{P::wireguard, P::vless, P::quelvoKestrix};
  auto& home = ready();
  homeSeams().showRuProtocolWarningDialog.replace(
      [](bool) { return readyTask(std::optional<bool>(gWarningAnswer)); });
  homeSeams().sendAppAction.replace([](std::string name, nlohmann::ordered_json props) {
    // Other actions pass through the same seam, so only the warning's answers are kept.
    if (name == "ru_protocol_warning_answered") gWarningAnswers.push_back(props["answer"]);
  });
  struct Case {
    std::optional<bool> answer;
    const char* reported;
    P selected;
  };
  const Case cases[] = {{std::nullopt, "dismissed", P::wireguard},
                        {true, "proceed", P::vless},
                        {false, "kestrix", P::quelvoKestrix}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reported);
    gWarningAnswers.clear();
    gWarningAnswer = c.answer;
    // The case before may have left VLESS selected, and picking it again would not be a change.
    home.model().connect._selectedProtocol = P::wireguard;
    await(home._customerPicksProtocol(P::vless));
    EXPECT_EQ(gWarningAnswers, std::vector<std::string>{c.reported});
    EXPECT_EQ(home.model().connect._selectedProtocol, c.selected);
  }
  // An answer that comes after the selection moved to another service does nothing.
  Completer<std::optional<bool>> held;
  gHeldWarning = &held;
  homeSeams().showRuProtocolWarningDialog.replace([](bool) { return gHeldWarning->future(); });
  home.model().connect._selectedProtocol = P::wireguard;
  // Not awaited: the pick now hangs on the held dialog, which gives the test time to change the
  // selected service.
  auto picking = home._customerPicksProtocol(P::vless);
  home.model().selection._selectedService = serviceOf(serviceJson("svc-other"));
  // The same answer selected VLESS in the table above, so WireGuard staying selected shows that it
  // was ignored.
  held.complete(std::optional<bool>(true));
  await(picking);
  EXPECT_EQ(home.model().connect._selectedProtocol, P::wireguard);
  RussiaProtocolPolicy::resetForTest();
}

// The catalogue loader is the page's own option.
Task<DataOrFailure<VpnProtocolCatalog>> failingCatalogue() {
  // The unreachable co_return makes this a coroutine. Without it the exception would leave the
  // call itself instead of reaching the caller through the Task.
  throw std::runtime_error("catalogue unavailable");
  co_return DataOrFailure<VpnProtocolCatalog>::failure(UserText::of("unreachable"));
}

TEST_F(ProtocolSwitchTest, AFailedCatalogueLeavesBothSetsEmpty) {
  // Builds the page itself instead of calling mount(), because the loader is passed as an option
  // of the page.
  tester.pumpWidget(MakeHomePage({.protocolCatalogLoader = failingCatalogue, .engine = engine}));
  settle();
  auto& home = state();
  EXPECT_TRUE(home.model().protocol._catalogAvailableIds.empty());
  EXPECT_TRUE(home.model().protocol._catalogIpv6UnsupportedIds.empty());
}

// The TV page's answer for the row test, and what it was opened with.
std::optional<TvProtocolPageArgs> gTvArgs;
// The outer optional is empty when the page was left with back. A choice without a protocol is a
// real answer and means automatic.
std::optional<TvProtocolChoice> gTvAnswer;
Task<std::optional<TvProtocolChoice>> answerTvPage(BuildContext*, TvProtocolPageArgs args) {
  gTvArgs = std::move(args);
  return readyTask(gTvAnswer);
}

TEST_F(ProtocolSwitchTest, TheTvRowOpensThePageAndAppliesItsChoice) {
  homeSeams().tvProtocolPage.replace(answerTvPage);
  struct Case {
    const char* name;
    std::optional<TvProtocolChoice> answer;
    std::optional<P> preferredBefore;
    P selectedAfter;
    int cleared;
    std::vector<P> remembered;
  };
  const Case cases[] = {
      {"back", std::nullopt, P::wireguard, P::wireguard, 0, {}},
      {"a protocol", TvProtocolChoice{P::vless}, std::nullopt, P::vless, 0, {P::vless}},
      // Automatic forgets the remembered protocol and takes the service's own.
      {"automatic", TvProtocolChoice{}, P::wireguard, P::vless, 1, {}},
  };
  // The engine is shared by all rounds while home is mounted anew in each, so the engine's
  // preference, counter and remembered list are reset by hand.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gTvArgs.reset();
    gTvAnswer = c.answer;
    engine->preferred = c.preferredBefore;
    engine->preferredCleared = 0;
    engine->remembered.clear();
    auto& home = ready(serviceJson("svc-a", {{"protocol_id", "vless"}}));
    tester.setTvMode(true);
    settle();
    // The row is there; the remote activates it through its focus, as the page's choice does here.
    ASSERT_TRUE(tester.exists(Key("home-protocol-pill")));
    spawn(openTvProtocolChoice(&home), "tv protocol page");
    settle();
    ASSERT_TRUE(until([&] { return gTvArgs.has_value(); }));
    EXPECT_EQ(gTvArgs->protocols, (std::vector<P>{P::wireguard, P::vless}));
    EXPECT_EQ(gTvArgs->current, P::wireguard);
    // Automatic is shown as current exactly when the engine holds no preferred protocol.
    EXPECT_EQ(gTvArgs->automatic, !c.preferredBefore.has_value());
    EXPECT_FALSE(gTvArgs->tunnelUp);
    // Selection, clearing and remembering may land at different moments, so they are awaited as
    // one condition.
    ASSERT_TRUE(until([&] {
      return home.model().connect._selectedProtocol == c.selectedAfter &&
             engine->preferredCleared == c.cleared && engine->remembered == c.remembered;
    }));
    EXPECT_EQ(home.model().connect._selectedProtocol, c.selectedAfter);
    EXPECT_EQ(engine->preferredCleared, c.cleared);
    EXPECT_EQ(engine->remembered, c.remembered);
    EXPECT_TRUE(engine->connects.empty());
    tester.setTvMode(false);
    unmount();
  }
}

}  // namespace
}  // namespace quelvo::testing
