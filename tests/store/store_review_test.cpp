// The review prompt's counting: real connects over the fake daemon fill the stored record, yet this
// desktop never asks; behind a forced store build the blockers, the backend's no and the
// cool-down hold.
#include "services/my_purch/store_review.h"

#include <gtest/gtest.h>

#include "fakes/fake_backend.h"
#include "services/prefs/prefs.h"
#include "tunnel/connect_fixture.h"

namespace quelvo::testing_support {
namespace {

using namespace std::chrono_literals;
using State = StoreReview::State;

constexpr auto kDay = std::chrono::hours(24);
const WallTime kStart = WallTime(std::chrono::seconds(1751371200));  // 2025-07-01 12:00 UTC

int64_t msOf(WallTime at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

// The outside world as the review code sees it: tests set the time and the backend's answer here,
// and the hooks count questions, prompts and events in it.
struct ReviewProbe {
  WallTime now = kStart;
  std::vector<std::pair<std::string, TelemetryProps>> events;
  int serverQuestions = 0;
  bool serverSays = true;
  int prompts = 0;
};

// Returns a reference to the static pointer so that wiring and teardown can replace it. The hooks
// capture nothing and look the probe up when they run, so the pointer must be set for as long as
// one of them can be called.
ReviewProbe*& reviewProbe() {
  static ReviewProbe* probe = nullptr;
  return probe;
}

// A fresh instance counting on fake time; events and questions land in the probe.
void wireReview(ReviewProbe& probe) {
  // The reset has to precede instance(), so that the clock and the recorder land on the fresh
  // instance and not on one about to be dropped.
  StoreReview::resetForTest();
  reviewProbe() = &probe;
  auto& r = StoreReview::instance();
  r.clock = [] { return reviewProbe()->now; };
  r._recordEvent = [](std::string name, TelemetryProps props) {
    reviewProbe()->events.emplace_back(std::move(name), std::move(props));
    return readyTask();
  };
}

// What the store build adds: a store platform, the home moment, a backend answer and a prompt.
void forceStore(StoreReview& r) {
  // Tests that need one condition to differ call forceStore first and then overwrite that single
  // hook; the other way round their change would be lost.
  r.storePlatform = [] { return StorePlatform::play; };
  r.setMoment(&r, [] { return true; });
  r._askServer = [] {
    ++reviewProbe()->serverQuestions;
    // The answer is read when the question is asked, so a test may still change serverSays after
    // wiring.
    return readyTask(reviewProbe()->serverSays);
  };
  r.promptAvailable = [] { return readyTask(true); };
  r.requestPrompt = [] {
    ++reviewProbe()->prompts;
    return readyTask();
  };
}

// Drives real connects through the tunnel fixture with the review hooks installed, and reads the
// outcome from the stored preferences. The fake backend stands by to show which account requests
// were made.
class StoreReviewConnectTest : public ConnectFixture {
 protected:
  StoreReviewConnectTest() {
    wireReview(probe);
    StoreReview::install();
    backend = fakes::FakeBackend::started();
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
    MyAPI::_setAccessToken("eyJhbGciOiJub25lIn0.eyJjbGllbnRfaWQiOiJhY2MtMSJ9.a");
    // The backend would agree to a prompt, so when none appears the reason lies on this side and
    // not in the answer.
    backend->on("GET", "/account/info",
                fakes::FakeResponse::success({{"review_prompt_eligible", true}}));
  }
  // The instance and its hooks go before the pointer is cleared, because the hooks dereference the
  // probe without a null check.
  ~StoreReviewConnectTest() override {
    StoreReview::resetForTest();
    reviewProbe() = nullptr;
    backend.reset();
  }

  // Parses the preference itself instead of asking the instance, so it shows what was really
  // persisted.
  State stored() {
    Prefs* prefs = await(Prefs::instance());
    return StoreReview::_read(prefs->getString(StoreReview::kStateKey));
  }

  ReviewProbe probe;
  std::unique_ptr<fakes::FakeBackend> backend;
};

TEST_F(StoreReviewConnectTest, ConnectsAreCountedButThisDesktopNeverAsks) {
  StoreReview::instance().setMoment(this, [] { return true; });
  TestModeSwitch::Force on(StoreReview::instance().enabled, true);
  const auto service = withProfile("42", "wireguard", "peer_conf", testing::wireGuardProfile());
  // Filled with the same _localDay the counting uses, so the comparison holds in whatever time
  // zone the machine runs.
  std::set<std::string> days;
  for (int i = 0; i < 5; ++i) {
    probe.now = kStart + i * kDay;
    days.insert(StoreReview::_localDay(probe.now));
    ConnectArgs args;
    args.protocol = VPNProtocolType::wireguard;
    EXPECT_TRUE(drive(connect(service, args)));
    // The record may be written after the connect has returned. Waiting for the count before the
    // next round moves probe.now keeps each success on its own day.
    ASSERT_TRUE(runMainLoopUntil([&] { return stored().successes == i + 1; }));
  }
  // Gives delayed work time to come due, so the checks below don't pass merely because they ran
  // too early.
  clock.advance(10s);
  drain();
  const State state = stored();
  EXPECT_EQ(state.successes, 5);
  EXPECT_EQ(state.days, days);
  // The first success keeps the time of round 0, although four later connects were counted.
  EXPECT_EQ(state.firstSuccess, msOf(kStart));
  for (const auto& request : backend->requests("/account/info")) {
    EXPECT_FALSE(request.header("X-Review-Prompt"));
  }
  EXPECT_TRUE(probe.events.empty());
  EXPECT_FALSE(StoreReview::instance().askedThisRun);
}

// Tries both ways into the record, a successful connect and a heavy session. The key must be
// absent altogether, as even a stored record of zeros would mean that something was written.
TEST_F(StoreReviewConnectTest, WithTheSwitchOffNothingIsCounted) {
  TestModeSwitch::Force off(StoreReview::instance().enabled, false);
  const auto service = withProfile("42", "wireguard", "peer_conf", testing::wireGuardProfile());
  ConnectArgs args;
  args.protocol = VPNProtocolType::wireguard;
  EXPECT_TRUE(drive(connect(service, args)));
  await(StoreReview::instance().onSessionTraffic(StoreReview::kHeavySessionBytes,
                                                 [] { return true; }));
  clock.advance(10s);
  drain();
  Prefs* prefs = await(Prefs::instance());
  EXPECT_FALSE(prefs->getString(StoreReview::kStateKey).has_value());
}

// Calls the review instance directly, with no tunnel and on a fake scheduler. Preferences are
// reset before and after each test, since a leftover record would change which blocker answers.
class StoreReviewTest : public ::testing::Test {
 protected:
  StoreReviewTest() {
    Prefs::resetForTest();
    wireReview(probe);
    // The override is taken on the current instance's switch, so it is made after wireReview has
    // replaced the instance and released in the destructor before the next reset.
    on = std::make_unique<TestModeSwitch::Force>(review().enabled, true);
  }
  ~StoreReviewTest() override {
    on.reset();
    StoreReview::resetForTest();
    reviewProbe() = nullptr;
    Prefs::resetForTest();
  }

  // Pumps the main loop until the task is done and then hands out its result, which lets the tests
  // below read as if the calls were synchronous.
  template <class T>
  T run(Task<T> task) {
    EXPECT_TRUE(runMainLoopUntil([&] { return task.done(); }));
    if constexpr (std::is_void_v<T>) {
      task.get();
    } else {
      return T(task.get());
    }
  }
  State stored() { return run(review()._load()); }
  void storeState(const State& state) {
    Prefs* prefs = run(Prefs::instance());
    run(prefs->setString(StoreReview::kStateKey, StoreReview::_write(state)));
  }
  // History enough to pass the first blockers.
  State seasoned() {
    // Five successes on two days, the first ten days before the probe's time: from 2025-07-01
    // 12:00 UTC that is 2025-06-21 12:00 UTC. It reads probe.now, so a test that moves the clock
    // has to do so before calling this.
    State s;
    s.successes = 5;
    s.days = {"2025-06-20", "2025-06-21"};
    s.firstSuccess = msOf(probe.now - 10 * kDay);
    return s;
  }
  // The zero delay takes the place of the usual wait, so the whole ask has finished when run
  // returns.
  void ask() {
    run(review().maybeAskAfterConnect([] { return true; }, Duration(0)));
  }
  StoreReview& review() { return StoreReview::instance(); }

  ScopedFakeScheduler clock;
  ReviewProbe probe;
  std::unique_ptr<TestModeSwitch::Force> on;
};

TEST_F(StoreReviewTest, ASixthDayDropsTheEarliestButAHeavySessionDoesNot) {
  // Six successes on six dates: the count goes on to 6, but only five dates are kept. The date of
  // kStart is dropped, which leaves kStart plus one day as the earliest.
  for (int i = 0; i < 6; ++i) {
    probe.now = kStart + i * kDay;
    run(review().recordAttempt(true));
  }
  State s = stored();
  EXPECT_EQ(s.successes, 6);
  ASSERT_EQ(s.days.size(), 5u);
  EXPECT_EQ(*s.days.begin(), StoreReview::_localDay(kStart + kDay));

  // A heavy session adds its date without trimming, so the set grows from five to six for now.
  probe.now = kStart + 6 * kDay;
  run(review().onSessionTraffic(StoreReview::kHeavySessionBytes, [] { return true; }));
  s = stored();
  EXPECT_EQ(s.days.size(), 6u);
  EXPECT_EQ(s.maxSessionBytes, StoreReview::kHeavySessionBytes);
  // The next counted success brings a seventh date and trims back to five, so it has to drop two
  // dates at once and not just one.
  probe.now = kStart + 7 * kDay;
  run(review().recordAttempt(true));
  EXPECT_EQ(stored().days.size(), 5u);
}

TEST_F(StoreReviewTest, AHeavySessionSkipsTheFirstBlockersOneByteLessRecordsNothing) {
  // One byte below the limit must not even create the record, and the history stays empty enough
  // for few_connections to block.
  run(review().onSessionTraffic(StoreReview::kHeavySessionBytes - 1, [] { return true; }));
  Prefs* prefs = run(Prefs::instance());
  EXPECT_FALSE(prefs->getString(StoreReview::kStateKey).has_value());
  EXPECT_EQ(StoreReview::_localBlocker(stored(), msOf(probe.now)), "few_connections");

  // Exactly the limit is enough. On an empty record this one session sets successes to 1 and
  // already clears the blockers that otherwise want more connections.
  run(review().onSessionTraffic(StoreReview::kHeavySessionBytes, [] { return true; }));
  const State s = stored();
  EXPECT_EQ(s.successes, 1);
  EXPECT_EQ(StoreReview::_localBlocker(s, msOf(probe.now)), std::nullopt);
}

TEST_F(StoreReviewTest, TheRecordReadsLeniently) {
  // Each bad field falls back by itself without spoiling its neighbours: the string "3" and the
  // negative size become 0, the time 0 and the fraction 1.5 become unset, and the number and the
  // null among the days are skipped. The valid server_no of 9 survives.
  const State s = StoreReview::_read(
      R"({"successes":"3","max_session_bytes":-4,"first_success":0,"last_failure":1.5,)"
      R"("server_no":9,"days":["2025-07-01",4,null,"2025-06-30"]})");
  EXPECT_EQ(s.successes, 0);
  EXPECT_EQ(s.maxSessionBytes, 0);
  EXPECT_FALSE(s.firstSuccess);
  EXPECT_FALSE(s.lastFailure);
  EXPECT_EQ(s.serverNo, 9);
  EXPECT_EQ(s.days, (std::set<std::string>{"2025-06-30", "2025-07-01"}));
  // Valid JSON that is not an object and text that does not parse both give an empty record, so a
  // damaged preference starts the counting afresh.
  EXPECT_EQ(StoreReview::_read("[1]").days.size(), 0u);
  EXPECT_EQ(StoreReview::_read("not json").successes, 0);
  // Unset times and a zero size are left out when writing, but an empty days list is kept.
  EXPECT_EQ(StoreReview::_write(StoreReview::_read(R"({"successes":2,"days":[]})")),
            R"({"successes":2,"days":[]})");
  // Each field gets its own value, so a swapped key or a changed order shows up in the text.
  State full;
  full.successes = 1;
  full.maxSessionBytes = 7;
  full.firstSuccess = 1;
  full.lastFailure = 2;
  full.lastRequest = 3;
  full.serverNo = 4;
  full.days = {"2025-07-01"};
  EXPECT_EQ(StoreReview::_write(full),
            R"({"successes":1,"max_session_bytes":7,"first_success":1,"last_failure":2,)"
            R"("last_request":3,"server_no":4,"days":["2025-07-01"]})");
}

TEST_F(StoreReviewTest, WithoutAStoreBuildNothingIsAskedEvenWhenFree) {
  // The seasoned history and the forced hooks remove the other obstacles, so the platform, and
  // after it the TV mode, is what stops the ask.
  storeState(seasoned());
  forceStore(review());
  review().storePlatform = [] { return StorePlatform::other; };
  ask();
  review().storePlatform = [] { return StorePlatform::play; };
  review().tvMode = [] { return true; };
  ask();
  EXPECT_EQ(probe.serverQuestions, 0);
  EXPECT_TRUE(probe.events.empty());
  // An ask stopped this early must not use up the run's single ask. It also shows that the second
  // ask was stopped by the TV mode and not by a mark left from the first.
  EXPECT_FALSE(review().askedThisRun);
}

TEST_F(StoreReviewTest, ARecentFailureBlocksTheAsk) {
  State s = seasoned();
  s.lastFailure = msOf(probe.now - 59min);
  storeState(s);
  forceStore(review());
  // Names the blocker first, so that the missing server question below can be put down to the
  // failure and not to the history.
  EXPECT_EQ(StoreReview::_localBlocker(s, msOf(probe.now)), "recent_failure");
  ask();
  EXPECT_EQ(probe.serverQuestions, 0);
  EXPECT_FALSE(review().askedThisRun);
  // A failure in the future counts as recent.
  s.lastFailure = msOf(probe.now + 2h);
  EXPECT_EQ(StoreReview::_localBlocker(s, msOf(probe.now)), "recent_failure");
}

TEST_F(StoreReviewTest, TheBackendsNoBlocksForSevenDays) {
  storeState(seasoned());
  forceStore(review());
  probe.serverSays = false;
  ask();
  EXPECT_EQ(probe.serverQuestions, 1);
  const State s = stored();
  // What is stored is the time of the refusal, not a flag, and the block is worked out from it on
  // each check.
  EXPECT_EQ(s.serverNo, msOf(probe.now));
  EXPECT_TRUE(probe.events.empty());
  // The block covers the seven days up to but not including their end: one millisecond before, it
  // still holds, and at exactly seven days it is gone.
  EXPECT_EQ(StoreReview::_localBlocker(s, msOf(probe.now + 7 * kDay - 1ms)), "server_no");
  EXPECT_EQ(StoreReview::_localBlocker(s, msOf(probe.now + 7 * kDay)), std::nullopt);
}

TEST_F(StoreReviewTest, ARequestBlocksFor120DaysAndARunAsksOnce) {
  storeState(seasoned());
  forceStore(review());
  ask();
  EXPECT_EQ(probe.prompts, 1);
  ASSERT_EQ(probe.events.size(), 1u);
  EXPECT_EQ(probe.events[0].first, "store_review_requested");
  // The connections and days come from the seasoned record, which holds 5 successes on 2 dates.
  EXPECT_EQ(probe.events[0].second.dump(),
            R"({"result":"requested","channel":"unknown","connections":5,"connection_days":2})");
  const State s = stored();
  EXPECT_EQ(s.lastRequest, msOf(probe.now));
  // The same kind of edge as for the backend's no: blocked at 120 days less one millisecond, free
  // at exactly 120 days.
  EXPECT_EQ(StoreReview::_localBlocker(s, msOf(probe.now + 120 * kDay - 1ms)), "cooldown");
  EXPECT_EQ(StoreReview::_localBlocker(s, msOf(probe.now + 120 * kDay)), std::nullopt);

  // A later connect of the same run does not ask again: its whole run has ended, and a stray
  // delayed ask would have come due (the probe answers at once).
  run(review().afterConnect([] { return true; }, true));
  clock.advance(StoreReview::kAskDelay);
  EXPECT_EQ(probe.serverQuestions, 1);
  // The connect itself was still counted, from 5 to 6; only the asking is held back.
  EXPECT_EQ(stored().successes, 6);
}

TEST_F(StoreReviewTest, AnUnavailablePromptRecordsItAndStoresNothing) {
  storeState(seasoned());
  forceStore(review());
  review().promptAvailable = [] { return readyTask(false); };
  ask();
  ASSERT_EQ(probe.events.size(), 1u);
  EXPECT_EQ(probe.events[0].second["result"], "unavailable");
  // Without a stored request no cool-down starts, so a prompt that could not be shown does not
  // cost the user the next 120 days.
  EXPECT_FALSE(stored().lastRequest);
  EXPECT_EQ(probe.prompts, 0);
}

// Covers an older page that is torn down after a newer one has registered: its late clear must not
// remove the newer page's moment. The two ints serve only as distinct addresses, and their values
// don't matter.
TEST_F(StoreReviewTest, AClearOnlyRemovesTheOwnersMoment) {
  int older = 0;
  int newer = 0;
  review().setMoment(&older, [] { return true; });
  review().setMoment(&newer, [] { return true; });
  review().clearMoment(&older);
  EXPECT_EQ(review().momentOwner, &newer);
  ASSERT_TRUE(review().moment);
  review().clearMoment(&newer);
  EXPECT_FALSE(review().moment);
}

}  // namespace
}  // namespace quelvo::testing_support
