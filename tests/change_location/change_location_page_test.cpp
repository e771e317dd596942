// The change-location page headless against the fake backend: what each mode loads and shows,
// stale loads, moving a service, and the picker's anchor and background measuring.
#include "pages/change_location/change_location_page.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/best_location/picker_rtt_refresher.h"
#include "localization/translations.h"
#include "pages/change_location/location_picker.h"
#include "records/account_calls_fixture.h"
#include "services/location_rtt_cache/location_rtt_cache.h"
#include "services/my_api/package_list_api.h"
#include "services/telemetry/telemetry_caps.h"
#include "services/telemetry/telemetry_switches.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "support/event_capture.h"
#include "support/temp_dir.h"
#include "testing/nav_tester.h"
#include "testing/widget_tester.h"
#include "utils/app_asset.h"
#include "utils/my_navigator.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/buttons/text_by_icon_button.h"
#include "widgets/navigator.h"
#include "widgets/semantics.h"

namespace quelvo {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using nlohmann::json;

// The same list serves as package name and city name. No city id is given; the page is expected to
// arrive at "new-york" for New-York, and the price id follows the package, "nl-1-1m" for "nl-1".
json package(const std::string& id, const std::string& city) {
  const json names = json::array({{{"lang", "en"}, {"name", city}}});
  return {{"id", id},
          {"names", names},
          {"city_names", names},
          {"location", id},
          {"pricing", json::array({{{"id", id + "-1m"}, {"price", "4.99"}, {"term", "1"}}})}};
}

// The tests lean on this layout: the Netherlands come first although Germany is the recommended
// one, Germany alone has two cities, and there are four cities in all.
json changeLocationPageCatalogue() {
  return json::array({
      {{"id", "nl"},
       {"flag", "nl"},
       {"names", {{{"lang", "en"}, {"name", "Netherlands"}}}},
       {"packages", {package("nl-1", "Amsterdam")}}},
      {{"id", "de"},
       {"flag", "de"},
       {"recommended", true},
       {"names", {{{"lang", "en"}, {"name", "Germany"}}}},
       {"packages", {package("de-1", "Frankfurt"), package("de-2", "Berlin")}}},
      {{"id", "us"},
       {"flag", "us"},
       {"names", {{{"lang", "en"}, {"name", "United States"}}}},
       {"packages", {package("us-1", "New-York")}}},
  });
}

class ChangeLocationPageTest : public testing::AccountCallsTest {
 protected:
  // Background measuring is turned off so that the page sends just the requests a test counts. The
  // root route is a tiny box whose builder stores its context, and open pushes the page from that
  // context.
  void SetUp() override {
    AccountCallsTest::SetUp();
    PackageListApi::resetForTest();
    LocationRttCache::resetForTest();
    PickerRttRefresher::resetForTest();
    PickerRttRefresher::enabled() = false;
    tester = std::make_unique<WidgetTester>(&clock);
    tester->pumpWidget(Navigator({.routes = {{"/",
                                              [this](BuildContext&, const RouteSettings&) {
                                                return Builder([this](BuildContext& c) {
                                                  home = &c;
                                                  return SizedBox(1, 1);
                                                });
                                              }}},
                                  .root = true}));
  }
  // The widgets go before the tester and before the seams, so no page is left that could call a
  // seam being cleared. The base class is torn down last, since it owns the backend and the clock
  // used here.
  void TearDown() override {
    tester->pumpWidget(SizedBox(0, 0));
    tester.reset();
    for (auto* s : {&changeLocationSeams().saveConfigStartTime}) s->replace(nullptr);
    changeLocationSeams().invalidateProfile.replace(nullptr);
    changeLocationSeams().invalidateServices.replace(nullptr);
    changeLocationSeams().reconnectIfActive.replace(nullptr);
    PickerRttRefresher::resetForTest();
    PackageListApi::resetForTest();
    AccountCallsTest::TearDown();
  }

  // Returns the still open result of the route. The frame is drawn but the backend's answer has
  // not been waited for, which lets tests look at the loading state first.
  Task<std::any> open(ChangeLocationArgs args) {
    auto shown = MyNavigator::pushToRightRaw(*home, kChangeLocationPageRoute,
                                             MakeChangeLocationPage(std::move(args)));
    tester->pumpAndSettle();
    return shown;
  }
  // Lets the backend answer every request, then draws.
  void settle(size_t requests) {
    // The number is the total since the last clearing, not the number of new requests. A test that
    // waits for its list with 1 therefore waits for the move after it with 2.
    EXPECT_TRUE(runMainLoopUntil([&] { return backend->requestCount() >= requests; }));
    drainSettled([this] { tester->pump(); }, [this] { tester->pumpAndSettle(); });
  }
  // A service in the arguments is what makes the page change a location instead of taking a new
  // order. Its id is the 42 in the request paths.
  ChangeLocationArgs changeMode() {
    ChangeLocationArgs args;
    ActiveServiceFields fields;
    fields.id = "42";
    args.service = std::make_shared<ActiveService>(fields);
    return args;
  }
  bool shown(const std::string& key) { return tester->exists(byKey(Key(key))); }

