// The best-location page headless: its life cycle and setup, the intro, measuring and download
// views, the single results with the owned card, the download summary and its notices.
#include <algorithm>

#include "page_fixture.h"

namespace quelvo::testing {
namespace {

TEST_F(BestLocationPageTest, ADefaultPageTakesThePairModeIntoTheControllerAndItsDownloadRules) {
  fastest(*probe);
  make();
  // The controller starts without a mode; opening the page is what writes the pair mode into it.
  ASSERT_FALSE(controller->mode);
  openReady();
  EXPECT_EQ(controller->mode, BestLocationMode::entryAndExit);
  // An open page counts as one in the gate, and closing it brings the count back to 0.
  EXPECT_EQ(SpeedTestGate::bestLocationCount(), 1);
  // The pair card is the selected one; its benefits show the route diagram.
  EXPECT_TRUE(shows("best-location-route-diagram"));

  tap("best-location-full-speed");
  EXPECT_TRUE(controller->fullCheck);
  EXPECT_TRUE(showsText(tr("speed_start")));
  tap("best-location-start");
  // One second leaves the first download unfinished, so the progress view is still up when it is
  // read.
  tester->clock().advance(1s);
  tester->pump();
  // While downloading: the speed so far (3 MiB in 1.5 s) and the amount.
  EXPECT_EQ(tester->textOf(Key("best-location-speed-now")), "16.8 " + tr("speed_unit"));
  // 3 MiB is 25165824 bits, which over 1.5 s makes 16.78 million bits per second, shown as 16.8.
  // The elapsed time loses its fraction, so 1.5 s reads as 1 s.
  EXPECT_EQ(tester->textOf(Key("best-location-speed-amount")), "3.0 MiB · 1 s");
  tester->clock().advance(10s);
  settle();
  // Pair rules: distinct locations, the client's own country included.
  EXPECT_EQ(downloads->asked,
            (std::vector<std::string>{"p-ru-Moscow", "p-de-Frankfurt", "p-de-Berlin"}));
  EXPECT_TRUE(shows("best-location-entry"));
}

TEST_F(BestLocationPageTest, TheTitleIsTheBarsRightHandActionWithTheBackButtonOnTheLeft) {
  fastest(*probe);
  make();
  openReady();
  const Rect bar = tester->rectOf(byTypeName("QuelvoAppBar"));
  const Rect title = tester->rectOf(byText(tr("best_location_title")));
  const Rect back = tester->rectOf(Key("best-location-back"));
  EXPECT_GT(title.left(), bar.center().x) << "not centred: it stands in the right half";
  // The slack of 24 allows for the bar's padding without letting the title drift away from the
  // edge.
  EXPECT_GE(title.right(), bar.right() - 24);
  EXPECT_LT(back.right(), bar.center().x);
}

// Over the same answers the pair mode asks for Moscow, Frankfurt and Berlin. Here Moscow drops out
// as the client's country and Berlin because Frankfurt already stands for Germany, which makes
// room for Amsterdam and Helsinki.
TEST_F(BestLocationPageTest, SingleModeDownloadsSkipTheClientCountryAndTakeOnePerCountry) {
  fastest(*probe);
  make();
  openReady();
  tap("best-location-mode-single");
  EXPECT_EQ(controller->mode, BestLocationMode::single);
  EXPECT_TRUE(shows("best-location-benefits"));
  EXPECT_FALSE(shows("best-location-route-diagram"));
  tap("best-location-full-speed");
  tap("best-location-start");
  tester->clock().advance(15s);
  settle();
  EXPECT_EQ(downloads->asked,
            (std::vector<std::string>{"p-de-Frankfurt", "p-nl-Amsterdam", "p-fi-Helsinki"}));
}

TEST_F(BestLocationPageTest, OpeningOverAFinishedRunShowsItsResultsAtOnceInItsMode) {
  fastest(*probe);
  make();
  // The run ends before the page exists, so the page has to take its mode from the controller
  // instead of applying its pair default.
  runFirst(BestLocationMode::single);
  openReady();
  EXPECT_EQ(controller->mode, BestLocationMode::single);
  EXPECT_TRUE(shows("best-location-choice-de-Frankfurt"));
  EXPECT_TRUE(shows("best-location-choice-nl-Amsterdam"));
  EXPECT_TRUE(shows("best-location-choice-fi-Helsinki"));
  EXPECT_FALSE(shows("best-location-choice-ru-Moscow"));  // the client's own country
  EXPECT_TRUE(shows("best-location-fastest"));
  EXPECT_EQ(probe->ms.size(), 7u);

  // Closing on the results leaves the controller alone.
  close();
  // Closing cancels a run that is still measuring, but finished results must survive it.
  EXPECT_EQ(controller->phase, BestLocationPhase::done);
  EXPECT_EQ(SpeedTestGate::bestLocationCount(), 0);
}

TEST_F(BestLocationPageTest, ARunWindingDownReadsStoppingDisablesTheBoxAndIgnoresStart) {
  fastest(*probe);
  probe->hang = {"pl-Warsaw"};
  make();
  openReady();
  tap("best-location-start");
  ASSERT_EQ(controller->phase, BestLocationPhase::measuring);
  // The phase returns to the intro at once, while running() stays true until Warsaw's held
  // measurement returns. The stopping text, the disabled box and the ignored tap all belong to
  // that gap.
  controller->cancel();
  settle();
  ASSERT_EQ(controller->phase, BestLocationPhase::intro);
  EXPECT_TRUE(showsText(tr("speed_stopping")));
  EXPECT_FALSE(tester->isEnabled(Key("best-location-full-speed")));
  // A start accepted here would lay a second run over the one still winding down.
  tap("best-location-start");
  EXPECT_EQ(controller->phase, BestLocationPhase::intro);

  // Only now can the old run end, which gives back the normal start text and the box.
  probe->release.complete();
  tester->clock().advance(1s);
  settle();
  EXPECT_FALSE(controller->running());
  EXPECT_TRUE(showsText(tr("best_location_start")));
  EXPECT_TRUE(tester->isEnabled(Key("best-location-full-speed")));
}

TEST_F(BestLocationPageTest, ClosingWhileMeasuringCancelsTheRun) {
  fastest(*probe);
  probe->hang = {"pl-Warsaw"};
  make();
  openReady();
  tap("best-location-start");
  ASSERT_EQ(controller->phase, BestLocationPhase::measuring);
  // The run is still held by Warsaw, so the close itself must cancel it and send the event.
  close();
  EXPECT_EQ(controller->phase, BestLocationPhase::intro);
  EXPECT_NE(std::find(events.begin(), events.end(), "best_location_test_cancelled"), events.end());
}

TEST_F(BestLocationPageTest, ANewControllerStartsTheSetupOverAndDropsTheOldOnesAnswers) {
  fastest(*probe);
  make();
  runFirst(BestLocationMode::single);
  // make() replaces the fixture's controller further down, so the old one is kept here to check
  // later that nothing drives it any more.
  const auto first = controller;
  // Two open preparations let the test choose the order in which the old and the new answer
  // arrive.
  Completer<BestLocationSetup> oldSetup, newSetup;
  // The builder reads this shared box on each rebuild. Assigning to it and then notifying swap
  // hands new arguments to the page in place, so its state object lives on, unlike with a freshly
  // opened page.
  auto held = std::make_shared<BestLocationPageArgs>(args(oldSetup.future()));
  ChangeNotifier swap;
  tester->pumpWidget(Navigator({.routes = {{"/",
                                            [held, &swap](BuildContext&, const RouteSettings&) {
                                              return ListenableBuilder(swap, [held](BuildContext&) {
                                                return MakeBestLocationPage(*held);
                                              });
                                            }}},
                                .root = true}));
  settle();
  ASSERT_TRUE(shows("best-location-preparing"));
  // All three fields are moved off their starting values, so that what a restart resets can be
  // told from what it keeps.
  page().setState([&] {
    page()._homeDirect = false;
    page()._ignoreOwned = true;
    page()._extraExits = {"nl-Amsterdam"};
  });

  // New arguments over the same controller change nothing.
  *held = args(readyTask(setup()));
  // The new arguments carry a setup that is already complete. The page still waits on the first
  // one, because the controller has not changed.
  swap.notifyListeners();
  settle();
  EXPECT_TRUE(shows("best-location-preparing"));
  EXPECT_FALSE(page()._homeDirect);

  // Another controller: the setup starts over; the older preparation's answer is dropped.
  make();
  *held = args(newSetup.future());
  swap.notifyListeners();
  settle();
  // The home choice goes back to its start, while the ignore-owned switch and the extra exits are
  // the user's settings and stay.
  EXPECT_TRUE(page()._homeDirect);
  EXPECT_TRUE(page()._ignoreOwned);
  EXPECT_EQ(page()._extraExits, std::set<std::string>{"nl-Amsterdam"});
  // The new controller comes without a mode, so single here was carried over by the page; the
  // default would have been the pair mode.
  EXPECT_EQ(page().mode(), BestLocationMode::single);
  // The old preparation answers after the switch. Taking it would show owned packages gathered for
  // the previous controller.
  oldSetup.complete(setup());
  settle();
  EXPECT_FALSE(page()._setup.has_value());
  // The owned id marks this answer, so the check below can tell it from the old one, whose setup
  // names none.
  newSetup.complete(setup({"p-de-Frankfurt"}));
  settle();
  ASSERT_TRUE(page()._setup.has_value());
  EXPECT_EQ(page()._setup->ownedPackageIds, std::set<std::string>{"p-de-Frankfurt"});

  // The page drives and follows the new controller now; the old run stays as it was.
  const auto firstRun = first->runToken;
  ASSERT_TRUE(shows("best-location-start"));
  tap("best-location-start");
  EXPECT_EQ(controller->phase, BestLocationPhase::done);
  EXPECT_TRUE(shows("best-location-choice-de-Frankfurt"));
  // An unchanged token shows that the tap started nothing on the old controller.
  EXPECT_EQ(first->runToken, firstRun);
  // The tree listens to the local swap by reference, so it must be taken down before swap goes out
  // of scope.
  close();
}
TEST_F(BestLocationPageTest, MeasuringListsSevenRowsAnsweredFirst) {
  // Twelve targets: three answer, eight do not, one is still out.
  std::vector<VpnCountry> countries;
  // With answers for cc, aa and kk and with ll held, eleven of the twelve are done, which is the
  // count the progress text must give.
  const std::vector<std::string> ids = {"aa", "bb", "cc", "dd", "ee", "ff",
                                        "gg", "hh", "ii", "jj", "kk", "ll"};
  for (const auto& id : ids) countries.push_back(pageCountry(id, "Land " + id, {"City"}));
  probe->ms = {{"cc-City", 70}, {"aa-City", 30}, {"kk-City", 20}};
  probe->hang = {"ll-City"};
  make(countries);
  openReady();
  tap("best-location-start");
  tester->clock().advance(1s);
  settle();
  ASSERT_EQ(controller->phase, BestLocationPhase::measuring);
  // The seven places go to the three that answered and four of the eight that did not, so the
  // pending ll gets no row.
  EXPECT_EQ(tester->count(byKeyPrefix("best-location-row-")), 7u);
  EXPECT_TRUE(shows("best-location-row-p-kk-City"));
  EXPECT_TRUE(shows("best-location-row-p-aa-City"));
  EXPECT_TRUE(shows("best-location-row-p-cc-City"));
  EXPECT_EQ(tester->count(byText(tr("best_location_no_answer"))), 4u);
  // kk answered in 20 ms and aa in 30 ms, so kk stands higher although it comes later in the
  // catalogue.
  EXPECT_LT(tester->rectOf(Key("best-location-row-p-kk-City")).y,
            tester->rectOf(Key("best-location-row-p-aa-City")).y);
  EXPECT_TRUE(showsText(trPlural("best_location_progress", 12, {{"done", "11"}, {"total", "12"}})));
}

TEST_F(BestLocationPageTest, TheSetupGatesTheResultsAndOnlyTheNewestPreparationCounts) {
  fastest(*probe);
  make();
  runFirst(BestLocationMode::single);
  // One completer for each preparation, so that they can end in another order than they began.
  Completer<BestLocationSetup> first, second, third;
  open(args(first.future()));
  // The run is already done, yet its choices stay hidden until the setup is known.
  EXPECT_TRUE(shows("best-location-preparing"));
  EXPECT_FALSE(shows("best-location-choice-de-Frankfurt"));

  first.completeError(std::make_exception_ptr(std::runtime_error("owned VPNs unavailable")));
  settle();
  EXPECT_TRUE(showsText(tr("services_invalid_response")));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices.at(0)["reason"], "best_location_setup_failed");

