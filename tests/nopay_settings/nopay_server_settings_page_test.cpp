// The trial's server settings page over the fake engine: what it shows of the view, the three
// switches with their busy and pending marks, failures in a snack bar, closing itself when the
// trial ends, and the way to the trial's change-location page and its best-location page.
#include "features/nopay/settings/nopay_server_settings_page.h"

#include <gtest/gtest.h>

#include "composition/pages.h"
#include "features/best_location/picker_rtt_refresher.h"
#include "features/nopay/settings/nopay_best_location_page.h"
#include "features/nopay/ui/nopay_tr.h"
#include "localization/translations.h"
#include "services/location_rtt_cache/location_rtt_cache.h"
#include "support/nopay/fake_nopay_engine.h"
#include "testing/nav_tester.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

// Route changes answer only when the test says so.
class HeldNopayEngine : public testing::FakeNopayEngine {
 public:
  // Records the call as text, with the requested value spelled out, so "setLocalDirect true" can
  // be compared directly. The returned future stays open until the test completes local.
  Task<bool> setLocalDirect(bool on) override {
    calls.push_back(std::string("setLocalDirect ") + (on ? "true" : "false"));
    // Each call gets a new completer, so completing local answers the latest call.
    local = Completer<bool>();
    return local.future();
  }
  Completer<bool> local;
};

NopayLocationOption settingsOption(std::string id, std::string country, std::string name,
                                   std::string city, std::string region, bool current) {
  NopayLocationOption o;
  o.id = std::move(id);
  o.country = std::move(country);
  o.countryName = std::move(name);
  o.cityName = std::move(city);
  o.region = region;
  o.probeUrl = "https://probe.test/" + region;
  o.current = current;
  return o;
}

// The baseline that tests copy and alter. It sets no entry place and no pair switch, so the entry
// row and the pair card start out absent, and the fixed end time keeps the expected texts the same
// on each run.
NopayHomeView runningView() {
  NopayHomeView v;
  v.stage = NopayHomeStage::running;
  v.exitPlace = {"DE", "Germany", "Berlin"};
  v.endsAt = WallTime(std::chrono::hours(490000));
  v.directCountry = "RU";
  v.directCountryName = "Russia";
  v.ipv6 = NopayIpv6State{true, true};
  v.switchesLeft = 2;
  return v;
}

class NopaySettingsPageTest : public ::testing::Test {
 protected:
  // The latency cache and the refresher are reached through static calls and outlive a fixture, so
  // they are reset before the widget tree exists. TearDown turns the refresher back on for tests
  // that follow in the same process.
  void SetUp() override {
    LocationRttCache::resetForTest();
    PickerRttRefresher::resetForTest();
    PickerRttRefresher::enabled() = false;
    tester = std::make_unique<WidgetTester>();
    tester->setSize({400, 1400});
    tester->pumpWidget(
        SnackBarHost(Navigator({.routes = {{"/",
                                            [this](BuildContext&, const RouteSettings&) {
                                              return Builder([this](BuildContext& c) {
                                                // Keeps the context of a widget inside the
                                                // Navigator, which open() uses to push the settings
                                                // page. It points into the mounted tree, so it must
                                                // not be used once TearDown has replaced that tree.
                                                home = &c;
                                                return SizedBox(1, 1);
                                              });
                                            }}},
                                .root = true})));
    // The option marked current has the same city as the exit place in runningView(); the second
    // one gives the list somewhere else to go.
    engine.options = {settingsOption("de-1", "DE", "Germany", "Berlin", "de-ber", true),
                      settingsOption("nl-1", "NL", "Netherlands", "Amsterdam", "nl-ams", false)};
  }
  // The order matters: the pages go first, then a route change still held is answered, then the
  // clock moves on while the tester still exists. A test may have completed local itself, so this
  // second completion has to be harmless.
  void TearDown() override {
    tester->pumpWidget(SizedBox(0, 0));
    engine.local.complete(false);
    tester->clock().advance(10s);
    tester.reset();
    changeLocationSeams().nopayBestLocation.replace(nullptr);
    PickerRttRefresher::enabled() = true;
    LocationRttCache::resetForTest();
  }
  // The view is set before the page opens, so the first frame already shows it. The returned task
  // finishes when the page closes, which tests read through done().
  Task<void> open(NopayHomeView view) {
    engine.setView(std::move(view));
    auto shown = openNopayServerSettings(*home, engine);
    tester->pumpAndSettle();
    return shown;
  }
  void tap(const std::string& key) {
    tester->tap(byKey(Key(key)));
    tester->pumpAndSettle();
  }
  bool shown(const std::string& key) { return tester->exists(byKey(Key(key))); }
  std::string text(const std::string& key) { return tester->textOf(byKey(Key(key))); }
  bool switchReacts(const std::string& key) { return tester->isEnabled(byKey(Key(key))); }
  std::vector<std::string> eventNames() const { return engine.recorded.names(); }

