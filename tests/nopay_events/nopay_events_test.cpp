#include "features/nopay/events/nopay_events.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "features/nopay/events/nopay_events_background.h"
#include "features/nopay/state/nopay_clock.h"
#include "foundation/scheduler.h"
#include "services/prefs/prefs.h"
#include "widgets/lifecycle.h"

namespace quelvo {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class NopayEventsTest : public ::testing::Test {
 protected:
  NopayEventsTest() { Prefs::resetForTest(); }
  ~NopayEventsTest() override {
    events.reset();
    clock.runUntilIdle();
    Prefs::resetForTest();
  }

  // The post answers with `answer` (all ids acknowledged when none), or throws `failure`.
  NopayEvents& make() {
    events = std::make_unique<NopayEvents>(
        nopayClock,
        [this](std::string deviceId, NopayJson batch) -> Task<NopayEventsResult> {
          posts.push_back(batch);
          devices.push_back(deviceId);
          if (failure) {
            Completer<NopayEventsResult> failed;
            failed.completeError(failure);
            return failed.future();
          }
          if (answer) return readyTask(*answer);
          NopayEventsResult all;
          for (const auto& e : batch) all.acknowledgedIds.insert(e["event_id"].get<std::string>());
          return readyTask(all);
        },
        [] { return readyTask(std::string("device-1")); });
    return *events;
  }

  NopayJson propsOf(size_t i) const { return events->items()[i].event["props"]; }

