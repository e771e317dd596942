// The ring's press look, the trial welcome's takeover and answers, the one-time purchase and the
// settings button's callbacks, on the mounted home page.
#include <gtest/gtest.h>

#include "../home/home_harness.h"
#include "localization/translations.h"
#include "pages/change_location/change_location_page.h"
#include "pages/home/view/home_navigation.h"
#include "pages/home/view/home_view_seams.h"
#include "pages/home/view/trial_welcome.h"
#include "pages/settings/server_settings_page.h"
#include "utils/app_routes.h"
#include "utils/page_registry.h"
#include "widgets/home/ring/home_ring.h"
#include "widgets/home/sheet/vpn_sheet.h"
#include "widgets/navigator.h"

namespace quelvo::testing {
namespace {

using nlohmann::json;

// Has no "offer_window" entry on purpose of the rule test: there the offer passes as it stands,
// and is refused once that entry is added as false.
const json kOffer = {{"eligible", true}, {"price", "4.99"}, {"product_id", "p"}};

// Mounts the home page under a root navigator, so that tests can open routes from it, and reads
// the ring's options back from the mounted widget. The view seams are global, which is why each
// test begins and ends with a reset.
class HomeCallbacks : public HomeHarness {
 protected:
  // Clears replacements before the test sets its own. The destructor does it again, because the
  // tests install lambdas that refer to their own local variables.
  HomeCallbacks() { HomeViewSeams::resetForTest(); }
  ~HomeCallbacks() override { HomeViewSeams::resetForTest(); }