  std::unique_ptr<WidgetTester> tester;
  BuildContext* home = nullptr;
};

TEST_F(ChangeLocationPageTest, ChangeModeWaitsForItsFetchAndPreselectsNothing) {
  backend->on("GET", "/services/{id}/available-locations",
              FakeResponse::success(changeLocationPageCatalogue()));
  auto page = open(changeMode());
  EXPECT_TRUE(shown("change-location-loading"));
  EXPECT_FALSE(shown("country-de"));
  settle(1);
  EXPECT_FALSE(shown("change-location-loading"));
  EXPECT_TRUE(shown("country-de"));
  // No country is chosen in this mode, not even the recommended one, so the button below has
  // nothing to submit.
  EXPECT_FALSE(shown("location-summary"));
  // Nothing selected: the move is refused without a request.
  tester->tap(byKey(Key("change-location-button")));
  tester->pumpAndSettle();
  EXPECT_EQ(tester->textOf(byKey(Key("change-location-error"))),
            tr("please_select_location_and_package"));
  EXPECT_TRUE(backend->requests("/services/42/change-location").empty());
}

// The move button's capitals follow the interface language: Turkish keeps its dotted İ, scripts
// without capitals read as the catalog writes them.
TEST_F(ChangeLocationPageTest, TheMoveButtonUpperCasesInTheInterfaceLanguage) {
  backend->on("GET", "/services/{id}/available-locations",
              FakeResponse::success(changeLocationPageCatalogue()));
  const struct {
    const char* code;
    const char* label;
  } cases[] = {
      {"en", "CHANGE LOCATION"},
      {"tr", "KONUMU DE\u011E\u0130\u015ET\u0130R"},
      {"de", "STANDORT \u00C4NDERN"},
      {"fr", "CHANGER D\u2019EMPLACEMENT"},
      {"es", "CAMBIAR DE UBICACI\u00D3N"},
      {"it", "CAMBIA LOCALIT\u00C0"},
      {"pt", "TROCAR LOCALIZA\u00C7\u00C3O"},
      {"id", "GANTI LOKASI"},
      {"ru",
       "\u0421\u041C\u0415\u041D\u0418\u0422\u042C \u041B\u041E\u041A\u0410\u0426\u0418\u042E"},
      {"zh", "\u66F4\u6362\u4F4D\u7F6E"},
      {"ar", "\u062A\u063A\u064A\u064A\u0631 \u0627\u0644\u0645\u0648\u0642\u0639"},
      {"ur", "\u0644\u0648\u06A9\u06CC\u0634\u0646 \u0628\u062F\u0644\u06CC\u06BA"},
  };
  // The backend keeps counting across the languages, so the page opened in round n waits for n
  // requests. A constant 1 would be met at once from the second round on, before the new list had
  // arrived.
  size_t requests = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // Set before the page is opened, so its button is built in this language.
    Translations::setLocale(LocaleTag::parse(c.code));
    auto page = open(changeMode());
    settle(++requests);
    EXPECT_EQ(tester->textOf(byKey(Key("change-location-button"))), c.label);
    // Closed before the next round, so one move button at most is on screen when the text is read.
    MyNavigator::pop(*home);
    tester->pumpAndSettle();
  }
  // The locale is shared by the whole process and would otherwise stay Urdu, the last one of the
  // table.
  Translations::resetForTest();
}

TEST_F(ChangeLocationPageTest, NewOrderShowsTheCachedListWhileItsFetchRunsAndKeepsAPick) {
  backend->on("GET", "/packages/full-list", FakeResponse::success(changeLocationPageCatalogue()));
  // This first call fills the cache. Clearing the requests afterwards makes the single request
  // counted below the page's own.
  ASSERT_TRUE(await(PackageListApi::getFullPackageList()).isSuccess());
  backend->clearRequests();
  auto page = open({});
  // At once: the cached list with the recommended country, while the fetch still runs.
  EXPECT_TRUE(shown("country-de"));
  // With no service and no earlier pick, the recommended country wins over the first in the list,
  // and its first city is taken: Frankfurt, not Amsterdam.
  EXPECT_EQ(tester->textOf(byKey(Key("selected-city"))), "Frankfurt");
  // Picked before the fetch is waited for, so the fresh list arrives after the pick. The page must
  // not go back to the recommended Frankfurt then.
  tester->tap(byKey(Key("country-nl")));
  tester->pumpAndSettle();
  settle(1);
  EXPECT_EQ(backend->requests("/packages/full-list").size(), 1u);
  EXPECT_EQ(tester->textOf(byKey(Key("selected-city"))), "Amsterdam");
}

TEST_F(ChangeLocationPageTest, APendingOrderWaitsForTheFetch) {
  backend->on("GET", "/packages/full-list", FakeResponse::success(changeLocationPageCatalogue()));
  // The cache is filled here too. Without that, the loading sign would prove nothing about the
  // pending order.
  ASSERT_TRUE(await(PackageListApi::getFullPackageList()).isSuccess());
  ChangeLocationArgs args;
  args.pendingOrder = PendingOrder{};
  auto page = open(args);
  EXPECT_TRUE(shown("change-location-loading"));
  EXPECT_FALSE(shown("country-de"));
}

TEST_F(ChangeLocationPageTest, AStaleLoadChangesNothing) {
  // The delay of 30 ms leaves room to change the account, or to leave the page, before the answer
  // is there.
  backend->on(
      "GET", "/services/{id}/available-locations",
      FakeResponse::success(changeLocationPageCatalogue()).after(std::chrono::milliseconds(30)));
  {
    // The account changes before the answer.
    auto page = open(changeMode());
    MyAPI::_setAccessToken(
        "eyJhbGciOiJub25lIn0.eyJjbGllbnRfaWQiOiJhY2MtMiJ9.c");  // {"client_id":"acc-2"}
    settle(1);
    EXPECT_FALSE(shown("country-de"));
    // The late answer belongs to the earlier account and is dropped, so the page goes on showing
    // that it loads.
    EXPECT_TRUE(shown("change-location-loading"));
    completeRoute(*tester, kChangeLocationPageRoute);
  }
  // The page is left before the answer.
  MyAPI::_setAccessToken(testing::kTokenA);
  // The count starts again from zero, so the wait for one request below is about this second page.
  backend->clearRequests();
  auto page = open(changeMode());
  // The route is ended with its load under way; the answer then finds no page, and must neither
  // fail nor bring the page back.
  completeRoute(*tester, kChangeLocationPageRoute);
  settle(1);
  EXPECT_FALSE(shown("change-location-page"));
}

