// The change-location page's side of best location, headless against the fake backend: opening
// and keeping a run, what each choice does (intent bodies, confirmations, the plan), the look-ups
// of the setup, and the measured preselection from cached round-trip times.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/best_location/picker_rtt_refresher.h"
#include "features/best_location/screens/best_location_page.h"
#include "localization/translations.h"
#include "pages/change_location/change_location_page_state.h"
#include "pages/settings/order_plan_card.h"
#include "records/account_calls_fixture.h"
#include "services/location_rtt_cache/location_rtt_cache.h"
#include "services/my_api/package_list_api.h"
#include "services/my_api/split_intent_call.h"
#include "services/prefs/prefs.h"
#include "testing/widget_tester.h"
#include "utils/my_navigator.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/dialogs/app_confirm_dialog.h"
#include "widgets/home/service_place_flag.h"
#include "widgets/navigator.h"

namespace quelvo {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

// The id is also used as the location, so a string such as "us-1" names the package in page
// look-ups and the region in the round-trip cache.
json package(const std::string& id, const std::string& city) {
  const json names = json::array({{{"lang", "en"}, {"name", city}}});
  return {{"id", id},
          {"names", names},
          {"city_names", names},
          {"location", id},
          {"ready", 1},
          {"probe_url", "https://" + id + ".probe.test/ping"},
          {"pricing", json::array({{{"id", id + "-1m"}, {"price", "4.99"}, {"term", "1"}}})}};
}

// The id doubles as the flag code, which is what the active services below carry to say where they
// are.
json country(const std::string& id, const std::string& name, json packages, bool recommended) {
  return {{"id", id},
          {"flag", id},
          {"recommended", recommended},
          {"names", {{{"lang", "en"}, {"name", name}}}},
          {"packages", std::move(packages)}};
}

// Russia, the home country in the fake intent, stands first while Germany is the recommended one,
// so a selection of Frankfurt cannot come from simply taking the first entry.
json catalogue() {
  return json::array({
      country("ru", "Russia", json::array({package("ru-1", "Moscow")}), false),
      country("de", "Germany", json::array({package("de-1", "Frankfurt")}), true),
      country("nl", "Netherlands", json::array({package("nl-1", "Amsterdam")}), false),
      country("us", "United States", json::array({package("us-1", "New York")}), false),
  });
}

json service(const std::string& id, const std::string& flag, const std::string& city,
             const std::string& access = "owner") {
  return {{"id", id},
          {"flag", flag},
          {"access", access},
          {"city_names", json::array({{{"lang", "en"}, {"name", city}}})}};
}

// Networks and domains stay empty because the setup test reads just the id and the name of a
// preset.
json preset(const std::string& id, const std::string& name) {
  return {{"id", id}, {"name", name}, {"networks", json::array()}, {"domains", json::array()}};
}

// Runs the real page in a widget tree against the fake backend. Tests set the answers they need,
// call open(), then either tap keys or call the callbacks in the best-location page's arguments
// directly, which replaces a real measuring run.
class ChangeLocationBestTest : public testing::AccountCallsTest {
 protected:
  void SetUp() override {
    // The base set-up goes first because the lines below already use its backend, and the tester
    // takes its clock.
    AccountCallsTest::SetUp();
    // These services keep static state that outlives a test, so rows, lists or preferences left by
    // an earlier test could otherwise change the selection here.
    PackageListApi::resetForTest();
    Prefs::resetForTest();
    LocationRttCache::resetForTest();
    PickerRttRefresher::resetForTest();
    // With the refresher off, the round-trip times a test sees are the ones it puts into the cache
    // itself.
    PickerRttRefresher::enabled() = false;
    SplitIntentApi::events() = nullptr;
    backend->on("GET", "/packages/full-list", FakeResponse::success(catalogue()));
    backend->on("GET", "/split-tunneling/intent",
                FakeResponse::success({{"home_country", "ru"}, {"home_country_name", "Russia"}}));
    // Of the four ids just "country:DE" and "country:AT" have the exact form of two capital
    // letters; the other two are there to be dropped.
    backend->on("GET", "/split-tunneling/presets",
                FakeResponse::success(json::array(
                    {preset("country:DE", "Germany"), preset("country:de", "lower"),
                     preset("country:DEU", "three"), preset("country:AT", "Austria")})));
    // Defaults for tests that do not care: no active service and an accepted intent. A test that
    // needs other answers registers them again before it opens the page.
    services(json::array());
    intentAnswer(FakeResponse::success());
    tester = std::make_unique<WidgetTester>(&clock);
    tester->pumpWidget(Navigator({.routes = {{"/",
                                              [this](BuildContext&, const RouteSettings&) {
                                                // The root page is a tiny box whose only use is its
                                                // build context, kept in home so that open() has a
                                                // place to push from.
                                                return Builder([this](BuildContext& c) {
                                                  home = &c;
                                                  return SizedBox(1, 1);
                                                });
                                              }}},
                                  .root = true}));
  }
  void TearDown() override {
    // Replacing the tree first disposes the pages while the tester, the caches and the backend
    // still exist; resetting those earlier would pull them away from live page states.
    tester->pumpWidget(SizedBox(0, 0));
    tester.reset();
    PickerRttRefresher::resetForTest();
    PackageListApi::resetForTest();
    LocationRttCache::resetForTest();
    Prefs::resetForTest();
    AccountCallsTest::TearDown();
  }

