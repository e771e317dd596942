// Which past-due services the sheet offers, and how "later" hides them for a day.
#include "services/past_due/past_due_prompt.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "foundation/scheduler.h"
#include "services/past_due/past_due_dismissals.h"
#include "services/prefs/prefs.h"

namespace quelvo {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Covers the choice of entries from services and subscriptions, then the dismissal stamps kept in
// memory and in Prefs. Both JSON builders start from a past-due pair that gives an entry as soon
// as the subscription names the service, so a case lists only what differs. The dismissal tests
// run on a fake clock and let a day pass by advancing it. load() reads storage once, so stored
// text has to be in Prefs before the first load.
ActiveServicePtr pastDueService(const std::string& id, json change = json::object()) {
  json s = {{"id", id},
            {"billing_issue", "past_due"},
            {"vpn_tier", "personal"},
            {"access", "owner"},
            {"location", "Amsterdam, Netherlands"}};
  for (auto it = change.begin(); it != change.end(); ++it) s[it.key()] = it.value();
  return std::make_shared<const ActiveService>(ActiveService::fromJson(s));
}

// Names no service until `change` adds one, so each test states how the two are linked. The
// access_until given here is the date used when the service has none of its own.
RecurringSubscription pastDueSubscription(int64_t id, json change = json::object()) {
  RecordJson s = {{"id", id},
                  {"status", "past_due"},
                  {"managed_by", "gateway"},
                  {"provider", "payssion"},
                  {"resubscribe_required", true},
                  {"can_pay_renewal", true},
                  {"service_ids", json::array()},
                  {"access_until", "2027-01-05T00:00:00Z"}};
  for (auto it = change.begin(); it != change.end(); ++it) s[it.key()] = it.value();
  return RecurringSubscription::fromJson(s);
}

TEST(PastDuePrompt, WhatGivesAnEntry) {
  struct Case {
    const char* name;
    json service;
    json subscription;
    bool entry;
  };
  // The first three rows reach service 10 by three different members, and each is enough. The last
  // row has to turn off both offers, because a single payment alone still gives an entry, as the
  // next test shows.
  const Case cases[] = {
      {"a web subscription's service", json::object(), {{"service_id", 10}}, true},
      {"named by renewal_service_id", json::object(), {{"renewal_service_id", 10}}, true},
      {"named in service_ids", json::object(), {{"service_ids", {3, 10}}}, true},
      {"a guest service", {{"access", "guest"}}, {{"service_id", 10}}, false},
      {"an external service", {{"access", "external"}}, {{"service_id", 10}}, false},
      {"a free service", {{"vpn_tier", "free"}}, {{"service_id", 10}}, false},
      {"no billing issue", {{"billing_issue", ""}}, {{"service_id", 10}}, false},
      {"a store's subscription",
       json::object(),
       {{"service_id", 10}, {"managed_by", "google"}},
       false},
      {"an active subscription", json::object(), {{"service_id", 10}, {"status", "active"}}, false},
      {"another service's", json::object(), {{"service_id", 11}}, false},
      {"neither re-bind nor pay once",
       json::object(),
       {{"service_id", 10}, {"resubscribe_required", false}, {"can_pay_renewal", false}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto entries = PastDuePrompt::entries({pastDueService("10", c.service)},
                                                {pastDueSubscription(7, c.subscription)});
    EXPECT_EQ(entries.size(), c.entry ? 1u : 0u);
  }
}

TEST(PastDuePrompt, EntriesThatCanBeReboundComeFirstOtherwiseInListOrder) {
  // Subscription 7 covers 1 and 3 without a re-bind, and subscription 8 covers 2 with one. So 2
  // moves to the front while 1 and 3 keep their list order, giving 2, 1, 3.
  const auto entries = PastDuePrompt::entries(
      {pastDueService("1"), pastDueService("2"), pastDueService("3")},
      {pastDueSubscription(7, {{"service_ids", {1, 3}}, {"resubscribe_required", false}}),
       pastDueSubscription(8, {{"service_id", 2}})});
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].service->id, "2");
  EXPECT_TRUE(entries[0].canRebind);
  EXPECT_EQ(entries[1].service->id, "1");
  EXPECT_EQ(entries[2].service->id, "3");
  EXPECT_FALSE(entries[1].canRebind);
  EXPECT_TRUE(entries[1].canPayOnce);
}

TEST(PastDuePrompt, AccessUntilAndTheRenewalServiceId) {
  const auto subscription = pastDueSubscription(7, {{"service_id", 10}});
  // The service's date has spaces around it and a space where the T would be, and must still read
  // as the same moment as the form below.
  const auto local = PastDuePrompt::entries(
      {pastDueService("10", {{"access_until", " 2030-01-01 10:00 "}})}, {subscription});
  ASSERT_EQ(local.size(), 1u);
  const auto expected = parseLenientDate("2030-01-01T10:00:00");
  ASSERT_TRUE(expected);
  // The service's own date wins over the subscription's, which is in 2027.
  EXPECT_EQ(local[0].accessUntil, std::optional(expected->time));
  // An empty date counts as none, so the subscription's is taken.
  const auto fallback =
      PastDuePrompt::entries({pastDueService("10", {{"access_until", ""}})}, {subscription});
  EXPECT_EQ(fallback[0].accessUntil, subscription.accessUntil);
  EXPECT_EQ(fallback[0].renewalServiceId(), "10");
  // The subscription matches through service_id 10, but its renewal_service_id of 12 takes
  // precedence as the id to renew.
  const auto other = PastDuePrompt::entries(
      {pastDueService("10")},
      {pastDueSubscription(7, {{"service_id", 10}, {"renewal_service_id", 12}})});
  EXPECT_EQ(other[0].renewalServiceId(), "12");
}

// Writes never reach the disk.
class PastDueFailingPrefs : public InMemoryPrefsBackend {
 public:
  using InMemoryPrefsBackend::InMemoryPrefsBackend;
  // Answers false at once and stores nothing, so the caller meets a failed write and not an
  // exception.
  Task<bool> setValue(std::string, std::string, PrefValue) override { return readyTask(false); }
};

class PastDueDismissalsTest : public ::testing::Test {
 protected:
  // Reset here and again in TearDown, so stamps neither come in from an earlier test nor leak into
  // a later one.
  void SetUp() override {
    PastDueDismissals::resetForTest();
    Prefs::resetForTest();
  }
  void TearDown() override {
    PastDueDismissals::resetForTest();
    Prefs::resetForTest();
  }
  template <class T>
  void wait(Task<T> task) {
    // Takes the task by value, which keeps it alive while the loop runs.
    ASSERT_TRUE(runMainLoopUntil([&] { return task.done(); }));
  }
  // Only the service is filled in, as hiding goes by its id.
  std::vector<PastDueEntry> entriesOf(std::initializer_list<const char*> ids) {
    std::vector<PastDueEntry> out;
    for (const char* id : ids) out.push_back(PastDueEntry{.service = pastDueService(id)});
    return out;
  }
  ScopedFakeScheduler clock;
};

TEST_F(PastDueDismissalsTest, LaterHidesEveryEntryShownForADay) {
  auto& d = PastDueDismissals::instance();
  wait(d.load());
  wait(d.dismiss(entriesOf({"1", "2"})));
  EXPECT_TRUE(d.isHidden("1"));
  EXPECT_TRUE(d.isHidden("2"));
  EXPECT_TRUE(d.visible(entriesOf({"1", "2"})).empty());
  // One dismissed two hours ago and a new one: the whole list shows.
  clock.advance(2h);
  EXPECT_EQ(d.visible(entriesOf({"1", "3"})).size(), 2u);
  const auto stored = Prefs::current()->getString(kPastDueDismissedKey);
  ASSERT_TRUE(stored);
  // Stamps are written as integers, although load() also accepts them as text.
  EXPECT_TRUE(json::parse(*stored)["1"].is_number_integer());
  // Exactly 24 hours after the dismissal, 2 + 22, the stamp no longer hides the service: the day's
  // end is not part of the day.
  clock.advance(22h);
  EXPECT_FALSE(d.isHidden("1"));
  // A day-old stamp is pruned at the next dismissal.
  wait(d.dismiss(entriesOf({"3"})));
  EXPECT_EQ(d.stamps().count("1"), 0u);
  // The stamp of "2" is just as old and goes too, which leaves "3" alone in storage.
  EXPECT_EQ(json::parse(*Prefs::current()->getString(kPastDueDismissedKey)).size(), 1u);
}

TEST_F(PastDueDismissalsTest, StoredStampsLoadOnceAndUnreadableOnesAreSkipped) {
  // Taken from the scheduler and not the system clock, so that the stamp below is an hour old by
  // the clock in force in this test.
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          scheduler().wallNow().time_since_epoch())
                          .count();
  Prefs::resetForTest(
      {{kPastDueDismissedKey,
        json({{"1", std::to_string(now - 3600000)}, {"2", "abc"}, {"3", 1700000000000}}).dump()}});
  auto& d = PastDueDismissals::instance();
  wait(d.load());
  EXPECT_TRUE(d.loaded());
  EXPECT_TRUE(d.isHidden("1"));
  EXPECT_EQ(d.stamps().count("2"), 0u);
  ASSERT_EQ(d.stamps().count("3"), 1u);
  EXPECT_EQ(d.stamps().at("3").time_since_epoch(), std::chrono::milliseconds(1700000000000));
  // Later loads read nothing again.
  Prefs::resetForTest({{kPastDueDismissedKey, std::string("{}")}});
  wait(d.load());
  // Storage is empty by now, so the service can still be hidden only by the stamp kept in memory
  // from the first load.
  EXPECT_TRUE(d.isHidden("1"));
}

TEST_F(PastDueDismissalsTest, AFailedWriteKeepsTheServicesHidden) {
  // The backend is installed before Prefs are closed, so that their next opening goes through the
  // failing one.
  PrefsBackend::install(std::make_shared<PastDueFailingPrefs>());
  Prefs::closeForTest();
  auto& d = PastDueDismissals::instance();
  wait(d.load());
  wait(d.dismiss(entriesOf({"5"})));
  // The stamp in memory counts even though it was not saved, so the sheet does not return during
  // this session.
  EXPECT_TRUE(d.isHidden("5"));
  EXPECT_TRUE(d.visible(entriesOf({"5"})).empty());
}

}  // namespace
}  // namespace quelvo
