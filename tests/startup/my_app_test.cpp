// The root object: pending-link openers, life-cycle reactions and the token timer; the navigator
// wait; notification taps.
#include "my_app.h"

#include <gmock/gmock.h>

#include "channels/app_lifecycle.h"
#include "fake/fake_platform.h"
#include "features/gift/gift_links.h"
#include "features/nopay/home/nopay_end_notices.h"
#include "pages/accept_share_page.h"
#include "services/my_api/client_diagnostics.h"
#include "services/page_route_args.h"
#include "services/startup/startup_steps.h"
#include "startup/startup_fixture.h"
#include "utils/app_routes.h"
#include "utils/navigator_ready.h"
#include "utils/page_registry.h"
#include "utils/tv_device.h"
#include "widgets/basic.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

namespace quelvo::startup_test {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

// Lists the routes from the bottom up, so the home's "/" comes first and the open page last.
// Without a mounted navigator the list is empty.
std::vector<std::string> routeNames() {
  std::vector<std::string> out;
  if (auto* nav = navigatorOfKey(oskelNavigatorKey()))
    for (const auto& r : nav->routes()) out.push_back(r->name());
  return out;
}

// The application's life cycle as a test moves it.
class FakeLifecycle : public AppLifecycle {
 public:
  AppLifecycleState state() override { return state_; }
  // Listeners stay registered for the life of the fake: the returned Subscription is a default one
  // with no link to the list.
  Subscription addStateListener(std::function<void(AppLifecycleState)> listener) override {
    listeners_.push_back(std::move(listener));
    return Subscription();
  }
  void setExitHandler(std::function<Task<void>()> handler) override { exit_ = std::move(handler); }
  // The state is stored before the listeners run, so one that calls state() sees the new value.
  // They run at once, inside this call.
  void setState(AppLifecycleState s) {
    state_ = s;
    for (auto& l : listeners_) l(s);
  }