  void services(const json& list) {
    backend->on("GET", "/services/active",
                FakeResponse::json(200, {{"status", "success"}, {"data", list}}));
  }
  void intentAnswer(FakeResponse answer) {
    backend->on("POST", "/split-tunneling/intent", std::move(answer));
  }

  // The returned task finishes when the page closes, so a test can tell from done() whether a
  // choice closed it. The catalogue request must have arrived before idle() runs, or there might
  // be nothing to drain yet.
  Task<std::any> open(ChangeLocationArgs args = {}) {
    auto shown = MyNavigator::pushToRightRaw(*home, kChangeLocationPageRoute,
                                             MakeChangeLocationPage(std::move(args)));
    tester->pumpAndSettle();
    EXPECT_TRUE(arrived("/packages/full-list"));
    idle();
    return shown;
  }
  void idle() {
    drainSettled([this] { tester->pump(); }, [this] { tester->pumpAndSettle(); });
  }
  // Gives the live state, so the reference is good only while the page is in the tree. Tests use
  // it to look at members that have no visible sign.
  ChangeLocationPageState& page() {
    return tester->stateOf<ChangeLocationPageState>(byType<ChangeLocationPage>());
  }
  // Refers into the widget of the open best-location page. A test that needs the arguments after
  // that page closes has to copy them first.
  const BestLocationPageArgs& bestArgs() {
    return tester->stateOf<BestLocationPageState>(byType<BestLocationPage>()).widget().args;
  }
  // Opens best location and waits until its setup is known.
  BestLocationSetup openBest() {
    tester->tap(byKey(Key("find-best-location")));
    tester->pumpAndSettle();
    EXPECT_EQ(tester->count(byType<BestLocationPage>()), 1u);
    // Waiting here matters to the callers: the choices they make next depend on which packages are
    // owned, and that is part of the setup.
    return await(bestArgs().setup);
  }
  // Builds a choice from the page's own catalogue, so country and package agree. It needs the page
  // to be open, and sets no round-trip time.
  LocationLatency latency(const std::string& packageId) {
    auto found = page()._locate(packageId);
    EXPECT_TRUE(found.has_value()) << packageId;
    for (const auto& p : found->city.packages)
      if (p.id == packageId) return {.country = found->country, .package = p, .reachable = true};
    return {};
  }
  std::vector<fakes::FakeRequest> intents() {
    return backend->requests("POST", "/split-tunneling/intent");
  }
  json intentBody() {
    // The request is sent asynchronously, so wait for it before reading.
    EXPECT_TRUE(runMainLoopUntil([&] { return !intents().empty(); }));
    // Returns the body of the first request, not the latest. A test that causes several must clear
    // the recorded requests in between.
    for (const auto& r : intents()) return r.json();
    return {};
  }
  std::string selectedCity() { return tester->textOf(byKey(Key("selected-city"))); }