TEST_F(ChangeLocationPageTest, ASuccessfulMoveRunsItsStepsInOrderThenPopsTrue) {
  backend->on("GET", "/services/{id}/available-locations",
              FakeResponse::success(changeLocationPageCatalogue()));
  backend->on("POST", "/services/{id}/change-location", FakeResponse::success());
  // The replacements capture nothing, so they reach the log through a static pointer, which is set
  // to this run's vector before they can be called.
  static std::vector<std::string>* steps = nullptr;
  std::vector<std::string> log;
  steps = &log;
  changeLocationSeams().saveConfigStartTime.replace([](std::string id) -> Task<void> {
    steps->push_back("start " + id);
    return readyTask();
  });
  changeLocationSeams().invalidateProfile.replace(
      [](std::string id, std::function<bool()>) -> Task<void> {
        steps->push_back("profile " + id);
        return readyTask();
      });
  changeLocationSeams().invalidateServices.replace([](std::string id) -> Task<void> {
    steps->push_back("services " + id);
    return readyTask();
  });
  changeLocationSeams().reconnectIfActive.replace(
      [](std::string id, ProtocolAfterMove resolver) -> Task<void> {
        // A missing resolver would change the logged text and so break the exact comparison of the
        // steps below.
        steps->push_back("reconnect " + id + (resolver ? "" : " without resolver"));
        return readyTask();
      });
  auto page = open(changeMode());
  settle(1);
  tester->tap(byKey(Key("country-us")));
  tester->pumpAndSettle();
  tester->tap(byKey(Key("change-location-button")));
  tester->pumpAndSettle();
  // Two requests in all: the list and the move.
  settle(2);
  const auto sent = backend->requests("POST", "/services/42/change-location");
  ASSERT_EQ(sent.size(), 1u);
  // Compared as parsed JSON, so key order does not matter here. Tapping the country chose its only
  // city, which gives "new-york" for the city id.
  EXPECT_EQ(sent[0].json(),
            json::parse(R"({"city_id":"new-york","group_id":"us","ru_open_check":true})"))
      << sent[0].body;
  EXPECT_EQ(log,
            (std::vector<std::string>{"start 42", "profile 42", "services 42", "reconnect 42"}));
  ASSERT_TRUE(page.done());
  // The route's result is true after the last step; the caller learns from it that the service was
  // moved.
  EXPECT_EQ(std::any_cast<bool>(page.get()), true);
}

TEST_F(ChangeLocationPageTest, AMoveToAClosedLocationAsksAndContinuesAcceptingIt) {
  backend->on("GET", "/services/{id}/available-locations",
              FakeResponse::success(changeLocationPageCatalogue()));
  backend->on("POST", "/services/{id}/change-location", [](const FakeRequest& r) {
    // The answer depends on the body: a move without acceptance is refused with an alternative,
    // and the same move with acceptance goes through. This lets one handler serve both attempts.
    const json body = r.json();
    if (body.value("accept_closed", false)) return FakeResponse::success();
    return FakeResponse::json(
        409, {{"status", "error"},
              {"error_code", "location_not_open_from_russia"},
              {"alternatives",
               json::array({{{"group_id", "nl"},
                             {"package_id", "nl-1"},
                             {"flag", "nl"},
                             {"names", {{{"lang", "en"}, {"name", "Netherlands"}}}}}})}});
  });
  // The steps after a move are replaced by ones that finish at once, so the test depends on
  // nothing but the dialog and the two requests.
  changeLocationSeams().saveConfigStartTime.replace(
      [](std::string) -> Task<void> { return readyTask(); });
  changeLocationSeams().invalidateProfile.replace(
      [](std::string, std::function<bool()>) -> Task<void> { return readyTask(); });
  changeLocationSeams().invalidateServices.replace(
      [](std::string) -> Task<void> { return readyTask(); });
  changeLocationSeams().reconnectIfActive.replace(
      [](std::string, ProtocolAfterMove) -> Task<void> { return readyTask(); });
  auto page = open(changeMode());
  settle(1);
  tester->tap(byKey(Key("country-us")));
  tester->pumpAndSettle();
  tester->tap(byKey(Key("change-location-button")));
  settle(2);
  tester->pumpAndSettle();
  ASSERT_TRUE(shown("ru-closed-dialog"));
  // The key of an offered alternative carries its package id, here "nl-1".
  EXPECT_TRUE(shown("ru-closed-alt-nl-1"));
  tester->tap(byKey(Key("ru-closed-anyway")));
  tester->pumpAndSettle();
  // The third request is the repeated move, after the list and the refused one.
  settle(3);
  const auto sent = backend->requests("POST", "/services/42/change-location");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(sent[0].json().contains("accept_closed"));
  EXPECT_EQ(sent[1].json().value("accept_closed", false), true) << sent[1].body;
  ASSERT_TRUE(page.done());
  EXPECT_EQ(std::any_cast<bool>(page.get()), true);
}

TEST_F(ChangeLocationPageTest, AFailedMoveShowsItsTextAndTouchesNothing) {
  backend->on("GET", "/services/{id}/available-locations",
              FakeResponse::success(changeLocationPageCatalogue()));
  // The blanks around the text are part of the case. The page recognises the message and shows its
  // own translated sentence instead.
  backend->on("POST", "/services/{id}/change-location",
              FakeResponse::refusal(400, "  Pricing period mismatch for 12 months "));
  static int touched = 0;
  changeLocationSeams().saveConfigStartTime.replace([](std::string) -> Task<void> {
    ++touched;
    return readyTask();
  });
  auto page = open(changeMode());
  settle(1);
  tester->tap(byKey(Key("country-nl")));
  tester->pumpAndSettle();
  tester->tap(byKey(Key("change-location-button")));
  settle(2);
  EXPECT_EQ(tester->textOf(byKey(Key("change-location-error"))),
            tr("change_location_no_same_term"));
  EXPECT_TRUE(shown("change-location-button"));
  // The first step after a move was not run, and the route has no result: a refused move leaves
  // the page open for another choice.
  EXPECT_EQ(touched, 0);
  EXPECT_FALSE(page.done());
}