 private:
  AppLifecycleState state_ = AppLifecycleState::resumed;
  std::vector<std::function<void(AppLifecycleState)>> listeners_;
  std::function<Task<void>()> exit_;
};

// A code that is always pending, whatever was opened before; it is never cleared.
Task<std::optional<std::string>> pendingCode() { co_return std::string("CODE-1"); }

class MyAppTest : public StartupFixture {
 protected:
  // Builds the whole application and lets its start finish. Seams the start reads must be replaced
  // before this call. The 100 ms give the pending-link openers time to run, and pumpAndSettle then
  // completes the page transitions.
  void mount() {
    // A plain home: the signed-out placeholder home would open the login page over it.
    startupSeams().homePage.replace([] { return Widget(SizedBox(0, 0)); });
    tester.pumpWidget(MakeMyApp());
    tester.pump(100ms);
    tester.pumpAndSettle();
  }
};

// A link's page, standing in for the real one.
Widget stubPage() { return SizedBox(1, 1); }

// The pending connect link as the notifier holds it (the real seams read the keyring).
Task<std::optional<std::string>> notifiedExternalServer() {
  // Reads the notifier when the task runs, so it sees a link that was replaced in the meantime.
  co_return startupSeams().externalServerPending.value();
}
Task<void> clearNotifiedExternalServer() {
  startupSeams().externalServerPending.setValue(std::nullopt);
  co_return;
}
// Makes the read and the clear work on the same notifier value. Replacing only one of them would
// let a cleared link come back, or leave a handled one pending.
void externalServerFromNotifier(StartupSeams& s) {
  s.pendingExternalServer.replace(notifiedExternalServer);
  s.clearExternalServer.replace(clearNotifiedExternalServer);
}

// Each opener that waits for the navigator pushes its named route once, also when its notifier
// fires again while its page is open.
TEST_F(MyAppTest, EachPendingLinkOpenerPushesItsNamedRouteOnce) {
  // The arrange step runs before the application is mounted and makes a link pending at start;
  // fireAgain runs while the link's page is open.
  struct Case {
    const char* route;
    std::function<void(StartupSeams&)> arrange;
    std::function<void(StartupSeams&)> fireAgain;
  };
  const std::vector<Case> cases{
      {kGiftRedeemRoute,
       [](StartupSeams& s) { s.pendingGift.replace([] { return pendingCode(); }); },
       [](StartupSeams& s) { s.giftCodePending.setValue("CODE-2"); }},
      {kBusinessInvitationRoute,
       [](StartupSeams& s) { s.pendingBusinessInvite.replace([] { return pendingCode(); }); },
       [](StartupSeams& s) { s.businessInvitePending.setValue("T-2"); }},
      {kDeviceLinkRoute,
       [](StartupSeams& s) {
         // This link needs both the notifier's value and the pending read.
         s.deviceLinkCodePending.setValue("CODE-1");
         s.pendingDeviceLink.replace([] { return pendingCode(); });
       },
       [](StartupSeams& s) { s.deviceLinkCodePending.setValue("CODE-2"); }},
      {kExternalServerImportRoute,
       [](StartupSeams& s) {
         // The seams are redirected before the value is set, so that the opener reads the very
         // link the notifier holds.
         externalServerFromNotifier(s);
         s.externalServerPending.setValue("vless://x");
       },
       [](StartupSeams& s) { s.externalServerPending.setValue("vless://y"); }},
      {kAcceptShareRoute,
       [](StartupSeams& s) { s.pendingShareToken.replace([] { return pendingCode(); }); },
       [](StartupSeams& s) { s.shareTokenPending.setValue("S-2"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route);
    // gtest runs SetUp once for each test, not for each case, so the loop calls it again to give
    // every case fresh seams.
    SetUp();
    auto& s = startupSeams();
    // Each link's page (a link whose page is missing is dropped).
    PageRegistry::resetForTest();
    // The pages are registered after the registry reset and before mounting, because the openers
    // look their route up as soon as they run.
    pages().add<GiftRedeemArgs>(kGiftRedeemRoute, [](const GiftRedeemArgs&) { return stubPage(); });
    for (const char* route :
         {kBusinessInvitationRoute, kDeviceLinkRoute, kExternalServerImportRoute})
      pages().add<LinkPageArgs>(route, [](const LinkPageArgs&) { return stubPage(); });
    pages().add<AcceptSharePageArgs>(kAcceptShareRoute,
                                     [](const AcceptSharePageArgs&) { return stubPage(); });
    c.arrange(s);
    mount();
    EXPECT_THAT(routeNames(), ElementsAre("/", c.route));
    EXPECT_EQ(ClientDiagnostics::screen(),
              std::optional<std::string>(c.route));  // the route observer
    // A second value on the same notifier, for example CODE-2 after CODE-1, must not put another
    // page on top of the open one.
    c.fireAgain(s);
    tester.pump(100ms);
    tester.pumpAndSettle();
    EXPECT_THAT(routeNames(), ElementsAre("/", c.route));
    // Takes the tree down before the next case resets the seams it listens to.
    tester.pumpWidget(nullptr);
  }
}

// A gift link keeps its code pending: the root opens the redeem page at once and again at the
// next start, until the page handles the code.
TEST_F(MyAppTest, AGiftLinkOpensTheRedeemPageNowAndAtTheNextStart) {
  installGiftLinks();
  pages().add<GiftRedeemArgs>(kGiftRedeemRoute, [](const GiftRedeemArgs&) { return stubPage(); });
  mount();
  // Nothing is pending yet, so the page that follows can come only from the link considered next.
  ASSERT_THAT(routeNames(), ElementsAre("/"));
  const Task<bool> considered =
      GiftLinks::instance().consider("quelvovpn://gift/abcd-efgh-ijkl-mnop");
  // The task may need the main loop as well as the fake clock, so each turn of the loop also moves
  // the clock by 10 ms.
  ASSERT_TRUE(runMainLoopUntil([&] {
    tester.pump(10ms);
    return considered.done();
  }));
  EXPECT_TRUE(considered.get());
  tester.pump(100ms);
  tester.pumpAndSettle();
  EXPECT_THAT(routeNames(), ElementsAre("/", kGiftRedeemRoute));

  // Unmounting and mounting again stands for the next start. The stub page never handles the code,
  // so it is still pending and opens the page a second time.
  tester.pumpWidget(nullptr);
  mount();
  // Waits for the second route to appear, as the stored code is read asynchronously.
  ASSERT_TRUE(runMainLoopUntil([&] {
    tester.pump(10ms);
    return routeNames().size() == 2;
  }));
  EXPECT_THAT(routeNames(), ElementsAre("/", kGiftRedeemRoute));
}

TEST_F(MyAppTest, ClosingTheExternalServerPageClearsOnlyTheLinkItOpened) {
  auto& s = startupSeams();
  externalServerFromNotifier(s);
  s.externalServerPending.setValue("vless://first");
  mount();
  ASSERT_THAT(routeNames(), ElementsAre("/", kExternalServerImportRoute));
  s.externalServerPending.setValue("vless://second");
  navigatorOfKey(oskelNavigatorKey())->pop();
  tester.pump(100ms);
  tester.pumpAndSettle();
  EXPECT_EQ(s.externalServerPending.value(), std::optional<std::string>("vless://second"));
}

TEST_F(MyAppTest, ATakenExternalServerLinkShowsTheWindowAndAClearedOneDoesNot) {
  auto& s = startupSeams();
  int shown = 0;
  s.trayReady.replace([] { return true; });
  // Counts the calls, so the test can tell one request for the window from none or two.
  s.showWindow.replace([&shown] { ++shown; });
  externalServerFromNotifier(s);
  mount();
  s.externalServerPending.setValue("vless://first");
  tester.pump(100ms);
  tester.pumpAndSettle();
  ASSERT_THAT(routeNames(), ElementsAre("/", kExternalServerImportRoute));
  EXPECT_EQ(shown, 1);
  // Clearing also fires the notifier, but carries no link. The count has to stay at 1, or the
  // window would jump up whenever a link was finished.
  s.externalServerPending.setValue(std::nullopt);
  tester.pump(100ms);
  EXPECT_EQ(shown, 1);
}

// Stays unfinished for one second of the test's clock, which is the window in which further links
// have to wait.
Task<void> slowPurchase() { co_await sleep(1s); }

TEST_F(MyAppTest, PurchaseLinksOpenOneAfterAnotherAndTheFreeLinkOpensTheFreeTab) {
  // Static, so the replaced seam can write to it without a capture; cleared because a static keeps
  // its content between runs.
  static std::vector<std::string> opened;
  opened.clear();
  auto& s = startupSeams();
  s.openPurchaseEntry.replace([](PurchaseEntry entry, std::string source, std::string link) {
    opened.push_back(std::string(purchaseTabName(entry.tab)) + "|" + source + "|" + link);
    return slowPurchase();
  });
  // The first link is set before mounting and opens at start, the second while the first purchase
  // call is still running.
  s.purchaseLinkPending.setValue(PendingPurchaseLink{
      .entry = {.tab = PurchaseTab::personal}, .link = "quelvo://buy/1", .source = "link"});
  mount();
  s.purchaseLinkPending.setValue(PendingPurchaseLink{
      .entry = {.tab = PurchaseTab::shared}, .link = "quelvo://buy/2", .source = "link"});
  tester.pump(100ms);
  EXPECT_EQ(opened.size(), 1u);  // the second waits for the first's purchase call
  // Two seconds carry the clock past the one-second purchase; the extra pump gives the second link
  // its turn.
  tester.pump(2s);
  tester.pump(1s);
  EXPECT_THAT(opened, ElementsAre("personal|link|quelvo://buy/1", "shared|link|quelvo://buy/2"));
  s.freeVpnLinkPending.setValue(true);
  tester.pump(100ms);
  tester.pump(1s);
  // The free link has no address of its own, so the last part is empty and the source reads
  // free_link.
  EXPECT_EQ(opened.back(), "free|free_link|");
  // The flag is taken back once handled, so the next start does not open the free tab again.
  EXPECT_FALSE(s.freeVpnLinkPending.value());
}

TEST_F(MyAppTest, ANewerPurchaseLinkReplacesTheOneWaitingBehindAnOpening) {
  static std::vector<std::string> opened;
  opened.clear();
  auto& s = startupSeams();
  s.openPurchaseEntry.replace([](PurchaseEntry, std::string, std::string link) {
    opened.push_back(link);
    return slowPurchase();
  });
  s.purchaseLinkPending.setValue(
      PendingPurchaseLink{.entry = {}, .link = "quelvo://buy/1", .source = "link"});
  mount();
  // Both links arrive during the first purchase. There is a single waiting place, so buy/3
  // overwrites buy/2 and the latter never opens.
  for (const char* link : {"quelvo://buy/2", "quelvo://buy/3"}) {
    s.purchaseLinkPending.setValue(
        PendingPurchaseLink{.entry = {}, .link = link, .source = "link"});
    tester.pump(100ms);
  }
  // Enough time for two purchases in a row, so a wrongly kept buy/2 would show up in the list as
  // well.
  tester.pump(2s);
  tester.pump(1s);
  tester.pump(2s);
  EXPECT_THAT(opened, ElementsAre("quelvo://buy/1", "quelvo://buy/3"));
}

TEST_F(MyAppTest, LifecycleRecordsEveryChangeAndResumesWarmOnlyAfterTheBackground) {
  fake::FakePlatform platform;
  auto lifecycle = std::make_shared<FakeLifecycle>();
  // Provided before mounting, so the application registers its listener with the fake.
  platform.registry.registrarFor("lifecycle").provide<AppLifecycle>(lifecycle);
  static std::vector<std::string> records;
  static std::vector<bool> opens;
  records.clear();
  opens.clear();
  auto& s = startupSeams();
  s.recordDiagnostic.replace([](std::string name, std::map<std::string, std::string> props) {
    records.push_back(name + ":" + props["state"]);
  });
  // The flag tells a cold start from a warm one; a return from the background has to record false.
  s.recordAppOpen.replace([](bool cold) {
    opens.push_back(cold);
    return nothing();
  });
  static int refreshes;
  refreshes = 0;
  s.refreshToken.replace([] {
    ++refreshes;
    return noText();
  });
  mount();
  lifecycle->setState(AppLifecycleState::inactive);
  lifecycle->setState(AppLifecycleState::resumed);
  EXPECT_TRUE(opens.empty());  // inactive is not the background
  // 600 s is below the refresh period of 840 s, so the timer is still waiting when the window is
  // hidden.
  tester.pump(600s);
  lifecycle->setState(AppLifecycleState::hidden);
  // Together with the 600 s before, this makes 1200 s. A timer that kept running would have fired
  // at 840 s.
  tester.pump(600s);
  EXPECT_EQ(refreshes, 0);  // the timer is cancelled in the background
  lifecycle->setState(AppLifecycleState::resumed);
  EXPECT_THAT(opens, ElementsAre(false));
  EXPECT_THAT(records, ElementsAre("app_lifecycle:inactive", "app_lifecycle:resumed",
                                   "app_lifecycle:hidden", "app_lifecycle:resumed"));
  // The resume starts a whole new period and does not count the time before it: nothing at 839 s,
  // one refresh at 840 s.
  tester.pump(839s);
  EXPECT_EQ(refreshes, 0);
  tester.pump(1s);  // 840 s after the resume
  EXPECT_EQ(refreshes, 1);
}

Task<std::optional<std::string>> otherCode() { co_return std::string("OTHER"); }

// The entry's installs put the neighbour behind its seam; a replacement stands in until null puts
// the installed behaviour back, and a reset leaves only the inert default.
TEST_F(MyAppTest, InstalledNeighboursAnswerUntilReplacedAndAResetLeavesTheInertDefault) {
  // The seeded preference is what the installed gift neighbour reads, so GIFT-1 proves that the
  // real one answered.
  Prefs::resetForTest({{"gift_pending_code", std::string("GIFT-1")}});
  // Calls the seam anew each time, so every check meets the behaviour in force at that moment. The
  // 10 ms pump lets the task finish.
  auto pendingGift = [this] {
    auto pending = startupSeams().pendingGift();
    tester.pump(10ms);
    EXPECT_TRUE(pending.done());
    return pending.get();
  };
  EXPECT_EQ(pendingGift(), std::optional<std::string>("GIFT-1"));
  startupSeams().pendingGift.replace(otherCode);
  EXPECT_EQ(pendingGift(), std::optional<std::string>("OTHER"));
  // Null removes the replacement, not the installed behaviour underneath it.
  startupSeams().pendingGift.replace(nullptr);
  EXPECT_EQ(pendingGift(), std::optional<std::string>("GIFT-1"));
  StartupSeams::resetForTest();
  EXPECT_EQ(pendingGift(), std::nullopt);
  // The reset empties the call log too: of the four reads only the last is listed. The inert
  // default is logged under the neighbour's name like any other call.
  EXPECT_EQ(StartupSeams::calls(), std::vector<std::string>{"GiftLinks::pending"});
}

// Pages call seams on every build: a long run keeps a bounded log that still ends with the newest.
TEST_F(MyAppTest, TheSeamCallLogStaysBoundedAndKeepsTheNewestCalls) {
  StartupSeams::clearCalls();
  // With the read that follows, this makes 10001 calls, far above the 4096 entries the log may
  // hold.
  for (int i = 0; i < 10000; ++i) startupSeams().installNopayBoot();
  auto pending = startupSeams().pendingGift();
  tester.pump(10ms);
  const auto& calls = StartupSeams::calls();
  EXPECT_LE(calls.size(), 4096u);
  EXPECT_GE(calls.size(), 2048u);
  EXPECT_EQ(calls.back(), "GiftLinks::pending");
  // The entry before the last must be the newest of the repeated calls, which shows that trimming
  // drops old entries and keeps the order.
  EXPECT_EQ(calls[calls.size() - 2], "NopayBoot::install");
}

// The navigator wait looks at once and then every 50 ms, for 10 s.
TEST_F(MyAppTest, NavigatorWhenReadyPollsEveryFiftyMillisecondsForTenSeconds) {
  GlobalKey key("late navigator");
  tester.pumpWidget(SizedBox(10, 10));
  const MonoTime t0 = clock.now();
  std::optional<int64_t> foundAt;
  auto found = navigatorWhenReady(key);
  found.onDone([&] {
    foundAt = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - t0).count();
  });
  // The looks at 0, 50 and 100 ms find nothing. The navigator is mounted at 120 ms, so the look at
  // 150 ms is the first that can succeed.
  tester.pump(120ms);
  tester.pumpWidget(Navigator(
      {.key = key,
       .routes = {{"/", [](BuildContext&, const RouteSettings&) { return SizedBox(10, 10); }}}}));
  tester.pump(100ms);
  ASSERT_TRUE(foundAt.has_value());
  EXPECT_GE(*foundAt, 100);
  EXPECT_LE(*foundAt, 150);
  EXPECT_NE(found.get(), nullptr);

  GlobalKey never("never");
  const MonoTime t1 = clock.now();
  std::optional<int64_t> gaveUpAt;
  auto none = navigatorWhenReady(never);
  none.onDone([&] {
    gaveUpAt = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - t1).count();
  });
  // Just short of the limit the wait must still be open; 200 ms later, at 10100 ms, it must have
  // given up with a null navigator.
  tester.pump(9900ms);
  EXPECT_FALSE(gaveUpAt.has_value());
  tester.pump(200ms);
  ASSERT_TRUE(gaveUpAt.has_value());
  EXPECT_GE(*gaveUpAt, 10000);
  EXPECT_LE(*gaveUpAt, 10050);
  EXPECT_EQ(none.get(), nullptr);
}

// A notification tap goes to the one handler its payload names.
// Pages without a host of their own show their notices on the root host, over every page.
TEST_F(MyAppTest, ThePagesShareTheRootSnackBarHost) {
  mount();
  // Null until the application is mounted, since the host is part of the root's tree.
  SnackBarHostState* bars = rootSnackBars();
  ASSERT_NE(bars, nullptr);
  bars->show({.key = Key("root-notice"), .message = "saved"});
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(Key("root-notice")));
}