  std::unique_ptr<WidgetTester> tester;
  // Not owned. It is set while the root page builds, which the first pumpWidget in SetUp brings
  // about.
  BuildContext* home = nullptr;
};

TEST_F(ChangeLocationBestTest, TwoTapsOpenOnePageAndAFinishedRunStaysUntilAnotherAction) {
  auto shown = open();
  tester->tap(byKey(Key("find-best-location")));
  // Tapped again without a frame in between, when the page from the first tap is not yet on
  // screen. The count of one shows that the second tap pushed nothing.
  tester->tap(byKey(Key("find-best-location")));
  tester->pumpAndSettle();
  EXPECT_EQ(tester->count(byType<BestLocationPage>()), 1u);
  const auto first = page()._bestRun.controller();
  ASSERT_TRUE(first);

  // Left after a finished run: the next opening shows the same run.
  first->phase = BestLocationPhase::done;
  tester->backButton();
  tester->pumpAndSettle();
  // The mark must be cleared once the page is left, or it would still stand when the button is
  // tapped again.
  EXPECT_FALSE(page()._bestOpening);
  tester->tap(byKey(Key("find-best-location")));
  tester->pumpAndSettle();
  // The same controller, not an equal one: the finished phase and its results live in it.
  EXPECT_EQ(bestArgs().controller, first);
  tester->backButton();
  tester->pumpAndSettle();

  // A picker tap in between: a new run from the intro.
  tester->tap(byKey(Key("country-nl")));
  tester->pumpAndSettle();
  tester->tap(byKey(Key("find-best-location")));
  tester->pumpAndSettle();
  EXPECT_NE(bestArgs().controller, first);
  EXPECT_EQ(bestArgs().controller->phase, BestLocationPhase::intro);
  // The replaced run has to be disposed as well as forgotten, since a controller merely dropped
  // from the page could go on working.
  EXPECT_TRUE(first->disposed());
  const auto second = bestArgs().controller;

  // Left while measuring: not kept.
  second->phase = BestLocationPhase::measuring;
  tester->backButton();
  tester->pumpAndSettle();
  tester->tap(byKey(Key("find-best-location")));
  tester->pumpAndSettle();
  // Only a finished run is worth showing again; one left halfway has no result, so the next
  // opening gets a new controller.
  EXPECT_NE(bestArgs().controller, second);
}

TEST_F(ChangeLocationBestTest, SetupKeepsOnlyExactCountryPresetsAndSkipsGuests) {
  services(
      json::array({service("s1", " NL ", "Amsterdam"), service("s2", "de", "Frankfurt", "guest"),
                   service("s3", "nl", "Amsterdam")}));
  auto shown = open();
  const BestLocationSetup setup = openBest();
  // Two owned services in Amsterdam give one entry, because the ids form a set. The guest service
  // in Frankfurt adds nothing, so "de-1" still counts as a new place.
  EXPECT_EQ(setup.ownedPackageIds, std::set<std::string>{"nl-1"});
  ASSERT_TRUE(setup.home.has_value());
  EXPECT_EQ(setup.home->code, "ru");
  // Austria comes before Germany although the backend lists Germany first, so the result is
  // ordered and does not follow the reply.
  const std::vector<RuleCountry> expected{{"AT", "Austria"}, {"DE", "Germany"}};
  EXPECT_EQ(setup.ruleCountries, expected);
  // The list is read once per page.
  tester->backButton();
  tester->pumpAndSettle();
  openBest();
  // Two openings, one request: the second setup reuses the presets that the page already has.
  EXPECT_EQ(backend->requests("/split-tunneling/presets").size(), 1u);
}

TEST_F(ChangeLocationBestTest, FailedOwnedLookupFailsTheSetup) {
  backend->on("GET", "/services/active", FakeResponse::refusal(500, "down"));
  auto shown = open();
  // Tapped by hand because openBest() awaits the setup, and here the setup ends in an exception.
  tester->tap(byKey(Key("find-best-location")));
  tester->pumpAndSettle();
  const auto setup = bestArgs().setup;
  EXPECT_TRUE(runMainLoopUntil([&] { return setup.done(); }));
  // The failure must reach the reader of the setup. An empty set of owned packages in its place
  // would present places the account already has as new ones.
  EXPECT_THROW(setup.get(), std::exception);
}

TEST_F(ChangeLocationBestTest, OwnedPickConfirmsAndClosesThePage) {
  struct Case {
    bool homeDirect;
    bool intentOk;
    bool request;
    const char* text;
  } cases[] = {
      {true, true, true, "best_location_owned_done_split"},
      {false, true, false, "best_location_owned_done"},
      {true, false, true, "best_location_owned_done"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + std::string(c.homeDirect ? " direct" : "") +
                 (c.intentOk ? "" : " refused"));
    // intentBody() reads the first recorded request, so without clearing, the third round would
    // check the body of the first.
    backend->clearRequests();
    services(json::array({service("s1", "nl", "Amsterdam")}));
    intentAnswer(c.intentOk ? FakeResponse::success() : FakeResponse::refusal(409, "no"));
    auto shown = open();
    openBest();
    bestArgs().onUseOwned(latency("nl-1"), c.homeDirect);
    tester->pumpAndSettle();
    if (c.request) {
      const json body = intentBody();
      EXPECT_EQ(body.value("home_direct", false), true);
      // The chosen package "nl-1" is sent as the service that already covers it, found through the
      // flag and the city name.
      EXPECT_EQ(body.value("entry_service_id", ""), "s1");
    }
    idle();
    EXPECT_EQ(tester->count(byType<BestLocationPage>()), 0u);
    EXPECT_TRUE(tester->exists(byText(tr(c.text))));
    // No cancel button, as the choice has already been carried out and can only be acknowledged.
    EXPECT_FALSE(tester->exists(byKey(Key(kConfirmDialogCancelKey))));
    if (!c.request) {
      // Checked after idle(), so that a request sent late would be caught too.
      EXPECT_TRUE(intents().empty());
    }
    tester->tap(byKey(Key("best-location-done-ok")));
    tester->pumpAndSettle();
    ASSERT_TRUE(shown.done());
    // Closing by an owned pick gives the opener true, and it happens only after the confirmation
    // is acknowledged.
    EXPECT_EQ(std::any_cast<bool>(shown.get()), true);
  }
}

TEST_F(ChangeLocationBestTest, NewPickBecomesTheSelectionAndStaysAgainstFreshTimes) {
  auto shown = open();
  openBest();
  bestArgs().onPickNew(latency("us-1"), true);
  idle();
  EXPECT_EQ(tester->count(byType<BestLocationPage>()), 0u);
  EXPECT_EQ(selectedCity(), "New York");
  // Taking a new place uses up the run, so the next opening starts again.
  EXPECT_FALSE(page()._bestRun.controller());
  EXPECT_TRUE(page()._userPicked);
  ASSERT_TRUE(page()._pendingHomeDirect.has_value());
  // The wish for direct home traffic is kept along with the package it was made for, and is not
  // yet tied to any service.
  EXPECT_EQ(page()._pendingHomeDirect->entry, std::optional<std::string>("us-1"));
  // At 5 ms Amsterdam is the quickest place on record, yet the measured choice must give way to
  // one the user made.
  LocationRttCache::record("nl-1", 5, "picker_probe");
  idle();
  EXPECT_EQ(selectedCity(), "New York");
}

// One choice per opening: a callback arriving after the page closed closes nothing else.
TEST_F(ChangeLocationBestTest, ALateSecondChoiceChangesNothing) {
  auto shown = open();
  openBest();
  // A copy, since the page that owns the arguments is gone when the late callbacks are called.
  const BestLocationPageArgs held = bestArgs();
  const LocationLatency us = latency("us-1"), nl = latency("nl-1");
  held.onPickNew(us, false);
  idle();
  ASSERT_EQ(tester->count(byType<BestLocationPage>()), 0u);
  held.onUseOwned(nl, false);
  held.onPickNew(nl, false);
  idle();
  // An owned pick normally ends with this page closed, so an unguarded late call would show up
  // here.
  EXPECT_FALSE(shown.done());
  EXPECT_EQ(tester->count(byType<ChangeLocationPage>()), 1u);
  EXPECT_EQ(selectedCity(), "New York");
}

TEST_F(ChangeLocationBestTest, RouteOfOwnedLegsSendsServiceIdsAndStaysOnARefusal) {
  services(json::array({service("s1", "ru", "Moscow"), service("s2", "de", "Frankfurt")}));
  intentAnswer(FakeResponse::refusal(409, "conflict"));
  auto shown = open();
  openBest();
  bestArgs().onPair(latency("ru-1"), {latency("de-1")}, true, {}, {});
  tester->pumpAndSettle();
  const json body = intentBody();
  // Both legs are owned, so both go out as service ids and neither as a package id. The empty rule
  // list is left out of the body altogether.
  EXPECT_EQ(body.value("entry_service_id", ""), "s1");
  EXPECT_EQ(body.value("exit_service_id", ""), "s2");
  EXPECT_FALSE(body.contains("entry_package_id"));
  EXPECT_FALSE(body.contains("exit_package_id"));
  EXPECT_FALSE(body.contains("rules"));
  idle();
  EXPECT_FALSE(shown.done());
  // The user sees the general error text, not the backend's "conflict".
  EXPECT_EQ(tester->textOf(byKey(Key("change-location-error"))), tr("unexpected_error"));
  // The route keeps the run.
  EXPECT_TRUE(page()._bestRun.controller());
}

TEST_F(ChangeLocationBestTest, RouteWithANewExitBecomesThePlan) {
  services(json::array({service("s1", "ru", "Moscow")}));
  auto shown = open();
  openBest();
  const std::vector<CustomExit> rules{{"DE", latency("de-1")}};
  bestArgs().onPair(latency("ru-1"), {latency("us-1")}, true, rules,
                    {latency("us-1"), latency("de-1")});
  tester->pumpAndSettle();
  const json body = intentBody();
  // Each leg is described by what exists: the owned entry by its service, the new exit by its
  // package. The rule for Germany names a package too, as nothing is owned there.
  EXPECT_EQ(body.value("entry_service_id", ""), "s1");
  EXPECT_EQ(body.value("exit_package_id", ""), "us-1");
  EXPECT_EQ(body["rules"], json::array({{{"country", "DE"}, {"exit_package_id", "de-1"}}}));
  idle();
  // Just the two new places become picks. The owned entry needs no order, so it is recorded in the
  // plan and not in the list.
  ASSERT_EQ(page()._picks.size(), 2u);
  EXPECT_EQ(page()._picks[0].city.cityId, page()._locate("us-1")->city.cityId);
  ASSERT_TRUE(page()._plan.has_value());
  EXPECT_TRUE(page()._plan->direct);
  // The plan keeps the entry as a package id, even though the request named the service "s1".
  EXPECT_EQ(page()._plan->entry, std::optional<std::string>("ru-1"));
  EXPECT_EQ(selectedCity(), "New York");
  EXPECT_FALSE(shown.done());
}

TEST_F(ChangeLocationBestTest, WithoutProbeTargetsNoFindBestCard) {
  json list = catalogue();
  // The probe addresses stay in the list; setting ready to 0 is enough to take the card away.
  for (auto& c : list)
    for (auto& p : c["packages"]) p["ready"] = 0;
  backend->on("GET", "/packages/full-list", FakeResponse::success(list));
  auto shown = open();
  // Shows that the picker itself was drawn, so the missing card is not just an empty page.
  EXPECT_TRUE(tester->exists(byKey(Key("country-de"))));
  EXPECT_FALSE(tester->exists(byKey(Key("find-best-location"))));
}

// ---- measured preselection ----

struct Row {
  // The cache key of a place, which in this catalogue equals the package id.
  const char* region;
  int64_t ms;
  // Counted back from the cache's own clock; the cases at 590 and 601 seconds lie on either side
  // of the age limit.
  int ageSeconds;
};

struct MeasuredCase {
  const char* name;
  std::vector<Row> rows;
  std::vector<const char*> failed;  // tried and failed just now
  const char* city;                 // the selection afterwards
  // True when the page should propose a route through the home country in place of a single city.
  bool plan = false;
};

class MeasuredSelectionTest : public ChangeLocationBestTest,
                              public ::testing::WithParamInterface<MeasuredCase> {};

// Home is passed over even when quickest: with Moscow at 20 ms, New York wins at 40. At 601
// seconds New York's 10 ms no longer counts and Amsterdam wins with 50. On equal times the place
// earlier in the catalogue stays. While Frankfurt and Amsterdam have neither a row nor a failure,
// New York's 10 ms changes nothing.
TEST_P(MeasuredSelectionTest, PicksTheFastestFreshCityAbroad) {
  const auto& c = GetParam();
  const WallTime now = LocationRttCache::clock();
  // Written with an explicit time because the cases need rows of a given age. All of it happens
  // before the page opens, so the page finds the rows ready.
  for (const auto& r : c.rows)
    LocationRttCache::_put(r.region, r.ms, "picker_probe", now - std::chrono::seconds(r.ageSeconds),
                           std::nullopt);
  for (const char* region : c.failed) {
    PickerRttRefresher::markSeenForTest(region);
    PickerRttRefresher::markFailedForTest(region, now);
  }
  auto shown = open();
  EXPECT_EQ(selectedCity(), c.city);
  EXPECT_EQ(page()._planning(), c.plan);
  if (c.plan) {
    ASSERT_EQ(page()._picks.size(), 2u);
    // The home country becomes the entry and Germany the exit, although its region has just
    // failed: the proposal is to reach it through Moscow.
    EXPECT_EQ(page()._picks[0].country.id, "ru");
    EXPECT_EQ(page()._picks[1].country.id, "de");
    EXPECT_TRUE(page()._plan->direct);
  }
}

// Rows older than the fresh age are due unless just failed, so those regions are marked failed.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeasuredSelectionTest,
    ::testing::Values(
        MeasuredCase{"AbroadBeatsFasterHome",
                     {{"ru-1", 20, 0}, {"us-1", 40, 590}, {"de-1", 60, 0}, {"nl-1", 50, 0}},
                     {"us-1"},
                     "New York"},
        MeasuredCase{"StaleRowSkipped",
                     {{"ru-1", 20, 0}, {"us-1", 10, 601}, {"de-1", 60, 0}, {"nl-1", 50, 0}},
                     {"us-1"},
                     "Amsterdam"},
        MeasuredCase{"EqualMsFirstStays",
                     {{"de-1", 70, 0}, {"nl-1", 50, 0}, {"us-1", 50, 0}, {"ru-1", 50, 0}},
                     {},
                     "Amsterdam"},
        MeasuredCase{
            "DueRegionsChangeNothing", {{"us-1", 10, 0}, {"ru-1", 20, 0}}, {}, "Frankfurt"},
        MeasuredCase{"AllAbroadFailedProposesARoute",
                     {{"ru-1", 20, 0}},
                     {"de-1", "nl-1", "us-1"},
                     "Moscow",
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChangeLocationBestTest, APickerTapBlocksTheMeasuredChoice) {
  auto shown = open();
  tester->tap(byKey(Key("country-nl")));
  tester->pumpAndSettle();
  // All four regions get a fresh row, so no missing time can hold the choice back. New York at 5
  // ms would win but for the tap.
  for (const char* region : {"ru-1", "de-1", "nl-1", "us-1"})
    LocationRttCache::record(region, std::string(region) == "us-1" ? 5 : 80, "picker_probe");
  idle();
  EXPECT_EQ(selectedCity(), "Amsterdam");
}

}  // namespace
}  // namespace quelvo

