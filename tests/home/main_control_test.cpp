// The main control: the tap's branches, the owned connect under its cap, the refusal keys, the
// fresh service read, the connect watchdog, the stop with its early release and unconfirmed
// return, and the home error's serial.
#include "features/autofix/autofix_trigger.h"
#include "home_harness.h"
#include "localization/translations.h"
#include "profiles/profile_fixtures.h"
#include "services/free_vpn/free_vpn_connection.h"
#include "services/my_vpn/kill_switch_settings.h"
#include "widgets/navigator.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// The services read home makes, scripted: its list, how long it takes, whether it fails.
struct ReadScript {
  ActiveServiceList services;
  // Zero answers without touching the clock. A longer delay keeps the read open until the test
  // advances past it, which is how the time limits on the read are reached.
  Duration delay{0};
  bool fail = false;
  int reads = 0;
};
ReadScript gRead;
// The script is passed by value because the coroutine may sleep long after the test has changed or
// reset gRead. The copies live with the coroutine, so a read keeps the script it was started with.
Task<ServicesRead> scriptedReadAfter(ActiveServiceList list, Duration delay, bool fail) {
  // The delay comes before the failure, so a read can also be scripted to fail late.
  if (delay.count() > 0) co_await sleep(delay);
  if (fail) throw std::runtime_error("services read failed");
  co_return ServicesRead::data(list);
}
// Reads are counted when they are asked for, whether or not they are ever answered.
Task<ServicesRead> scriptedRead(AccountRequestScope, OwnerTest) {
  ++gRead.reads;
  return scriptedReadAfter(gRead.services, gRead.delay, gRead.fail);
}

// What the control told its neighbours.
struct MainControlTold {
  std::vector<json> uiActions;
  std::vector<std::pair<std::string, std::string>> stuck;
  std::vector<std::pair<bool, int64_t>> stuckEvents;  // retried, waited seconds
  std::vector<bool> sheetJumps;
  std::vector<std::string> freeFailures;
  int freeProblems = 0;
  std::string freeProblemShown;  // reason and service of the last problem sheet
  int freeFallbacks = 0;
};
MainControlTold gMainControlTold;

// A service whose WireGuard profile is a real one (so it is configured, not provisioning).
json configured(const std::string& id, const json& extra = json::object()) {
  json j = serviceJson(id, extra);
  j["protocols"][0]["artefacts"]["peer1_conf"] = b64(wireGuardProfile());
  return j;
}

class MainControlTest : public HomeHarness {
 protected:
  // Both globals outlive a test, so they are emptied here before the seams that write to them are
  // put in place.
  MainControlTest() {
    gRead = {};
    gMainControlTold = {};
    auto& seams = homeSeams();
    seams.performActiveServicesRead.replace(scriptedRead);
    seams.sendAppAction.replace([](std::string name, nlohmann::ordered_json props) {
      // Other actions pass by unrecorded, so a count of one in a test means one ui_action. Dumping
      // and parsing turns the ordered JSON into the plain kind that the record holds.
      if (name == "ui_action") gMainControlTold.uiActions.push_back(json::parse(props.dump()));
    });
    seams.recordStuck.replace([](std::string protocol, std::string id) {
      gMainControlTold.stuck.emplace_back(protocol, id);
    });
    seams.connectStuck.replace(
        [](std::string, std::optional<int64_t>, bool retried, std::optional<std::string>,
           int64_t waited) { gMainControlTold.stuckEvents.emplace_back(retried, waited); });
    seams.freeConnectFailed.replace(
        [](std::string r) { gMainControlTold.freeFailures.push_back(r); });
    seams.showFreeProblem.replace([](std::string reason, std::string, ActiveServicePtr service) {
      ++gMainControlTold.freeProblems;
      // Joins reason and service into one text, such as "x@free:de". Without a service the text
      // ends at the "@".
      gMainControlTold.freeProblemShown = reason + "@" + (service ? service->id : "");
    });
  }

  // Home with these services loaded, "svc-a" selected, WireGuard chosen and the tunnel down.
  HomePageState& ready(const json& services = json::array({serviceJson("svc-a")})) {
    for (const auto& s : services) gRead.services.push_back(serviceOf(s));
    auto& home = mount();
    spawn(home._loadActiveServers(), "load");
    EXPECT_TRUE(until([&] { return !home.model().services._servicesLoading; }))
        << gRead.reads << " reads, " << home.model().services._services.size() << " services";
    // Set after the load has ended, so the choice of the test stands whatever the load itself
    // selected.
    home.model().connect._selectedProtocol = VPNProtocolType::wireguard;
    // The reads made by the mount and by the load above are taken off the count.
    gRead.reads = 0;
    return home;
  }
  // Settling runs what is ready now and does not move the clock. A connect that waits on a delay
  // is therefore still open when this returns, and the test carries it on with advance.
  void tap(HomePageState& home) {
    spawn(home._pressConnectButton(), "tap");
    settle();
  }
  ConnectState shown(HomePageState& home) { return home.model().connect.connectState; }
  std::optional<std::string> error(HomePageState& home) { return home.model().error._homeError; }
  // Stops of different sources share one list in the engine, so a test that cares about the source
  // counts by it.
  int stopsBy(DisconnectSource source) {
    return int(std::count(engine->stops.begin(), engine->stops.end(), source));
  }
};

