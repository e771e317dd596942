// Renewal requests that arrive before the application can show them: what is stored, when it
// opens, and what another account's or a malformed record does, on the fake clock.
#include <gtest/gtest.h>

#include "renewal_page/renewal_page_fixture.h"
#include "services/startup/startup_seams.h"
#include "utils/navigator_ready.h"
#include "utils/seam.h"

namespace quelvo::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The tests move the fake clock themselves, so the queue polls when tick() or a wait loop lets it.
// They leave a record with enqueue() or by seeding Prefs, choose when mountRoot() makes the
// application ready, and then look at the stored record, the top route or the number of pending
// timers.
class RenewalQueueTest : public AccountCallsTest {
 protected:
  void SetUp() override {
    AccountCallsTest::SetUp();
    Prefs::resetForTest();
    ServiceRenewalAction::resetForTest();
    PageRegistry::resetForTest();
    backend->on("GET", "/account/info", fakes::FakeResponse::success({{"email", "a@b.cd"}}));
    backend->on("GET", "/referral", fakes::FakeResponse::success({{"balance", 0}}));
    backend->on("GET", "/services/{id}/renewal-info",
                fakes::FakeResponse::success(RenewalPageTest::suspendedInfo()));
    tester = std::make_unique<WidgetTester>(&clock);
    tester->setSize({480, 1000});
  }
  void TearDown() override {
    tester->pumpWidget(SizedBox(0, 0));
    tester.reset();
    ServiceRenewalAction::resetForTest();
    AccountCallsTest::TearDown();
  }
  // Mounts the navigator under the key that topRoute() looks up. Its one route is a plain box
  // named "/", so a top route of "/" later means that no renewal page opened.
  void mountRoot() {
    tester->pumpWidget(Navigator(
        {.key = oskelNavigatorKey(),
         .routes = {{"/", [](BuildContext&, const RouteSettings&) { return SizedBox(1, 1); }}},
         .root = true}));
    tester->pump();
  }
  // Empty both without preferences and without a record, so a bare EXPECT_TRUE(stored()) checks
  // presence only. Text that is not JSON makes parse throw, which fails the test.
  std::optional<json> stored() {
    Prefs* prefs = await(Prefs::instance());
    if (prefs == nullptr) return std::nullopt;
    const auto text = prefs->getString(kPendingServiceRenewalKey);
    if (!text) return std::nullopt;
    return json::parse(*text);
  }
  std::string topRoute() const {
    NavigatorState* nav = navigatorOfKey(oskelNavigatorKey());
    return nav && nav->current() ? nav->current()->name() : std::string();
  }
  void tick() {
    clock.advance(kServiceRenewalPollInterval);
    drain([this] { tester->pump(); });
    tester->pump();
  }

  fake::FakePlatform platform;
  std::unique_ptr<WidgetTester> tester;
};

TEST_F(RenewalQueueTest, TheRecordHoldsTheIdTheOwnerAndOnlyTheAskedExtras) {
  struct Case {
    const char* id;
    bool autorenew;
    std::optional<int> months;
    std::optional<json> record;
  };
  // Whole objects are compared, so a surplus key fails as well as a missing one. The first two ids
  // leave no record at all. An extra that was not asked for leaves its key out, and kept values
  // are strings: 12 months becomes "12". In the last row the suffix is cut from the id and the 6
  // months are dropped.
  const Case cases[] = {
      {"0123", false, std::nullopt, std::nullopt},
      {"12a", false, std::nullopt, std::nullopt},
      {"1234", false, std::nullopt, json{{"id", "1234"}, {"owner", "acc-1"}}},
      {"1234", true, 12,
       json{{"id", "1234"},
            {"owner", "acc-1"},
            {"preferred_term_months", "12"},
            {"autorenew", "1"}}},
      {"1234:autorenew", true, 6, json{{"id", "1234"}, {"owner", "acc-1"}, {"autorenew", "1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    Prefs::resetForTest();
    ServiceRenewalAction::resetForTest();
    await(ServiceRenewalAction::enqueue(c.id, c.autorenew, {.preferredTermMonths = c.months}));
    EXPECT_EQ(stored(), c.record);
  }
}

TEST_F(RenewalQueueTest, ARequestOpensOnceTheApplicationIsReadyAndANewerOneReplacesIt) {
  await(ServiceRenewalAction::enqueue("1478", false));
  await(ServiceRenewalAction::enqueue("1479", false, {.preferredTermMonths = 12}));
  for (int i = 0; i < 4; ++i) tick();
  EXPECT_TRUE(stored());  // no root navigator yet
  mountRoot();
  // The condition has to advance the clock as well as pump, because the poll waits on fake time
  // that does not pass by itself.
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.advance(kServiceRenewalPollInterval);
    tester->pump();
    return topRoute() == kServiceRenewalPageRoute;
  }));
  EXPECT_FALSE(stored());
  ASSERT_TRUE(runMainLoopUntil([&] {
    tester->pump();
    return tester->exists(byKey(Key("renewal-sheet")));
  }));
  // The twelve-month term the request asked for.
  ASSERT_TRUE(runMainLoopUntil([&] {
    tester->pump();
    return tester->exists(byKey(Key("renewal-new-paid-until")));
  }));
  // No load for 1478 shows that the second request replaced the first and did not queue behind it.
  EXPECT_TRUE(backend->requests("/services/1478/renewal-info").empty());
  EXPECT_EQ(tester->textOf(byKey(Key("renewal-sheet-price"))),
            "99.00 USD / 1 " + tr("renewal_period_year"));
}