  // A stale controller: the retry does nothing.
  current = false;
  // The retry asks whether the controller is still current before it does anything, so no
  // preparation is begun.
  tap("best-location-setup-retry");
  EXPECT_EQ(preparations, 0);
  current = true;

  // Two retries: the older preparation failing after the newer began changes nothing.
  prepareAnswer = second.future();
  tap("best-location-setup-retry");
  EXPECT_EQ(preparations, 1);
  // A retry reloads the home country as well as preparing the setup again.
  EXPECT_EQ(reloads, 1);
  EXPECT_TRUE(showsText(tr("best_location_preparing")));
  prepareAnswer = third.future();
  // Called on the state directly while the second preparation is still open, so two are pending at
  // once.
  page()._retrySetup();
  // The second preparation has been overtaken. If its failure counted, it would put the error over
  // the third one, which is still running, and add a second notice.
  second.completeError(std::make_exception_ptr(std::runtime_error("late")));
  settle();
  EXPECT_TRUE(showsText(tr("best_location_preparing")));
  third.complete(setup());
  settle();
  EXPECT_TRUE(shows("best-location-choice-de-Frankfurt"));
  EXPECT_EQ(notices.size(), 1u);
}

TEST_F(BestLocationPageTest, AThrowingPreparationShowsAsAFailedSetup) {
  make();
  Completer<BestLocationSetup> first;
  auto a = args(first.future());
  // This lambda is not a coroutine, so it throws from the call itself before any task exists. The
  // page must turn that into the same failed state as a task that ends with an error.
  a.prepareSetup = []() -> Task<BestLocationSetup> { throw std::runtime_error("at once"); };
  open(a);
  // The first failure is only there to bring up the retry button.
  first.completeError(std::make_exception_ptr(std::runtime_error("failed")));
  settle();
  tap("best-location-setup-retry");
  EXPECT_TRUE(showsText(tr("services_invalid_response")));
  EXPECT_TRUE(shows("best-location-setup-retry"));
}

TEST_F(BestLocationPageTest, EarlierResultsListFreshRowsOnePerCityFastestFirstAtMostFive) {
  const WallTime now = tester->clock().wallNow();
  // Frankfurt at 60 ms and Berlin at 30 ms are equally fresh; once they share a city below, only
  // the faster may be listed.
  LocationRttCache::_put("de-Frankfurt", 60, "picker_probe", now - 60s, std::nullopt);
  LocationRttCache::_put("de-Berlin", 30, "picker_probe", now - 60s, std::nullopt);
  // A day has 86400 seconds, so this row is one second too old, and its 20 ms must not put it
  // first.
  LocationRttCache::_put("nl-Amsterdam", 20, "picker_probe", now - 86401s, std::nullopt);
  for (const char* r : {"fi-Helsinki", "us-New York", "pl-Warsaw", "ru-Moscow"})
    LocationRttCache::_put(r, 80, "picker_probe", now - 3600s, std::nullopt);
  std::vector<VpnCountry> countries = catalogue();
  countries[1].packages[0].rawCityId = "frankfurt";  // both packages in one city
  countries[1].packages[1].rawCityId = "frankfurt";
  make(countries);
  openReady();
  ASSERT_TRUE(shows("best-location-earlier"));
  EXPECT_TRUE(shows("best-location-earlier-p-de-Berlin"));
  EXPECT_FALSE(shows("best-location-earlier-p-de-Frankfurt"));
  EXPECT_FALSE(shows("best-location-earlier-p-nl-Amsterdam"));  // older than 24 h
  // Berlin stands for its city, and the four rows of 80 ms make up the rest: 1 + 4 = 5.
  EXPECT_EQ(page()._earlier().size(), 5u);
  EXPECT_EQ(page()._earlier().front().package.id, "p-de-Berlin");
}

TEST_F(BestLocationPageTest, AnOwnedFastestChoiceCarriesTheBadgeAndUsesTheOwnedCallback) {
  fastest(*probe);
  make();
  runFirst(BestLocationMode::single);
  openReady({"p-de-Frankfurt"});
  EXPECT_TRUE(showsText(tr("best_location_already_yours")));
  // The owned badge takes the place of the fastest label, and no separate card is needed when the
  // best choice is owned already.
  EXPECT_FALSE(shows("best-location-fastest"));
  EXPECT_FALSE(shows("best-location-owned-fit"));
  // The package id decides the callback: an id in the owned set goes to the owned one, any other
  // to the new pick.
  tap("best-location-choice-de-Frankfurt");
  EXPECT_EQ(usedOwned, std::vector<std::string>{"p-de-Frankfurt"});
  tap("best-location-choice-nl-Amsterdam");
  EXPECT_EQ(picksNew, std::vector<std::string>{"p-nl-Amsterdam"});
  EXPECT_EQ(lastDirect, false);  // no home country known
}

TEST_F(BestLocationPageTest, TheOwnedCardOffersAnOwnedLocationNearlyAsFast) {
  struct Case {
    int fastest, owned;
    bool offered;
  };
  // The pairs sit on both sides of the limit. With 100 ms as the fastest, 150 is offered and 151
  // is not; with 30 ms, 70 is offered and 71 is not. That fits the larger of one and a half times
  // the fastest and 40 ms more.
  for (const Case c : {Case{100, 149, true}, Case{100, 150, true}, Case{100, 151, false},
                       Case{30, 70, true}, Case{30, 71, false}}) {
    // Germany, the Netherlands and Finland take the three fastest places, which leaves New York to
    // the card. Moscow is owned too and far faster, but must not be offered, being in the client's
    // country.
    probe->ms = {{"de-Frankfurt", c.fastest},
                 {"nl-Amsterdam", c.fastest + 1},
                 {"fi-Helsinki", c.fastest + 2},
                 {"us-New York", c.owned},
                 {"ru-Moscow", 5}};
    // The previous case's rows, also the stored ones, would be reused.
    Prefs::resetForTest();
    LocationRttCache::resetForTest();
    make();
    runFirst(BestLocationMode::single);
    openReady({"p-us-New York", "p-ru-Moscow"});
    EXPECT_EQ(shows("best-location-owned-fit"), c.offered) << c.fastest << "/" << c.owned;
    if (c.offered) {
      tap("best-location-use-owned");
      EXPECT_EQ(usedOwned.back(), "p-us-New York");
    }
    // The page is closed before the next case clears the stores and builds another controller.
    close();
  }
}

TEST_F(BestLocationPageTest, IgnoringOwnedMakesEveryTapANewPick) {
  fastest(*probe);
  make();
  runFirst(BestLocationMode::single);
  openReady({"p-de-Frankfurt", "p-us-New York"});
  // Frankfurt is owned and the fastest, so without this switch it would carry the badge and a tap
  // would go to the owned callback.
  page().setState([&] { page()._ignoreOwned = true; });
  settle();
  EXPECT_FALSE(showsText(tr("best_location_already_yours")));
  EXPECT_FALSE(shows("best-location-owned-fit"));
  tap("best-location-choice-de-Frankfurt");
  EXPECT_EQ(picksNew, std::vector<std::string>{"p-de-Frankfurt"});
  EXPECT_TRUE(usedOwned.empty());
}

TEST_F(BestLocationPageTest, DownloadStatusesFollowValidityAndAreReportedOncePerMeasurement) {
  fastest(*probe);
  // The same 70000 bytes fail when they took 400 ms and count when they took 500 ms, so the
  // duration decides here. The valid one is 560000 bits in half a second, 1.12 million per second,
  // shown as 1.1.
  downloads->answers = {{"p-de-Frankfurt", {70000, 400ms, std::nullopt}},
                        {"p-nl-Amsterdam", {70000, 500ms, std::nullopt}},
                        {"p-fi-Helsinki", {0, 0ms, std::string("rate_limited")}}};
  make();
  // Must be set before the run starts, or it would end after the round-trip times without any
  // download.
  controller->setFullCheck(true);
  runFirst(BestLocationMode::single);
  openReady();
  settle();
  EXPECT_TRUE(showsText(tr("speed_try_later")));
  EXPECT_TRUE(showsText(tr("speed_measurement_failed")));
  EXPECT_TRUE(showsText("1.1 " + tr("speed_unit")));
  // One valid measurement out of three is enough to keep the fallback note away.
  EXPECT_FALSE(shows("best-location-speed-fallback"));
  // A multiset leaves the order of the notices open but still catches one that is sent twice.
  std::multiset<std::string> seen;
  for (const auto& n : notices)
    seen.insert(n["reason"].get<std::string>() + "/" + n["severity"].get<std::string>());
  EXPECT_EQ(seen,
            (std::multiset<std::string>{"speed_measurement_failed/warning", "speed_measured/info",
                                        "speed_rate_limited/warning"}));
  // Rebuilds report nothing again.
  page().setState([] {});
  settle();
  EXPECT_EQ(notices.size(), 3u);
}

TEST_F(BestLocationPageTest, AllDownloadsFailedShowsTheFallbackNote) {
  fastest(*probe);
  // These are the three packages a single-mode run downloads from; all of them have to fail for
  // the note to appear.
  for (const char* id : {"p-de-Frankfurt", "p-nl-Amsterdam", "p-fi-Helsinki"})
    downloads->answers[id] = {0, 0ms, std::string("busy")};
  make();
  controller->setFullCheck(true);
  runFirst(BestLocationMode::single);
  openReady();
  EXPECT_TRUE(shows("best-location-speed-fallback"));
}

TEST_F(BestLocationPageTest, TheBuyLabelTakesThePluralOfItsCount) {
  EXPECT_EQ(BestLocationPageState::_buyLabel(1), "Get 1 location");
  EXPECT_EQ(BestLocationPageState::_buyLabel(5), "Get 5 locations");
}

TEST_F(BestLocationPageTest, AFailedRunOffersARetryWithoutReuse) {
  probe->ms.clear();  // nothing answers
  make();
  runFirst(BestLocationMode::single);
  ASSERT_EQ(controller->phase, BestLocationPhase::failed);
  // Stored only after the failed run, which could otherwise have reused it. The row is a minute
  // old and made for this same network and probe, so nothing but the retry's own rule keeps it
  // from being taken.
  LocationRttCache::_put("de-Frankfurt", 30, "picker_probe", tester->clock().wallNow() - 60s,
                         RttVantage{"net-1", false, std::nullopt}.contextFor(probe.get()));
  openReady();
  EXPECT_TRUE(showsText(tr("best_location_failed")));
  // The live answer of 40 ms lets the retry succeed by measuring; zero reused values then show
  // that the stored 30 ms was passed over.
  probe->ms = {{"de-Frankfurt", 40}};
  tap("best-location-retry");
  tester->clock().advance(30s);
  settle();
  EXPECT_EQ(controller->reused(), 0);
  EXPECT_EQ(controller->phase, BestLocationPhase::done);
}

}  // namespace
}  // namespace quelvo::testing