// The rows share one page and build on each other: each sets up the state it needs, and the record
// is emptied where a row counts the reported actions.
TEST_F(MainControlTest, TapTable) {
  auto& home = ready();
  // The sheet's animation is replaced by a recorder that finishes at once, so the last row can see
  // the request to open it.
  home.model().hooks._animateSheet = [](bool open) {
    gMainControlTold.sheetJumps.push_back(open);
    return readyTask();
  };

  // A guest's tap is reported and goes nowhere else.
  MyAPI::_setAccessToken(std::nullopt);
  tap(home);
  ASSERT_EQ(gMainControlTold.uiActions.size(), 1u);
  EXPECT_EQ(gMainControlTold.uiActions[0]["action"], "power_button_guest");
  EXPECT_EQ(gMainControlTold.uiActions[0]["reason"], "guest");
  EXPECT_EQ(gMainControlTold.uiActions[0]["service_id"], "svc-a");
  EXPECT_EQ(gMainControlTold.uiActions[0]["kind"], "wireguard");
  EXPECT_TRUE(engine->connects.empty());
  EXPECT_TRUE(engine->stops.empty());
  // The account has to come back before the next row, or its tap would be taken for a guest's
  // again.
  signIn(token("acc-1", "s1"), "refresh-1");

  // While the services load a tap starts nothing.
  gMainControlTold = {};
  home.model().services._servicesLoading = true;
  tap(home);
  ASSERT_EQ(gMainControlTold.uiActions.size(), 1u);
  EXPECT_EQ(gMainControlTold.uiActions[0]["reason"], "services_loading");
  EXPECT_EQ(gMainControlTold.uiActions[0]["action"], "power_button_blocked");
  EXPECT_TRUE(engine->connects.empty());
  // The flag was set by hand with no load behind it, so nothing else would clear it for the rows
  // that follow.
  home.model().services._servicesLoading = false;

  // Connecting: the tap cancels with one stop of the customer.
  gMainControlTold = {};
  home.setConnectState(ConnectState::connecting);
  tap(home);
  ASSERT_EQ(gMainControlTold.uiActions.size(), 1u);
  EXPECT_EQ(gMainControlTold.uiActions[0]["action"], "connect_cancelled");
  EXPECT_EQ(gMainControlTold.uiActions[0]["reason"], "user_tap");
  EXPECT_EQ(engine->stops, std::vector<DisconnectSource>{DisconnectSource::user});
  EXPECT_EQ(shown(home), ConnectState::disconnect);

  // Disconnecting: one reconnect is queued, nothing starts now.
  home.setConnectState(ConnectState::disconnecting);
  tap(home);
  EXPECT_TRUE(home.model().connect._reconnectAfterDisconnect);
  EXPECT_TRUE(engine->connects.empty());

  // The engine already runs the selected service: adopted, no connect.
  home.model().connect._reconnectAfterDisconnect = false;
  home.setConnectState(ConnectState::disconnect);
  engine->activeService = "svc-a";
  engine->tunnelStatus = TunnelStatus::connected;
  // The engine reports another protocol than the page has chosen. That makes the adoption visible:
  // the page must change from WireGuard to VLESS without a connect.
  engine->protocol = VPNProtocolType::vless;
  tap(home);
  EXPECT_EQ(shown(home), ConnectState::connect);
  EXPECT_EQ(home.model().connect._selectedProtocol, VPNProtocolType::vless);
  EXPECT_TRUE(engine->connects.empty());
  EXPECT_TRUE(engine->traced("button: tunnel already up for this VPN, adopting"));

  // Nothing selected: the sheet opens and the reason is reported and shown.
  gMainControlTold = {};
  home.setConnectState(ConnectState::disconnect);
  // The engine's running service is cleared along with the selection, so that nothing is left to
  // adopt.
  engine->activeService.reset();
  home.model().selection._selectedService = nullptr;
  tap(home);
  EXPECT_EQ(gMainControlTold.sheetJumps, std::vector<bool>{true});
  ASSERT_EQ(gMainControlTold.uiActions.size(), 1u);
  EXPECT_EQ(gMainControlTold.uiActions[0]["reason"], "please_select_location");
  EXPECT_FALSE(gMainControlTold.uiActions[0].contains("service_id"));
  ASSERT_TRUE(notice());
  EXPECT_EQ(notice()->message, tr("please_select_location"));
  EXPECT_TRUE(engine->traced("button: cannot connect (please_select_location)"));
  EXPECT_TRUE(engine->connects.empty());
}