// In TV mode only the pages sit in the TV column: the assistant's workspace and the blocked-site
// notice around it keep the whole window.
TEST_F(MyAppTest, InTvModeTheAssistantAndTheBlockedSiteNoticeSpanTheWindow) {
  // Makes a frame builder that wraps its child in a box with the given key, so the size of each
  // layer can be measured afterwards.
  auto wrap = [](const char* key) {
    return [key](Widget child) { return Widget(SizedBox({.key = Key(key), .child = child})); };
  };
  startupSeams().blockedSiteNotice.replace(wrap("notice-frame"));
  startupSeams().oskelWorkspace.replace(wrap("assistant-frame"));
  // Switched on before mounting, so the first build already uses the TV layout.
  TvDevice::_apply(true);
  // Resets the TV flag on every way out of the test, also after a failed assertion; otherwise
  // later tests would start in TV mode.
  struct Off {
    ~Off() { TvDevice::resetForTest(); }
  } off;
  tester.setSize({1920, 1080});
  mount();
  // Both frames must measure the full 1920 of the window. A frame placed inside the TV column
  // would be narrower.
  EXPECT_EQ(tester.sizeOf(Key("notice-frame")).width, 1920);
  EXPECT_EQ(tester.sizeOf(Key("assistant-frame")).width, 1920);
}