TEST_F(RenewalQueueTest, AutorenewOpensTheFullPageInItsChoice) {
  mountRoot();
  await(ServiceRenewalAction::enqueue("1479", true));
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.advance(kServiceRenewalPollInterval);
    tester->pump();
    // The sheet and the full page share one route name, so only the key tells them apart.
    return topRoute() == kServiceRenewalPageRoute && tester->exists(byKey(Key("renewal-page")));
  }));
}

TEST_F(RenewalQueueTest, OnlyTheSignedInOwnersWellFormedRecordIsReplayed) {
  mountRoot();
  // In turn: another owner, five keys where the fullest record enqueue() wrote above has four, and
  // a numeric id instead of a string. Each must stay stored unchanged: a record that is not
  // replayed is not deleted either.
  const json others[] = {
      {{"id", "1479"}, {"owner", "acc-2"}},
      {{"id", "1479"}, {"owner", "acc-1"}, {"a", "1"}, {"b", "2"}, {"c", "3"}},
      {{"id", 1479}, {"owner", "acc-1"}},
  };
  for (const auto& record : others) {
    SCOPED_TRACE(record.dump());
    Prefs::resetForTest({{kPendingServiceRenewalKey, PrefValue(record.dump())}});
    ServiceRenewalAction::resetForTest();
    await(ServiceRenewalAction::restore());
    for (int i = 0; i < 3; ++i) tick();
    EXPECT_EQ(stored(), record);
    EXPECT_EQ(topRoute(), "/");
  }
  // The same id with the right owner does open, so the rows above stayed closed because of their
  // records and not because of the setup.
  Prefs::resetForTest(
      {{kPendingServiceRenewalKey, PrefValue(json{{"id", "1479"}, {"owner", "acc-1"}}.dump())}});
  ServiceRenewalAction::resetForTest();
  // The program's start step runs the real restore.
  ServiceRenewalAction::install();
  await(startupSeams().restoreServiceRenewal());
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.advance(kServiceRenewalPollInterval);
    tester->pump();
    return topRoute() == kServiceRenewalPageRoute;
  }));
  EXPECT_FALSE(stored());
}

TEST_F(RenewalQueueTest, ASignedOutRequestWaitsUntilAnAccountSignsInAndThenNeverOpens) {
  MyAPI::_setAccessToken(std::nullopt);
  // Counted after the sign-out, so the one extra timer below is the queue's own poll.
  const size_t idle = clock.pendingTimers();
  await(ServiceRenewalAction::enqueue("1479", false));
  EXPECT_EQ(stored(), (json{{"id", "1479"}, {"owner", ""}}));
  EXPECT_EQ(clock.pendingTimers(), idle + 1);
  mountRoot();
  // Three polls still leave one timer: the wait renews it and does not stack them.
  for (int i = 0; i < 3; ++i) tick();
  EXPECT_EQ(clock.pendingTimers(), idle + 1) << "no token yet: it waits";
  EXPECT_EQ(topRoute(), "/");

  MyAPI::_setAccessToken(kTokenA);
  tick();
  EXPECT_EQ(clock.pendingTimers(), idle);
  EXPECT_TRUE(stored());
  // The record names no owner, so no start replays it.
  await(ServiceRenewalAction::restore());
  for (int i = 0; i < 3; ++i) tick();
  EXPECT_EQ(clock.pendingTimers(), idle);
  EXPECT_EQ(topRoute(), "/");
}

TEST_F(RenewalQueueTest, AnAccountSwitchStopsTheWaitAndKeepsTheRecordForItsOwner) {
  MyAPI::_setAccessToken(kTokenA);
  const size_t idle = clock.pendingTimers();
  await(ServiceRenewalAction::enqueue("1479", false));
  ASSERT_TRUE(stored());
  EXPECT_EQ(clock.pendingTimers(), idle + 1);
  MyAPI::_setAccessToken("eyJhbGciOiJub25lIn0.eyJjbGllbnRfaWQiOiJhY2MtMiJ9.c");
  // The root appears only after the switch, so the request could not open earlier under its own
  // account. Unlike a missing token, a different account ends the wait, and the timer count falls
  // back to idle.
  mountRoot();
  for (int i = 0; i < 3; ++i) tick();
  EXPECT_EQ(clock.pendingTimers(), idle);
  EXPECT_TRUE(stored());
  EXPECT_EQ(topRoute(), "/");
}

}  // namespace
}  // namespace quelvo::testing