  ScopedFakeScheduler clock;
  NopayClock nopayClock;
  std::unique_ptr<NopayEvents> events;
  std::vector<NopayJson> posts;
  std::vector<std::string> devices;
  std::exception_ptr failure;
  std::optional<NopayEventsResult> answer;
};

TEST_F(NopayEventsTest, EventsCarryTheTrialsCorrelation) {
  failure = std::make_exception_ptr(std::runtime_error("offline"));  // the queue stays
  auto& e = make();
  e.setGroup("a2", NopayFlow::b);
  e.beginAttempt("att-1");
  e.setTrial(42, std::nullopt, std::nullopt);
  e.log("nopay_pick_start", {{"seq", 99}, {"flow", "mine"}});
  e.log("nopay_pick_done", NopayJson::object());
  e.log("nopay_offer_exposed", NopayJson::object());
  EXPECT_EQ(propsOf(0).dump(),
            R"({"arm":"a2","attempt_id":"att-1","flow":"mine","seq":1,"trial_id":42})");
  EXPECT_EQ(propsOf(1)["seq"], 2);
  EXPECT_EQ(propsOf(2).dump(), R"({"arm":"a2","flow":"B"})");
  const auto& first = e.items()[0].event;
  EXPECT_EQ(first["name"], "nopay_pick_start");
  EXPECT_EQ(first["event_id"].get<std::string>().size(), 36u);

  // A new attempt starts its count again; the old trial id goes with the old attempt.
  e.beginAttempt("att-2");
  e.log("x", NopayJson::object());
  EXPECT_EQ(propsOf(3)["seq"], 1);
  EXPECT_FALSE(propsOf(3).contains("trial_id"));

  // An attempt older than 36 h is dropped when the next event is logged.
  clock.advance(seconds(129601));
  e.log("late", NopayJson::object());
  EXPECT_FALSE(propsOf(4).contains("attempt_id"));
  EXPECT_FALSE(e.attemptId());
}

TEST(NopayEventsSanitize, TextsListsAndNesting) {
  const std::string long300(300, 'r');
  std::string words;
  while (words.size() < 119) words += "ab ";
  words.resize(119);
  const std::string emoji = words + "\xF0\x9F\x98\x80" + "tail";
  const NopayJson in = {
      {"error_detail", long300},
      {"reason", long300},
      {"cause", "Authorization: Bearer abcdefghijklmnopqrstuvwxyz0123456789"},
      {"nan", std::numeric_limits<double>::quiet_NaN()},
      {"list", NopayJson::array({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})},
      {"deep", {{"a", {{"b", {{"c", {{"d", 1}}}}}}}}},
      {"emoji", emoji},
      {"n", 1.5},
      {"ok", true},
  };
  const NopayJson out = NopayEvents::sanitizeProps(in);
  EXPECT_EQ(out["error_detail"].get<std::string>().size(), 300u);
  EXPECT_EQ(out["reason"].get<std::string>().size(), 120u);
  EXPECT_EQ(out["cause"].get<std::string>().find("abcdefghijklmnop"), std::string::npos);
  EXPECT_FALSE(out.contains("nan"));
  EXPECT_EQ(out["list"].size(), 8u);
  EXPECT_EQ(out["deep"].dump(), R"({"a":{"b":{}}})");
  // The emoji would take units 120 and 121: the cut falls before it, valid UTF-8 stays.
  EXPECT_EQ(out["emoji"], words);
  EXPECT_EQ(out["n"], 1.5);
  EXPECT_EQ(out["ok"], true);
}

TEST_F(NopayEventsTest, TheQueueKeepsTheNewest500) {
  auto& e = make();
  for (int i = 0; i < 501; ++i) e.log("e", {{"i", i}});
  ASSERT_EQ(e.items().size(), 500u);
  EXPECT_EQ(propsOf(0)["i"], 1);
}

TEST_F(NopayEventsTest, FailuresBackOffAndARateLimitHoldsUntilFlushNow) {
  auto& e = make();
  e.mode = NopayEventMode::picking;
  failure = std::make_exception_ptr(std::runtime_error("offline"));
  e.log("e", NopayJson::object());
  clock.runUntilIdle();
  EXPECT_EQ(clock.nextTimerIn(), milliseconds(5000));
  for (const auto wait : {seconds(5), seconds(5), seconds(10)}) {
    clock.advance(wait);
    clock.runUntilIdle();
  }
  EXPECT_EQ(posts.size(), 3u);
  EXPECT_EQ(e.items()[0].tries, 3);
  EXPECT_EQ(clock.nextTimerIn(), milliseconds(20000));

  // A rate limit of 300 s: the next timer (40 s) sends nothing, flushNow sends.
  failure = std::make_exception_ptr(NopayError(NopayErrorCode::rateLimited, 429, 300));
  clock.advance(seconds(20));
  clock.runUntilIdle();
  ASSERT_EQ(posts.size(), 4u);
  failure = nullptr;
  clock.advance(*clock.nextTimerIn());
  clock.runUntilIdle();
  EXPECT_EQ(posts.size(), 4u);
  Task<void> now = e.flushNow();
  clock.runUntilIdle();
  ASSERT_TRUE(now.done());
  EXPECT_EQ(posts.size(), 5u);
  EXPECT_TRUE(e.items().empty());
  EXPECT_EQ(e.consecutiveFailures(), 0);
  // Failed before: delivered as late.
  EXPECT_EQ(posts.back()[0]["props"]["delivered_late"], true);
  EXPECT_EQ(devices.back(), "device-1");
}

TEST_F(NopayEventsTest, AnAnswerAcknowledgingNothingIsAFailure) {
  auto& e = make();
  answer = NopayEventsResult{};
  e.log("e", NopayJson::object());
  Task<void> now = e.flushNow();
  clock.runUntilIdle();
  ASSERT_TRUE(now.done());
  EXPECT_EQ(e.items().size(), 1u);
  EXPECT_EQ(e.items()[0].tries, 1);
  EXPECT_EQ(e.consecutiveFailures(), 1);
}

TEST(NopayEventsWire, LateAtSixtySecondsOrAfterAFailure) {
  NopayEventItem item{{{"event_id", "x"}, {"name", "n"}, {"ts", 1000}, {"props", {{"a", 1}}}}, 0};
  EXPECT_FALSE(NopayEvents::wireForm(item, 1000 + 59400)["props"].contains("delivered_late"));
  const NopayJson late = NopayEvents::wireForm(item, 1000 + 59600);
  EXPECT_EQ(late["props"]["delivered_late"], true);
  EXPECT_EQ(late["props"]["delay_s"], 60);
  item.tries = 1;
  EXPECT_EQ(NopayEvents::wireForm(item, 900)["props"]["delay_s"], 0);
  EXPECT_EQ(item.event["props"].dump(), R"({"a":1})");  // the stored record is not changed
}

TEST_F(NopayEventsTest, LoadRestoresFreshEventsFirstAndOnlyARecentAttempt) {
  const int64_t now =
      std::chrono::duration_cast<milliseconds>(nopayClock.now().time_since_epoch()).count();
  const auto event = [](const char* id, int64_t ts) {
    return NopayJson{{"event", {{"event_id", id}, {"name", "n"}, {"ts", ts}, {"props", {}}}},
                     {"tries", 2}};
  };
  NopayJson stored = {{"v", 2},
                      {"attempt", "old-att"},
                      {"at", now - 37LL * 3600 * 1000},
                      {"trial", 7},
                      {"flow", "c"},
                      {"arm", "c1"},
                      {"seq", 4},
                      {"items", NopayJson::array({event("stale", now - 8LL * 86400 * 1000),
                                                  event("kept", now - 1000)})}};
  Prefs::resetForTest({{kNopayEventOutboxKey, stored.dump()}});
  auto& e = make();
  e.log("logged-first", NopayJson::object());
  Task<void> loading = e.load();
  clock.runUntilIdle();
  ASSERT_TRUE(loading.done());
  ASSERT_EQ(e.items().size(), 2u);
  EXPECT_EQ(e.items()[0].event["event_id"], "kept");
  EXPECT_EQ(e.items()[0].tries, 2);
  EXPECT_EQ(e.items()[1].event["name"], "logged-first");
  EXPECT_FALSE(e.attemptId());

  // What is stored now reads back whole in a new outbox.
  Task<void> written = e.persisted();
  clock.runUntilIdle();
  ASSERT_TRUE(written.done());
  e.beginAttempt("att-9");
  Task<void> again = e.persisted();
  clock.runUntilIdle();
  events.reset();
  auto& next = make();
  Task<void> reloaded = next.load();
  clock.runUntilIdle();
  ASSERT_TRUE(reloaded.done());
  EXPECT_EQ(next.items().size(), 2u);
  EXPECT_EQ(next.attemptId(), "att-9");
}

TEST(NopayEventsOutbox, AnErrorAmongTheItemsRestoresNone) {
  const std::string good = R"({"event":{"event_id":"a","name":"n","ts":100}})";
  EXPECT_EQ(NopayEvents::parseOutbox(R"({"items":[)" + good + "]}", 200).items.size(), 1u);
  EXPECT_TRUE(
      NopayEvents::parseOutbox(
          R"({"items":[)" + good + R"(,{"event":{"event_id":"b","name":"n","ts":1},"tries":"2"}]})",
          200)
          .items.empty());
  EXPECT_TRUE(NopayEvents::parseOutbox("[1]", 200).items.empty());
}

TEST_F(NopayEventsTest, LeavingTheForegroundFlushesWithoutTheHold) {
  auto& e = make();
  NopayEventsBackgroundFlush background(e);
  background.attach();
  e.log("e", NopayJson::object());
  appLifecycle().moveTo(LifecycleState::hidden);
  clock.runUntilIdle();
  EXPECT_EQ(posts.size(), 1u);
  EXPECT_TRUE(e.items().empty());
  appLifecycle().moveTo(LifecycleState::resumed);
  clock.runUntilIdle();
}

TEST(NopayCorrelationTest, OnlyCorrelatedEventsCarryTheLiveAttempt) {
  NopayCorrelation::set("att-1", 42, true);
  EXPECT_EQ(NopayCorrelation::propsFor("checkout_attempt_started").dump(),
            R"({"nopay_attempt_id":"att-1","nopay_mode":"nopay","nopay_trial_id":42})");
  EXPECT_EQ(NopayCorrelation::propsFor("disconnected").size(), 3u);
  EXPECT_TRUE(NopayCorrelation::propsFor("connect_failed").empty());
  NopayCorrelation::set("att-1", std::nullopt, false);
  EXPECT_TRUE(NopayCorrelation::propsFor("disconnected").empty());
  NopayCorrelation::clear();
}

}  // namespace
}  // namespace quelvo