TEST_F(MainControlTest, KillSwitchOnKeepsTheTunnelAndShowsTheNotice) {
  for (const auto& s : {serviceJson("svc-a")}) gRead.services.push_back(serviceOf(s));
  // The notice is shown above home and waits for an answer, so the page is mounted under a root
  // navigator.
  tester.pumpWidget(
      Navigator({.routes = {{"/", [this](BuildContext&, const RouteSettings&) { return page(); }}},
                 .root = true}));
  settle();
  auto& home = state();
  auto storing = KillSwitchSettings::setEnabled(true);
  // The setting must be stored before the tap, because the tap decides by it whether the tunnel
  // may be stopped.
  ASSERT_TRUE(until([&] { return storing.done(); }));
  home.setConnectState(ConnectState::connect);
  // Set by hand to show that the tap lets the button go again once the notice is acknowledged,
  // although nothing was stopped.
  home.model().connect._connectPressed = true;
  // The task is kept because it stays open while the notice is up. Its end is awaited after the
  // acknowledgement.
  auto tapping = home._pressConnectButton();
  ASSERT_TRUE(until([&] { return tester.exists(Key("acknowledge-vpn-stays-connected")); }));
  EXPECT_TRUE(engine->stops.empty());
  tester.tap(Key("acknowledge-vpn-stays-connected"));
  ASSERT_TRUE(until([&] { return tapping.done(); }));
  EXPECT_FALSE(home.model().connect._connectPressed);
  EXPECT_EQ(shown(home), ConnectState::connect);
  EXPECT_TRUE(engine->stops.empty());
}

// The connect call does not return in these rows, so at the cap the tunnel's status decides.
// Disconnected means a failure: one stop by the app, a stuck record and an error. Connecting means
// that the tunnel may still come up, so the page goes on waiting and shows no error.
TEST_F(MainControlTest, AHangingConnectIsJudgedByTheStatusAtItsCap) {
  struct Case {
    VPNProtocolType protocol;
    Duration cap;
    TunnelStatus status;
  };
  const Case cases[] = {{VPNProtocolType::wireguard, 75s, TunnelStatus::disconnected},
                        {VPNProtocolType::quelvoKestrix, 180s, TunnelStatus::disconnected},
                        {VPNProtocolType::wireguard, 75s, TunnelStatus::connecting}};
  auto& home = ready();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(memberName(c.protocol)) + " " + toString(c.status));
    gMainControlTold = {};
    engine->traces.clear();
    engine->stops.clear();
    home.setConnectState(ConnectState::disconnect);
    home.model().connect._selectedProtocol = c.protocol;
    engine->holdConnect = true;
    engine->tunnelStatus = c.status;
    // The scripted status has to survive the app's stop, since the rows are told apart by it.
    engine->stopDropsTunnel = false;
    advance(1s);  // off the services poll's tick, whose revalidation may clear a fresh error
    tap(home);
    EXPECT_EQ(shown(home), ConnectState::connecting);
    // The cap is held in milliseconds, so 75 s is 75000 and the trace reads "call exceeded 75s".
    const std::string exceeded = "call exceeded " + std::to_string(c.cap.count() / 1000) + "s";
    // Steps to one second before the cap and then onto it, so a cap that fires early fails as
    // surely as one that does not fire.
    advance(c.cap - 1s);
    EXPECT_FALSE(engine->traced(exceeded));
    advance(1s);
    EXPECT_TRUE(engine->traced("connect: " + std::string(memberName(c.protocol)) + " " + exceeded));
    if (c.status == TunnelStatus::disconnected) {
      EXPECT_EQ(gMainControlTold.stuck.size(), 1u);
      EXPECT_EQ(stopsBy(DisconnectSource::app), 1);
      EXPECT_EQ(shown(home), ConnectState::disconnect);
      EXPECT_EQ(error(home), tr("connection_error_check_internet"))
          << home.model().error._homeErrorSerial << " " << ::testing::PrintToString(engine->traces);
      // The call itself is still held by the engine here. The page has let go of it all the same,
      // so a new tap is not blocked.
      EXPECT_FALSE(home.model().connect._connectInFlight);
    } else {
      EXPECT_TRUE(gMainControlTold.stuck.empty());
      EXPECT_TRUE(home.model().connect._waitingForConnection);
      EXPECT_EQ(shown(home), ConnectState::connecting);
      EXPECT_FALSE(error(home));
    }
    // The late completion still settles its own bookkeeping and changes nothing shown.
    const auto before = shown(home);
    engine->heldConnect->complete(ConnectResult::success());
    settle();
    EXPECT_EQ(shown(home), before);
    engine->holdConnect = false;
    // The row with the connecting status leaves a wait running on the shared page. The flags are
    // cleared and the operation is moved on, so that the wait sees itself replaced and ends.
    home.model().connect._waitingForConnection = false;
    home.model().connect._connectionWaitCurrent = nullptr;
    ++home.model().connect._connectOperation;  // ends the running wait
    settle();
  }
}

