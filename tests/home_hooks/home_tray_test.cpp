// The tray's menu actions on home (pages popped first, tunnel items pressed only when they fit the
// re-read state, the pages it opens) and the home status the tray shows.
#include <gtest/gtest.h>

#include <algorithm>

#include "hooks_harness.h"
#include "pages/settings/settings_seams.h"
#include "services/tray/tray_menu.h"
#include "utils/app_routes.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/draggable_sheet.h"

namespace quelvo::testing {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// These live outside the fixture because the lambdas that write to them capture nothing. The
// fixture's constructor clears them, and gtest builds a new fixture for each test, so counts start
// at zero.
int gPresses = 0;
int gGuestRings = 0;
std::vector<std::pair<std::string, nlohmann::ordered_json>> gActions;
std::vector<SupportPageArgs> gSupport;

// Flattens the status into one line, so a failed comparison shows all the fields at once. Flags
// print as 0 or 1: the idle status starts "signedIn=1 enabled=1 busy=0 error=0". A field that is
// not written here is not compared, so a new one has to be added.
std::string describe(const TrayHomeStatus& s) {
  return "signedIn=" + std::to_string(s.signedIn) +
         " enabled=" + std::to_string(s.mainActionEnabled) + " busy=" + std::to_string(s.busy) +
         " error=" + std::to_string(s.error) +
         " killSwitch=" + std::to_string(s.killSwitchBlocked) +
         " pending=" + std::to_string(s.pending) + " place='" + s.serviceLabel + "' protocol='" +
         s.protocolLabel + "'";
}

class HomeTrayTest : public HooksHarness {
 protected:
  HomeTrayTest() {
    gPresses = gGuestRings = 0;
    gActions.clear();
    gSupport.clear();
    // Keeps app actions in memory in the order they are sent, so a test can read their names and
    // properties back.
    homeSeams().sendAppAction.replace([](std::string name, nlohmann::ordered_json props) {
      gActions.emplace_back(std::move(name), std::move(props));
    });
    // Has to happen before home is mounted, since the page gets its hooks through this seam. The
    // ring callback stays empty here, so ringTapped() answers false and a guest's tap goes on to
    // guestRing().
    ScriptedRingHooks::use();
    ScriptedRingHooks::guest = [] { ++gGuestRings; };
    // Small boxes stand in for the real pages. The support page also records its arguments when it
    // is built, which shows what the tray passed to it.
    pages().add<SupportPageArgs>(kSupportPageRoute, [](const SupportPageArgs& args) {
      gSupport.push_back(args);
      return Widget(SizedBox(10, 10));
    });
    pages().add(kAnnouncementsPageRoute, [] { return Widget(SizedBox(10, 10)); });
  }
  HomePageState& placed() {
    return home({placedService("svc-a", "Germany", "Frankfurt"),
                 placedService("svc-b", "Netherlands", "Amsterdam")});
  }
  // Every press of the main control counts and goes no further.
  void countPresses() {
    // Answering true means the hook took the tap, so home does nothing more with it. Without this
    // the ring answers false and a press goes on towards the engine.
    ScriptedRingHooks::ring = [] {
      ++gPresses;
      return true;
    };
  }
  void pushPage(const std::string& name) {
    (void)MyNavigator::pushToRightOn(navigator(), name, SizedBox(5, 5));
    // Settling starts the push and the second of pumped time carries the route past its
    // transition, so the stack is at rest when the caller looks at it.
    settle();
    tester.pump(1s);
  }
  // For actions that are expected to finish. The last settle runs the work that became ready
  // during the pumped second. An action that opens a page lasts until that page closes, so tests
  // of those keep the task themselves.
  void run(HomePageState& h, const std::string& key) {
    spawn(h._trayAction(key), "tray action");
    settle();
    tester.pump(1s);
    settle();
  }
};

TEST_F(HomeTrayTest, TheTrayShowsWhatHomeShows) {
  auto& h = placed();
  const TrayHomeStatus idle{.signedIn = true,
                            .mainActionEnabled = true,
                            .serviceLabel = "Germany · Frankfurt",
                            .protocolLabel = "WireGuard"};
  // Copies the idle status and applies one change, so a row names just the fields that should
  // differ and all the others are checked against idle.
  const auto with = [&](const std::function<void(TrayHomeStatus&)>& change) {
    TrayHomeStatus s = idle;
    change(s);
    return s;
  };
  // Kept from the first listing, because the row with nothing selected empties the selection and
  // the loop has to put the service back.
  const auto a = listed(h, "svc-a");
  auto& m = h.model();
  struct Case {
    const char* name;
    std::function<void()> change;
    TrayHomeStatus expected;
  };
  // The rows separate busy from pending: a connect in flight is busy, a pressed button is pending,
  // and a switch is both. For the place, the tunnel's own service wins over the selection, but an
  // id that home does not list falls back to the selected one.
  const std::vector<Case> cases = {
      {"idle", [] {}, idle},
      {"connecting", [&] { h.setConnectState(ConnectState::connecting); },
       with([](auto& s) { s.busy = true; })},
      {"connect in flight", [&] { m.connect._connectInFlight = true; },
       with([](auto& s) { s.busy = true; })},
      {"switching", [&] { m.connect._switching = true; },
       with([](auto& s) { s.busy = s.pending = true; })},
      {"pressed", [&] { m.connect._connectPressed = true; },
       with([](auto& s) { s.pending = true; })},
      {"health recovery", [&] { m.follow._tunnelHealthInRecovery = true; },
       with([](auto& s) { s.pending = true; })},
      {"reconnecting in place", [&] { m.connect._reconnectingInPlace = true; },
       with([](auto& s) { s.pending = true; })},
      {"home error", [&] { m.error._homeError = "failed"; }, with([](auto& s) { s.error = true; })},
      {"kill switch blocking", [&] { m.connect._killSwitchBlocked = true; },
       with([](auto& s) { s.killSwitchBlocked = true; })},
      {"the tunnel's own service", [&] { engine->activeService = "svc-b"; },
       with([](auto& s) { s.serviceLabel = "Netherlands · Amsterdam"; })},
      {"a tunnel service home does not list", [&] { engine->activeService = "gone"; }, idle},
      {"nothing selected", [&] { m.selection._selectedService.reset(); }, with([](auto& s) {
         s.serviceLabel = "";
         s.mainActionEnabled = false;
       })},
      {"the engine refuses the selection", [&] { engine->connectAllowed = false; },
       with([](auto& s) { s.mainActionEnabled = false; })},
      {"another protocol", [&] { m.connect._selectedProtocol = VPNProtocolType::hysteria; },
       with([](auto& s) { s.protocolLabel = "Hysteria 2"; })},
      {"signed out", [&] { MyAPI::_setAccessToken(std::nullopt); },
       with([](auto& s) { s.signedIn = false; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows have no undo of their own; the state they touch is put back here before the next
    // change. The sign-in is not restored, so the signed-out row has to stay last.
    h.setConnectState(ConnectState::disconnect);
    m.connect._connectInFlight = m.connect._switching = m.connect._connectPressed = false;
    m.connect._reconnectingInPlace = m.connect._killSwitchBlocked = false;
    m.follow._tunnelHealthInRecovery = false;
    m.error._homeError.reset();
    m.selection._selectedService = a;
    m.connect._selectedProtocol = VPNProtocolType::wireguard;
    engine->activeService.reset();
    engine->connectAllowed = true;
    c.change();
    // The rows write to the model without a rebuild, so the status has to be sent by hand before
    // it is read.
    h._syncDesktopTray("en");
    EXPECT_EQ(describe(DesktopTray::instance().homeStatus()), describe(c.expected));
  }
}

TEST_F(HomeTrayTest, EveryBuildSendsTheStatusInTheCanonicalLanguage) {
  auto& h = placed();
  // No direct call to _syncDesktopTray here: the flag can reach the tray through the page's build
  // alone.
  h.rebuild([&] { h.model().connect._killSwitchBlocked = true; });
  tester.pump();
  EXPECT_TRUE(DesktopTray::instance().homeStatus().killSwitchBlocked);
  // "iw" is the old code of Hebrew.
  h._syncDesktopTray("iw");
  // placedService files its Hebrew names under "he", so "iw" finds them after it has been mapped
  // to that code. An unmapped code would not match the entry that gives "Germany-he".
  EXPECT_EQ(DesktopTray::instance().homeStatus().serviceLabel, "Germany-he · Frankfurt-he");
}

TEST_F(HomeTrayTest, ATunnelItemPressesOnlyWhenItFitsTheStateReadAgain) {
  auto& h = placed();
  // The counted tap is taken by the hook and leaves the connection state alone, so a press in one
  // row does not disturb the next.
  countPresses();
  struct Case {
    const char* key;
    ConnectState shown;
    TunnelStatus engine;
    bool pressed;
  };
  // A connect item must not press while the tunnel is up, because the main control would then stop
  // it; a disconnect item has the mirrored risk. The plain "vpn" key presses in both states, and
  // an unknown key in neither.
  const Case cases[] = {
      {"vpn_connect", ConnectState::disconnect, TunnelStatus::disconnected, true},
      {"vpn_connect", ConnectState::connect, TunnelStatus::connected, false},
      {"vpn_disconnect", ConnectState::connect, TunnelStatus::connected, true},
      {"vpn_disconnect", ConnectState::disconnect, TunnelStatus::disconnected, false},
      {"vpn_cancel", ConnectState::connecting, TunnelStatus::connecting, true},
      {"vpn_cancel", ConnectState::disconnect, TunnelStatus::disconnected, false},
      {"vpn", ConnectState::disconnect, TunnelStatus::disconnected, true},
      {"vpn", ConnectState::connect, TunnelStatus::connected, true},
      {"vpn_unknown", ConnectState::disconnect, TunnelStatus::disconnected, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " in " + std::string(connectStateName(c.shown)));
    engine->tunnelStatus = c.engine;
    // Keeps the engine consistent with its status: a connected or connecting tunnel belongs to
    // svc-a, a disconnected one to no service.
    engine->activeService =
        c.engine == TunnelStatus::disconnected ? std::nullopt : std::optional<std::string>("svc-a");
    h.rebuild([&] { h.setConnectState(c.shown); });
    // The counter grows over the whole table, so the difference is compared and not the total.
    const int before = gPresses;
    run(h, c.key);
    EXPECT_EQ(gPresses - before, c.pressed ? 1 : 0);
  }
}

TEST_F(HomeTrayTest, AStaleDisconnectAfterTheTunnelDroppedReadsAgainAndPressesNothing) {
  auto& h = placed();
  tunnelUp(h, "svc-a");
  // The tunnel dropped; the last poll saw it once, the menu still offers the stop.
  engine->tunnelStatus = TunnelStatus::disconnected;
  engine->activeService.reset();
  // The page still shows the tunnel as connected at this point, so the menu item looks valid until
  // the engine is read again.
  h.model().follow._liveMismatchCount = 1;
  const int reads = engine->statusReads;
  run(h, "vpn_disconnect");
  EXPECT_GT(engine->statusReads, reads);
  // The action corrects the page to disconnected. Pressing after that would start a connect, the
  // opposite of what was asked. The ring is not scripted in this test, so such a press would go on
  // and show up in the engine's lists.
  EXPECT_EQ(h.model().connect.connectState, ConnectState::disconnect);
  EXPECT_TRUE(engine->stops.empty());
  EXPECT_TRUE(engine->connects.empty());
}

TEST_F(HomeTrayTest, VpnSignedOutTakesTheGuestPathThroughTheTray) {
  placed();
  MyAPI::_setAccessToken(std::nullopt);
  // Goes through the tray's own dispatch instead of _trayAction, so the binding that the page sets
  // up is tested as well.
  spawn(DesktopTray::instance().dispatch("vpn"), "tray dispatch");
  settle();
  EXPECT_EQ(gGuestRings, 1);
  // The size is asserted first because the lines after it index the list.
  ASSERT_EQ(gActions.size(), 1u);
  EXPECT_EQ(gActions[0].first, "ui_action");
  EXPECT_EQ(gActions[0].second["action"], "power_button_guest");
  EXPECT_EQ(gActions[0].second["reason"], "guest");
  EXPECT_TRUE(engine->connects.empty());
}

TEST_F(HomeTrayTest, OpenPagesArePoppedFirstAndEachItemOpensItsPage) {
  auto& h = placed();
  struct Case {
    const char* key;
    const char* route;
  };
  const Case cases[] = {
      {"help", kSupportPageRoute},
      {"settings", kTraySettingsRoute},
      {"inbox", kAnnouncementsPageRoute},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    pushPage("first above home");
    pushPage("second above home");
    // Three routes are home plus the two pushed pages, so the later list of two proves that both
    // were popped before the item's page was opened.
    ASSERT_EQ(routeNames().size(), 3u);
    // The task is kept, not passed to run(), because it has to be checked while the page is open
    // and again after the page is popped.
    const auto action = h._trayAction(c.key);
    settle();
    tester.pump(1s);
    EXPECT_EQ(routeNames(), (std::vector<std::string>{"/", c.route}));
    // The action lasts as long as its page.
    EXPECT_FALSE(action.done());
    navigator().pop();
    settle();
    tester.pump(1s);
    EXPECT_TRUE(action.done());
  }
  // Of the three rows, just the help item opens the support page, so one record is expected after
  // the whole loop.
  ASSERT_EQ(gSupport.size(), 1u);
  EXPECT_EQ(gSupport[0].source, "app_support");
  EXPECT_EQ(gSupport[0].prefilledText, "");
  EXPECT_EQ(gSupport[0].category, SupportCategory::connection);
}

TEST_F(HomeTrayTest, ChooseOpensTheLocationSheetFully) {
  auto& h = placed();
  auto& sheet = tester.stateOf<DraggableSheetState>(byType<DraggableSheetWidget>());
  ASSERT_FALSE(sheet.stops().empty());
  // The sheet must start below its last stop, otherwise the final comparison would hold without
  // any movement.
  ASSERT_LT(sheet.size(), sheet.stops().back());
  const auto action = h._trayAction("choose");
  // Ten frames of 50 ms give the sheet half a second to travel in small steps, as an animation
  // would see them.
  for (int i = 0; i < 10; ++i) tester.pump(50ms);
  settle();
  EXPECT_TRUE(action.done());
  EXPECT_DOUBLE_EQ(sheet.size(), sheet.stops().back());
}

TEST_F(HomeTrayTest, AnActionOnAGonePageDoesNothing) {
  auto& h = placed();
  countPresses();
  (void)h;
  unmount();
  // The tray is unbound with the page: a dispatch reaches nobody.
  spawn(DesktopTray::instance().dispatch("vpn"), "tray dispatch");
  settle();
  // With the page mounted and the tunnel down, "vpn" does press the main control, so zero here
  // comes from the page being gone.
  EXPECT_EQ(gPresses, 0);
}

// Without their pages the inbox and help items leave the menu, and an action still asked for
// opens nothing.
TEST_F(HomeTrayTest, AnItemWhosePageIsNotRegisteredIsNotOfferedAndOpensNothing) {
  auto& h = placed();
  // The pages are removed after home is mounted, so the action has to look them up when it runs
  // and cannot rely on what was registered earlier.
  pages().remove(kSupportPageRoute);
  pages().remove(kAnnouncementsPageRoute);
  for (const char* key : {"help", "inbox"}) {
    SCOPED_TRACE(key);
    const auto action = h._trayAction(key);
    settle();
    // With no page to wait for, the action ends straight away; one that had opened a page would
    // still be running.
    EXPECT_TRUE(action.done());
    EXPECT_EQ(routeNames(), (std::vector<std::string>{"/"}));
  }
  // The two flags are set by hand, so this half tests how trayMenuItems treats them and not how
  // they follow from the registered pages.
  TrayMenuInputs in;
  in.inboxItem = false;
  in.helpItem = false;
  std::vector<std::string> keys;
  for (const auto& item : trayMenuItems(in)) keys.push_back(item.key);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "inbox"), 0);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "help"), 0);
  // Shows that the menu was really built; an empty list would pass the two zero counts above.
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "settings"), 1);
  EXPECT_TRUE(gSupport.empty());
}

}  // namespace
}  // namespace quelvo::testing
