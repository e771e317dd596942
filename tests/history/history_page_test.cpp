// What the history page shows and what its actions send, against the fake backend.
#include <gtest/gtest.h>

#include "history/history_page_fixture.h"
#include "support/layout_check.h"
#include "support/lazy_list_check.h"
#include "widgets/paragraph.h"
#include "widgets/suspended_services/suspended_seams.h"

namespace quelvo::testing {
namespace {

using nlohmann::json;

// A larger value is further down the page, so "above" is tested with a less-than. The element must
// be in the tree.
double topOf(WidgetTester& t, const std::string& key) { return t.rectOf(byKey(Key(key))).top(); }

TEST_F(HistoryPageTest, HundredsOfServicesBuildTheCardsInViewEachWithItsPlaceAndReachTheLast) {
  json items = json::array();
  // Services 1 to 150 are active and 151 to 300 canceled, which gives two groups and so two
  // headers.
  for (int i = 1; i <= 300; ++i)
    items.push_back(historyItem(std::to_string(i), i <= 150 ? "active" : "canceled"));
  setList(items);
  open();
  ASSERT_TRUE(loadedAfter(1));
  ASSERT_TRUE(shown("history-card-1"));
  const size_t built = tester->count(byKeyPrefix("history-card-"));
  EXPECT_GT(built, 0u);
  // Far fewer than 300, which shows that cards out of view are not built.
  EXPECT_LT(built, 80u);
  // The intro, two group headers and the 300 cards.
  const auto places = listRowPlaces(*tester);
  ASSERT_FALSE(places.empty());
  // Places count from 1, and the total includes rows that are not built yet: it is 303 although
  // fewer than 80 cards exist.
  EXPECT_EQ(places.front(), (std::pair<int, int>{1, 303}));
  EXPECT_TRUE(scrollListToEnd(*tester, Key("service-history-list"),
                              [&] { return shown("history-card-300"); }));
  // The first card has left the tree again, so scrolling to the end does not pile up built cards.
  EXPECT_FALSE(shown("history-card-1"));
  EXPECT_EQ(listRowPlaces(*tester).back(), (std::pair<int, int>{303, 303}));
}

TEST_F(HistoryPageTest, GroupsComeInTheirOrderAndEachCardOffersWhatItsStatusAllows) {
  // The answer starts with a canceled service, whose group must come last, so the order on the
  // page cannot be the order of the answer.
  setList(json::array({
      historyItem("1", "canceled"),
      historyItem("2", "migrating"),
      historyItem("3", "pending", {{"can_delete", false}}),
      historyItem("4", "pending"),
      historyItem("5", "active", {{"vpn_tier", "free"}}),
      historyItem("6", "suspended", {{"can_delete", false}}),
      historyItem("7", "past_due"),
  }));
  open();
  ASSERT_TRUE(loadedAfter(1));
  const char* order[] = {"suspended", "active", "pending", "unknown", "deleted"};
  // Compares each group with the next; five groups make four comparisons, and the bound keeps i +
  // 1 inside the array.
  for (size_t i = 0; i + 1 < std::size(order); ++i) {
    SCOPED_TRACE(order[i]);
    EXPECT_LT(topOf(*tester, std::string("service-history-group-") + order[i]),
              topOf(*tester, std::string("service-history-group-") + order[i + 1]));
  }
  EXPECT_LT(topOf(*tester, "history-card-5"), topOf(*tester, "history-card-7"));
  // A pending item that may not be deleted shows the button disabled; without a word, none.
  ASSERT_TRUE(shown("history-delete-3"));
  EXPECT_FALSE(tester->isEnabled(byKey(Key("history-delete-3"))));
  EXPECT_FALSE(shown("history-delete-4"));
  // A stopped service that may not be deleted says why.
  EXPECT_FALSE(tester->isEnabled(byKey(Key("history-delete-6"))));
  EXPECT_TRUE(shown("history-delete-unavailable-6"));
  // Being barred from deletion does not bar a service from renewal.
  EXPECT_TRUE(tester->isEnabled(byKey(Key("history-renew-6"))));
  // A free service shows no address; a personal one does.
  EXPECT_FALSE(shown("history-ip-5"));
  EXPECT_TRUE(shown("history-ip-7"));
  // A pending item never shows its paid-until date.
  EXPECT_FALSE(shown("history-paid-until-3"));
  EXPECT_TRUE(shown("history-paid-until-7"));
}

TEST_F(HistoryPageTest, TheTimelineFoldsOutNewestFirstWithoutALineAfterTheLast) {
  // The events come oldest first, so the page has to turn them round. The second service has a
  // single event of a kind the page does not know.
  setList(json::array(
      {historyItem("1", "active",
                   {{"forever", true},
                    {"events", json::array({{{"at", "2026-01-01 10:00"}, {"kind", "created"}},
                                            {{"at", "2026-02-01 10:00"},
                                             {"kind", "canceled"},
                                             {"reason", "refunded"}}})}}),
       historyItem(
           "2", "active",
           {{"events", json::array({{{"at", "2026-01-01 10:00"}, {"kind", "teleported"}}})}})}));
  open();
  ASSERT_TRUE(loadedAfter(1));
  // The item also carries a paid_until date from historyItem(), and forever wins over it.
  EXPECT_EQ(tester->textOf(byKey(Key("history-paid-until-1"))), tr("service_forever"));
  EXPECT_FALSE(shown("history-timeline-1"));
  tester->tap(byKey(Key("history-events-1")));
  tester->pump();
  ASSERT_TRUE(shown("history-timeline-1"));
  // The number at the end of an event key counts from the top of the shown timeline, not from the
  // start of the answer.
  EXPECT_LT(topOf(*tester, "history-event-1-0"), topOf(*tester, "history-event-1-1"));
  EXPECT_TRUE(tester->exists(byText(tr("service_event.canceled"))));
  EXPECT_TRUE(tester->exists(byText(tr("service_end_reason.refunded"))));
  // The line joins an event to the one below it, so of two events only the upper has one.
  EXPECT_TRUE(shown("history-timeline-line-1-0"));
  EXPECT_FALSE(shown("history-timeline-line-1-1"));
  tester->tap(byKey(Key("history-events-2")));
  tester->pump();
  // An unknown kind is shown with the general wording and is not dropped.
  EXPECT_TRUE(tester->exists(byText(tr("service_event.other"))));
  // A single event is also the last one, so it has no line.
  EXPECT_FALSE(shown("history-timeline-line-2-0"));
  // A second tap on the same button folds the timeline in again.
  tester->tap(byKey(Key("history-events-1")));
  tester->pump();
  EXPECT_FALSE(shown("history-timeline-1"));
}

TEST_F(HistoryPageTest, AFailedFirstLoadShowsRetryAndAFailedReloadKeepsTheList) {
  // Set before the page opens, so the very first read is the one refused.
  setFailing(true);
  open();
  ASSERT_TRUE(loadedAfter(1));
  ASSERT_TRUE(shown("service-history-retry"));
  EXPECT_TRUE(state()._errorEpisode);
  // Both answers are changed before the tap, since the retry sends its read straight away.
  setFailing(false);
  setList(json::array({historyItem("1", "active")}));
  tester->tap(byKey(Key("service-history-retry")));
  ASSERT_TRUE(until([&] { return shown("history-card-1"); }));
  EXPECT_FALSE(state()._errorEpisode);
  setFailing(true);
  // Starts a reload through the state itself, as a loaded list offers no retry button to tap.
  spawn(state()._load(), "test reload");
  // The third read: the refused first one, the retry and this reload all count.
  ASSERT_TRUE(loadedAfter(3));
  EXPECT_TRUE(shown("history-card-1"));
  EXPECT_FALSE(shown("service-history-retry"));
  // A failed reload with a list on show does not begin an error episode, unlike the failed first
  // load.
  EXPECT_FALSE(state()._errorEpisode);
}

TEST_F(HistoryPageTest, ALanguageSwitchShowsThatLanguagesCachedListAtOnceAndLoads) {
  setList(json::array({historyItem("1", "active")}));
  open();
  ASSERT_TRUE(loadedAfter(1));
  EXPECT_EQ(languages.back(), "lang=en");
  // What the cache holds in Russian shows before the Russian answer arrives.
  ServiceHistoryCache::write(*state()._consumerAccount, std::string("ru"),
                             {ServiceHistoryItem::fromJson(historyItem("9", "active"))});
  // The cache holds 9 and the server now holds 2, so the card on show tells where the list came
  // from.
  setList(json::array({historyItem("2", "active")}));
  tester->setLocale("ru");
  tester->pump();
  // Checked after a single pump and before any wait for the second read.
  EXPECT_TRUE(shown("history-card-9"));
  ASSERT_TRUE(loadedAfter(2));
  EXPECT_EQ(languages.back(), "lang=ru");
  EXPECT_TRUE(shown("history-card-2"));
  // Reopened in the same account and language, the last list shows at once.
  MyNavigator::pop(state().context());
  tester->pumpAndSettle();
  // The server now has nothing to list, so the card seen right after open() can only be the
  // remembered one.
  setList(json::array());
  open();
  EXPECT_TRUE(shown("history-card-2"));
}

// Whether the text of the box keyed key is shown whole: not cut with an ellipsis or past its lines.
bool shownWhole(WidgetTester& t, const std::string& key) {
  Element* e = t.find(byKey(Key(key)));
  const Paragraph* p = e ? paragraphUnder(*e) : nullptr;
  // Also false when the box or its text is missing, so a failure does not always mean a cut text.
  return p && !p->didExceedMaxLines();
}

// In the 400-wide window, in English and in Russian, a card's place shows whole beside its tier
// and whatever its status says.
TEST_F(HistoryPageTest, APlaceShowsWholeInTheNarrowWindow) {
  tester->setSize({400, 3000});
  // Long place names with four different statuses, so the text beside each place changes in width
  // from card to card.
  setList(json::array({
      historyItem("1", "active",
                  {{"location_name", "Amsterdam, Netherlands"},
                   {"country", "Netherlands"},
                   {"flag", "nl"}}),
      historyItem("2", "suspended",
                  {{"location_name", "London, United Kingdom"},
                   {"country", "United Kingdom"},
                   {"flag", "gb"},
                   {"vpn_tier", "shared"}}),
      historyItem(
          "3", "past_due",
          {{"location_name", "Frankfurt, Germany"}, {"country", "Germany"}, {"flag", "de"}}),
      historyItem("4", "migrating",
                  {{"location_name", "Amsterdam, Netherlands"},
                   {"country", "Netherlands"},
                   {"flag", "nl"}}),
  }));
  // The read to wait for: 1 for English and 2 for Russian. The locale changes while no page is
  // open, so each language costs one read.
  int reads = 1;
  for (const char* language : {"en", "ru"}) {
    SCOPED_TRACE(language);
    tester->setLocale(language);
    open();
    ASSERT_TRUE(loadedAfter(reads++));
    for (const char* id : {"1", "2", "3", "4"}) {
      ASSERT_TRUE(shown(std::string("history-place-") + id)) << id;
      EXPECT_TRUE(shownWhole(*tester, std::string("history-place-") + id)) << id;
      EXPECT_TRUE(shownWhole(*tester, std::string("history-status-") + id)) << id;
    }
    // The page is closed before the next round, as state() and open() work with one page at a
    // time.
    MyNavigator::pop(state().context());
    tester->pumpAndSettle();
  }
}

TEST_F(HistoryPageTest, AConfirmedUnpaidOrderDeleteSendsOnePostWithoutABody) {
  // Both items allow deletion, but only the first has an id that fits the request.
  setList(json::array({historyItem("41", "pending", {{"can_delete", true}}),
                       historyItem("x1", "pending", {{"can_delete", true}})}));
  backend->on("POST", "/services/41/delete-pending", fakes::FakeResponse::success());
  backend->on("GET", "/services/active", fakes::FakeResponse::success(json::array()));
  open();
  ASSERT_TRUE(loadedAfter(1));
  tester->tap(byKey(Key("history-delete-41")));
  ASSERT_TRUE(until([&] { return shown("service-history-delete-confirm-41"); }));
  // The card is held from the moment the question is asked, so a second press cannot ask it again.
  EXPECT_FALSE(tester->isEnabled(byKey(Key("history-delete-41"))));
  tester->tap(byKey(Key("service-history-delete-confirm-41")));
  ASSERT_TRUE(until([&] { return shown("service-history-delete-snack-41"); }));
  const auto sent = backend->requests("/services/41/delete-pending");
  // Exactly one request, and the size is asserted before the first element is read.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_TRUE(sent[0].body.empty());
  EXPECT_TRUE(tester->exists(byText(tr("pending_order_deleted"))));
  // The second read shows that the page loads the list again after a deletion.
  ASSERT_TRUE(loadedAfter(2));

  // An id that is no whole number sends nothing and frees its card.
  const size_t before = backend->requests().size();
  tester->tap(byKey(Key("history-delete-x1")));
  ASSERT_TRUE(until([&] { return shown("service-history-delete-confirm-x1"); }));
  tester->tap(byKey(Key("service-history-delete-confirm-x1")));
  // The id stays in _busy while its action runs. Waiting for it to leave shows that the refused
  // deletion gives the card back.
  ASSERT_TRUE(until([&] { return !state()._busy.contains("x1"); }));
  // The button turns enabled only when the card is rebuilt, so one more pump is needed before the
  // check below.
  tester->pump();
  EXPECT_EQ(backend->requests().size(), before);
  EXPECT_TRUE(tester->isEnabled(byKey(Key("history-delete-x1"))));
}

TEST_F(HistoryPageTest, RestoreSaysSoAndLoadsAgain) {
  setList(json::array({historyItem("15", "canceled", {{"can_restore", true}})}));
  backend->on("POST", "/services/15/restore", fakes::FakeResponse::success());
  backend->on("GET", "/services/active", fakes::FakeResponse::success(json::array()));
  open();
  ASSERT_TRUE(loadedAfter(1));
  // Changed before the tap, so the reload that follows the restore already finds the service
  // active.
  setList(json::array({historyItem("15", "active")}));
  tester->tap(byKey(Key("history-restore-15")));
  ASSERT_TRUE(until([&] { return tester->exists(byText(tr("service_history_restored"))); }));
  const auto sent = backend->requests("/services/15/restore");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Accept"), std::optional<std::string>("application/json"));
  // The count alone would pass as soon as the server has the request; the vanished button shows
  // that the page has taken the answer.
  ASSERT_TRUE(until([&] { return readCount() >= 2 && !shown("history-restore-15"); }));
  EXPECT_TRUE(shown("service-history-group-active"));
}

TEST_F(HistoryPageTest, PayPressedTwiceOpensOneForm) {
  setList(json::array({historyItem(
      "21", "pending", {{"pending_order", {{"service_id", "21"}, {"invoice_id", "inv-21"}}}})}));
  open();
  ASSERT_TRUE(loadedAfter(1));
  tester->tap(byKey(Key("history-pay-21")));
  // No pump between the taps, so the second arrives before a new frame could disable the button.
  tester->tap(byKey(Key("history-pay-21")));
  ASSERT_TRUE(until([&] { return formsOpened() >= 1; }));
  // Gives a second form, if one was on its way, time to open before the exact count.
  tester->pumpAndSettle();
  EXPECT_EQ(formsOpened(), 1);
  // Closing the form reads the list again.
  MyNavigator::pop(*home);
  tester->pumpAndSettle();
  ASSERT_TRUE(loadedAfter(2));
}

TEST_F(HistoryPageTest, TheHubRouteAndTheSuspendedSectionsLinkOpenThePage) {
  // The route is still registered after the reset of the registry in SetUp.
  ASSERT_TRUE(pages().has(kServiceHistoryPageRoute));
  HomeNoticeSeams::resetForTest();
  // Comes after the reset and before the call below, which goes through the seam installed here.
  installServiceHistoryNeighbours();
  homeNoticeSeams().openServiceHistory(home, MyAPI::captureAccountRequestScope(),
                                       [] { return true; });
  // Each of the two ways must open the page and make one read, so the count goes from 1 here to 2
  // below.
  ASSERT_TRUE(loadedAfter(1));
  MyNavigator::pop(state().context());
  tester->pumpAndSettle();
  spawn(pages().open(*home, kServiceHistoryPageRoute), "test hub tile");
  ASSERT_TRUE(loadedAfter(2));
  // The seams are static, so the test puts them back for the tests after it.
  HomeNoticeSeams::resetForTest();
}

TEST_F(HistoryPageTest, AnOpenerThatIsNoLongerCurrentStopsTheLoad) {
  // The opener has already moved on when the page first asks, so not even the first read may be
  // sent.
  bool current = false;
  open({.isCurrent = [&current] { return current; }});
  // Lets the page come to rest, so a count of 0 is not merely a check made too early.
  tester->pumpAndSettle();
  EXPECT_EQ(readCount(), 0);
}

}  // namespace
}  // namespace quelvo::testing