TEST_F(MainControlTest, ACompletionAfterTheScreenIsGoneTouchesNothing) {
  auto& home = ready();
  engine->holdConnect = true;
  tap(home);
  ASSERT_TRUE(engine->heldConnect);
  unmount();
  engine->heldConnect->complete(ConnectResult(ConnectResultReason::unknown, "late"));
  settle();
  // Longer than the longest cap of 180 s, so a cap or watchdog that outlived the page would have
  // fired by now. The count below then shows that no retry was made.
  advance(200s);
  EXPECT_EQ(engine->connects.size(), 1u);
}

// The marker is found anywhere in the text, as in "xray: ROUTES_NOT_APPLIED on wg0". A text
// without a known marker, the empty one included, falls back to the general connection error.
TEST(MainControlRules, RefusalKeys) {
  const auto plain = serviceOf(serviceJson("svc-a"));
  const std::pair<const char*, const char*> rows[] = {
      {"xray: ROUTES_NOT_APPLIED on wg0", "kestrix_routes_not_applied"},
      {"LINUX_DAEMON_NOT_RUNNING: no socket", "linux_daemon_not_running"},
      {"LINUX_DAEMON_ACCESS_DENIED: group", "linux_daemon_access_denied"},
      {"LINUX_DAEMON_NOT_ANSWERING: the daemon did not answer connect within 60s",
       "linux_daemon_not_answering"},
      {kPreferenceMutationNotDrained, "connect_previous_stop_unconfirmed"},
      {kShutdownNeedsOwnedStop, "connect_previous_stop_unconfirmed"},
      {kShutdownNotConfirmed, "connect_previous_stop_unconfirmed"},
      {"handshake did not complete", "connection_error_check_internet"},
      {"", "connection_error_check_internet"},
      // The first row wins.
      {"LINUX_DAEMON_NOT_RUNNING ROUTES_NOT_APPLIED", "kestrix_routes_not_applied"},
  };
  for (const auto& [text, key] : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(failureKeyFor(text, *plain), key);
  }
}

TEST_F(MainControlTest, RefusedConnects) {
  auto& home = ready(json::array({serviceJson("svc-a")}));
  // Superseded: the newer attempt owns the control.
  engine->connectResult = ConnectResult::superseded();
  tap(home);
  // No newer attempt exists in this test, so the control stays at connecting: a superseded call
  // leaves the state to its successor. The test puts it back by hand before the next connect.
  EXPECT_EQ(shown(home), ConnectState::connecting);
  EXPECT_FALSE(error(home));
  EXPECT_TRUE(engine->traced("superseded by a newer attempt"));

  // Any other text: off with its key.
  home.setConnectState(ConnectState::disconnect);
  engine->connectResult =
      ConnectResult(ConnectResultReason::platformRejected, "LINUX_DAEMON_ACCESS_DENIED: group");
  tap(home);
  EXPECT_EQ(shown(home), ConnectState::disconnect);
  EXPECT_EQ(error(home), tr("linux_daemon_access_denied"));
  // A refusal ends the page's claim on the connect as well as the shown state.
  EXPECT_FALSE(home.model().connect._ownConnectPending);
}

TEST_F(MainControlTest, AFreeConnectFallsBackOnceAndReportsItsError) {
  auto& home = ready(json::array({serviceJson("free:de", {{"vpn_tier", "free"}})}));
  homeSeams().freePairRetryOnHome.replace(
      [](std::string, std::function<bool()> current, std::function<Task<bool>()> retry) {
        ++gMainControlTold.freeFallbacks;
        // The coroutine takes both functions as parameters and captures nothing. The lambda object
        // is gone once the call returns, while parameters are kept with the coroutine until it
        // ends.
        return [](std::function<bool()> current,
                  std::function<Task<bool>()> retry) -> Task<std::optional<bool>> {
          // An empty answer means that no fallback was made because the page has moved on, which
          // is different from a fallback that failed.
          if (!current()) co_return std::nullopt;
          const auto again = retry();
          co_return co_await again;
        }(std::move(current), std::move(retry));
      });
  engine->connectResult = ConnectResult(ConnectResultReason::unknown, "free_error:x");
  tap(home);
  // The retry failed too, without a second fallback; the failed first call ends quietly.
  EXPECT_EQ(gMainControlTold.freeFallbacks, 1);
  // The engine refuses every call with the same result: the tap's connect is the first and the
  // retry the second. A third would mean that the retry had started a fallback of its own.
  EXPECT_EQ(engine->connects.size(), 2u);
  // The prefix is cut off, so "free_error:x" is reported as "x". It is reported once although two
  // calls failed.
  EXPECT_EQ(gMainControlTold.freeFailures, std::vector<std::string>{"x"});
  EXPECT_EQ(gMainControlTold.freeProblems, 1);
  EXPECT_EQ(gMainControlTold.freeProblemShown, "x@free:de");
  EXPECT_EQ(shown(home), ConnectState::disconnect);
  EXPECT_FALSE(home.model().connect._freeFallbackRunning);
}

