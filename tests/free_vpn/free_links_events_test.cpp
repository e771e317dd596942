// The free page's link through the launch links and the mounted root object, and the free events:
// a failing write stays inside, and home's problem sheet records through the one recorder.
#include <gmock/gmock.h>

#include "../home/home_harness.h"
#include "composition/free_vpn_wiring.h"
#include "my_app.h"
#include "pages/home/view/home_view_seams.h"
#include "services/free_vpn/free_analytics.h"
#include "services/free_vpn/free_vpn_links.h"
#include "services/share_links.h"
#include "startup/startup_fixture.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/navigator.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

TEST(FreeVpnLinksRule, OnlyThePlainFreeLinkIsTaken) {
  // The scheme and host are compared without regard to case, but nothing may follow or surround
  // them: a slash, query, fragment, user name or port each makes the link a different one. The
  // near misses protect the app's other links from being taken by the free page.
  const std::pair<const char*, bool> cases[] = {
      {"quelvovpn://free", true},
      {"QUELVOVPN://FREE", true},
      {"quelvovpn://free/", false},
      {"quelvovpn://free?x=1", false},
      {"quelvovpn://free#top", false},
      {"quelvovpn://me@free", false},
      {"quelvovpn://free:8080", false},
      {"quelvovpn://free/page", false},
      {"quelvo://free", false},
      {"https://free", false},
      {"quelvovpn://gift", false},
      {"free", false},
      {"", false},
  };
  for (const auto& [link, taken] : cases) EXPECT_EQ(FreeVpnLinks::accepts(link), taken) << link;
}

class FreeLinkOpening : public startup_test::StartupFixture {};

// Kept at namespace scope because the replaced opener captures nothing. It outlives a test, so the
// test clears it before use.
std::vector<std::string> gFreeOpened;
// Takes a full second so that a second link can arrive while the first opening is still running.
Task<void> slowFreeOpening() { co_await sleep(1s); }

TEST_F(FreeLinkOpening, TwoLinksWhileTheOpeningRunsOpenTheFreeTabOnce) {
  gFreeOpened.clear();
  auto& s = startupSeams();
  // The call is recorded at once, before the slow task is returned, so a second opening would show
  // up in the list even if it never finished.
  s.openPurchaseEntry.replace([](PurchaseEntry entry, std::string source, std::string) {
    EXPECT_EQ(entry, kFreeTabEntry);
    gFreeOpened.push_back(std::string(purchaseTabName(entry.tab)) + "|" + source);
    return slowFreeOpening();
  });
  // An empty box stands in for the home page, so the app can be mounted without the real page and
  // its loading.
  s.homePage.replace([] { return Widget(SizedBox(0, 0)); });
  tester.pumpWidget(MakeMyApp());
  tester.pump(100ms);
  tester.pumpAndSettle();
  // Mounting the app may already have gone through this seam, so the test compares with the count
  // taken here and not with zero.
  const size_t before = callCount("openPurchaseEntry");

  ShareLinks::instance()._handleUri("quelvovpn://free");
  tester.pump(100ms);
  // Arrives about 100 ms into the one-second opening and must not start another.
  ShareLinks::instance()._handleUri("quelvovpn://free");
  tester.pump(100ms);
  // Runs well past the end of the first opening, so a second one that was merely put off until
  // then would be caught too.
  tester.pump(2s);
  EXPECT_THAT(gFreeOpened, ::testing::ElementsAre("free|free_link"));
  EXPECT_EQ(callCount("openPurchaseEntry"), before + 1);

  // A link the free page refuses goes on to the other handlers and raises nothing.
  s.freeVpnLinkPending.setValue(false);
  ShareLinks::instance()._handleUri("quelvovpn://free/");
  tester.pump(100ms);
  // The flag was cleared by hand just before, so a true value here could only come from the
  // refused link.
  EXPECT_FALSE(FreeVpnLinks::pending().value());
}

struct RecordedFreeEvent {
  std::string name;
  TelemetryProps props;
};
// Both recorders below write into this one list, so each test that reads it has to clear it first.
std::vector<RecordedFreeEvent> gFreeRecorded;

// Records first, then fails only after a sleep. The exception is thrown when track has long
// returned, so it can't be caught by a plain try block around the call.
Task<void> failingFreeWrite(std::string name, TelemetryProps props) {
  gFreeRecorded.push_back({name, props});
  co_await sleep(10ms);
  throw std::runtime_error("journal full");
}

