/*
 * Feeds events into the telemetry service and checks the posts a fake backend receives and the
 * lists left behind in Prefs. The first tests keep the fixture's settings; DirectDeliveryTest
 * switches the journal off, so events go out one by one or wait in a Prefs list. Time is a fake
 * clock, so a test waits for a post to arrive before it advances to the next deadline.
 */
#include "telemetry_fixture.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using Json = nlohmann::ordered_json;

TEST_F(TelemetryTest, NativeNoticeFactsAreCheckedAndShaped) {
  const std::string id = "123e4567-e89b-42d3-a456-426614174000";
  // One field is wrong in each row: an owner with a leading zero, an owner of 20 digits (more than
  // a signed 64-bit number holds), a zero time, an id that is no UUID, an unknown state.
  struct Bad {
    std::string eventId, owner, state;
    int64_t ts;
  } bad[] = {
      {id, "0123", "os_submitted", 5}, {id, std::string(20, '1'), "os_submitted", 5},
      {id, "42", "os_submitted", 0},   {"not-a-uuid", "42", "os_submitted", 5},
      {id, "42", "made_up", 5},
  };
  for (const auto& b : bad) {
    auto t = TrialOfferAnalytics::appendNativeNoticeFactDurably(b.eventId, b.owner, b.state, b.ts);
    await(t);
    // The rejection surfaces from get(), not from the call, so the finished task is what is
    // tested.
    EXPECT_THROW(t.get(), std::invalid_argument) << b.owner << " " << b.state;
  }
  signIn("42");
  auto failed =
      TrialOfferAnalytics::appendNativeNoticeFactDurably(id, "42", "os_submission_failed", 7);
  await(failed);
  auto ok = TrialOfferAnalytics::appendNativeNoticeFactDurably(
      "223e4567-e89b-42d3-a456-426614174000", "42", "os_submitted", 8);
  await(ok);
  ASSERT_TRUE(delivered(1));  // straight away, without the coalescing wait
  clock.advance(std::chrono::milliseconds(100));
  ASSERT_TRUE(delivered(2));
  std::vector<Json> events;
  for (size_t i = 0; i < posts().size(); ++i) {
    for (const auto& e : eventsOf(i)) events.push_back(e);
  }
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["event_id"], id);
  // A failed submission becomes app_error with the state as its reason; a successful one becomes
  // ui_action without a reason.
  EXPECT_EQ(events[0]["name"], "app_error");
  EXPECT_EQ(events[0]["ts"], 7);
  EXPECT_EQ(events[0]["props"]["reason"], "os_submission_failed");
  EXPECT_EQ(events[1]["name"], "ui_action");
  EXPECT_FALSE(events[1]["props"].contains("reason"));
}

TEST_F(TelemetryTest, QuittingWaitsAtMostTwoSeconds) {
  answer([](const nlohmann::json&) { return FakeResponse::hang(); });
  record("last_words");
  auto quit = ClientDiagnostics::handOverBeforeExit();
  // The request has to be hanging before time moves, otherwise the 1999 ms would not measure the
  // wait.
  ASSERT_TRUE(until([&] { return posts().size() == 1; }));
  clock.advance(std::chrono::milliseconds(1999));
  EXPECT_FALSE(quit.done());
  clock.advance(std::chrono::milliseconds(1));
  await(quit);
}

class DirectDeliveryTest : public TelemetryTest {
 protected:
  // As a member it is set after the base constructor and before SetUp.
  TestModeSwitch::Force noJournal{TelemetrySwitches::journal, false};
};

TEST_F(DirectDeliveryTest, WithoutTheJournalEventsGoOneByOneAndWaitWhenRefused) {
  answer([](const nlohmann::json&) { return FakeResponse::success({{"accepted", 1}}); });
  signIn("42");
  record("one");
  record("two");
  ASSERT_TRUE(until([&] { return posts().size() >= 2; }, std::chrono::seconds(2)))
      << posts().size() << " lapsed " << MyAPI::accessTokenLapsed();
  EXPECT_EQ(eventsOf(0).size(), 1u);
  EXPECT_EQ(namesOf(1), std::vector<std::string>{"two"});
  // The fallback holds one "x", so a missing list fails too: it must exist and be empty.
  EXPECT_FALSE(Prefs::current()
                   ->getStringList("trial_offer_events_42")
                   .value_or(std::vector<std::string>{"x"})
                   .size());

  // A count given as text does not consume the event, so it stays queued; the number 1 does, at
  // the retry 60 s later.
  answer([](const nlohmann::json&) {
    return FakeResponse::success({{"accepted", 0}, {"dropped", "1"}});
  });
  signOut();
  record("anonymous_kept");
  ASSERT_TRUE(until([&] { return posts().size() >= 3; }));
  settle();
  EXPECT_EQ(Prefs::current()->getStringList("analytics_anonymous_outbox")->size(), 1u);
  EXPECT_TRUE(TrialOfferAnalytics::periodicTimerActive());
  answer([](const nlohmann::json&) {
    return FakeResponse::success({{"accepted", 0}, {"dropped", 1}});
  });
  clock.advance(std::chrono::seconds(60));
  ASSERT_TRUE(until([&] {
    return Prefs::current()
        ->getStringList("analytics_anonymous_outbox")
        .value_or(std::vector<std::string>{"x"})
        .empty();
  }));
}

TEST_F(DirectDeliveryTest, AnAnonymousEventSentAtOnceLeavesNoFlushBehind) {
  answer([](const nlohmann::json&) { return FakeResponse::success({{"accepted", 1}}); });
  record("anonymous_sent");
  ASSERT_TRUE(until([&] { return posts().size() == 1; }));
  settle();
  EXPECT_TRUE(Prefs::current()
                  ->getStringList("analytics_anonymous_outbox")
                  .value_or(std::vector<std::string>{})
                  .empty());
  EXPECT_FALSE(TrialOfferAnalytics::periodicTimerActive());
}

}  // namespace
}  // namespace quelvo::testing