TEST_F(MainControlTest, AFreeRefusalShowsTheFreeTariffsOwnText) {
  FreeVpnConnection::resetForTest();
  auto& home = ready(json::array({serviceJson("free:de", {{"vpn_tier", "free"}})}));
  homeSeams().freePairRetryOnHome.replace(
      [](std::string, std::function<bool()>, std::function<Task<bool>()>) {
        // Answers that there is no other free pair to try, so the refusal is shown at once.
        return readyTask(std::optional<bool>());
      });
  auto capabilities = std::make_shared<FreeVpnCapabilities>();
  // This code gets its words from the capabilities, while the code in the first row has a
  // translation of its own. The table covers both ways to a text.
  capabilities->messages["free_gateway_busy"] = {{"en", "The free gateway is busy"}};
  home.model().trial._freeCapabilities = capabilities;
  struct Case {
    const char* failure;
    std::string shown;
  };
  const Case cases[] = {{"free_error:free_no_seats", tr("free_error_free_no_seats")},
                        {"free_error:free_gateway_busy", "The free gateway is busy"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure);
    gMainControlTold = {};
    home.setConnectState(ConnectState::disconnect);
    engine->connectResult = ConnectResult(ConnectResultReason::unknown, c.failure);
    tap(home);
    EXPECT_EQ(shown(home), ConnectState::disconnect);
    EXPECT_EQ(error(home), c.shown);
    EXPECT_EQ(gMainControlTold.freeFailures.size(), 1u);
    EXPECT_EQ(gMainControlTold.freeProblems, 1);
  }
}

TEST_F(MainControlTest, FreshServiceRead) {
  auto services = json::array({configured("svc-a"), serviceJson("svc-p")});
  auto& home = ready(services);
  // Looks the service up in the list as it is now, because a fresh answer may have put a new
  // object in the old one's place. A pointer kept from the start could be out of date.
  const auto listed = [&](const std::string& id) {
    for (const auto& s : home.model().services._services) {
      if (s->id == id) return s;
    }
    return ActiveServicePtr();
  };
  ASSERT_TRUE(listed("svc-a") && listed("svc-p"));
  home.model().selection._selectedService = listed("svc-a");
  // The premium protocol's fast path connects at once and reads in the background.
  home.model().connect._selectedProtocol = VPNProtocolType::quelvoKestrix;
  // Longer than both waits on the read, 8 s and 2.5 s, so no answer arrives before a limit is
  // reached.
  gRead.delay = 20s;
  tap(home);
  EXPECT_EQ(engine->connects, std::vector<std::string>{"svc-a"});
  EXPECT_TRUE(engine->traced("fresh services: kestrix fast-path immediate connect (svc-a)"))
      << ::testing::PrintToString(engine->traces);
  // Lets the background read finish before the next row, so that its answer cannot fall into that
  // row.
  advance(20s);

  // Without it the read waits 8 s, then the cached service is connected.
  engine->connects.clear();
  home.setConnectState(ConnectState::disconnect);
  home.model().connect._selectedProtocol = VPNProtocolType::wireguard;
  tap(home);
  // At 7.9 s the connect still waits for the read. At 8.1 s it has given up waiting and uses the
  // cached service.
  advance(7900ms);
  EXPECT_TRUE(engine->connects.empty());
  advance(200ms);
  EXPECT_EQ(engine->connects, std::vector<std::string>{"svc-a"});
  EXPECT_TRUE(engine->traced("fresh services: timed out after 8s, using the cached VPN"));
  advance(20s);

  // A provisioning service on the fast path waits only 2.5 s (the trace text stays the same).
  engine->connects.clear();
  // The traces are emptied as well, because the row above left the same timeout text and the check
  // below would be met by it.
  engine->traces.clear();
  home.setConnectState(ConnectState::disconnect);
  home.model().connect._selectedProtocol = VPNProtocolType::quelvoKestrix;
  home.model().selection._selectedService = listed("svc-p");
  tap(home);
  // At 2.4 s nothing is connected yet and at 2.6 s the connect is out, which puts the limit
  // between the two.
  advance(2400ms);
  EXPECT_TRUE(engine->connects.empty());
  advance(200ms);
  EXPECT_EQ(engine->connects, std::vector<std::string>{"svc-p"});
  EXPECT_TRUE(engine->traced("fresh services: timed out after 8s, using the cached VPN"));
  advance(20s);

  // An account switch during the read ends the connect silently.
  engine->connects.clear();
  home.setConnectState(ConnectState::disconnect);
  home.model().connect._selectedProtocol = VPNProtocolType::wireguard;
  home.model().selection._selectedService = listed("svc-a");
  tap(home);
  // The tap is still waiting for its read here. The account moves under it, so the answer belongs
  // to the previous account and must start nothing.
  MyAPI::_raiseAccountRevision();
  advance(20s);
  EXPECT_TRUE(engine->connects.empty());
  EXPECT_FALSE(error(home));
}

