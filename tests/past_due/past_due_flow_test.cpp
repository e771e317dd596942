// The past-due flow over a fake home on the fake clock: once per owner, the 30-minute window, a
// page over home, overlapping calls, how the sheet is put away and the re-bind route.
#include "services/past_due/past_due_flow.h"

#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "fake/fake_platform.h"
#include "localization/translations.h"
#include "records/account_calls_fixture.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/past_due/past_due_dismissals.h"
#include "services/prefs/prefs.h"
#include "testing/widget_tester.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/checkout/past_due_payment_sheet.h"
#include "widgets/navigator.h"
#include "widgets/route.h"
#include "widgets/snack_bar.h"
#include "widgets/text.h"

namespace quelvo::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Runs PastDueFlow::maybeShow() over a minimal home page in a widget tester, with a fake backend
// answering the subscription list. A test sets the services and subscriptions, starts a run, waits
// for the sheet or for the end of the task, and answers the sheet with a tap or a pop. The flow
// and the dismissals are process-wide, and dismissals are also kept in Prefs, so a test that needs
// the sheet a second time must first clear whatever holds it back.
constexpr const char* kPastDueListPath = "/subscriptions/recurring?include=store";

// By default a past-due subscription for services 10 and 11 that offers both a re-bind and a
// single payment. Members of `change` replace whole top-level members, so {"status", "active"}
// alone leaves the sheet nothing to offer.
json pastDueFlowSubscription(json change = json::object()) {
  json s = {{"id", 601},
            {"status", "past_due"},
            {"managed_by", "gateway"},
            {"provider", "payssion"},
            {"resubscribe_required", true},
            {"can_pay_renewal", true},
            {"service_ids", {10, 11}},
            {"total_amount", 4.99},
            {"term_months", 1}};
  for (auto it = change.begin(); it != change.end(); ++it) s[it.key()] = it.value();
  return s;
}

class PastDueFlowTest : public AccountCallsTest {
 public:
  void SetUp() override {
    // The base comes first because the backend and the clock used below are its members.
    AccountCallsTest::SetUp();
    Prefs::resetForTest();
    PastDueFlow::resetForTest();
    PastDueDismissals::resetForTest();
    backend->on("GET", kPastDueListPath, [this](const fakes::FakeRequest&) {
      // Shares the lock with setSubscriptions(), so a request never reads a list that is being
      // replaced.
      std::lock_guard lock(mutex);
      return fakes::FakeResponse::success({{"subscriptions", subscriptions}});
    });
    tester = std::make_unique<WidgetTester>(&clock);
    tester->setSize({480, 900});
    tester->pumpWidget(
        SnackBarHost(Navigator({.routes = {{"/",
                                            [this](BuildContext&, const RouteSettings&) {
                                              return Builder([this](BuildContext& c) {
                                                // Keeps the home page's context from its build,
                                                // since maybeShow() needs it. The pump at the end of
                                                // SetUp makes sure it is set before a test calls
                                                // run().
                                                home = &c;
                                                return SizedBox(1, 1);
                                              });
                                            }}},
                                .root = true})));
    tester->pump();
  }
  void TearDown() override {
    // The widgets go before the singletons and the base fixture, so nothing in the tree outlives
    // what it may still use.
    tester->pumpWidget(SizedBox(0, 0));
    tester.reset();
    PageRegistry::resetForTest();
    PastDueFlow::resetForTest();
    PastDueDismissals::resetForTest();
    AccountCallsTest::TearDown();
  }
  // Each service is past due, owned and on a paid tier. Whether a sheet comes up then depends on
  // the ids, the subscriptions and what the flow remembers.
  ActiveServiceList services(std::initializer_list<const char*> ids) {
    ActiveServiceList out;
    for (const char* id : ids) {
      out.push_back(std::make_shared<const ActiveService>(
          ActiveService::fromJson(json{{"id", id},
                                       {"billing_issue", "past_due"},
                                       {"access", "owner"},
                                       {"vpn_tier", "personal"},
                                       {"location", "Amsterdam, Netherlands"}})));
    }
    return out;
  }
  void setSubscriptions(json list) {
    std::lock_guard lock(mutex);
    subscriptions = std::move(list);
  }
  // Runs that end without a sheet look alike from outside; this count tells those that fetched the
  // list from those that stopped earlier.
  size_t reads() { return backend->requests("/subscriptions/recurring").size(); }
  // One run to its end (the sheet, when shown, stays up until a test answers it).
  std::shared_ptr<Task<void>> run(ActiveServiceList list) {
    // The account scope is captured when the run starts, so a test can sign out while it is under
    // way and see the flow notice. The shared pointer lets several runs be started before any is
    // awaited.
    auto task = std::make_shared<Task<void>>(PastDueFlow::maybeShow(
        home, std::move(list), MyAPI::captureAccountRequestScope(), [this] { return homeLive; }));
    tester->pump();
    return task;
  }
  // Pumps a frame in each round, because a run that showed the sheet can end only once the sheet's
  // answer has been processed.
  bool ended(const std::shared_ptr<Task<void>>& task) {
    return runMainLoopUntil([&] {
      tester->pump();
      return task->done();
    });
  }
  // The sheet is up and has finished rising (taps before that may land on the barrier).
  bool sheetUp() {
    const bool up = runMainLoopUntil([&] {
      tester->pump();
      return tester->exists(byKey(Key("pastdue-sheet")));
    });
    tester->pumpAndSettle();
    return up;
  }
  bool shown(const std::string& key) const { return tester->exists(byKey(Key(key))); }

