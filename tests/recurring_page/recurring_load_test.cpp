// The recurring page's load: the service filter, closing for the renewal page, the watch of an
// authorised first payment and the account that changes under a load.
#include <gtest/gtest.h>

#include "recurring_page/recurring_page_fixture.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

TEST_F(RecurringPageTest, APageForOneServiceListsOnlyTheSubscriptionsPayingForIt) {
  // Number 1 pays for 42 through its service_ids list although its service_id is 0, and number 3
  // through service_id. Number 2 pays only for 41 and has to drop out.
  setSubscriptions(json::array(
      {recurringSubscription(1, "active", {{"service_id", 0}, {"service_ids", {41, 42}}}),
       recurringSubscription(2, "active", {{"service_id", 41}}),
       recurringSubscription(3, "active", {{"service_id", 42}})}));
  open({.serviceId = "42"});
  ASSERT_TRUE(loaded());
  std::vector<int64_t> ids;
  for (const auto& s : state()._subscriptions) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<int64_t>{1, 3}));
  EXPECT_TRUE(shown("recurring-card-gateway-1"));
  EXPECT_FALSE(shown("recurring-card-gateway-2"));
}

TEST_F(RecurringPageTest, OpenedFromRenewalItClosesWhenNothingThereCanBePaid) {
  struct Case {
    const char* name;
    json subscription;
    bool closes;
  };
  // A cancelled subscription leaves something to pay only when it can be resumed; a pending one
  // can still be paid. Only the first case therefore closes.
  const Case cases[] = {
      {"cancelled, not resumable",
       recurringSubscription(7, "cancelled", {{"service_id", 42}, {"can_resume", false}}), true},
      {"cancelled but resumable",
       recurringSubscription(7, "cancelled", {{"service_id", 42}, {"can_resume", true}}), false},
      {"pending", recurringSubscription(7, "pending", {{"service_id", 42}}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setSubscriptions(json::array({c.subscription}));
    open({.serviceId = "42", .openedFromRenewal = true});
    if (c.closes) {
      ASSERT_TRUE(until([&] { return pushed->done(); }));
      // The page ended itself with true, so there is nothing to pop here, whereas the other cases
      // pop the page by hand.
      EXPECT_EQ(pushed->get(), std::optional<bool>(true));
    } else {
      ASSERT_TRUE(loaded());
      EXPECT_FALSE(pushed->done());
      MyNavigator::pop(state().context());
      ASSERT_TRUE(until([&] { return pushed->done(); }));
    }
    tester->pumpAndSettle();
  }
}

TEST_F(RecurringPageTest, TheWatchReadsAnAuthorisedPaymentTwentyFourTimesWithoutANotice) {
  setSubscriptions(
      json::array({recurringSubscription(9, "pending", {{"awaiting_confirmation", true}})}));
  open();
  ASSERT_TRUE(applied(1));
  clock.advance(30s);
  tester->pump();
  EXPECT_EQ(reads(), 1) << "the first load starts no watch";
  EXPECT_TRUE(state()._pollTokens.empty());
  // A reload does: its first read follows the reload's own.
  spawn(state()._reload(false), "test reload");
  // Read 1 is the opening load and read 2 the reload's own, so attempt 1 is read 3 and attempt n
  // is read 2 + n.
  for (int attempt = 1; attempt <= kRecurringPollAttempts; ++attempt) {
    ASSERT_TRUE(until([&] { return reads() == 2 + attempt; })) << attempt;
    if (attempt < kRecurringPollAttempts) {
      // The page must have taken in the answer before the clock moves, because only then is the
      // poll waiting for its next read.
      ASSERT_TRUE(applied(2 + attempt));
      // Not earlier than five seconds.
      clock.advance(4s);
      tester->pump();
      EXPECT_EQ(reads(), 2 + attempt);
      clock.advance(1s);
    }
  }
  ASSERT_TRUE(until([&] { return state()._pollTokens.empty() && state()._watched.empty(); }));
  // Another 30 seconds would be time for six more reads, so an unchanged count shows that the
  // watch has ended.
  clock.advance(30s);
  tester->pump();
  EXPECT_EQ(reads(), 2 + kRecurringPollAttempts);
  EXPECT_FALSE(state()._message.has_value());
}

TEST_F(RecurringPageTest, TheWatchEndsWithTheNoticeOnceThePaymentTurnsPaying) {
  for (const char* turned : {"active", "past_due"}) {
    SCOPED_TRACE(turned);
    const std::string status = turned;
    {
      // The read count runs on through the whole test, so each round starts it at 0 again. The
      // callback takes status by value because the fixture keeps it beyond this round.
      std::lock_guard lock(mutex);
      listReads = 0;
      // Reads 1 and 2 are the load and the reload, 3 and 4 are polls that still see pending, and
      // read 5, ten seconds in, is the first to see the new status.
      onListRead = [status](int n, json& list) { list[0]["status"] = n >= 5 ? status : "pending"; };
    }
    setSubscriptions(
        json::array({recurringSubscription(9, "pending", {{"awaiting_confirmation", true}})}));
    open();
    ASSERT_TRUE(applied(1));
    spawn(state()._reload(false), "test reload");
    ASSERT_TRUE(applied(3));
    clock.advance(5s);
    ASSERT_TRUE(applied(4));
    clock.advance(5s);
    ASSERT_TRUE(until([&] { return state()._message.has_value(); }));
    EXPECT_EQ(*state()._message, tr("recurring_paid_message"));
    EXPECT_FALSE(state()._messageIsError);
    EXPECT_EQ(state()._subscriptions[0].status, status);
    EXPECT_EQ(reads(), 5);
    MyNavigator::pop(state().context());
    tester->pumpAndSettle();
  }
}

TEST_F(RecurringPageTest, AReplacingReloadStopsARunningWatchAtItsNextCheck) {
  setSubscriptions(
      json::array({recurringSubscription(9, "pending", {{"awaiting_confirmation", true}})}));
  open();
  ASSERT_TRUE(applied(1));
  spawn(state()._reload(false), "test reload");
  ASSERT_TRUE(until([&] { return reads() == 3 && !state()._pollTokens.empty(); }));
  ASSERT_TRUE(applied(3));
  // An action raises the generation; the poll waiting for its next read stops there.
  ++state()._actionGeneration;
  clock.advance(5s);
  ASSERT_TRUE(until([&] { return state()._pollTokens.empty(); }));
  clock.advance(20s);
  tester->pump();
  EXPECT_EQ(reads(), 3);
}

TEST_F(RecurringPageTest, ASignOutDuringTheLoadChangesNothing) {
  setSubscriptions(json::array({recurringSubscription(1, "active", {{"free_slots", 2}})}));
  // The delay keeps the list answers of both loads on the way, so the account change comes before
  // either can be applied.
  listDelay = 200ms;
  open();
  // The newest load, with its answers still on the way when the account changes.
  auto load = state()._load();
  MyAPI::_raiseAccountRevision();
  ASSERT_TRUE(until([&] { return load.done(); }));
  // Both flags stay true and the list stays empty: answers that belong to the earlier account are
  // dropped without ending the loading state.
  EXPECT_TRUE(state()._loading);
  EXPECT_TRUE(state()._subscriptions.empty());
  EXPECT_TRUE(state()._servicesLoading);
  EXPECT_FALSE(state()._consumerCurrent());
  // A pull-to-refresh of the old account sends nothing.
  const size_t before = backend->requests().size();
  auto reload = state()._reload();
  // Done at once, without a pump: the reload returns before it sends or awaits anything.
  EXPECT_TRUE(reload.done());
  EXPECT_EQ(backend->requests().size(), before);
}

}  // namespace
}  // namespace quelvo::testing