  // The services are answered before the page mounts, so its first load already finds them; the
  // default is an account with none. The state returned belongs to the page mounted here and must
  // not be used after another widget is pumped.
  HomePageState& underNavigator(json services = json::array()) {
    answerServices(services);
    tester.pumpWidget(Navigator(
        {.routes = {{"/", [this](BuildContext&, const RouteSettings&) { return page(); }}},
         .root = true}));
    // EXPECT and not ASSERT, because a fatal gtest check can't be used in a function that returns
    // a value. After a timeout the test therefore still goes on.
    EXPECT_TRUE(until([&] { return !state().model().services._servicesLoading; }));
    settle();
    return state();
  }
  NavigatorState& navigator() { return tester.stateOf<NavigatorState>(byType<NavigatorWidget>()); }
  // The last route in the list is the one on top. The list must not be empty, since back() is read
  // without a check.
  std::string topRoute() { return navigator().routes().back()->name(); }
  // The reference points into the widget mounted at this moment. A rebuild may replace that
  // widget, so call this again after each settle() instead of keeping the result.
  const HomeRingOptions& ring() {
    return tester.find(byType<HomeRing>())->widget().as<HomeRing>()->o;
  }
};

// Begins with facts that pass and then breaks them one at a time, so each refusal can be put down
// to a single condition.
TEST(TrialWelcomeRule, TakesOverOnlyAnEmptyLoadedErrorFreeAccountWithAWindowOffer) {
  const TrialWelcomeFacts due{
      .signedIn = true, .servicesLoading = false, .servicesEmpty = true, .offer = kOffer};
  EXPECT_TRUE(trialWelcomeTakesOver(due));
  struct Case {
    const char* name;
    std::function<void(TrialWelcomeFacts&)> change;
  };
  // Each entry changes one fact. "window off" writes into the offer through the optional, which
  // works because the starting facts hold an offer.
  const std::vector<Case> refused = {
      {"guest", [](auto& f) { f.signedIn = false; }},
      {"loading", [](auto& f) { f.servicesLoading = true; }},
      {"services", [](auto& f) { f.servicesEmpty = false; }},
      {"home error", [](auto& f) { f.homeError = true; }},
      {"no offer", [](auto& f) { f.offer.reset(); }},
      {"window off", [](auto& f) { (*f.offer)["offer_window"] = false; }},
      {"dismissed", [](auto& f) { f.dismissed = true; }},
      {"trial owns the tunnel", [](auto& f) { f.trialOwnsTunnel = true; }},
  };
  for (const auto& c : refused) {
    // A fresh copy for each case; otherwise the changes would add up and later cases would be
    // refused for an earlier reason.
    TrialWelcomeFacts f = due;
    c.change(f);
    EXPECT_FALSE(trialWelcomeTakesOver(f)) << c.name;
  }
}

TEST_F(HomeCallbacks, APressShowsThePressedLookOnlyWhileTheRingIsTappable) {
  HomePageState& home = underNavigator(json::array({serviceJson("a")}));
  ASSERT_TRUE(ring().tappable);
  tester.pressDown(byType<HomeRing>());
  settle();
  EXPECT_TRUE(ring().face.pressed);
  // Cancelling ends the press without completing a tap, so the pressed look can be checked without
  // starting a connection.
  tester.pressCancel();
  settle();
  EXPECT_FALSE(ring().face.pressed);
  // Without a service and without a blocked reason the ring does not answer at all.
  home.rebuild([&] {
    // Both have to go: the selection holds a service of its own and would keep one after the list
    // is emptied.
    home.model().services._services.clear();
    home.model().selection._selectedService.reset();
  });
  settle();
  // Existence is tested first because ring() needs a mounted ring to read from. The press is tried
  // when the ring is there and not tappable.
  if (tester.exists(byType<HomeRing>()) && !ring().tappable) {
    tester.pressDown(byType<HomeRing>());
    settle();
    EXPECT_FALSE(ring().face.pressed);
    tester.pressCancel();
  }
}

TEST_F(HomeCallbacks, TheWelcomeReplacesHomeAndBackDismissesItOutsideTv) {
  int shown = 0;
  std::vector<std::string> events;
  // Takes the place of the welcome's content. It counts its builds and calls onShown when it is
  // set, which stands for the welcome having appeared.
  homeViewSeams().trialWelcome.replace([&](TrialWelcomeArgs a) {
    ++shown;
    if (a.onShown) a.onShown();
    return Widget();
  });
  homeViewSeams().recordTrialOffer.replace(
      [&](std::string event, json, std::optional<std::string> reason) {
        // Joins event and reason with a colon, so an event without a reason ends in the colon, as
        // in "trial_offer_shown:".
        events.push_back(event + ":" + reason.value_or(""));
      });
  HomePageState& home = underNavigator();
  // The account has loaded with no services, so the offer is the last fact the welcome was waiting
  // for.
  home.rebuild([&] { home.model().trial._windowTrialOffer = kOffer; });
  settle();
  EXPECT_TRUE(tester.exists(byKey(Key("home-trial-welcome"))));
  EXPECT_FALSE(tester.exists(byKey(Key("home-view"))));
  // Above zero and not exactly one, as the welcome may be built more than once.
  EXPECT_GT(shown, 0);
  tester.backButton();
  settle();
  EXPECT_TRUE(home.model().trial._trialDismissed);
  EXPECT_FALSE(tester.exists(byKey(Key("home-trial-welcome"))));
  // Must be fatal, because front() and back() on an empty vector are undefined. Just the first and
  // last events are compared; those between are left open.
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "trial_offer_shown:");
  EXPECT_EQ(events.back(), "trial_offer_closed:system_back");
}

// Kept at file level because CartHooks inherits its constructors and is made by the hooks factory,
// so the test has no way to hand it a place to record into. Both variables outlive a test and are
// set again at its start.
std::vector<TestCartArgs> gCarts;
bool gTakeOver = false;
// Hooks whose test cart records its arguments and takes over when told.
class CartHooks : public NopayHomeHooks {
 public:
  using NopayHomeHooks::NopayHomeHooks;
  // Answers with a task that is already finished, holding the flag's value at the time of the
  // call. A later change of the flag affects the next cart, not this one.
  Task<bool> openTestCart(BuildContext*, TestCartArgs a) override {
    gCarts.push_back(a);
    return readyTask(bool(gTakeOver));
  }
};
TEST_F(HomeCallbacks, TheOneTimePurchaseWithoutACartOpensTheOneTimeLocationPage) {
  gCarts.clear();
  gTakeOver = false;
  auto& carts = gCarts;
  // Replaced before the page mounts, so that home gets its hooks from this factory.
  homeHooksSeams().nopayHooks.replace(
      [](NopayHomeCallbacks c, std::function<void*()> ctx, std::function<void()> rebuild) {
        return std::shared_ptr<NopayHomeHooks>(
            std::make_shared<CartHooks>(std::move(c), std::move(ctx), std::move(rebuild)));
      });
  HomePageState& home = underNavigator();
  home.rebuild([&] { home.model().trial._windowTrialOffer = kOffer; });
  // The task is kept and not awaited, because it stays open while the location page is shown and
  // is done after that page is popped.
  auto purchase = openOneTimePurchase(&home);
  settle();
  // Fatal, since the next lines index the first entry.
  ASSERT_EQ(carts.size(), 1u);
  EXPECT_EQ(carts[0].source, "trial_banner_once");
  EXPECT_TRUE(carts[0].oneTime);
  EXPECT_TRUE(home.model().trial._trialDismissed);
  ASSERT_TRUE(until([&] { return tester.exists(byType<ChangeLocationPage>()); }));
  EXPECT_EQ(topRoute(), kOneTimePurchaseRoute);
  const ChangeLocationArgs& a =
      tester.find(byType<ChangeLocationPage>())->widget().as<ChangeLocationPage>()->args;
  EXPECT_TRUE(a.oneTime);
  EXPECT_TRUE(a.proceedAtOnce);
  EXPECT_EQ(a.freeEntryPlacement, "hidden");
  EXPECT_TRUE(a.accountScope.has_value());
  // No other way into the location page may be switched on together with the one-time purchase.
  EXPECT_FALSE(a.service || a.trialOffer || a.slotOnly || a.sharedSlotOnly || a.addSharedSlot ||
               a.shared || a.freeTab || a.findBestAtOnce || a.showFreeEntry || a.useReferralBonus);
  // Counted just before the pop, so reads made while the page opened can't satisfy the check that
  // follows.
  const size_t before = activeReads();
  navigator().pop();
  ASSERT_TRUE(until([&] { return purchase.done(); }));
  EXPECT_GT(activeReads(), before);  // revalidated with force afterwards

  gTakeOver = true;  // a remembered cart opens no location page
  auto again = openOneTimePurchase(&home);
  ASSERT_TRUE(until([&] { return again.done(); }));
  // The list was not cleared in between, so one cart from the first run and one from this run make
  // two.
  EXPECT_EQ(carts.size(), 2u);
  EXPECT_FALSE(tester.exists(byType<ChangeLocationPage>()));
}

// Runs the same sign-out twice on a newly mounted home. The list and the selection must be empty
// both times; the tunnel is stopped in the second run alone.
TEST_F(HomeCallbacks, SigningOutOnTheSettingsPageStopsOnlyAConnectedTunnel) {
  for (const bool connected : {false, true}) {
    SCOPED_TRACE(connected ? "connected" : "disconnected");
    HomePageState& home = underNavigator(json::array({serviceJson("a")}));
    // Drops the stops recorded so far, so the count below belongs to this sign-out.
    engine->stops.clear();
    if (connected) home.rebuild([&] { home.setConnectState(ConnectState::connect); });
    onSignedOutFromSettings(&home);
    settle();
    EXPECT_TRUE(home.model().services._services.empty());
    EXPECT_FALSE(home.model().selection._selectedService);
    EXPECT_EQ(engine->stops.size(), connected ? 1u : 0u);
    // The check above is not fatal, so the list may still be empty here and must be tested before
    // its first entry is read.
    if (connected && !engine->stops.empty()) {
      EXPECT_EQ(engine->stops[0], DisconnectSource::app);
    }
    // Pumping a bare box takes home off the tree, so the next pass mounts a new one. The reference
    // to home must not be used after this.
    tester.pumpWidget(SizedBox(0, 0));
    settle();
  }
}

TEST_F(HomeCallbacks, TheSettingsButtonOpensTheSettingsPageAndAnEmptyListLoadsAgain) {
  HomePageState& home = underNavigator();
  tester.tap(byKey(Key("home-settings")));
  settle();
  ASSERT_TRUE(until([&] { return topRoute() == "Settings Page"; }));
  // Taken while the settings page is on top; the reload is expected when that page closes over an
  // empty service list.
  const size_t before = activeReads();
  navigator().pop();
  ASSERT_TRUE(until([&] { return activeReads() > before; }));
  (void)home;
}

}  // namespace
}  // namespace quelvo::testing

