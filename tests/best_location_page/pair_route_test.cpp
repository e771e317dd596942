// The best-location page's paired route, custom exit rules with the pick sheet, and the
// home-direct option, headless.
#include "page_fixture.h"

namespace quelvo::testing {
namespace {

VpnCountry place(const std::string& country, bool recommended = false) {
  VpnCountry c;
  c.id = country;
  c.flag = country;
  c.recommended = recommended;
  c.names = {{"en", "Land " + country}};
  return c;
}

// Without `ms` the location has no latency and counts as unreachable; the two go together in every
// value built here. Package id and location are the same string, so expectations can name either.
LocationLatency lat(const std::string& country, const std::string& id, std::optional<int> ms,
                    bool recommended = false) {
  LocationLatency l;
  l.country = place(country, recommended);
  l.package.id = id;
  l.package.location = id;
  if (ms) l.rtt = ProbeDuration(std::chrono::milliseconds(*ms));
  l.reachable = ms.has_value();
  return l;
}

std::vector<std::string> ids(const std::vector<LocationLatency>& list) {
  std::vector<std::string> out;
  for (const auto& l : list) out.push_back(l.package.id);
  return out;
}

class PairRouteTest : public BestLocationPageTest {
 protected:
  // A page over a finished pair run, the setup ready.
  void openPair(std::set<std::string> owned = {},
                std::optional<DirectCountry> home = std::nullopt) {
    // Answers must be scripted in `probe` before this call, because the run starts and ends here
    // and the page then opens on a finished outcome.
    make();
    runFirst(BestLocationMode::entryAndExit);
    openReady(std::move(owned), std::move(home));
  }
  void own(std::set<std::string> owned) {
    // Replaces the whole setup, not just the owned ids: a home country given to openReady() is
    // gone afterwards.
    page().setState([&] { page()._setup = setup(std::move(owned)); });
  }
  // Worked out anew at each call from the controller's outcome and the current picks, so it
  // reflects taps made just before.
  BestLocationRoute route() { return page()._route(controller->outcome()); }
};

TEST_F(PairRouteTest, TheEntryPrefersAnOwnedResultWithinTheSlack) {
  make();
  openReady();
  struct Case {
    int best, owned;
    const char* entry;
  };
  // The slack grows with the best latency. At 30 ms an owned result may be 25 ms slower but not
  // 26; at 150 ms it may be 49 ms slower but not 51.
  for (const Case c :
       {Case{30, 55, "own"}, Case{30, 56, "best"}, Case{150, 199, "own"}, Case{150, 201, "best"}}) {
    own({"own"});
    BestLocationResult r{{lat("ru", "best", c.best), lat("de", "own", c.owned)}, "ru"};
    EXPECT_EQ(page()._entryFor(r)->package.id, c.entry) << c.best << "/" << c.owned;
    // Ignoring owned takes the best.
    page()._ignoreOwned = true;
    EXPECT_EQ(page()._entryFor(r)->package.id, "best");
    // Both cases and checks share one page, so the flag has to be put back before the next case.
    page()._ignoreOwned = false;
  }
}

TEST_F(PairRouteTest, ExitCandidatesTakeReachableThenRecommendedThenOtherCountries) {
  make();
  openReady();
  // E2 shares the entry's country and A2 repeats de, so both drop out. A and B answered and come
  // by latency. F did not answer but is recommended, so it passes P although P is listed first. U
  // is left over once four are chosen.
  BestLocationResult r{{lat("ru", "E", 10), lat("ru", "E2", 12), lat("de", "A", 20),
                        lat("de", "A2", 21), lat("nl", "B", 30), lat("pl", "P", std::nullopt),
                        lat("fi", "F", std::nullopt, true), lat("us", "U", std::nullopt)},
                       "ru"};
  EXPECT_EQ(ids(page()._exitsFrom(r, r.ranked[0])), (std::vector<std::string>{"A", "B", "F", "P"}));
  // Without an entry there is nothing to pair with, so no exits are offered.
  EXPECT_TRUE(page()._exitsFrom(r, std::nullopt).empty());
}

TEST_F(PairRouteTest, AlternativesAreTheListPositionsTwoToFourBesideTheExit) {
  make();
  openReady();
  struct Case {
    std::vector<LocationLatency> ranked;
    std::optional<std::string> pickedExit;
    std::vector<std::string> alternatives;
  };
  const auto entry = lat("ru", "E", 10);
  const std::vector<Case> cases = {
      {{entry, lat("de", "A", 20), lat("nl", "B", 30), lat("fi", "C", 40), lat("us", "D", 50)},
       std::nullopt,
       {"B", "C", "D"}},
      {{entry, lat("de", "A", 20)}, std::nullopt, {}},
      {{entry, lat("de", "A", 20), lat("nl", "B", 30), lat("fi", "C", 40), lat("us", "D", 50),
        lat("pl", "X", std::nullopt)},
       "X",
       {"A", "B", "C"}},
  };
  for (const auto& c : cases) {
    // Set for every case, including the empty ones, since the pick stays on the controller and
    // would otherwise carry over. In the last case X takes the first position, A, B and C follow,
    // and D falls outside the three alternatives.
    controller->pairExitPackageId = c.pickedExit;
    const auto r = page()._route({c.ranked, "ru"});
    EXPECT_EQ(ids(r.alternatives), c.alternatives);
    if (c.pickedExit) {
      EXPECT_EQ(r.exit->package.id, *c.pickedExit);  // unreachable, and it stays
    }
  }
}

TEST_F(PairRouteTest, RouteExitsHoldEachPackageOnceInTheirOrderAndNewPicksAreTheUnowned) {
  make();
  openReady();
  own({"E", "A"});
  page()._extraExits = {"B", "C"};
  // B comes in twice, as an extra exit and through the US rule, and must appear once. D is named
  // only by a row without a country, so it joins neither the rules nor the exits.
  controller->customExitRows = {{1, "US", "B"}, {2, std::nullopt, "D"}, {3, "FR", "gone"}};
  const auto r = page()._route({{lat("ru", "E", 10), lat("de", "A", 20), lat("nl", "B", 30),
                                 lat("fi", "C", 40), lat("us", "D", 50)},
                                "ru"});
  EXPECT_EQ(ids(r.routeExits), (std::vector<std::string>{"A", "B", "C"}));
  ASSERT_EQ(r.rules.size(), 1u);  // no country, or an exit not measured: left out
  EXPECT_EQ(r.rules[0].country, "US");
  // E and A are owned, so of the legs E, A, B and C only the last two are new.
  EXPECT_EQ(ids(r.newPicks), (std::vector<std::string>{"B", "C"}));
}

TEST_F(PairRouteTest, AllLegsOwnedUseMineWithNoNewPicksAndTheToggleTakesNewOnes) {
  fastest(*probe);
  openPair({"p-ru-Moscow", "p-de-Frankfurt"});
  EXPECT_EQ(route().entry->package.id, "p-ru-Moscow");
  EXPECT_EQ(route().exit->package.id, "p-de-Frankfurt");
  ASSERT_TRUE(shows("best-location-use-owned-pair"));
  EXPECT_TRUE(showsText(tr("best_location_take_new")));
  tap("best-location-use-owned-pair");
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].entry, "p-ru-Moscow");
  EXPECT_EQ(pairs[0].exits, std::vector<std::string>{"p-de-Frankfurt"});
  EXPECT_TRUE(pairs[0].newPicks.empty());