namespace quelvo {
namespace {

class OrderPlanViewTest : public ChangeLocationBestTest {
 protected:
  // A route whose two new exits become the plan, the entry owned.
  void planOfTwo() {
    services(json::array({service("s1", "ru", "Moscow")}));
    shown = open();
    openBest();
    // The last list names the places to order, New York first and Frankfurt second, which fixes
    // the indexes used in the row keys.
    bestArgs().onPair(latency("ru-1"), {latency("us-1")}, true, {},
                      {latency("us-1"), latency("de-1")});
    // The plan appears only after the intent has been answered, so settling the frames alone would
    // not be enough.
    EXPECT_TRUE(runMainLoopUntil([&] { return page()._planning(); }));
    tester->pumpAndSettle();
    tester->pump();
    tester->pumpAndSettle();
  }
  void resize(double width, double height, double textScale = 1.0) {
    MediaData media;
    media.size = {width, height};
    media.textScale = textScale;
    // The size goes to the tester and into the media data, so that layout constraints and anything
    // reading the media agree.
    tester->setSize(media.size);
    tester->setMedia(media);
    tester->pumpAndSettle();
    tester->pump();
    tester->pumpAndSettle();
  }
  // Held by the fixture because the page stays open after planOfTwo() returns.
  Task<std::any> shown;
};

TEST_F(OrderPlanViewTest, RolesFollowTheEntryAndRemovingTheActiveLastPickActivatesTheNewLast) {
  planOfTwo();
  ASSERT_TRUE(tester->exists(byKey(Key("order-plan-card"))));
  // With an owned entry the first pick is the main exit.
  EXPECT_EQ(tester->textOf(byKey(Key("order-plan-role-0"))),
            upperCase(tr("best_location_plan_main"), "en"));
  EXPECT_EQ(tester->textOf(byKey(Key("order-plan-role-1"))),
            upperCase(tr("best_location_plan_exit"), "en"));
  // Without an owned entry the first pick has to serve as the entry itself, and the roles shift by
  // one.
  EXPECT_EQ(OrderPlanCard::roleKey(0, false), "best_location_plan_entry");
  tester->tap(byKey(Key("order-plan-pick-1")));
  tester->pumpAndSettle();
  EXPECT_EQ(selectedCity(), "Frankfurt");
  tester->tap(byKey(Key("order-plan-remove-1")));
  tester->pumpAndSettle();
  // Index 1 no longer exists after the removal, so the active index must move back to the new last
  // pick.
  EXPECT_EQ(page()._pickIndex, 0);
  EXPECT_EQ(selectedCity(), "New York");
  // A picker choice replaces the active pick; removing the last one ends the plan.
  tester->tap(byKey(Key("country-nl")));
  tester->pumpAndSettle();
  // Still one pick: Amsterdam took the place of New York and was not added to it.
  ASSERT_EQ(page()._picks.size(), 1u);
  EXPECT_EQ(page()._picks[0].country.id, "nl");
  tester->tap(byKey(Key("order-plan-remove-0")));
  tester->pumpAndSettle();
  EXPECT_FALSE(page()._planning());
  EXPECT_FALSE(tester->exists(byKey(Key("order-plan-card"))));
}

// Twenty picks leave no room to add one; a flag is drawn only for a two-letter code.
TEST_F(ChangeLocationBestTest, ThePlanCardAddsUpToTwentyPicksAndFlagsTwoLetterCodes) {
  for (size_t count : {19u, 20u}) {
    SCOPED_TRACE(count);
    OrderPlanCardArgs card;
    for (size_t i = 0; i < count; ++i) {
      OrderPlanPick pick;
      pick.country.id = "c" + std::to_string(i);
      // The first pick alone has a three-letter code, hence one flag fewer than picks: 18 for 19
      // picks, and 19 for 20.
      pick.country.flag = i == 0 ? "deu" : "de";
      pick.city.cityId = "x" + std::to_string(i);
      card.picks.push_back(pick);
    }
    tester->pumpWidget(make<OrderPlanCard>(std::move(card)));
    EXPECT_EQ(tester->exists(byKey(Key("order-plan-add"))), count < 20);
    EXPECT_EQ(tester->count(byType<ServicePlaceFlagWidget>()), count - 1);
  }
}

// The rows name their places as the page does: a country without names by its id.
TEST_F(OrderPlanViewTest, RowsUseThePagesPlaceLabels) {
  planOfTwo();
  EXPECT_TRUE(tester->exists(byText("United States · New York")));
  page()._picks[0].country.names.clear();
  // The names were changed behind the page's back, so an empty setState is needed to make it build
  // again.
  page().setState([] {});
  tester->pumpAndSettle();
  EXPECT_TRUE(tester->exists(byText("us · New York")));
}

TEST_F(OrderPlanViewTest, WideBesideThePickerOnlyWhenWideAndLow) {
  planOfTwo();
  // The page's padding takes 32 of the width; its bar, button and gaps take the rest of the height.
  resize(932, 760);
  const Rect area = tester->rectOf(byKey(Key("order-plan-wide")));
  ASSERT_TRUE(tester->exists(byKey(Key("order-plan-wide"))));
  EXPECT_LT(area.height, 700);
  // 932 less 32 of padding leaves 900, of which the plan card takes 360 and the picker gets what
  // remains.
  EXPECT_EQ(area.width, 900);
  EXPECT_EQ(tester->rectOf(byKey(Key("order-plan-scroll"))).width, 360);
  resize(932, 1000);
  EXPECT_FALSE(tester->exists(byKey(Key("order-plan-wide"))));
  EXPECT_TRUE(tester->exists(byKey(Key("order-plan-picker-box"))));
  // As low as the first window but only 700 wide inside, so the card goes back above the picker.
  resize(732, 760);
  EXPECT_FALSE(tester->exists(byKey(Key("order-plan-wide"))));
  resize(732, 760, 2.0);
  // With text at double size the picker keeps a height of at least 670, even in a window 760 high.
  EXPECT_GE(tester->rectOf(byKey(Key("order-plan-picker-box"))).height, 670);
}

}  // namespace
}  // namespace quelvo