// Covers both ways a write can fail: later, inside a running task, and at once, before there is
// any task.
TEST(FreeAnalyticsDoor, AFailingWriteNeverReachesTheCaller) {
  ScopedFakeScheduler clock;
  gFreeRecorded.clear();
  FreeAnalytics::setRecorderForTest(failingFreeWrite);
  EXPECT_NO_THROW(FreeAnalytics::track(free_events::kReleased, {{"placement", "free_page"}}));
  // This lambda has no co_await or co_return, so it is no coroutine: it throws straight into the
  // code that calls it instead of storing the exception in a task.
  FreeAnalytics::setRecorderForTest(
      [](std::string, TelemetryProps) -> Task<void> { throw std::runtime_error("no pipeline"); });
  EXPECT_NO_THROW(FreeAnalytics::track(free_events::kDeleted));
  // Moves the fake clock past the 10 ms sleep, so the delayed failure happens while the test is
  // still watching.
  clock.advance(1s);
  // Only the first event is here, since the second recorder throws without writing anything down.
  ASSERT_EQ(gFreeRecorded.size(), 1u);
  EXPECT_EQ(gFreeRecorded[0].name, "free_released");
  EXPECT_EQ(gFreeRecorded[0].props, TelemetryProps({{"placement", "free_page"}}));
  // The recorder is shared by the whole process. Left in place, it would still be called for
  // events of later tests.
  FreeAnalytics::setRecorderForTest({});
}

// The co_return is what makes this a coroutine; without it the function would have to build and
// return a Task itself.
Task<void> keptFreeEvent(std::string name, TelemetryProps props) {
  gFreeRecorded.push_back({std::move(name), std::move(props)});
  co_return;
}

class FreeHomeEvents : public testing::HomeHarness {
 protected:
  // The seams are reset before the neighbours are installed, because a reset afterwards could undo
  // what the installation put there. The recorder goes in last, with the list already empty.
  FreeHomeEvents() {
    HomeViewSeams::resetForTest();
    installFreeVpnNeighbours();
    gFreeRecorded.clear();
    FreeAnalytics::setRecorderForTest(keptFreeEvent);
  }
  ~FreeHomeEvents() override {
    FreeAnalytics::setRecorderForTest({});
    HomeViewSeams::resetForTest();
  }
};

TEST_F(FreeHomeEvents, TheProblemSheetsTakeoverReachesTheRecorder) {
  // A single button replaces the real card and answers as the card would. It captures the
  // arguments by value, so they are still there when the tap comes after the builder has returned.
  homeViewSeams().freeProblemCard.replace([](FreeProblemArgs a) {
    return Widget(TextButton({.key = Key("answer-takeover"), .label = "takeover", .onPressed = [a] {
                                a.onAnswer("takeover");
                              }}));
  });
  tester.pumpWidget(
      Navigator({.routes = {{"/", [this](BuildContext&, const RouteSettings&) { return page(); }}},
                 .root = true}));
  settle();
  HomePageState& home = state();
  // The service is written inside rebuild and then settled, so the page has taken it in before the
  // sheet is given the first element of the same list.
  home.rebuild([&] {
    home.model().services._services = {
        testing::serviceOf(testing::serviceJson("free:1", {{"vpn_tier", "free"}}))};
  });
  settle();
  // Started without waiting for it, since the answer comes only from the tap further down.
  spawn(home.notices()._showFreeProblem("free_session_other_device", "",
                                        home.model().services._services[0]),
        "free problem");
  tester.pump(Duration(400));
  settle();
  tester.tap(Key("answer-takeover"));
  tester.pump(Duration(400));
  settle();
  // The answer "takeover" has become one event named "free_takeover_click". Exactly one is
  // expected, so recording it both in the sheet and in home would fail here.
  ASSERT_EQ(gFreeRecorded.size(), 1u);
  EXPECT_EQ(gFreeRecorded[0].name, "free_takeover_click");
  EXPECT_EQ(gFreeRecorded[0].props.value("placement", ""), "home");

  // Home's connect failure and its text go through the free module too.
  gFreeRecorded.clear();
  homeSeams().freeConnectFailed("free_no_seats");
  // Runs the pending work before the list is read, so the check doesn't depend on whether the
  // write finishes at once.
  clock.runUntilIdle();
  ASSERT_EQ(gFreeRecorded.size(), 1u);
  EXPECT_EQ(gFreeRecorded[0].props,
            TelemetryProps({{"placement", "home"}, {"reason", "free_no_seats"}}));
  // The sheet's description: a known reason's own text, else the server's message, else the
  // capabilities' text for the reason.
  auto withMessage = std::make_shared<FreeVpnCapabilities>();
  withMessage->messages["pool_drained"] = {{"en", "The free pool is drained"}};
  EXPECT_EQ(homeSeams().describeFreeError("free_no_seats", "ignored", nullptr),
            UserText::translated("free_error_free_no_seats").display());
  EXPECT_EQ(homeSeams().describeFreeError("pool_drained", "Seats are gone", withMessage),
            "Seats are gone");
  EXPECT_EQ(homeSeams().describeFreeError("pool_drained", "", withMessage),
            "The free pool is drained");

  // The position in the policy decides whether a saved free service stands before the paid ones. A
  // null record and a record with default values both answer no, so home can ask before the
  // capabilities have loaded.
  FreeVpnCapabilities before;
  before.uiPolicy.configuredCardPosition = "before_paid";
  EXPECT_TRUE(homeSeams().savedFreeBeforePaid(&before));
  EXPECT_FALSE(homeSeams().savedFreeBeforePaid(nullptr));
  const FreeVpnCapabilities after;
  EXPECT_FALSE(homeSeams().savedFreeBeforePaid(&after));
}

}  // namespace
}  // namespace quelvo