  // With the toggle on, ownership no longer counts: both legs are offered as new, the entry first,
  // and the button label is built for two.
  tap("best-location-owned-toggle");
  EXPECT_TRUE(showsText(tr("best_location_use_my_vpns")));
  EXPECT_FALSE(showsText(tr("best_location_already_yours")));
  EXPECT_TRUE(showsText(BestLocationPageState::_buyLabel(2)));
  tap("best-location-take-pair");
  EXPECT_EQ(pairs.back().newPicks, (std::vector<std::string>{"p-ru-Moscow", "p-de-Frankfurt"}));
}

TEST_F(PairRouteTest, NothingAbroadShowsTheRouteInSingleModeWithoutTheBackTile) {
  // Only the client's own country answers, which leaves no reachable location abroad. That makes
  // the page show a pair although the run was made in single mode.
  probe->ms = {{"ru-Moscow", 10}};
  make();
  runFirst(BestLocationMode::single);
  openReady();
  EXPECT_TRUE(shows("best-location-entry"));
  EXPECT_FALSE(shows("best-location-switch-to-single"));
  // Unanswered countries still serve as exits, recommended ones first.
  EXPECT_EQ(route().exit->package.id, "p-de-Frankfurt");
  // The exit is chosen by recommendation alone, so it carries no latency to show.
  EXPECT_FALSE(route().exit->rtt);
}