  std::unique_ptr<WidgetTester> tester;
  BuildContext* home = nullptr;
  HeldNopayEngine engine;
};

TEST_F(NopaySettingsPageTest, ShowsWhereTheTrialConnectsAndClosesOnTheFrameAfterItEnds) {
  EXPECT_TRUE(pages().has(kNopayServerSettingsRoute));
  auto view = runningView();
  auto page = open(view);
  EXPECT_EQ(routeNames(*tester).back(), kNopayServerSettingsRoute);
  // Stops the test here when nothing was recorded, since indexing an empty list below would be
  // undefined.
  ASSERT_FALSE(engine.recorded.events.empty());
  EXPECT_EQ(engine.recorded.events[0].name, "nopay_screen_shown");
  EXPECT_EQ(engine.recorded.events[0].props["screen"], "A4c");
  EXPECT_EQ(text("nopay-settings-place"), "Berlin");
  EXPECT_EQ(text("nopay-settings-until"),
            npTr("settings_until", {{"time", npClock(*view.endsAt)}}));
  EXPECT_FALSE(shown("nopay-settings-entry"));
  EXPECT_TRUE(shown("nopay-direct-card"));
  EXPECT_FALSE(shown("nopay-pair-card"));
  // A pair route names its entry; a direct country without a name has no card.
  view.entryPlace = NopayPlace{"RU", "Russia", "Moscow"};
  // The empty country name makes the pair card fall back to its plain title, checked below.
  view.pairSwitch = NopayPairSwitchView{"RU", "", false};
  // Only the name is cleared; the code "RU" stays, which shows that the card depends on the name.
  view.directCountryName.clear();
  engine.setView(view);
  tester->pumpAndSettle();
  EXPECT_EQ(text("nopay-settings-entry"), npTr("row_entry", {{"city", "Moscow"}}));
  EXPECT_FALSE(shown("nopay-direct-card"));
  EXPECT_TRUE(tester->exists(byText(npTr("pair_toggle_title_near_plain"))));
  view.stage = NopayHomeStage::offer;
  engine.setView(view);
  // One frame lets the page notice that the stage is no longer running; settling then carries out
  // the close that follows from it.
  tester->pump();
  tester->pumpAndSettle();
  ASSERT_TRUE(page.done());
  EXPECT_EQ(routeNames(*tester).back(), "/");
}

TEST_F(NopaySettingsPageTest, NoSwitchLeftDimsTheChangeButtonUnlessSwitchesAreUnlimited) {
  auto view = runningView();
  view.switchesLeft = 0;
  auto page = open(view);
  EXPECT_DOUBLE_EQ(tester->opacityOf(byKey(Key("nopay-settings-change-location"))), 0.5);
  // The tap has to leave the route unchanged: the button is not just drawn at half opacity, it
  // also does not navigate.
  tap("nopay-settings-change-location");
  EXPECT_EQ(routeNames(*tester).back(), kNopayServerSettingsRoute);
  // switchesLeft is still 0 here, so the return to full opacity comes from the unlimited flag
  // alone.
  view.switchesUnlimited = true;
  engine.setView(view);
  tester->pumpAndSettle();
  EXPECT_DOUBLE_EQ(tester->opacityOf(byKey(Key("nopay-settings-change-location"))), 1.0);
  tap("nopay-settings-change-location");
  EXPECT_EQ(routeNames(*tester).back(), kNopayChangeLocationRoute);
  const auto names = eventNames();
  EXPECT_EQ(engine.recorded.events.back().props["screen"], "A4c2");
  // The new page's own shown event comes last, so the tap is the one before it: with three names,
  // index 1.
  EXPECT_EQ(names[names.size() - 2], "nopay_tap");
}

TEST_F(NopaySettingsPageTest, ALocalDirectChangeShowsItsPendingValueAndHoldsTheOtherSwitches) {
  auto view = runningView();
  view.pairSwitch = NopayPairSwitchView{"RU", "Russia", true};
  view.entryPlace = NopayPlace{"RU", "Russia", "Moscow"};
  auto page = open(view);
  // Both switches are seen to react first, so their going deaf below can only come from the change
  // in progress.
  EXPECT_TRUE(switchReacts("nopay-pair-card-switch"));
  EXPECT_TRUE(switchReacts("nopay-ipv6-card-tile-switch"));
  tap("nopay-direct-card-switch");
  EXPECT_EQ(engine.calls.back(), "setLocalDirect true");
  EXPECT_EQ(engine.recorded.events.back().name, "nopay_ru_direct_toggled");
  EXPECT_TRUE(shown("nopay-direct-card-applying"));
  EXPECT_FALSE(shown("nopay-direct-card-switch"));
  EXPECT_FALSE(switchReacts("nopay-pair-card-switch"));
  EXPECT_FALSE(switchReacts("nopay-ipv6-card-tile-switch"));
  EXPECT_DOUBLE_EQ(tester->opacityOf(byKey(Key("nopay-settings-change-location"))), 1.0);
  // The engine refuses during a switch wait: the card goes back and the wait is told.
  view.switchWaitSeconds = 12;
  // The wait is in the view before the refusal arrives, so the page finds 12 seconds when it picks
  // its message.
  engine.setView(view);
  engine.local.complete(false);
  tester->pumpAndSettle();
  EXPECT_TRUE(shown("nopay-direct-card-switch"));
  EXPECT_FALSE(shown("nopay-direct-card-applying"));
  EXPECT_TRUE(switchReacts("nopay-pair-card-switch"));
  EXPECT_EQ(snackBarMessage(*tester), npTr("switch_wait", {{"n", "12"}}));
}