// The page with the telemetry pipeline delivering to the same fake backend.
class ChangeLocationPageEvents : public ChangeLocationPageTest {
 protected:
  // The capture takes the backend, so it is created after the base class has set that up. The
  // analytics store is put into a temporary directory of this test.
  void SetUp() override {
    ChangeLocationPageTest::SetUp();
    TelemetryCaps::resetForTest();
    TrialOfferAnalytics::resetForTest(dir.str());
    events = std::make_unique<testing::EventCapture>(*backend);
  }
  void TearDown() override {
    ChangeLocationPageTest::TearDown();
    TrialOfferAnalytics::resetForTest(dir.str());
    TelemetryCaps::resetForTest();
  }
  testing::TempDir dir;
  // The switches are forced for as long as the fixture object lives, so the events are on before a
  // test body starts.
  TestModeSwitch::Force journal{TelemetrySwitches::journal, true};
  TestModeSwitch::Force anonymous{TelemetrySwitches::anonymous, true};
  TestModeSwitch::Force actions{TelemetrySwitches::appActions, true};
  std::unique_ptr<testing::EventCapture> events;
};

TEST_F(ChangeLocationPageEvents, AMoveRecordsTheChosenPlaceAsAChange) {
  backend->on("GET", "/services/{id}/available-locations",
              FakeResponse::success(changeLocationPageCatalogue()));
  backend->on("POST", "/services/{id}/change-location",
              FakeResponse::refusal(400, "Location is full"));
  auto page = open(changeMode());
  // Waits by path and not by number: event deliveries reach the same backend and would upset the
  // totals that settle relies on.
  const auto sentTo = [this](const std::string& path) {
    EXPECT_TRUE(runMainLoopUntil([&] { return !backend->requests(path).empty(); })) << path;
    drainSettled([this] { tester->pump(); }, [this] { tester->pumpAndSettle(); });
  };
  // Whatever earlier pages left queued goes out first.
  const auto flush = [this] {
    // Delivery runs on the fake clock, so the clock has to be driven while waiting or the flush
    // would not end.
    auto flushing = TrialOfferAnalytics::flushNow();
    ASSERT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return flushing.done();
    }));
  };
  sentTo("/services/42/available-locations");
  flush();
  // Taken after the first flush. The later comparison with one more shows that the tap and the
  // move together record a single choice.
  const size_t before = events->propsOf("location_selected").size();
  tester->tap(byKey(Key("country-us")));
  tester->pumpAndSettle();
  tester->tap(byKey(Key("change-location-button")));
  sentTo("/services/42/change-location");
  EXPECT_EQ(tester->textOf(byKey(Key("change-location-error"))), "Location is full");
  flush();
  // The move itself was refused, so the event stands for the place that was asked for, not for a
  // move that worked.
  const auto selected = events->propsOf("location_selected");
  ASSERT_EQ(selected.size(), before + 1);
  EXPECT_EQ(selected.back().value("variant", ""), "change");
  EXPECT_EQ(selected.back().value("group_id", ""), "us");
  EXPECT_EQ(selected.back().value("city_id", ""), "new-york");
}

// The trial's source: Germany's Berlin is the current exit; applying answers `works`.
class FakeNopaySource : public NopayLocationSource {
 public:
  std::vector<VpnCountry> countries() const override {
    return readVpnCountries(RecordJson(changeLocationPageCatalogue()));
  }
  std::optional<std::string> currentId() const override { return "de-2"; }
  // The city's default package is preferred. A city without one falls through to the country's,
  // and nothing is returned when neither has a package.
  std::optional<std::string> exitOf(const VpnCountry& country,
                                    const std::optional<VpnCity>& city) const override {
    if (city)
      if (auto p = city->defaultPackage()) return p->id;
    if (auto p = country.defaultPackage()) return p->id;
    return std::nullopt;
  }
  // Both values are written down before the answer, so refused attempts are in the lists as well.
  Task<bool> apply(std::string exit, BuildContext&, std::string tap) override {
    applied.push_back(exit);
    taps.push_back(tap);
    return readyTask(works);
  }
  std::string failureMessage() const override { return "Trial exit not switched"; }
  bool works = true;
  std::vector<std::string> applied;
  std::vector<std::string> taps;
};

TEST_F(ChangeLocationPageTest, TrialModeShowsTheSourceAndAppliesTheChosenExit) {
  auto source = std::make_shared<FakeNopaySource>();
  source->works = false;
  ChangeLocationArgs args;
  args.nopaySource = source;
  auto page = open(args);
  EXPECT_EQ(backend->requestCount(), 0u);
  // The current exit "de-2" is Berlin, so the page opens on the second German city, not on the
  // recommended country's first one.
  EXPECT_EQ(tester->textOf(byKey(Key("selected-city"))), "Berlin");
  // Applied without a new choice: the preselected "de-2" is sent and refused, and the source's own
  // message is shown. The page stays open, so the second attempt can be made on it.
  tester->tap(byKey(Key("change-location-button")));
  tester->pumpAndSettle();
  EXPECT_EQ(tester->textOf(byKey(Key("change-location-error"))), "Trial exit not switched");
  source->works = true;
  tester->tap(byKey(Key("country-us")));
  tester->pumpAndSettle();
  tester->tap(byKey(Key("change-location-button")));
  tester->pumpAndSettle();
  // The refused first exit is included, and tapping the United States turned the next one into
  // "us-1".
  EXPECT_EQ(source->applied, (std::vector<std::string>{"de-2", "us-1"}));
  EXPECT_EQ(source->taps, (std::vector<std::string>{"apply_location", "apply_location"}));
  ASSERT_TRUE(page.done());
  EXPECT_EQ(std::any_cast<bool>(page.get()), true);
}