TEST_F(PairRouteTest, ModeTilesSwitchTheViewOfTheSameRun) {
  fastest(*probe);
  openPair();
  // The tile changes the controller's mode, and the finished outcome is shown in the other view
  // without a new start().
  tap("best-location-switch-to-single");
  EXPECT_EQ(controller->mode, BestLocationMode::single);
  EXPECT_TRUE(shows("best-location-choice-de-Frankfurt"));
  tap("best-location-switch-to-pair");
  EXPECT_TRUE(shows("best-location-entry"));
  EXPECT_EQ(probe->ms.size(), 7u);
}

TEST_F(PairRouteTest, PickingThePickedExitAsEntryClearsTheExitPick) {
  fastest(*probe);
  openPair();
  // Written straight to the controller, past the page, so the empty setState below is needed to
  // make the page rebuild with it.
  controller->pairExitPackageId = "p-nl-Amsterdam";
  page().setState([] {});
  settle();
  tap("best-location-change-" + tr("best_location_entry"));
  ASSERT_TRUE(shows("best-location-pick-search"));
  tap("best-location-pick-p-nl-Amsterdam");
  EXPECT_FALSE(shows("best-location-pick-search"));
  EXPECT_EQ(controller->pairEntryPackageId, "p-nl-Amsterdam");
  EXPECT_FALSE(controller->pairExitPackageId);
  EXPECT_EQ(route().entry->package.id, "p-nl-Amsterdam");
  // With the pick cleared the exit is chosen automatically again. It is de-Frankfurt at 40 ms,
  // although ru-Moscow, in the client's own country, answers in 10.
  EXPECT_EQ(route().exit->package.id, "p-de-Frankfurt");
}