// A fresh answer normally replaces the shown list, but one that has lost the protocols is not
// taken over. The connect goes ahead in both rows, in the second with the service already shown.
TEST_F(MainControlTest, AFreshAnswerThatLostTheProtocolsKeepsTheShownList) {
  json bare = serviceJson("svc-a");
  bare["protocols"] = json::array();
  struct Case {
    const char* name;
    json answer;
    bool replaced;
  };
  const Case cases[] = {{"healthy answer", configured("svc-a"), true},
                        {"protocols lost", bare, false}};
  auto& home = ready(json::array({configured("svc-a")}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The objects are compared by address. A healthy answer brings a new object even when its
    // content is the same, so a changed pointer shows that the list was replaced.
    const ActiveServicePtr before = home.model().selection._selectedService;
    ASSERT_TRUE(before);
    const int64_t revision = home.model().services._servicesRevision;
    gRead.services = {serviceOf(c.answer)};
    engine->connects.clear();
    home.setConnectState(ConnectState::disconnect);
    tap(home);
    advance(1s);
    EXPECT_EQ(engine->connects, std::vector<std::string>{"svc-a"});
    EXPECT_EQ(home.model().selection._selectedService != before, c.replaced);
    // Taking the answer over moves the revision by one, and a refused answer leaves it alone.
    EXPECT_EQ(home.model().services._servicesRevision, revision + (c.replaced ? 1 : 0));
    ASSERT_EQ(home.model().services._services.size(), 1u);
    EXPECT_FALSE(home.model().services._services[0]->protocols.empty());
    advance(20s);
  }
}

TEST_F(MainControlTest, TheTrialsOwnVpnConnectIsFreshForTheFixer) {
  AutofixTrigger::resetForTest();
  auto& home = ready(json::array({configured("svc-a")}));
  const ActiveServicePtr own = home.model().selection._selectedService;
  ASSERT_TRUE(own);
  AutofixTrigger::recordGaveUp("wireguard", "svc-a");
  // Makes sure that there is a reason to begin with. Otherwise its absence after the connect would
  // prove nothing.
  ASSERT_TRUE(AutofixTrigger::reasonFor(*own));
  const auto connecting = home._nopayConnectOwn();
  ASSERT_TRUE(until([&] { return connecting.done(); }));
  EXPECT_EQ(engine->connects, std::vector<std::string>{"svc-a"});
  EXPECT_FALSE(AutofixTrigger::reasonFor(*own));
  // The trigger's memory is shared by the process, so the records made here are not left to later
  // tests.
  AutofixTrigger::resetForTest();
}

TEST_F(MainControlTest, TheNoticesCloseIconIsNamedInTheInterfaceLanguage) {
  auto& home = ready();
  // The locale changes after the page is mounted, so the label has to be looked up when the notice
  // is shown.
  Translations::setLocale(LocaleTag::parse("de_DE"));
  home._showTunnelHealthNotice(tr("tunnel_dead_recovering"));
  settle();
  ASSERT_TRUE(notice());
  EXPECT_TRUE(notice()->showCloseIcon);
  EXPECT_EQ(notice()->closeLabel, tr("close"));
  // Guards the line above: if the German text were missing and English came back, both sides would
  // still be equal.
  EXPECT_NE(notice()->closeLabel, "Close");
  // The locale holds for the whole process and has to be English again for tests that compare
  // texts.
  Translations::setLocale(LocaleTag::parse("en_US"));
}

TEST_F(MainControlTest, AFailedFreshReadLeavesThePriorStateWithTheError) {
  auto& home = ready();
  // Set after ready(), so the loads that fill the page succeed and the tap's own read is the one
  // that fails.
  gRead.fail = true;
  tap(home);
  EXPECT_TRUE(engine->connects.empty());
  EXPECT_EQ(shown(home), ConnectState::disconnect);
  EXPECT_TRUE(error(home));
  EXPECT_FALSE(home.model().connect._connectInFlight);
  EXPECT_FALSE(home.model().connect._ownConnectPending);
}

TEST_F(MainControlTest, TheWatchdogStopsAStuckConnectAndRetriesOnce) {
  for (const bool split : {false, true}) {
    SCOPED_TRACE(split);
    auto& home = ready();
    gMainControlTold = {};
    // The engine is the same in both rounds, so its lists are emptied for the counts to start from
    // zero.
    engine->connects.clear();
    engine->stops.clear();
    engine->split = split;
    const Duration limit = split ? Duration(90s) : Duration(30s);
    // The connect call succeeds but the tunnel stays at connecting, which hands the case over to
    // the watchdog.
    engine->statusAfterConnect = TunnelStatus::connecting;
    tap(home);
    EXPECT_TRUE(home.model().connect._waitingForConnection);
    // One second before the limit nothing may be stopped. The next step ends half a second past
    // it, at 30.5 s or 90.5 s after the tap.
    advance(limit - 1s);
    EXPECT_TRUE(engine->stops.empty());
    advance(1500ms);
    EXPECT_EQ(engine->stops, std::vector<DisconnectSource>{DisconnectSource::app});
    ASSERT_EQ(gMainControlTold.stuckEvents.size(), 1u);
    EXPECT_TRUE(gMainControlTold.stuckEvents[0].first);
    // The wait is reported in whole seconds, 30 without the split tunnel and 90 with it.
    EXPECT_EQ(gMainControlTold.stuckEvents[0].second, limit.count() / 1000);
    EXPECT_EQ(gMainControlTold.stuck.size(), 1u);
    EXPECT_EQ(engine->connects.size(), 2u);  // the one retry
    EXPECT_EQ(shown(home), ConnectState::connecting);

    // Stuck again: stopped without a further retry.
    advance(limit + 1s);
    EXPECT_EQ(engine->stops.size(), 2u);
    ASSERT_EQ(gMainControlTold.stuckEvents.size(), 2u);
    EXPECT_FALSE(gMainControlTold.stuckEvents[1].first);
    EXPECT_EQ(engine->connects.size(), 2u);
    EXPECT_EQ(shown(home), ConnectState::disconnect);
    unmount();
  }
}

TEST_F(MainControlTest, ARunningConnectCallHoldsTheWatchdogUpTo45Seconds) {
  for (const bool callEnds : {true, false}) {
    SCOPED_TRACE(callEnds);
    auto& home = ready();
    engine->stops.clear();
    engine->tunnelStatus = TunnelStatus::connecting;
    home.setConnectState(ConnectState::connecting);
    // The flags of a running call are set by hand and the wait is started directly, so the length
    // of the call is up to the test.
    home.model().connect._connectInFlight = true;
    home.model().connect._ownConnectPending = true;
    spawn(home._waitForConnection({}), "wait");
    if (callEnds) {
      advance(40s);
      // The 30 s limit counts from the end of the call: ended at 40 s, there is no stop at 69 s
      // and one at 71 s.
      home.model().connect._connectInFlight = false;
      advance(29s);
      EXPECT_TRUE(engine->stops.empty());
      advance(2s);
      EXPECT_EQ(engine->stops.size(), 1u);
    } else {
      // The call does not end here, so the wait is cut off at 45 s: nothing at 44 s, a stop at
      // 45.5 s.
      advance(44s);
      EXPECT_TRUE(engine->stops.empty());
      advance(1500ms);
      EXPECT_EQ(engine->stops, std::vector<DisconnectSource>{DisconnectSource::app});
      EXPECT_FALSE(home.model().connect._connectInFlight);
    }
    unmount();
  }
}

TEST_F(MainControlTest, TheStopReleasesTheControlOnceTheTunnelIsDown) {
  auto& home = ready();
  home.setConnectState(ConnectState::connect);
  engine->tunnelStatus = TunnelStatus::connected;
  engine->stopDropsTunnel = false;
  // The stop call is slow and fails in the end, while the test lets the tunnel go down much
  // earlier. The control must follow the tunnel and not the call.
  engine->stopError = true;
  engine->stopDelay = 20s;
  tap(home);
  EXPECT_EQ(shown(home), ConnectState::disconnecting);
  advance(1s);
  engine->tunnelStatus = TunnelStatus::disconnected;
  // One poll interval is enough for the page to see the tunnel down and release the control, with
  // the stop call still open for many seconds.
  advance(500ms);
  EXPECT_EQ(shown(home), ConnectState::disconnect);
  advance(20s);
  EXPECT_EQ(shown(home), ConnectState::disconnect);
  // The late failure is traced and not shown, since the customer already has what the stop was
  // for.
  EXPECT_FALSE(error(home));
  EXPECT_TRUE(engine->traced("after the tunnel was already down"));
}

TEST_F(MainControlTest, AnUnconfirmedStopReturnsToThePriorState) {
  struct Case {
    DisconnectSource source;
    const char* key;
  };
  const Case cases[] = {{DisconnectSource::user, "disconnect_stop_unconfirmed"},
                        {DisconnectSource::switching, "protocol_switch_stop_failed"}};
  auto& home = ready();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    home.setConnectState(ConnectState::connect);
    engine->stopDropsTunnel = false;
    // The stop answers no and the status is unknown, so nothing confirms that the tunnel is down.
    // The control goes back to connect and does not claim to be off; the source decides which text
    // explains it.
    engine->stopAnswer = false;
    engine->tunnelStatus = TunnelStatus::unknown;
    HomeDisconnectArgs args;
    args.source = c.source;
    spawn(home._disconect(std::move(args)), "stop");
    settle();
    EXPECT_EQ(shown(home), ConnectState::connect);
    EXPECT_EQ(error(home), tr(c.key));
  }
}

