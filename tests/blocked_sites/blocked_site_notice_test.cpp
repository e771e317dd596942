// The blocked-site banner: the gate's choices on the fake clock, and the notice polling the fake
// daemon while the engine has a service and the application is in the foreground.
#include "pages/settings/blocked_site_notice.h"

#include <gtest/gtest.h>

#include "blocked_sites/blocked_sites_fixture.h"
#include "pages/settings/blocked_sites_page.h"
#include "widgets/lifecycle.h"

namespace quelvo::testing {
namespace {

using nlohmann::json;

BlockedSite site(int64_t seq, const std::string& host) {
  BlockedSite s;
  s.seq = seq;
  s.host = host;
  s.rule = host;
  return s;
}

std::optional<int64_t> seqOf(const std::optional<BlockedSite>& s) {
  return s ? std::optional<int64_t>(s->seq) : std::nullopt;
}

TEST(BlockedSiteNoticeGate, BaselinesOneEventPerPollAndAQuietHost) {
  ScopedFakeScheduler clock;
  {
    BlockedSiteNoticeGate gate;  // a first non-empty history is never announced
    EXPECT_EQ(seqOf(gate.next({site(4, "a"), site(5, "b")})), std::nullopt);
    EXPECT_EQ(seqOf(gate.next({site(4, "a"), site(5, "b"), site(6, "c")})), 6);
  }
  {
    BlockedSiteNoticeGate gate;  // an empty first history is the baseline 0
    EXPECT_EQ(seqOf(gate.next({})), std::nullopt);
    EXPECT_EQ(seqOf(gate.next({site(2, "b"), site(1, "a")})), 2);  // list order, once
    EXPECT_EQ(seqOf(gate.next({site(2, "b"), site(1, "a")})), std::nullopt);
  }
  {
    BlockedSiteNoticeGate gate;
    gate.next({});
    EXPECT_EQ(seqOf(gate.next({site(1, "a")})), 1);
    clock.jumpWallClock(std::chrono::seconds(599));
    EXPECT_EQ(seqOf(gate.next({site(2, "a")})), std::nullopt);  // the same host within 600 s
    EXPECT_EQ(gate.lastSeq, 2);
    clock.jumpWallClock(std::chrono::seconds(1));
    EXPECT_EQ(seqOf(gate.next({site(3, "a")})), 3);
    // A history that restarted its numbering is followed from its new top.
    EXPECT_EQ(seqOf(gate.next({site(1, "z")})), std::nullopt);
    EXPECT_EQ(gate.lastSeq, 1);
    EXPECT_EQ(seqOf(gate.next({site(1, "z"), site(2, "y")})), 2);
  }
}

class BlockedSiteNoticeTest : public BlockedSitesTest {
 protected:
  void SetUp() override {
    BlockedSitesTest::SetUp();
    MyVPN::state().activeServiceId = "11";
    tester->pumpWidget(MakeBlockedSiteNotice(
        Navigator(
            {.key = navigatorKey,
             .routes = {{"/", [](BuildContext&, const RouteSettings&) { return SizedBox(1, 1); }}},
             .root = true}),
        &navigatorKey));
  }
  void TearDown() override {
    appLifecycle().moveTo(LifecycleState::resumed);
    BlockedSitesTest::TearDown();
  }
  // One poll: 3 s on the fake clock, then the daemon's answer and what the notice made of it.
  void poll() {
    const size_t before = daemon->requests(kBlockedEventsMethod).size();
    tester->pump(kBlockedNoticeInterval);
    ASSERT_TRUE(until([&] { return daemon->requests(kBlockedEventsMethod).size() > before; }));
    pump();
  }
  std::optional<int64_t> banner() {
    for (int64_t seq = 0; seq < 10; ++seq)
      if (shown("blocked-site-banner-" + std::to_string(seq))) return seq;
    return std::nullopt;
  }
  GlobalKey navigatorKey{"notice-test-navigator"};
};

TEST_F(BlockedSiteNoticeTest, ANewerEventShowsForSixSecondsAndANewerOneRestartsThem) {
  block(1, "a.example");
  poll();
  EXPECT_EQ(banner(), std::nullopt);  // the history so far is the baseline
  block(2, "b.example");
  poll();  // 6 s
  EXPECT_EQ(banner(), 2);
  EXPECT_EQ(tester->textOf(byKey(Key("blocked-site-banner-host"))), "b.example");
  block(3, "c.example");
  poll();  // 9 s
  EXPECT_EQ(banner(), 3);
  poll();  // 12 s: the first banner's 6 s are over, the newer one's are not
  EXPECT_EQ(banner(), 3);
  poll();  // 15 s
  EXPECT_EQ(banner(), std::nullopt);
}

TEST_F(BlockedSiteNoticeTest, AnAccountChangeWithdrawsTheBannerOfItsCustody) {
  const int64_t revision = MyAPI::accountRevision().value();
  blockedNoticeSeams().activeReceipt.replace(
      []() -> std::optional<BlockedOsStart> { return BlockedOsStart{.id = "1"}; });
  blockedNoticeSeams().isCurrentReceipt.replace(
      [revision](const BlockedOsStart&) { return MyAPI::accountRevision().value() == revision; });
  poll();
  block(1, "a.example");
  poll();
  EXPECT_EQ(banner(), 1);
  MyAPI::_raiseAccountRevision();
  pump();
  EXPECT_EQ(banner(), std::nullopt);
}

TEST_F(BlockedSiteNoticeTest, OnlyTheFirstOfTwoNewEventsIsShownAndClosingRecordsTheService) {
  poll();  // an empty history: the baseline is 0
  block(1, "a.example");
  block(2, "b.example");
  poll();
  EXPECT_EQ(banner(), 1);
  tapKey("blocked-site-banner-close");
  EXPECT_EQ(banner(), std::nullopt);
  poll();
  EXPECT_EQ(banner(), std::nullopt);  // the second was passed over for good
  const auto sent = eventsNamed("blocked_site_notice_action");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["props"].value("action", ""), "close");
  EXPECT_EQ(sent[0]["props"]["service_id"], 11);
}

TEST_F(BlockedSiteNoticeTest, WithNotificationsOffEventsAreConsumedWithoutABanner) {
  await(SplitBlockedSites::setNotifications(false));
  poll();
  block(1, "a.example");
  poll();
  EXPECT_EQ(banner(), std::nullopt);
  await(SplitBlockedSites::setNotifications(true));
  poll();
  EXPECT_EQ(banner(), std::nullopt);
}

TEST_F(BlockedSiteNoticeTest, NothingIsFetchedWithoutAServiceOrInTheBackground) {
  MyVPN::state().activeServiceId.reset();
  tester->pump(kBlockedNoticeInterval);
  settle();
  EXPECT_TRUE(daemon->requests(kBlockedEventsMethod).empty());
  MyVPN::state().activeServiceId = "11";
  appLifecycle().moveTo(LifecycleState::hidden);
  tester->pump(kBlockedNoticeInterval);
  settle();
  EXPECT_TRUE(daemon->requests(kBlockedEventsMethod).empty());
  appLifecycle().moveTo(LifecycleState::resumed);
  poll();
}

TEST_F(BlockedSiteNoticeTest, TheBannersButtonOpensTheBlockedSitesPage) {
  poll();
  block(1, "a.example");
  poll();
  ASSERT_EQ(banner(), 1);
  tapKey("blocked-site-banner-open");
  EXPECT_EQ(banner(), std::nullopt);
  EXPECT_TRUE(tester->exists(byType<BlockedSitesPage>()));
  const auto sent = eventsNamed("blocked_site_notice_action");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0]["props"].value("action", ""), "open");
}

}  // namespace
}  // namespace quelvo::testing