TEST_F(NopaySettingsPageTest, OnlyASuccessfulIpv6ChangeShowsItsAppliedLine) {
  auto view = runningView();
  // The first flag says whether IPv6 is offered, the second whether it is on. Starting from off
  // makes the tap ask for "setIpv6 true".
  view.ipv6 = NopayIpv6State{true, false};
  auto page = open(view);
  engine.routeChangeResult = false;
  tap("nopay-ipv6-card-tile-switch");
  EXPECT_EQ(engine.calls.back(), "setIpv6 true");
  EXPECT_FALSE(shown("nopay-ipv6-card-applied"));
  // No switch wait is set in this view, so the refusal gets the general failure text instead of
  // the wait text.
  EXPECT_EQ(snackBarMessage(*tester), npTr("apply_failed"));
  engine.routeChangeResult = true;
  // The refused tap left the switch off, so this one asks for on again and the applied line names
  // the on state.
  tap("nopay-ipv6-card-tile-switch");
  EXPECT_EQ(text("nopay-ipv6-card-applied"), tr("ip_family_applied_on", {{"family", "IPv6"}}));
  // Known but not offered: off, deaf and hinted; unknown: off and deaf without a hint.
  view.ipv6 = NopayIpv6State{false, true};
  engine.setView(view);
  tester->pumpAndSettle();
  EXPECT_FALSE(switchReacts("nopay-ipv6-card-tile-switch"));
  EXPECT_TRUE(tester->exists(byText(tr("ip_family_ipv6_unavailable_hint"))));
  view.ipv6.reset();
  engine.setView(view);
  tester->pumpAndSettle();
  EXPECT_FALSE(switchReacts("nopay-ipv6-card-tile-switch"));
  EXPECT_FALSE(tester->exists(byText(tr("ip_family_ipv6_unavailable_hint"))));
}

TEST_F(NopaySettingsPageTest, TheTrialsChangeLocationPageShowsItsHintLabelsAndOwnBestPage) {
  installNopayLocationPages();
  // The measurement is stored under the region of option de-1, while the label looked up below is
  // keyed by country, DE.
  LocationRttCache::record("de-ber", 42, "test");
  auto page = open(runningView());
  tap("nopay-settings-change-location");
  ASSERT_EQ(routeNames(*tester).back(), kNopayChangeLocationRoute);
  EXPECT_EQ(text("nopay-switches-hint"), trPlural("nopay.a.switches_many", 2, {{"n", "2"}}));
  EXPECT_EQ(text("selected-city"), "Berlin");
  EXPECT_TRUE(shown("nopay-rtt-np-DE"));
  // The label must carry the trial's own key prefix, not the plain "location-rtt" one.
  EXPECT_FALSE(shown("location-rtt-np-DE"));
  tap("find-best-location");
  EXPECT_EQ(routeNames(*tester).back(), kNopayBestLocationRoute);
  tap("nopay-best-back");
  EXPECT_EQ(routeNames(*tester).back(), kNopayChangeLocationRoute);
  // Applying the current exit closes the list without a switch.
  tap("change-location-button");
  EXPECT_EQ(routeNames(*tester).back(), kNopayServerSettingsRoute);
  // de-1 is the current option, so applying it must send no switch call to the engine.
  EXPECT_EQ(std::count(engine.calls.begin(), engine.calls.end(), "switchTo de-1"), 0);
}

// A back press kept past its page (a queued event) must not close the page opened after it.
TEST_F(NopaySettingsPageTest, AStaleBackPressLeavesThePageOpenedAfterItAlone) {
  auto first = open(runningView());
  // Copies the handler out of the widget, so it can still be called after the page is gone.
  auto back = tester->find(byKey(Key("nopay-settings-back")))
                  ->widget()
                  .as<PrimaryIconButtonWidget>()
                  ->o.onPressed;
  tap("nopay-settings-back");
  ASSERT_TRUE(first.done());
  auto second = open(runningView());
  back();
  tester->pumpAndSettle();
  EXPECT_EQ(routeNames(*tester).back(), kNopayServerSettingsRoute);
  // Both pages share one route name, so the name alone cannot tell them apart; the unfinished
  // second task proves that this page is still open.
  EXPECT_FALSE(second.done());
}

}  // namespace
}  // namespace quelvo