  std::unique_ptr<WidgetTester> tester;
  BuildContext* home = nullptr;
  bool homeLive = true;
  // Guards `subscriptions`, which the backend's handler and the test both touch.
  std::mutex mutex;
  json subscriptions = json::array({pastDueFlowSubscription()});
};

TEST_F(PastDueFlowTest, TheSheetOpensByItsRouteWithItsTextsButtonsAndBarrier) {
  auto shownSheet = run(services({"10"}));
  ASSERT_TRUE(sheetUp());
  // The sheet is the topmost route now, so the current route's name and barrier are the sheet's.
  const Route* route = rootNavigator()->current();
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(route->settings().name, kPastDueSheetRoute);
  EXPECT_EQ(route->barrierColor, Color::argb(0x9E000000));
  for (const char* key : {"pastdue_title", "pastdue_rebind", "pastdue_pay_once", "pastdue_later"})
    EXPECT_TRUE(tester->exists(byText(tr(key)))) << key;
  EXPECT_TRUE(tester->exists(byText("4.99", true)));
  for (const char* key : {"pastdue-close", "pastdue-rebind", "pastdue-pay-once", "pastdue-later"})
    EXPECT_TRUE(shown(key)) << key;
  tester->tap(byKey(Key("pastdue-later")));
  ASSERT_TRUE(ended(shownSheet));
  tester->pumpAndSettle();
  ASSERT_FALSE(shown("pastdue-sheet"));

  // Whatever the route holds is what comes up, and its answer is the flow's.
  pages().add<PastDueSheetArgs>(
      kPastDueSheetRoute,
      [](const PastDueSheetArgs& args) {
        return Text(args.sheet.priceLine, {.key = Key("pastdue-stand-in")});
      },
      PageTransition::sheet);
  // The first answer marked the owner as asked and hid service 10, in memory and in Prefs. All of
  // that is cleared so that the second run gets as far as opening the route.
  PastDueFlow::resetForTest();
  PastDueDismissals::resetForTest();
  Prefs::resetForTest();
  auto standIn = run(services({"10"}));
  ASSERT_TRUE(runMainLoopUntil([&] {
    tester->pump();
    return shown("pastdue-stand-in");
  }));
  EXPECT_FALSE(shown("pastdue-sheet"));
  rootNavigator()->pop(
      std::any(PastDueSheetAnswer{.choice = PastDueChoice::later, .via = "close"}));
  ASSERT_TRUE(ended(standIn));
  EXPECT_EQ(PastDueFlow::_state().lastDismissedVia, std::optional<std::string>("close"));
}