TEST_F(MyAppTest, NotificationTapsRouteByPayload) {
  // Each replaced handler adds a tagged entry, so one list shows which handlers ran and in which
  // order.
  static std::vector<std::string> seen;
  auto& s = startupSeams();
  // The real classifier stays in use, so the payloads are tested against the kinds it knows.
  s.nopayEndKind.replace(&NopayEndNotices::kindOf);
  s.nopayEndTapped.replace([](std::string kind) { seen.push_back("trial:" + kind); });
  s.openLocalPushTarget.replace([](std::string p) {
    seen.push_back("push:" + p);
    return nothing();
  });
  s.reportPushOpened.replace([](std::map<std::string, std::string>, std::string source) {
    seen.push_back("opened:" + source);
  });
  s.enqueueChangeIp.replace([](std::string id) {
    seen.push_back("change_ip:" + id);
    return nothing();
  });
  s.enqueueServiceRenewal.replace([](std::string id, bool autorenew) {
    seen.push_back("renew:" + id + (autorenew ? ":auto" : ""));
    return nothing();
  });
  s.showNotificationText.replace([](std::string, std::string, std::string, WallTime) {
    seen.push_back("text");
    return nothing();
  });
  // Payloads with a handler of their own, nopay_end:warn and push_target_v1, are not reported as
  // opened; the rest are reported first and then acted on. An unknown kind such as later, or an id
  // with a leading zero such as 042, ends after the report.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
      {"nopay_end:warn", {"trial:warn"}},
      {"nopay_end:later", {"opened:local"}},
      {"push_target_v1:abc", {"push:push_target_v1:abc"}},
      {"change_ip:42", {"opened:local", "change_ip:42"}},
      {"change_ip:042", {"opened:local"}},
      {"service_renewal:7:autorenew", {"opened:local", "renew:7:auto"}},
      {"renew:9", {"opened:local", "renew:9"}},
      {"reminder:1", {"opened:local"}},  // no id: no reminder, nothing shown
  };
  mount();
  // The application is mounted once for all payloads, so the list is cleared before each tap.
  for (const auto& [payload, expected] : cases) {
    SCOPED_TRACE(payload);
    seen.clear();
    openFromNotification(payload, std::nullopt);
    tester.pump(10ms);
    EXPECT_EQ(seen, expected);
  }
}

}  // namespace
}  // namespace quelvo::startup_test