// The dialog stands in: each ask answers the next alternative, then dismisses.
struct AlternativeDialog {
  // Static, because ask is installed as a plain function and has no object to keep its state in. A
  // test therefore sets both fields before it installs the function.
  static inline std::vector<RuClosedAlternative> offers;
  static inline int asks = 0;
  static Task<RuClosedOutcome> ask(BuildContext*, MoveRequest) {
    RuClosedOutcome outcome;
    // With two offers, ask 0 returns the first, ask 1 the second, and a third ask would return an
    // outcome without an alternative.
    if (asks < static_cast<int>(offers.size())) outcome.alternative = offers[asks];
    ++asks;
    return readyTask(std::move(outcome));
  }
};

TEST_F(ChangeLocationPageTest, AChosenAlternativeIsSelectedAndSubmittedOnlyWhenItIsListed) {
  backend->on("GET", "/services/{id}/available-locations",
              FakeResponse::success(changeLocationPageCatalogue()));
  AlternativeDialog::asks = 0;
  // The first names a package that is not in the list, but its city "berlin" is, so Germany's
  // Berlin can be selected and submitted again. The second names a group the list does not have.
  AlternativeDialog::offers = {
      RuClosedAlternative{.groupId = "de", .packageId = "none", .cityId = "berlin"},
      RuClosedAlternative{.groupId = "xx", .packageId = "xx-1"}};
  changeLocationSeams().requestAskingRuClosed.replace(AlternativeDialog::ask);
  auto page = open(changeMode());
  settle(1);
  tester->tap(byKey(Key("country-us")));
  tester->pumpAndSettle();
  tester->tap(byKey(Key("change-location-button")));
  tester->pumpAndSettle();
  // Berlin (by its city id) was selected and asked for again; the unknown group ends it.
  EXPECT_EQ(AlternativeDialog::asks, 2);
  EXPECT_EQ(tester->textOf(byKey(Key("selected-city"))), "Berlin");
  EXPECT_TRUE(shown("change-location-button"));
  EXPECT_FALSE(shown("change-location-error"));
  // The shared TearDown clears the four seams that follow a move but not this one, so it is
  // cleared here.
  changeLocationSeams().requestAskingRuClosed.replace(nullptr);
}

TEST(ChangeLocationTexts, MoveFailuresAndTheFreeEntry) {
  // Each row holds the message, the error code and the expected text. The code wins over any
  // message, known phrases become a translated sentence, other text is shown trimmed, and a blank
  // or missing message gives the general error.
  const std::vector<std::tuple<std::optional<std::string>, std::optional<std::string>, std::string>>
      cases = {
          {"Anything", "location_price_higher", tr("change_location_price_higher")},
          {"  Pricing period mismatch for 12 months ", std::nullopt,
           tr("change_location_no_same_term")},
          {"No package in group x", std::nullopt, tr("change_location_no_same_term")},
          {" Location is full ", std::nullopt, "Location is full"},
          {"   ", std::nullopt, tr("unexpected_error")},
          {std::nullopt, std::nullopt, tr("unexpected_error")},
      };
  for (const auto& [message, code, text] : cases)
    EXPECT_EQ(ChangeLocationPage::moveFailureText(message, code), text) << message.value_or("none");

  ChangeLocationArgs free;
  free.showFreeEntry = true;
  free.freeEntryPlacement = "top";
  EXPECT_TRUE(ChangeLocationPage::freeEntryAllowed(free));
  // Works on a copy of the allowed arguments and changes one thing, so every refusal below comes
  // from that change alone and the changes do not add up.
  auto without = [&](auto change) {
    ChangeLocationArgs a = free;
    change(a);
    return ChangeLocationPage::freeEntryAllowed(a);
  };
  EXPECT_FALSE(without([](ChangeLocationArgs& a) { a.trialOffer = true; }));
  EXPECT_FALSE(without([](ChangeLocationArgs& a) { a.pendingOrder = PendingOrder{}; }));
  EXPECT_FALSE(without([](ChangeLocationArgs& a) { a.shared = true; }));
  EXPECT_FALSE(without([](ChangeLocationArgs& a) {
    a.service = std::make_shared<ActiveService>(ActiveServiceFields{});
  }));
  EXPECT_FALSE(without([](ChangeLocationArgs& a) { a.freeEntryPlacement = "hidden"; }));
}

// A picker whose owner passes the reported choice back, as the page does.
class PickerHost : public StatefulWidget {
 public:
  std::vector<VpnCountry> countries;
  ProbeFactory probe = nullptr;
  std::function<void()> onFindBest;
  // When set, the find-best card shows this result instead of its general text.
  std::optional<LocationLatency> keptBest;
  std::unique_ptr<StateBase> createState() const override;
};
class PickerHostState : public State<PickerHost> {
 public:
  Widget build(BuildContext&) override {
    LocationPickerArgs a;
    // A list set on the state takes the place of the widget's own, which lets a test swap the
    // catalogue without mounting a new host.
    a.countries = countries ? *countries : widget().countries;
    a.selectedCountryId = country;
    a.selectedCityId = city;
    a.rttProbe = widget().probe;
    a.onFindBest = widget().onFindBest;
    a.keptBest = widget().keptBest;
    // The picker is given its selection from outside. Without this step back through setState, a
    // tap would be reported but the chosen city on screen would not change.
    a.onSelected = [this](const VpnCountry& c, const VpnCity& ci) {
      setState([&] {
        country = c.id;
        city = ci.cityId;
      });
    };
    // A bounded size gives the list something to scroll in, which the lazy row and scroll line
    // checks need.
    return SizedBox(400, 700, make<LocationPicker>(a));
  }
  // The start is Amsterdam, so the Netherlands are the first anchor. A catalogue without "nl"
  // simply has nothing that matches.
  std::optional<std::string> country{"nl"};
  std::optional<std::string> city{"amsterdam"};
  std::optional<std::vector<VpnCountry>> countries;
};
std::unique_ptr<StateBase> PickerHost::createState() const {
  return std::make_unique<PickerHostState>();
}