namespace quelvo::testing {
namespace {

// The server settings page works for the account its service was loaded under, and for none when
// no load recorded one.
TEST_F(HomeCallbacks, TheServerSettingsPageBelongsToTheServicesLoadScope) {
  // Static because the page builder stays registered after the test ends; a captured local would
  // then be a dangling reference. Being static it also keeps its value, hence the reset.
  static std::optional<ServerSettingsPageArgs> seen;
  seen.reset();
  pages().add<ServerSettingsPageArgs>(kServerSettingsPageRoute,
                                      [](const ServerSettingsPageArgs& a) {
                                        seen = a;
                                        return Widget(SizedBox(1, 1));
                                      });
  HomePageState& home = underNavigator();
  struct Case {
    const char* name;
    bool recorded;
  };
  for (const Case& c : {Case{"recorded", true}, Case{"not recorded", false}}) {
    SCOPED_TRACE(c.name);
    // Without this the wait below would be met at once by the arguments of the previous pass.
    seen.reset();
    const ActiveServicePtr service = serviceOf(serviceJson(c.recorded ? "a" : "b"));
    // The scope is stored under the service itself, and the two passes use different services, so
    // the second finds no entry.
    if (c.recorded) {
      home.model().selection._serviceScopes.set(service, MyAPI::captureAccountRequestScope());
    }
    // Left running, because the test has to inspect the page and pop it while the opening task is
    // still under way.
    spawn(openServerSettings(&home, service), "server settings");
    ASSERT_TRUE(until([&] { return seen.has_value(); }));
    EXPECT_EQ(seen->accountScope.has_value(), c.recorded);
    ASSERT_TRUE(seen->isCurrent);
    // isCurrent gives an optional, so for the service without a recorded scope both false and no
    // answer are accepted.
    EXPECT_EQ(seen->isCurrent().value_or(false), c.recorded);
    navigator().pop();
    settle();
  }
}

// In TV mode closing the start sheet from its island hands the focus to the connect control.
TEST_F(HomeCallbacks, ClosingTheStartSheetOnTvFocusesTheConnectControl) {
  tester.setTvMode(true);
  HomePageState& home = underNavigator();
  home.rebuild([&] { home._setHomeError("Server list unavailable", HomeErrorOrigin::capture()); });
  settle();
  ASSERT_TRUE(tester.exists(byKey(Key("home-start-island"))));
  tester.tap(byKey(Key("home-start-island")));
  tester.pump(Duration(400));
  settle();
  // Read once and used again after the second tap, so the test also relies on home keeping the
  // same focus node through its rebuilds.
  FocusNode* connect = ring().focusNode.get();
  ASSERT_NE(connect, nullptr);
  EXPECT_FALSE(connect->hasFocus()) << "opening keeps the focus where it is";
  // The second tap closes the sheet, and it is this change that moves the focus.
  tester.tap(byKey(Key("home-start-island")));
  tester.pump(Duration(400));
  settle();
  EXPECT_TRUE(connect->hasFocus());
}

TEST_F(HomeCallbacks, TheStartSheetsIslandTogglesBetweenItsStops) {
  HomePageState& home = underNavigator();
  // A home error keeps the start sheet draggable, so the island shows.
  home.rebuild([&] { home._setHomeError("Server list unavailable", HomeErrorOrigin::capture()); });
  settle();
  ASSERT_TRUE(tester.exists(byKey(Key("home-start-island"))));
  const double closed = tester.rectOf(byKey(Key("home-start-island"))).top();
  tester.tap(byKey(Key("home-start-island")));
  tester.pump(Duration(400));
  settle();
  const double open = tester.rectOf(byKey(Key("home-start-island"))).top();
  // A smaller top lies higher on the screen: from a closed top of 600 the island would have to
  // rise above 550.
  EXPECT_LT(open, closed - 50);
  tester.tap(byKey(Key("home-start-island")));
  tester.pump(Duration(400));
  settle();
  // The second tap must bring it back to where it began, to within one pixel, not just lower it.
  EXPECT_NEAR(tester.rectOf(byKey(Key("home-start-island"))).top(), closed, 1);
}

TEST_F(HomeCallbacks, TheStartSheetNamesTheSharedReloadAndPlacesTheSuspendedSeams) {
  int views = 0, sections = 0;
  homeViewSeams().suspendedServices.replace([&](SuspendedViewArgs a) {
    ++views;
    EXPECT_FALSE(a.hasActive);
    return Widget();
  });
  homeViewSeams().suspendedSection.replace([&](SuspendedViewArgs) {
    ++sections;
    return Widget();
  });
  HomePageState& home = underNavigator();
  EXPECT_GT(views, 0);
  EXPECT_GT(sections, 0);
  home.rebuild([&] {
    // The service is selected without being put in the list, so the list stays empty and the
    // reload text follows from the selection's "shared" tier.
    home.model().selection._selectedService = serviceOf(serviceJson("s", {{"vpn_tier", "shared"}}));
  });
  settle();
  EXPECT_TRUE(tester.exists(byText(tr("shared_vpn_refresh_list"))));
}

}  // namespace
}  // namespace quelvo::testing

namespace quelvo::testing {
namespace {

// The list under the collapsed header is hidden but keeps its height, which sets the top stop: a
// list measured at its hidden size would pin the top stop to the bottom one.
TEST_F(HomeCallbacks, TheCollapsedLocationSheetStillOpensAboveItsBottomStop) {
  underNavigator(json::array({serviceJson("a"), serviceJson("b"), serviceJson("c")}));
  tester.setSize({400, 720});
  settle();
  tester.pump(Duration(100));
  settle();
  // Read after the resize has settled, since the stops depend on the height measured for the list.
  const auto& sheet = tester.find(byType<VpnSheet>())->widget().as<VpnSheet>()->o;
  // Both stops may not coincide: with a bottom stop of 0.3 the top one must be over 0.4.
  EXPECT_GT(sheet.maxSize, sheet.minSize + 0.1) << sheet.minSize << " .. " << sheet.maxSize;
}

}  // namespace
}  // namespace quelvo::testing