TEST_F(MainControlTest, TheWaitStopsATunnelThatCameUpAgain) {
  auto& home = ready();
  home.setConnectState(ConnectState::connect);
  engine->stopDropsTunnel = false;
  // The stop was accepted but the tunnel is not down yet, so the page goes on polling its status.
  engine->tunnelStatus = TunnelStatus::disconnecting;
  tap(home);
  EXPECT_EQ(engine->stops.size(), 1u);
  engine->tunnelStatus = TunnelStatus::connected;
  // This poll finds the tunnel up again and sends a second stop. The next one finds it down, so
  // the count stays at two.
  advance(500ms);
  EXPECT_EQ(engine->stops.size(), 2u);
  engine->tunnelStatus = TunnelStatus::disconnected;
  advance(500ms);
  EXPECT_EQ(shown(home), ConnectState::disconnect);
  EXPECT_EQ(engine->stops.size(), 2u);
  EXPECT_FALSE(error(home));
}

TEST_F(MainControlTest, ACancelledConnectIsStuckOnlyAfterTenSeconds) {
  auto& home = ready();
  // Both ages are cancelled in the same way and differ in the record: at 12 s the attempt counts
  // as stuck, at 5 s it does not.
  for (const auto& [age, stuck] : {std::pair{12s, 1u}, std::pair{5s, 0u}}) {
    SCOPED_TRACE(age.count());
    gMainControlTold = {};
    // Entering the state starts the age anew. Counted on from the first row, the second would come
    // to 17 s and be recorded too.
    home.setConnectState(ConnectState::connecting);
    advance(age);
    tap(home);
    EXPECT_EQ(shown(home), ConnectState::disconnect);
    EXPECT_EQ(gMainControlTold.stuck.size(), stuck);
  }
}