TEST_F(PastDueFlowTest, TheSheetShowsOncePerOwnerEvenWhenNothingWasPaid) {
  auto first = run(services({"10"}));
  ASSERT_TRUE(sheetUp());
  EXPECT_TRUE(shown("pastdue-rebind"));
  EXPECT_TRUE(shown("pastdue-pay-once"));
  tester->tap(byKey(Key("pastdue-later")));
  ASSERT_TRUE(ended(first));
  tester->pumpAndSettle();
  EXPECT_FALSE(shown("pastdue-sheet"));
  // A new service past due for the same owner: nothing, no request.
  const size_t before = reads();
  // Service 10 was hidden by the tap on "later", but 11 was not in that list and is not hidden.
  // Only the mark on the owner can stop this run, and it does so before the request.
  auto second = run(services({"11"}));
  ASSERT_TRUE(ended(second));
  EXPECT_EQ(reads(), before);
  EXPECT_FALSE(shown("pastdue-sheet"));
}

TEST_F(PastDueFlowTest, TheSameSetIsFetchedAgainOnlyAfterThirtyMinutes) {
  // An active subscription gives no entry, so the sheet never shows and the owner is never marked
  // as asked. That leaves the time window as the only thing deciding whether to fetch.
  setSubscriptions(json::array({pastDueFlowSubscription({{"status", "active"}})}));
  ASSERT_TRUE(ended(run(services({"10"}))));
  EXPECT_EQ(reads(), 1u);
  clock.advance(10min);
  ASSERT_TRUE(ended(run(services({"10"}))));
  EXPECT_EQ(reads(), 1u);
  // Now 31 minutes after the first fetch. The run at 10 minutes fetched nothing and did not
  // restart the window, or these 21 minutes would still fall inside it.
  clock.advance(21min);
  ASSERT_TRUE(ended(run(services({"10"}))));
  EXPECT_EQ(reads(), 2u);
  // Another set is fetched at once.
  ASSERT_TRUE(ended(run(services({"10", "11"}))));
  EXPECT_EQ(reads(), 3u);
}

TEST_F(PastDueFlowTest, APageOverHomeClearsTheKeyAndOverlappingCallsAreDropped) {
  // With another page on top the flow still reads the list, but it must not raise the sheet over
  // that page.
  auto cover = MyNavigator::pushToRight(*home, "Other", SizedBox(5, 5));
  tester->pumpAndSettle();
  auto covered = run(services({"10"}));
  // Starts while the first run is still going and is dropped, which is why one read is counted for
  // two calls.
  auto overlapping = run(services({"10"}));
  ASSERT_TRUE(ended(covered));
  ASSERT_TRUE(ended(overlapping));
  EXPECT_EQ(reads(), 1u);
  EXPECT_FALSE(shown("pastdue-sheet"));
  MyNavigator::pop(*home);
  tester->pumpAndSettle();
  // Same services and no time advanced, yet the list is read a second time. The covered run
  // cleared its key, so the 30-minute window does not hold the sheet back once home is on top
  // again.
  auto again = run(services({"10"}));
  ASSERT_TRUE(sheetUp());
  EXPECT_EQ(reads(), 2u);
  tester->tap(byKey(Key("pastdue-later")));
  ASSERT_TRUE(ended(again));
}

