/*
 * Follows events from the recording call to the backend and checks the files in between.
 * Signed-out events wait in the anonymous queue, those of a known account in its own queue, and
 * those whose owner is not yet known in a pending list in Prefs. Delivery sends a queue's head in
 * batches, moves past the consumed prefix and retries the rest on a timer. Storage failures,
 * rejected events and trimmed lines are themselves reported as events. Faults are injected by
 * writing or blocking the journal files directly, so the paths used here must match the service's.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "services/my_api/session_store.h"
#include "services/telemetry/diagnostic_event_journal.h"
#include "session/fake_keyring.h"
#include "telemetry_fixture.h"
#include "utils/ascii_shape.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using Json = nlohmann::ordered_json;

TEST_F(TelemetryTest, ABigQueueGoesOutInBatchesOf50A100msApart) {
  signIn("42");
  for (int i = 0; i < 120; ++i) await(TrialOfferAnalytics::recordEvent("ui_action", {{"n", i}}));
  // Recording alone sends nothing; the first batch leaves when the 3 s coalescing wait is over.
  EXPECT_TRUE(posts().empty());
  clock.advance(std::chrono::seconds(3));
  ASSERT_TRUE(delivered(1));
  EXPECT_EQ(eventsOf(0).size(), 50u);
  EXPECT_EQ(posts()[0].bearer(), MyAPI::_accessToken());
  EXPECT_TRUE(posts()[0].json()["device_id"].is_string());

  // One millisecond short of the gap there must be no second post, so the pause is exactly 100 ms.
  clock.advance(std::chrono::milliseconds(99));
  settle();
  EXPECT_EQ(posts().size(), 1u);
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(delivered(2));
  EXPECT_EQ(eventsOf(1).size(), 50u);
  clock.advance(std::chrono::milliseconds(100));
  ASSERT_TRUE(delivered(3));
  // 120 events make batches of 50, 50 and 20, so the last event, n = 119, sits at index 19 of the
  // third.
  ASSERT_EQ(eventsOf(2).size(), 20u);
  EXPECT_EQ(eventsOf(2)[19]["props"]["n"], 119);
  // A drained queue leaves neither a timer nor a file.
  EXPECT_FALSE(TrialOfferAnalytics::periodicTimerActive());
  EXPECT_FALSE(
      std::filesystem::exists(dir.file("diagnostic-events-v1/account_42.jsonl")));  // compacted
}

TEST_F(TelemetryTest, OnlyTheConsumedPrefixIsAcknowledgedAndTheRestResentAfterAMinute) {
  // Acknowledges the first, second and fourth event and leaves out the third. The cursor is a
  // single offset, so it can move past the first two and no further.
  answer([](const nlohmann::json& events) {
    return FakeResponse::success(
        {{"acknowledged_event_ids",
          {events[0]["event_id"], events[1]["event_id"], events[3]["event_id"]}}});
  });
  for (int i = 1; i <= 4; ++i) record("ui_action", {{"n", i}});
  clock.advance(std::chrono::seconds(3));
  ASSERT_TRUE(delivered(1));
  answer([](const nlohmann::json& events) { return ackAll(events); });
  clock.advance(std::chrono::seconds(59));
  settle();
  ASSERT_EQ(posts().size(), 1u);
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(delivered(2));
  // Event 4 goes out again although it was acknowledged, because it lies behind the unconsumed
  // event 3. The backend must therefore expect an event id it has already seen.
  ASSERT_EQ(eventsOf(1).size(), 2u);
  EXPECT_EQ(eventsOf(1)[0]["props"]["n"], 3);
  EXPECT_EQ(eventsOf(1)[1]["props"]["n"], 4);
}

TEST_F(TelemetryTest, DroppedEventsCountAsConsumedAndAreReportedOnce) {
  // Splits the ids into two lists that together cover the batch, so the queue advances past both
  // events and the rejected one is not retried.
  answer([](const nlohmann::json& events) {
    nlohmann::json acked = nlohmann::json::array(), dropped = nlohmann::json::array();
    for (const auto& e : events)
      (e["name"] == "unknown_to_backend" ? dropped : acked).push_back(e["event_id"]);
    return FakeResponse::success(
        {{"acknowledged_event_ids", acked}, {"dropped_event_ids", dropped}});
  });
  record("known");
  record("unknown_to_backend");
  clock.advance(std::chrono::seconds(3));
  ASSERT_TRUE(delivered(1));
  clock.advance(std::chrono::seconds(3));
  ASSERT_TRUE(delivered(2));
  // The rejection is reported through the queue itself, as a later event with its own coalescing
  // wait.
  ASSERT_EQ(namesOf(1), std::vector<std::string>{"diagnostic_event_rejected"});
  EXPECT_EQ(eventsOf(1)[0]["props"]["reason"], "server_event_not_supported");
  EXPECT_EQ(eventsOf(1)[0]["props"]["occurrence_count"], 1);
  // A full retry interval without a third post shows that the report was consumed and did not
  // cause another report.
  clock.advance(std::chrono::seconds(60));
  settle();
  EXPECT_EQ(posts().size(), 2u);
}

TEST_F(TelemetryTest, RoutingAndPropertyCleaning) {
  // recordEvent needs an account and drops the event when there is none, whereas the next call,
  // also made signed out, is kept.
  await(TrialOfferAnalytics::recordEvent("account_only", {}));  // signed out: dropped
  // One value of each kind: null and the empty string are removed, while 0, false and an empty
  // array carry meaning and stay.
  record("anywhere", {{"a", nullptr}, {"b", ""}, {"c", 0}, {"d", false}, {"e", Json::array()}});
  signIn("42");
  record("signed_in", {});
  clock.advance(std::chrono::seconds(3));
  ASSERT_TRUE(delivered(2));
  EXPECT_EQ(namesOf(0), std::vector<std::string>{"anywhere"});
  EXPECT_FALSE(posts()[0].bearer().has_value());
  EXPECT_EQ(eventsOf(0)[0]["props"].dump().find("\"a\""), std::string::npos);
  EXPECT_EQ(eventsOf(0)[0]["props"]["c"], 0);
  EXPECT_EQ(eventsOf(0)[0]["props"]["d"], false);
  EXPECT_TRUE(eventsOf(0)[0]["props"].contains("e"));
  EXPECT_FALSE(eventsOf(0)[0]["props"].contains("b"));
  EXPECT_TRUE(eventsOf(0)[0]["props"]["session_id"].is_string());
  EXPECT_EQ(namesOf(1), std::vector<std::string>{"signed_in"});
  EXPECT_TRUE(posts()[1].bearer().has_value());
  // Member order on the wire.
  const std::string line = posts()[1].body;
  // The lines depend on ordered_json, which keeps insertion order. A plain nlohmann::json sorts
  // its keys and would put "props" before "ts".
  EXPECT_LT(line.find("\"event_id\""), line.find("\"name\""));
  EXPECT_LT(line.find("\"name\""), line.find("\"ts\""));
  EXPECT_LT(line.find("\"ts\""), line.find("\"props\""));
  EXPECT_EQ(backend->privateMarkerLeaks(), "");
}

TEST_F(TelemetryTest, ThreeEventsWithinTheCoalescingWindowTravelTogether) {
  // The window starts with the first event and is not extended by later ones: events at 0, 1 and 2
  // s leave together at 3 s.
  record("a");
  clock.advance(std::chrono::seconds(1));
  record("b");
  clock.advance(std::chrono::seconds(1));
  record("c");
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(delivered(1));
  EXPECT_EQ(namesOf(0), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(TelemetryTest, PendingEventsReachTheirOwnAccountOnly) {
  // Signed in with a token whose owner cannot be read.
  MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.exp = 4102444800}));
  MyAPI::_raiseAccountRevision();
  const std::string token = *MyAPI::_accessToken();
  record("before_owner", {});
  {
    // An entry an earlier run left (this session was not restored at start: not ours), one of an
    // earlier account revision of this run, and one that is not JSON.
    Prefs* prefs = nullptr;
    auto t = Prefs::instance();
    await(t);
    prefs = t.get();
    auto list =
        prefs->getStringList("trial_offer_events_pending").value_or(std::vector<std::string>{});
    ASSERT_EQ(list.size(), 1u);
    // Has a foreign process mark, so its revision number means nothing in this run.
    Json foreign = {
        {"rev", 1}, {"pid", "other"}, {"event", TrialOfferAnalytics::_event("someone_else", {})}};
    // Has this run's process mark but a revision other than the current one, so it may belong to
    // another account.
    Json stale = {{"rev", 99},
                  {"pid", TrialOfferAnalytics::processMark()},
                  {"event", TrialOfferAnalytics::_event("older_revision", {})}};
    list.push_back(foreign.dump());
    list.push_back(stale.dump());
    list.push_back("not json");
    await(prefs->setStringList("trial_offer_events_pending", list));
  }
  clock.advance(std::chrono::seconds(3));
  settle();
  EXPECT_TRUE(posts().empty());  // nothing to send: the owner is not known

  // Naming the owner for the current revision is what releases the pending events to account 77.
  noteTrialOfferOwner("77", MyAPI::accountRevision().value());
  await(TrialOfferAnalytics::flush());
  ASSERT_TRUE(delivered(1));
  EXPECT_EQ(namesOf(0), std::vector<std::string>{"before_owner"});
  EXPECT_EQ(posts()[0].bearer(), token);
  // The whole list is gone, so the three entries that did not qualify were discarded and cannot
  // reach a later account.
  EXPECT_FALSE(Prefs::current()->containsKey("trial_offer_events_pending"));
}

TEST_F(TelemetryTest, PendingEventsOfAnEarlierRunReachTheSessionRestoredAtStart) {
  // The token comes from a keyring here, so restoreSession brings back an existing session instead
  // of a new sign-in. That makes the entry of an earlier run count as this account's, unlike in
  // the test before.
  auto keyring = std::make_shared<FakeKeyring>();
  keyring->values["access_token"] = fakes::makeUnsignedJwt({.exp = 4102444800});
  SessionStore::Options options;
  options.storage = keyring;
  options.directory = [this]() -> std::optional<std::string> { return dir.str(); };
  MyAPI::_setSession(std::make_shared<SessionStore>(std::move(options)));
  Json earlier = {
      {"rev", 1}, {"pid", "earlier-run"}, {"event", TrialOfferAnalytics::_event("left_over", {})}};
  Prefs::resetForTest(
      {{"trial_offer_events_pending", PrefValue(std::vector<std::string>{earlier.dump()})}});
  await(MyAPI::restoreSession());
  ASSERT_TRUE(MyAPI::_accessToken());
  // Joins the stored entry in the pending list, so one flush has to deliver events of both runs.
  record("this_run", {});
  noteTrialOfferOwner("77", MyAPI::accountRevision().value());
  await(TrialOfferAnalytics::flush());
  ASSERT_TRUE(delivered(1));
  std::vector<std::string> names = namesOf(0);
  // Sorted because the order of the two events is not part of what is tested.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"left_over", "this_run"}));
  EXPECT_FALSE(Prefs::current()->containsKey("trial_offer_events_pending"));
}

TEST_F(TelemetryTest, SigningOutDiscardsPendingEvents) {
  MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.exp = 4102444800}));
  MyAPI::_raiseAccountRevision();
  record("before_owner", {});
  ASSERT_TRUE(Prefs::current()->containsKey("trial_offer_events_pending"));
  signOut();
  // Polls, since the removal may still be running when signOut returns. Signing in earlier could
  // let account 77 inherit the events.
  ASSERT_TRUE(until([] { return !Prefs::current()->containsKey("trial_offer_events_pending"); }));
  signIn("77");
  await(TrialOfferAnalytics::flush());
  settle();
  EXPECT_TRUE(posts().empty());
}

TEST_F(TelemetryTest, FirstOpenIsQueuedOnceAcrossACrash) {
  // A run that died after storing the "pending" record and the outbox entry, before "queued".
  const Json firstOpen = TrialOfferAnalytics::_event("first_open", {{"platform", "linux"}});
  Prefs::resetForTest(
      {{"analytics_first_open", PrefValue(Json{{"state", "pending"}, {"event", firstOpen}}.dump())},
       {"analytics_anonymous_outbox", PrefValue(std::vector<std::string>{firstOpen.dump()})}});
  // Stands for the restart: the service forgets its state in memory, while Prefs, filled just
  // before, keeps the interrupted step.
  TrialOfferAnalytics::resetForTest(dir.str());
  await(TrialOfferAnalytics::recordAppOpen(true));
  clock.advance(std::chrono::seconds(3));
  ASSERT_TRUE(delivered(1));
  settle();
  int firstOpens = 0;
  // Counts over all posts, because a second copy could travel in a later batch. The event is both
  // in the record and in the outbox, so queueing it again would give 2; the id must be the stored
  // one.
  for (size_t i = 0; i < posts().size(); ++i) {
    for (const auto& e : eventsOf(i)) {
      if (e["name"] == "first_open") {
        ++firstOpens;
        EXPECT_EQ(e["event_id"], firstOpen["event_id"]);
      }
    }
  }
  EXPECT_EQ(firstOpens, 1);
  EXPECT_NE(Prefs::current()->getString("analytics_first_open")->find("\"queued\""),
            std::string::npos);

  // The next cold start finds "queued" and records no other.
  backend->clearRequests();
  TrialOfferAnalytics::resetForTest(dir.str());
  await(TrialOfferAnalytics::recordAppOpen(true));
  clock.advance(std::chrono::seconds(3));
  ASSERT_TRUE(delivered(1));
  EXPECT_EQ(namesOf(0), std::vector<std::string>{"app_open"});
}

TEST_F(TelemetryTest, FirstOpenOfAFreshInstallationAndWarmAppOpens) {
  await(TrialOfferAnalytics::recordAppOpen(true));
  clock.advance(std::chrono::minutes(29));
  await(TrialOfferAnalytics::recordAppOpen(false));  // too soon: nothing
  // Now 31 minutes after the cold start but only 2 after the ignored open. The second app_open
  // therefore shows that an ignored open does not restart the interval.
  clock.advance(std::chrono::minutes(2));
  await(TrialOfferAnalytics::recordAppOpen(false));
  clock.advance(std::chrono::seconds(3));
  ASSERT_TRUE(delivered(1));
  settle();
  std::vector<std::string> names;
  for (size_t i = 0; i < posts().size(); ++i) {
    for (const auto& e : eventsOf(i)) names.push_back(e["name"]);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"app_open", "app_open", "first_open"}));
}

TEST_F(TelemetryTest, DeviceIdIsKeptAndAMalformedOneReplaced) {
  // A stored value that is no UUID is replaced once and saved; the reset below then shows that the
  // id is read back from Prefs rather than made anew.
  Prefs::resetForTest({{"analytics_device_id", PrefValue(std::string("not-a-uuid"))}});
  auto first = TrialOfferAnalytics::deviceId();
  await(first);
  EXPECT_TRUE(isUuidText(first.get()));
  EXPECT_EQ(Prefs::current()->getString("analytics_device_id"), first.get());
  TrialOfferAnalytics::resetForTest(dir.str());
  auto again = TrialOfferAnalytics::deviceId();
  await(again);
  EXPECT_EQ(again.get(), first.get());
}

TEST_F(TelemetryTest, AnEventNeverConsumedIsSentAgainEveryMinuteWithoutLimit) {
  // Leaves "poison" out of the acknowledged ids. Being at the head, it also holds back "after",
  // which is acknowledged at every pass.
  answer([](const nlohmann::json& events) {
    nlohmann::json ids = nlohmann::json::array();
    for (const auto& e : events) {
      if (e["name"] != "poison") ids.push_back(e["event_id"]);
    }
    return FakeResponse::success({{"acknowledged_event_ids", ids}});
  });
  record("poison");
  record("after");
  clock.advance(std::chrono::seconds(3));
  constexpr size_t kPasses = 8;
  for (size_t i = 1; i <= kPasses; ++i) {
    ASSERT_TRUE(delivered(i));
    // The wait is 60 s after every pass, so there is no growing back-off and no last attempt.
    ASSERT_EQ(clock.nextTimerIn(), std::chrono::seconds(60));
    clock.advance(std::chrono::seconds(60));
  }
  ASSERT_TRUE(delivered(kPasses + 1));
  for (size_t i = 0; i < posts().size(); ++i) {
    EXPECT_EQ(namesOf(i), (std::vector<std::string>{"poison", "after"})) << "pass " << i;
  }
  // Once the backend takes it, both leave the queue.
  answer([](const nlohmann::json& events) { return ackAll(events); });
  clock.advance(std::chrono::seconds(60));
  ASSERT_TRUE(delivered(kPasses + 2));
  settle();
  EXPECT_FALSE(TrialOfferAnalytics::periodicTimerActive());
  EXPECT_FALSE(std::filesystem::exists(dir.file("diagnostic-events-v1/anonymous.jsonl")));
}

TEST_F(TelemetryTest, AnOfflineBackendLosesNothing) {
  answer([](const nlohmann::json&) { return FakeResponse::refusal(503, "down"); });
  record("kept");
  clock.advance(std::chrono::seconds(3));
  // Seven refusals in a row; the last advance sets off the eighth request, which must still carry
  // the event.
  for (size_t i = 1; i <= 7; ++i) {
    ASSERT_TRUE(delivered(i));
    clock.advance(std::chrono::seconds(60));
  }
  answer([](const nlohmann::json& events) { return ackAll(events); });
  ASSERT_TRUE(delivered(8));
  EXPECT_EQ(namesOf(posts().size() - 1), std::vector<std::string>{"kept"});
}

TEST_F(TelemetryTest, AMalformedLineIsSkippedAndCounted) {
  record("first");
  // Adds a damaged line between two good ones by rewriting the file as it stands, so the next
  // append continues after it.
  dir.write("diagnostic-events-v1/anonymous.jsonl",
            dir.read("diagnostic-events-v1/anonymous.jsonl") + "{broken\n");
  record("second");
  clock.advance(std::chrono::seconds(3));
  ASSERT_TRUE(delivered(1));
  // Both good events share one batch: the damaged line is passed over, not sent, and does not end
  // the batch.
  EXPECT_EQ(namesOf(0), (std::vector<std::string>{"first", "second"}));
  // The report was appended behind the events already read, so it follows in the next batch 100 ms
  // later.
  clock.advance(std::chrono::milliseconds(100));
  ASSERT_TRUE(delivered(2));
  ASSERT_EQ(eventsOf(1).size(), 1u);
  EXPECT_EQ(eventsOf(1)[0]["props"]["reason"], "malformed_line_skipped");
  EXPECT_EQ(eventsOf(1)[0]["props"]["occurrence_count"], 1);
}

TEST_F(TelemetryTest, FlushNowStopsWhenTheHeadDoesNotMoveAndKeepsItsLimit) {
  // An empty list consumes nothing. flushNow loops over batches, and without the check that the
  // head has moved it would post the same event forever.
  answer([](const nlohmann::json&) {
    return FakeResponse::success({{"acknowledged_event_ids", nlohmann::json::array()}});
  });
  record("stuck");
  auto flushed = TrialOfferAnalytics::flushNow();
  await(flushed);
  EXPECT_EQ(posts().size(), 1u);

  answer([](const nlohmann::json&) { return FakeResponse::hang(); });
  auto limited = TrialOfferAnalytics::flushNow(std::chrono::seconds(2));
  // The request has to be hanging before the 2 s pass, so that the limit and not an answer ends
  // the flush.
  ASSERT_TRUE(until([&] { return posts().size() >= 2; }));
  EXPECT_FALSE(limited.done());
  clock.advance(std::chrono::seconds(2));
  await(limited);
}

TEST_F(TelemetryTest, FailedJournalWritesAreRetriedAndReported) {
  // The queue's file is a directory: every append fails.
  std::filesystem::create_directories(dir.file("diagnostic-events-v1/anonymous.jsonl"));
  record("lost_for_now");
  record("also");
  // The failed events wait in memory, and the timer is what brings the retry if no further event
  // is recorded.
  EXPECT_TRUE(TrialOfferAnalytics::periodicTimerActive());
  std::filesystem::remove(dir.file("diagnostic-events-v1/anonymous.jsonl"));
  record("works");
  clock.advance(std::chrono::seconds(3));
  ASSERT_TRUE(delivered(1));
  auto names = namesOf(0);
  // The next successful write first puts back the failed events, then the report, then the new
  // event, so the original order is kept. The count of 2 covers both failures.
  EXPECT_EQ(names, (std::vector<std::string>{"lost_for_now", "also", "diagnostic_storage_failed",
                                             "works"}));
  EXPECT_EQ(eventsOf(0)[2]["props"]["occurrence_count"], 2);
  EXPECT_EQ(eventsOf(0)[2]["props"]["reason"], "journal_write_failed");
}

TEST_F(TelemetryTest, StorageRetriesComeEveryMinute) {
  std::filesystem::create_directories(dir.file("diagnostic-events-v1/anonymous.jsonl"));
  record("waiting");
  // No new event is recorded in this loop: each retry fails and must set the next one a minute
  // ahead.
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(clock.nextTimerIn(), std::chrono::minutes(1)) << "retry " << i;
    clock.advance(std::chrono::minutes(1));
    // The attempt has to be over before the next look at the timer, which is set again when the
    // attempt ends.
    ASSERT_TRUE(until([] { return !TrialOfferAnalytics::_deliveryInFlight(); }));
  }
  std::filesystem::remove(dir.file("diagnostic-events-v1/anonymous.jsonl"));
  ASSERT_EQ(clock.nextTimerIn(), std::chrono::minutes(1));
  clock.advance(std::chrono::minutes(1));
  ASSERT_TRUE(delivered(1));
  EXPECT_EQ(namesOf(0), (std::vector<std::string>{"waiting", "diagnostic_storage_failed"}));
}

TEST_F(TelemetryTest, NoQueueGrowsPastTheAbsoluteCeiling) {
  // A sparse file stands for a queue that already holds the most a queue may hold.
  std::filesystem::create_directories(dir.file("diagnostic-events-v1"));
  const std::string path = dir.file("diagnostic-events-v1/anonymous.jsonl");
  dir.write("diagnostic-events-v1/anonymous.jsonl", "");
  // Leaves one byte free, which the newline below fills, so the queue is exactly at its limit and
  // even a short event exceeds it.
  ASSERT_EQ(truncate(path.c_str(), kJournalAbsoluteMax - 1), 0);
  {
    // End the filler with a line end so appends need no repair.
    FILE* f = fopen(path.c_str(), "ab");
    fputc('\n', f);
    fclose(f);
  }
  record("login_failed");  // a key event
  const auto size = std::filesystem::file_size(path);
  // Only the refusal summary was added.
  int fd = ::open(path.c_str(), O_RDONLY);
  std::string tail(4096, '\0');
  // Reads the last 4096 bytes only, since anything newly appended is at the end and the rest is
  // filler.
  ssize_t n = pread(fd, tail.data(), tail.size(), static_cast<off_t>(size - tail.size()));
  ::close(fd);
  tail.resize(static_cast<size_t>(n));
  // Even a key event is refused at the ceiling; the summary may go above it, so that the loss
  // stays visible.
  EXPECT_EQ(tail.find("login_failed"), std::string::npos);
  EXPECT_NE(tail.find("\"reason\":\"overflow\""), std::string::npos);
}

TEST_F(TelemetryTest, BatchAnswersThatConsumeNothing) {
  // None of these answers names a consumed event: an empty list, data of the wrong type, and a
  // body that is not JSON.
  struct Case {
    const char* what;
    FakeResponse response;
  } cases[] = {
      {"202",
       FakeResponse::json(202, {{"status", "success"},
                                {"data", {{"acknowledged_event_ids", nlohmann::json::array()}}}})},
      {"data list", FakeResponse::json(200, {{"data", nlohmann::json::array()}})},
      {"not json", FakeResponse::text(200, "ok")},
  };
  record("x");
  for (const auto& c : cases) {
    backend->clearRequests();
    // The answer function outlives this round of the loop, so it holds its own copy of the
    // response.
    FakeResponse r = c.response;
    answer([r](const nlohmann::json&) { return r; });
    auto t = TrialOfferAnalytics::_deliverJournal();
    await(t);
    ASSERT_EQ(posts().size(), 1u) << c.what;
    // A second pass that posts again is the proof that the first one left the cursor where it was.
    auto again = TrialOfferAnalytics::_deliverJournal();
    await(again);
    EXPECT_EQ(posts().size(), 2u) << c.what << ": the event is still waiting";
  }
}

}  // namespace
}  // namespace quelvo::testing

namespace quelvo::testing {
namespace {

TEST_F(TelemetryTest, AnOversizedQueueLosesItsOldestLimitedLinesAtTheNextPass) {
  // 50 MiB waiting, 30 MiB of them high-volume diagnostics.
  const std::string pad(1000, 'x');
  std::string heavy, key;
  int n = 0;
  // The counter is shared by both kinds of line, so ids are unique across the file.
  auto line = [&](const std::string& name) {
    return R"({"event_id":"e)" + std::to_string(n++) + R"(","name":")" + name +
           R"(","ts":1,"props":{"p":")" + pad + "\"}}\n";
  };
  while (heavy.size() < (size_t{30} << 20)) heavy += line("api_request_finished");
  while (key.size() < (size_t{20} << 20)) key += line("login_failed");
  // The droppable lines come first, so trimming the oldest of them can reach the target without
  // passing a key event.
  dir.write("diagnostic-events-v1/anonymous.jsonl", heavy + key);
  const int64_t lineSize = static_cast<int64_t>(line("api_request_finished").size());
  auto pass = TrialOfferAnalytics::_deliverJournal();
  await(pass);
  // A second journal object on the same directory sees the same state, because the queue and its
  // cursor are on disk.
  DiagnosticEventJournal journal(dir.file("diagnostic-events-v1"));
  const int64_t left = journal.pendingBytes("anonymous");
  // The extra 4096 bytes leave room for the summary, which is added after the trim.
  EXPECT_LE(left, kJournalTrimTarget + 4096);
  // Of the 52 lines, 50 are the batch sent in this pass; the rest allows for the trim going below
  // the target by part of a line.
  EXPECT_GT(left, kJournalTrimTarget - 52 * lineSize);  // less the first batch, sent and consumed
  // Every key event is still there, and the summary says what went.
  const std::string content = dir.read("diagnostic-events-v1/anonymous.jsonl");
  EXPECT_NE(content.find(R"("reason":"queue_trimmed_oldest")"), std::string::npos);
  // Looks for the first and last 200 bytes of the key block, since a trim that cut into it would
  // take its oldest lines first.
  EXPECT_NE(content.find(key.substr(0, 200)), std::string::npos);
  EXPECT_NE(content.find(key.substr(key.size() - 200)), std::string::npos);
}

TEST_F(TelemetryTest, AnOversizedQueueOfKeyEventsUnderTheCeilingIsLeftAlone) {
  const std::string pad(1000, 'x');
  std::string key;
  for (int n = 0; key.size() < (size_t{49} << 20); ++n) {
    key += R"({"event_id":"k)" + std::to_string(n) +
           R"(","name":"login_failed","ts":1,"props":{"p":")" + pad + "\"}}\n";
  }
  dir.write("diagnostic-events-v1/anonymous.jsonl", key);
  // The refusal keeps delivery from consuming anything, so a changed file size could come only
  // from trimming or a summary.
  answer([](const nlohmann::json&) { return fakes::FakeResponse::refusal(503, "down"); });
  auto pass = TrialOfferAnalytics::_deliverJournal();
  await(pass);
  EXPECT_EQ(std::filesystem::file_size(dir.file("diagnostic-events-v1/anonymous.jsonl")),
            key.size());
}

}  // namespace
}  // namespace quelvo::testing

namespace quelvo::testing {
namespace {

TEST_F(TelemetryTest, FailedWritesKeepTheNewestThousandInMemoryAndCountThemAll) {
  answer([](const nlohmann::json&) { return FakeResponse::refusal(503, "down"); });
  std::filesystem::create_directories(dir.file("diagnostic-events-v1/anonymous.jsonl"));
  // Five more than memory holds, so the five oldest, n = 0 to 4, are given up.
  const size_t failed = kStorageRetryMax + 5;
  for (size_t i = 0; i < failed; ++i) record("lost_for_now", {{"n", i}});
  std::filesystem::remove(dir.file("diagnostic-events-v1/anonymous.jsonl"));
  record("works");
  DiagnosticEventJournal journal(dir.file("diagnostic-events-v1"));
  // The limit is set well above the expected number, so that peek cannot hide surplus lines.
  const auto lines = journal.peek("anonymous", 2 * kStorageRetryMax);
  // The retained events, one report and "works" make the two extra lines; the report therefore
  // sits at index kStorageRetryMax.
  ASSERT_EQ(lines.size(), kStorageRetryMax + 2);
  EXPECT_EQ(Json::parse(lines.front().lineText)["props"]["n"], 5);
  const Json report = Json::parse(lines[kStorageRetryMax].lineText);
  EXPECT_EQ(report["name"], "diagnostic_storage_failed");
  // The count includes the five events that were given up, so it tells the true number of failures
  // and not what was saved.
  EXPECT_EQ(report["props"]["occurrence_count"], failed);
  EXPECT_EQ(Json::parse(lines.back().lineText)["name"], "works");
}

TEST_F(TelemetryTest, ThePendingListKeepsItsNewestThousand) {
  MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.exp = 4102444800}));
  MyAPI::_raiseAccountRevision();
  // Three events too many push out n = 0, 1 and 2, so the list now begins with n = 3.
  for (size_t i = 0; i < kPendingMax + 3; ++i) record("before_owner", {{"n", i}});
  const auto list = Prefs::current()->getStringList("trial_offer_events_pending");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), kPendingMax);
  EXPECT_EQ(Json::parse(list->front())["event"]["props"]["n"], 3);
}

}  // namespace
}  // namespace quelvo::testing