std::vector<VpnCountry> readCatalogue() {
  return readVpnCountries(RecordJson(changeLocationPageCatalogue()));
}

// Reads the order from the screen: rows are sorted by their top edge, whatever their place in the
// widget tree. Rows that are not built are missing from the result.
std::vector<std::string> countryOrder(WidgetTester& t) {
  std::vector<std::pair<double, std::string>> rows;
  for (Element* e : t.findAll(byKeyPrefix("country-")))
    rows.emplace_back(t.rectOf(Key(e->widget()->key)).top(), e->widget()->key.value());
  std::sort(rows.begin(), rows.end());
  std::vector<std::string> out;
  for (auto& [y, k] : rows) out.push_back(k);
  return out;
}

TEST(LocationPicker, ARowTapKeepsTheAnchorAndASearchChoiceMovesIt) {
  ScopedFakeScheduler clock;
  WidgetTester t(&clock);
  auto host = std::make_shared<PickerHost>();
  host->countries = readCatalogue();
  t.pumpWidget(Widget(host));
  EXPECT_EQ(countryOrder(t), (std::vector<std::string>{"country-nl", "country-de", "country-us"}));
  t.tap(byKey(Key("country-us")));
  t.pumpAndSettle();
  // The tapped country stays third. Were it moved to the top, the rows would shift under the
  // user's pointer.
  EXPECT_EQ(countryOrder(t), (std::vector<std::string>{"country-nl", "country-de", "country-us"}));
  EXPECT_EQ(t.textOf(byKey(Key("selected-city"))), "New-York");

  // Blanks only are no search; hyphens only are one without words, matching every city.
  t.enterText(byKey(Key("location-search")), "   ");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(byKey(Key("location-list"))));
  EXPECT_FALSE(t.exists(byKey(Key("location-search-count"))));
  // Not blank, so it counts as a search, but it leaves no word to compare, and all four cities
  // match.
  t.enterText(byKey(Key("location-search")), " -_ ");
  t.pumpAndSettle();
  EXPECT_EQ(t.textOf(byKey(Key("location-search-count"))),
            tr("location_search_count", {{"count", "4"}}));
  t.enterText(byKey(Key("location-search")), "berl");
  t.pumpAndSettle();
  EXPECT_EQ(t.count(byKeyPrefix("location-result-")), 1u);
  t.tap(byKey(Key("location-result-de-berlin")));
  t.pumpAndSettle();
  t.tap(byKey(Key("location-search-clear")));
  t.pumpAndSettle();
  // The choice came from the results, so Germany moves to the top once the search is cleared, and
  // the others keep their order behind it.
  EXPECT_EQ(countryOrder(t), (std::vector<std::string>{"country-de", "country-nl", "country-us"}));
  // Arrow down leaves the search field for the next control; the field keeps arrow left.
  t.tap(byKey(Key("location-search")));
  t.pumpAndSettle();
  t.sendKey("ArrowLeft");
  t.pumpAndSettle();
  ASSERT_TRUE(t.hasFocus(byKey(Key("location-search"))));
  // While an input method composes, the arrows are its own.
  t.enterComposing("be");
  t.pumpAndSettle();
  t.sendKey("ArrowDown");
  t.pumpAndSettle();
  ASSERT_TRUE(t.hasFocus(byKey(Key("location-search"))));
  // Once the composed text is committed, the same key that was held back above moves the focus.
  t.commitComposing();
  t.pumpAndSettle();
  t.sendKey("ArrowDown");
  t.pumpAndSettle();
  EXPECT_FALSE(t.hasFocus(byKey(Key("location-search"))));
  // Germany has two cities: the link opens the choice.
  ASSERT_TRUE(t.exists(byKey(Key("location-change"))));
  t.tap(byKey(Key("location-change")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(byKey(Key("city-choice"))));
  // The link and the opened choice exclude each other.
  EXPECT_FALSE(t.exists(byKey(Key("location-change"))));
}

// A picker over a catalogue in a host that passes each choice back, on the fake clock.
class LocationPickerShown : public ::testing::Test {
 protected:
  // The host can be changed before it is mounted. A second call within a test puts the new host
  // into the same tester in place of the first.
  std::shared_ptr<PickerHost> show(std::vector<VpnCountry> countries,
                                   std::function<void(PickerHost&)> setUp = {}) {
    auto host = std::make_shared<PickerHost>();
    host->countries = std::move(countries);
    if (setUp) setUp(*host);
    t.pumpWidget(Widget(host));
    t.pumpAndSettle();
    return host;
  }
  ScopedFakeScheduler clock;
  WidgetTester t{&clock};
};

TEST_F(LocationPickerShown, TheFindBestCardShowsOnlyWithItsActionAndNamesAKeptResult) {
  show(readCatalogue());
  EXPECT_FALSE(t.exists(byKey(Key("find-best-location"))));

  int opened = 0;
  show(readCatalogue(), [&opened](PickerHost& h) { h.onFindBest = [&opened] { ++opened; }; });
  EXPECT_TRUE(t.exists(byText(tr("best_location_button"))));
  EXPECT_EQ(t.textOf(byKey(Key("find-best-hint"))), tr("best_location_button_hint"));
  t.tap(byKey(Key("find-best-location")));
  EXPECT_EQ(opened, 1);

  LocationLatency kept;
  // Index 1 is Germany and its package 1 is Berlin, so the hint reads Germany, Berlin and then the
  // 42 ms, with a dot between the parts.
  kept.country = readCatalogue()[1];
  kept.package = kept.country.packages[1];
  kept.rtt = ProbeDuration(std::chrono::milliseconds(42));
  kept.reachable = true;
  show(readCatalogue(), [&kept](PickerHost& h) {
    h.onFindBest = [] {};
    h.keptBest = kept;
  });
  EXPECT_TRUE(t.exists(byText(tr("best_location_show_result"))));
  EXPECT_EQ(t.textOf(byKey(Key("find-best-hint"))),
            "Germany \u00B7 Berlin \u00B7 " + tr("best_location_ms", {{"ms", "42"}}));
}