TEST_F(MainControlTest, AQueuedTapReconnectsOnceTheStopCompletes) {
  auto& home = ready();
  home.setConnectState(ConnectState::connect);
  engine->tunnelStatus = TunnelStatus::connected;
  // The delay keeps the stop open long enough for a second tap to come while the control shows
  // disconnecting.
  engine->stopDelay = 2s;
  engine->stopDropsTunnel = false;
  tap(home);
  EXPECT_EQ(shown(home), ConnectState::disconnecting);
  // This tap is remembered and starts nothing yet, as the empty list of connects shows.
  tap(home);
  EXPECT_TRUE(engine->connects.empty());
  engine->tunnelStatus = TunnelStatus::disconnected;
  // Set ahead of the reconnect, so that the queued connect finds its tunnel up and the control
  // ends at connect.
  engine->statusAfterConnect = TunnelStatus::connected;
  advance(2s);
  EXPECT_EQ(engine->connects, std::vector<std::string>{"svc-a"});
  EXPECT_EQ(shown(home), ConnectState::connect);
}

TEST_F(MainControlTest, TheSameErrorUnderTheSameAccountKeepsItsSerial) {
  auto& home = ready();
  home._setHomeError(std::string("boom"), HomeErrorOrigin::capture());
  const int64_t serial = home.model().error._homeErrorSerial;
  home._setHomeError(std::string("boom"), HomeErrorOrigin::capture());
  EXPECT_EQ(home.model().error._homeErrorSerial, serial);
  home._setHomeError(std::string("other"), HomeErrorOrigin::capture());
  EXPECT_EQ(home.model().error._homeErrorSerial, serial + 1);
  // The account change drops the previous account's error; the same text again is a new one.
  MyAPI::_raiseAccountRevision();
  EXPECT_EQ(error(home), std::nullopt);
  home._setHomeError(std::string("other"), HomeErrorOrigin::capture());
  // Of the three steps since the start, the first was the change to "other". The remaining two
  // cover the account change that dropped the error and the new showing of the same text.
  EXPECT_EQ(home.model().error._homeErrorSerial, serial + 3);
  // A silent origin shows nothing; a stale one changes nothing.
  const auto stale = HomeErrorOrigin::capture();
  MyAPI::_raiseAccountRevision();
  // Read after the account change, because dropping an error can move the serial as well. From
  // here on neither call may move it.
  const int64_t dropped = home.model().error._homeErrorSerial;
  home._setHomeError(std::string("late"), stale);
  // The flag makes the origin silent, so this error is not shown although its account is the
  // current one.
  home._setHomeError(std::string("quiet"), HomeErrorOrigin::capture(true));
  EXPECT_EQ(error(home), std::nullopt);
  EXPECT_EQ(home.model().error._homeErrorSerial, dropped);
}

}  // namespace
}  // namespace quelvo::testing