TEST_F(PairRouteTest, RuleRowsTakeTheNextIdAndThePairsExitAtTheTap) {
  fastest(*probe);
  openPair();
  for (int i = 0; i < 3; ++i) tap("best-location-custom-add");
  auto rowIds = [&] {
    std::vector<int> out;
    for (const auto& r : controller->customExitRows) out.push_back(r.id);
    return out;
  };
  EXPECT_EQ(rowIds(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(controller->customExitRows[0].exitPackageId, "p-de-Frankfurt");
  // Widget keys carry the row id, not its position, so a removed id must not shift the others.
  // After 1, 2, 3 less 2 the next row is 4, and the gap stays.
  tap("best-location-rule-remove-2");
  controller->pairExitPackageId = "p-fi-Helsinki";
  page().setState([] {});
  settle();
  tap("best-location-custom-add");
  EXPECT_EQ(rowIds(), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(controller->customExitRows.back().exitPackageId, "p-fi-Helsinki");
  // A row stores the package id it got when it was added, so changing the pair's exit to fi later
  // leaves this one at de.
  EXPECT_EQ(controller->customExitRows[0].exitPackageId, "p-de-Frankfurt");
  // Rows without a country are not handed over.
  tap("best-location-take-pair");
  EXPECT_TRUE(pairs.back().rules.empty());
}

TEST_F(PairRouteTest, TheCountryPickerLeavesOutOtherRowsAndTheHomeCountryWhileDirect) {
  fastest(*probe);
  // The home code is lower case while the offered codes are upper case, so leaving it out has to
  // work across case.
  openPair({}, DirectCountry{"de", "Deutschland"});
  controller->customExitRows = {{1, "DE", "p-nl-Amsterdam"},
                                {2, "FR", "p-nl-Amsterdam"},
                                {3, std::nullopt, "p-nl-Amsterdam"}};
  auto keys = [&](int row) {
    std::vector<std::string> out;
    for (const auto& i : page()._countryItems(row)) out.push_back(i.key);
    return out;
  };
  // Of DE, FR, NL and US, the first two belong to the other rows; DE is also the home country.
  EXPECT_EQ(keys(3), (std::vector<std::string>{"NL", "US"}));
  page()._homeDirect = false;
  // A row's own country stays on offer to it, so row 1 still sees DE and loses only FR, held by
  // row 2.
  EXPECT_EQ(keys(1), (std::vector<std::string>{"DE", "NL", "US"}));
  EXPECT_EQ(keys(3), (std::vector<std::string>{"NL", "US"}));
  controller->customExitRows.resize(2);
  // Now no row holds DE, so the home-direct switch alone decides whether row 1 is offered it.
  controller->customExitRows[0].country.reset();
  EXPECT_EQ(keys(1), (std::vector<std::string>{"DE", "NL", "US"}));
  page()._homeDirect = true;
  EXPECT_EQ(keys(1), (std::vector<std::string>{"NL", "US"}));
}

TEST_F(PairRouteTest, TheSheetSearchTrimsIgnoresCaseAndLooksAtLabelNoteAndKey) {
  const std::vector<BestLocationPickItem> items = {
      {.flag = "DE", .key = "p-de-1", .label = "Germany · Frankfurt"},
      {.flag = "NL", .key = "p-nl-1", .label = "Netherlands · Amsterdam", .note = "Already yours"},
      {.flag = std::nullopt, .key = "x", .label = "Elsewhere"}};
  struct Case {
    std::string query;
    std::vector<std::string> keys;
  };
  // Each query can match through one field only: " GER " through the label once trimmed and
  // lowered, "p-nl" through the key, "already" through the note. A blank query keeps every item in
  // its order.
  for (const Case& c :
       {Case{" GER ", {"p-de-1"}}, Case{"p-nl", {"p-nl-1"}}, Case{"already", {"p-nl-1"}},
        Case{"  ", {"p-de-1", "p-nl-1", "x"}}, Case{"zzz", {}}}) {
    std::vector<std::string> got;
    for (const auto& i : BestLocationPageState::_filterItems(items, c.query)) got.push_back(i.key);
    EXPECT_EQ(got, c.keys) << c.query;
  }
}

TEST_F(PairRouteTest, ARuleGetsItsCountryAndExitThroughThePickSheet) {
  fastest(*probe);
  openPair();
  tap("best-location-custom-add");
  tap("best-location-rule-country-1");
  ASSERT_TRUE(shows("best-location-pick-DE"));
  tester->enterText(Key("best-location-pick-search"), "qqq");
  settle();
  EXPECT_TRUE(shows("best-location-pick-nothing"));
  // Matches France. Germany goes, since country items are not found through the names of their
  // cities.
  tester->enterText(Key("best-location-pick-search"), " fra ");
  settle();
  EXPECT_FALSE(shows("best-location-pick-DE"));
  tap("best-location-pick-FR");
  EXPECT_EQ(controller->customExitRows[0].country, "FR");

  tap("best-location-rule-exit-1");
  // The entry's own package is marked and can still be picked; unanswered ones say so.
  EXPECT_TRUE(showsText(tr("best_location_custom_is_entry")));
  tap("best-location-pick-p-us-New York");
  EXPECT_EQ(controller->customExitRows[0].exitPackageId, "p-us-New York");
  tap("best-location-take-pair");
  ASSERT_FALSE(pairs.empty());
  EXPECT_EQ(pairs.back().rules,
            (std::vector<std::pair<std::string, std::string>>{{"FR", "p-us-New York"}}));
  // The pair's own exit comes first and the rule's exit is added after it, so the callback gets
  // every package that the rules refer to.
  EXPECT_EQ(pairs.back().exits, (std::vector<std::string>{"p-de-Frankfurt", "p-us-New York"}));
}

TEST_F(PairRouteTest, OnlyTheLatestHomeLookupCountsAndTheCatalogueNamesIt) {
  fastest(*probe);
  make();
  Completer<std::optional<DirectCountry>> first, second;
  auto a = args(readyTask(setup()));
  a.home = first.future();
  // args() has already run, but its reload callback reads this field only when _retrySetup() asks,
  // so the second lookup is the one returned.
  reloadAnswer = second.future();
  open(a);
  page()._retrySetup();
  // The newer lookup finishes first and the older one after it. The late "de" must not overwrite
  // "nl".
  second.complete(DirectCountry{"nl", "Nederland (server)"});
  first.complete(DirectCountry{"de", "Germany (server)"});
  settle();
  ASSERT_TRUE(page()._home());
  EXPECT_EQ(page()._home()->code, "nl");
  EXPECT_EQ(page()._home()->name, "Netherlands");  // the catalogue's name
  EXPECT_TRUE(shows("best-location-home-direct"));
}

TEST_F(PairRouteTest, HomeFallsBackToTheSetupAndKeepsAServerNameTheCatalogueLacks) {
  make();
  auto a = args(readyTask(setup({}, DirectCountry{"ee", "Eesti"})));
  // This lookup is finished but found nothing, which is what lets the setup's home country
  // through. Since "ee" is not in the catalogue, the name given with it is kept.
  a.home = readyTask(std::optional<DirectCountry>());
  open(a);
  ASSERT_TRUE(page()._home());
  EXPECT_EQ(*page()._home(), (DirectCountry{"ee", "Eesti"}));
  // Nothing about the home data changes here; once isCurrent turns false, the page reports no home
  // at all.
  current = false;
  EXPECT_FALSE(page()._home());
}

TEST_F(PairRouteTest, CallbacksCarryHomeDirectOnlyWhileOnAndAHomeIsKnown) {
  fastest(*probe);
  openPair({}, DirectCountry{"ru", "Russia"});
  EXPECT_TRUE(shows("best-location-home-direct-note"));
  tap("best-location-take-pair");
  EXPECT_TRUE(pairs.back().homeDirect);
  // The note works as a switch: it starts on, as the first handover carried true, and a tap turns
  // it off.
  tap("best-location-home-direct-note");
  EXPECT_FALSE(page()._homeDirect);
  tap("best-location-take-pair");
  EXPECT_FALSE(pairs.back().homeDirect);
  // Unmounting drops the page state along with the switch just turned off, so the next page starts
  // with it on.
  close();

  openPair();  // no home: false even with the switch on
  tap("best-location-take-pair");
  EXPECT_FALSE(pairs.back().homeDirect);
  EXPECT_FALSE(shows("best-location-home-direct-note"));
}

}  // namespace
}  // namespace quelvo::testing

namespace quelvo::testing {
namespace {

TEST(DirectCountryReply, TakesATrimmedTwoLetterCodeAndANameOrTheUpperCasedCode) {
  using nlohmann::json;
  struct Case {
    json reply;
    std::optional<DirectCountry> home;
  };
  // The code is trimmed and lowered, so "RU " becomes "ru", and a missing name falls back to "RU".
  // Three letters or an empty code give no home. An array in place of `data` or of the whole reply
  // must give none too, not throw.
  const std::vector<Case> cases = {
      {{{"data", {{"home_country", "RU "}}}}, DirectCountry{"ru", "RU"}},
      {{{"data", {{"home_country", " de"}, {"home_country_name", " Germany "}}}},
       DirectCountry{"de", "Germany"}},
      {{{"data", {{"home_country", "DEU"}}}}, std::nullopt},
      {{{"data", {{"home_country", ""}}}}, std::nullopt},
      {{{"data", json::object()}}, std::nullopt},
      {{{"data", json::array({"ru"})}}, std::nullopt},
      {json::array(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DirectCountry::fromResponse(c.reply), c.home) << c.reply;
}

}  // namespace
}  // namespace quelvo::testing