TEST(LocationPicker, ReachBadgesFollowTheCatalogue) {
  ScopedFakeScheduler clock;
  WidgetTester t(&clock);
  json countries = changeLocationPageCatalogue();
  countries[1]["ru_warning"] = true;  // recommended Germany: no reach badge at all
  countries[1]["ru_reach"] = "ok";
  countries[0]["ru_reach"] = "ok";  // the Netherlands and Amsterdam work from Russia
  countries[0]["packages"][0]["ru_reach"] = "ok";
  countries[2]["ru_warning"] = true;
  auto host = std::make_shared<PickerHost>();
  host->countries = readVpnCountries(RecordJson(countries));
  t.pumpWidget(Widget(host));
  EXPECT_EQ(t.count(byKey(Key("location-recommended"))), 1u);
  // The host starts on Amsterdam, so the good mark is there twice, and the note belongs to that
  // selection.
  EXPECT_EQ(t.count(byKey(Key("location-ru-ok"))), 2u);  // the row and the selection's note
  EXPECT_EQ(t.count(byKey(Key("location-ru-ok-note"))), 1u);
  // Two countries carry the warning flag, but Germany's recommendation takes its place, which
  // leaves the one of the United States.
  EXPECT_EQ(t.count(byKey(Key("location-ru-warning"))), 1u);
}

// Counts the probes handed out; every measurement waits until the test lets it go.
struct HeldProbe : LocationProbe {
  // A measurement waits on whichever gate is in place when it starts. Replacing the gate later
  // does not free those that already wait on the old one.
  Task<std::optional<ProbeDuration>> measure(const VpnPackage&) override { return gate.future(); }
  static inline Completer<std::optional<ProbeDuration>> gate;
  static inline int leases = 0;
};
ProbeLease heldLease() {
  // The picker takes one lease for a run over the whole list, so counting leases counts runs and
  // not packages.
  ++HeldProbe::leases;
  return {nullptr, std::make_shared<HeldProbe>()};
}

TEST(LocationPicker, ASecondMeasureDuringARunGivesExactlyOneMoreRun) {
  ScopedFakeScheduler clock;
  LocationRttCache::resetForTest();
  PickerRttRefresher::resetForTest();
  // These statics outlive a test, so they are set back before the picker is mounted.
  HeldProbe::leases = 0;
  HeldProbe::gate = {};
  WidgetTester t(&clock);
  auto host = std::make_shared<PickerHost>();
  auto countries = readCatalogue();
  // The shared catalogue has no probe addresses, so they are added to give the run something to
  // measure.
  for (auto& c : countries)
    for (auto& p : c.packages) p.probeUrl = "https://probe.test/" + p.id;
  host->countries = countries;
  host->probe = heldLease;
  t.pumpWidget(Widget(host));
  t.pumpAndSettle();
  EXPECT_EQ(HeldProbe::leases, 1);
  // Another list while the run waits: no second run yet.
  auto& state = t.stateOf<PickerHostState>(byType<PickerHost>());
  // The list without its last country differs from the one being measured, which asks for another
  // measurement while the first still waits.
  state.setState(
      [&] { state.countries = std::vector<VpnCountry>(countries.begin(), countries.end() - 1); });
  t.pumpAndSettle();
  EXPECT_EQ(HeldProbe::leases, 1);
  HeldProbe::gate.complete(ProbeDuration(std::chrono::milliseconds(40)));
  // The old gate is opened first, then a new one is put in its place before time is pumped.
  // Measurements that the second run starts during the pump wait on the new gate, so that run
  // stays open for the check.
  HeldProbe::gate = {};
  t.pump(Duration(100));
  EXPECT_EQ(HeldProbe::leases, 2);
  // The second run ends without a value. The two pumps give a third run the chance to start, and
  // none may, since nothing new was asked for meanwhile.
  HeldProbe::gate.complete(std::nullopt);
  t.pump(Duration(100));
  t.pump(Duration(100));
  EXPECT_EQ(HeldProbe::leases, 2);
  // The picker is removed before the refresher and the cache are reset, so it cannot use them
  // afterwards.
  t.pumpWidget(SizedBox(0, 0));
  PickerRttRefresher::resetForTest();
  LocationRttCache::resetForTest();
}

// Counting from 100 gives every id three digits: 30 countries run from c100 to c129, so a search
// for "c1" finds them all.
std::vector<VpnCountry> manyCountries(int n) {
  json list = json::array();
  for (int i = 0; i < n; ++i) {
    const std::string id = "c" + std::to_string(100 + i);
    list.push_back({{"id", id},
                    {"flag", "xx"},
                    {"names", {{{"lang", "en"}, {"name", "Country " + id}}}},
                    {"packages", {package(id + "-1", "City " + id)}}});
  }
  return readVpnCountries(RecordJson(list));
}