TEST_F(PastDueFlowTest, EachWayOfPuttingTheSheetAwayIsReportedAndHidesEveryEntry) {
  struct Case {
    const char* name;
    const char* key;  // none: a tap on the barrier
    const char* via;
  };
  // The reported word is not always the control's name: "later" is reported as "button", and a tap
  // on the barrier as "swipe".
  const Case cases[] = {{"close", "pastdue-close", "close"},
                        {"later", "pastdue-later", "button"},
                        {"barrier", nullptr, "swipe"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case ends in a dismissal, so without these resets only the first would see a sheet.
    PastDueFlow::resetForTest();
    PastDueDismissals::resetForTest();
    Prefs::resetForTest();
    // Subscription 601 covers both services, so the sheet has a second entry to mention and the
    // dismissal has two ids to hide.
    auto task = run(services({"10", "11"}));
    ASSERT_TRUE(sheetUp());
    EXPECT_TRUE(shown("pastdue-others"));
    if (c.key) {
      tester->tap(byKey(Key(c.key)));
    } else {
      // The top left corner of the 480 x 900 window lies outside the sheet, so the tap lands on
      // the barrier.
      tester->tapAt({5, 5});
    }
    ASSERT_TRUE(ended(task));
    EXPECT_EQ(PastDueFlow::_state().lastDismissedVia, std::optional<std::string>(c.via));
    EXPECT_TRUE(PastDueDismissals::instance().isHidden("10"));
    EXPECT_TRUE(PastDueDismissals::instance().isHidden("11"));
    tester->pumpAndSettle();
  }
}

TEST_F(PastDueFlowTest, AnAcceptedRebindOpensItsPageOnceAndRefreshesTheServicesOnce) {
  // Takes the place of the real platform for this test and records the addresses the flow opens.
  fake::FakePlatform platform;
  backend->on("POST", "/subscriptions/recurring/601/resubscribe",
              fakes::FakeResponse::success({{"redirect_url", "https://pay.example/rebind/601"}}));
  auto task = run(services({"10"}));
  ASSERT_TRUE(sheetUp());
  // Read once the sheet is up, so refreshes asked for earlier do not count towards the one
  // expected from the re-bind.
  const int64_t refreshes = ActiveServicesCacheService::refreshRequests().value();
  tester->tap(byKey(Key("pastdue-rebind")));
  ASSERT_TRUE(ended(task));
  // ASSERT and not EXPECT, because the next line reads the first element.
  ASSERT_EQ(platform.urls->launched.size(), 1u);
  EXPECT_EQ(platform.urls->launched[0], "https://pay.example/rebind/601");
  EXPECT_EQ(ActiveServicesCacheService::refreshRequests().value(), refreshes + 1);
  EXPECT_EQ(backend->requests("/subscriptions/recurring/601/resubscribe").size(), 1u);
}

TEST_F(PastDueFlowTest, ARefusedRebindSaysSoAndASignOutDuringItShowsNothing) {
  backend->on("POST", "/subscriptions/recurring/601/resubscribe",
              fakes::FakeResponse::refusal(409, "Card declined"));
  auto task = run(services({"10"}));
  ASSERT_TRUE(sheetUp());
  tester->tap(byKey(Key("pastdue-rebind")));
  ASSERT_TRUE(ended(task));
  tester->pump();
  // The text of the server's refusal is what the user sees.
  EXPECT_TRUE(tester->exists(byText("Card declined")));
  tester->pumpAndSettle();

  // Resetting the flow alone is enough here: a refused re-bind does not hide the service, so the
  // dismissals still let the sheet through.
  PastDueFlow::resetForTest();
  auto slow = fakes::FakeResponse::refusal(409, "Card declined");
  // Holds the answer back so that the sign-out can happen while the request is pending.
  slow.delay = 300ms;
  backend->on("POST", "/subscriptions/recurring/601/resubscribe", slow);
  auto second = run(services({"10"}));
  ASSERT_TRUE(sheetUp());
  tester->tap(byKey(Key("pastdue-rebind")));
  ASSERT_TRUE(runMainLoopUntil(
      [&] { return !backend->requests("/subscriptions/recurring/601/resubscribe").empty(); }));
  MyAPI::_setAccessToken(std::nullopt);  // signed out while the request runs
  // The first run's message may still be on screen, so the check compares counts: an unchanged
  // number means the second refusal added none.
  const size_t before = tester->count(byText("Card declined"));
  ASSERT_TRUE(ended(second));
  tester->pump();
  EXPECT_EQ(tester->count(byText("Card declined")), before);
}

}  // namespace
}  // namespace quelvo::testing