TEST_F(LocationPickerShown, BuildsRowsLazilyAndLinesTheTopOnlyWhileScrolled) {
  show(manyCountries(40));
  EXPECT_LT(t.count(byKeyPrefix("country-")), 40u);
  const Key line("location-picker-scroll-line");
  EXPECT_EQ(t.opacityOf(line), 0);
  // Dragging up by 300 scrolls the list down. The later drag of 900 the other way goes well beyond
  // the distance back to the top.
  t.drag(byKey(Key("location-list")), Offset(0, -300));
  t.pumpAndSettle();
  EXPECT_EQ(t.opacityOf(line), 1);
  // Back at the top, and pulled past it: the overscroll leaves the line hidden.
  t.drag(byKey(Key("location-list")), Offset(0, 900));
  t.pumpAndSettle();
  EXPECT_EQ(t.opacityOf(line), 0);
  t.drag(byKey(Key("location-list")), Offset(0, -300));
  t.pumpAndSettle();
  // Asserted first, because the check after typing means something only if the line was visible
  // before.
  ASSERT_EQ(t.opacityOf(line), 1);
  // Typing starts over at the top.
  t.enterText(byKey(Key("location-search")), "city");
  // The search replaces the scrolled list by results that start at the top, so the line has to be
  // hidden again.
  t.pumpAndSettle();
  EXPECT_EQ(t.opacityOf(line), 0);
}

TEST_F(LocationPickerShown, TheResultCountIsLiveAndADragOnTheResultsDropsTheKeyboard) {
  show(manyCountries(30));
  t.tap(byKey(Key("location-search")));
  t.enterText(byKey(Key("location-search")), "city c1");
  t.pumpAndSettle();
  const std::string count = tr("location_search_count", {{"count", "30"}});
  bool announced = false;
  // The lambda calls itself for the children, which needs the named std::function. A node counts
  // only when it is live and holds the count as well, since a plain label would not be announced.
  std::function<void(const SemanticsNode&)> walk = [&](const SemanticsNode& n) {
    if (n.data.live && n.data.label.find(count) != std::string::npos) announced = true;
    for (const auto& c : n.children) walk(c);
  };
  walk(collectSemantics(t.view()));
  EXPECT_TRUE(announced);
  // Confirms that typing left the field focused, so the loss of focus after the drag is caused by
  // the drag.
  ASSERT_TRUE(t.hasFocus(byKey(Key("location-search"))));
  t.drag(byKey(Key("location-results")), Offset(0, -200));
  t.pumpAndSettle();
  EXPECT_FALSE(t.hasFocus(byKey(Key("location-search"))));
}

TEST_F(LocationPickerShown, TheCityChoiceStaysOpenForACityAndClosesForAnotherCountry) {
  show(readCatalogue());
  t.tap(byKey(Key("country-de")));
  t.pumpAndSettle();
  t.tap(byKey(Key("location-change")));
  t.pumpAndSettle();
  // Choosing a city in the same country keeps the choice open, so another can be tried at once; a
  // tap on a different country's row closes it.
  t.tap(byKey(Key("city-de-berlin")));
  t.pumpAndSettle();
  EXPECT_EQ(t.textOf(byKey(Key("selected-city"))), "Berlin");
  EXPECT_TRUE(t.exists(byKey(Key("city-choice"))));
  EXPECT_FALSE(t.exists(byKey(Key("location-change"))));
  t.tap(byKey(Key("country-nl")));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byKey(Key("city-choice"))));
}

TEST_F(ChangeLocationPageTest, TheFreeEntryShowsTheLimitsItWasGiven) {
  backend->on("GET", "/packages/full-list", FakeResponse::success(changeLocationPageCatalogue()));
  // Answers the calls beyond the package list with an empty success, so the free entry is not
  // disturbed by a missing route.
  backend->setFallback([](const FakeRequest&) { return FakeResponse::success(json::object()); });
  ChangeLocationArgs args;
  args.showFreeEntry = true;
  args.freeEntryPlacement = "bottom";
  FreeVpnLimits limits;
  limits.maxClients = 4;
  // The rate of 7 has to turn up in the button's text, which shows that the given limits are used.
  limits.rateMbps = 7;
  args.freeLimits = limits;
  auto page = open(args);
  settle(1);
  ASSERT_TRUE(shown("checkout-free-activation"));
  EXPECT_TRUE(tester->exists(byText(tr("free_entry_button", {{"rate", "7"}}))));
}

TEST_F(ChangeLocationPageTest, AFailedLoadOffersARetryAndATapOutsideDropsTheKeyboard) {
  int asked = 0;
  backend->on("GET", "/services/{id}/available-locations", [&asked](const FakeRequest&) {
    // The first call is refused and later ones get the list, so the retry succeeds without
    // registering a new answer.
    return ++asked == 1 ? FakeResponse::refusal(400, "Catalogue down")
                        : FakeResponse::success(changeLocationPageCatalogue());
  });
  auto page = open(changeMode());
  settle(1);
  EXPECT_EQ(tester->textOf(byKey(Key("change-location-error"))), "Catalogue down");
  Element* retry = tester->find(byKey(Key("change-location-retry")));
  ASSERT_NE(retry, nullptr);
  const auto* button = retry->widget().as<TextByIconButtonWidget>();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->o.iconAsset, appAsset("assets/images/buttons/home/add_dark.png"));
  tester->tap(byKey(Key("change-location-retry")));
  // The refused load and its retry make two requests.
  settle(2);
  EXPECT_TRUE(shown("country-de"));
  EXPECT_FALSE(shown("change-location-retry"));
  EXPECT_FALSE(shown("change-location-error"));

  tester->tap(byKey(Key("location-search")));
  tester->pumpAndSettle();
  ASSERT_TRUE(tester->hasFocus(byKey(Key("location-search"))));
  const Rect below = tester->rectOf(byKey(Key("change-location-button")));
  // The point lies 8 to the left of the move button at half its height, so the tap lands beside
  // the button and does not start a move.
  tester->tapAt(Offset(below.left() - 8, below.center().y));
  tester->pumpAndSettle();
  EXPECT_FALSE(tester->hasFocus(byKey(Key("location-search"))));
}

}  // namespace
}  // namespace quelvo
