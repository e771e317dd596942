/*
 * Checks how long a closed notice about suspended services stays hidden and how the dismissals are
 * stored. The fake clock supplies the time of a dismissal, and jumping it plays the hours that
 * follow. A dismissal takes effect in memory at once, while saving and loading finish later on the
 * scheduler, so those steps are pumped. The dismissals and the preferences are process-wide, which
 * is why every test starts by resetting both.
 */
#include <gtest/gtest.h>

#include "foundation/scheduler.h"
#include "services/prefs/prefs.h"
#include "services/suspended_notice_dismissals.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

class SuspendedDismissalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Prefs::resetForTest();
    SuspendedNoticeDismissals::resetForTest();
  }
  void TearDown() override { SuspendedNoticeDismissals::resetForTest(); }

  SuspendedNoticeDismissals& dismissals() { return SuspendedNoticeDismissals::instance(); }
  // The deadline is counted from the fake wall clock at the moment of the call, so a service has
  // to be built before the clock is jumped.
  SuspendedService service(const std::string& id, std::optional<std::chrono::hours> deadline = {},
                           std::string action = "") {
    SuspendedService s;
    s.id = id;
    if (deadline) s.restoreUntil = clock.wallNow() + *deadline;
    s.renewalAction = std::move(action);
    return s;
  }
  // Turns the main loop and the fake scheduler together until the task ends, since its steps may
  // be waiting on either.
  void drain(const Task<void>& task) {
    ASSERT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    }));
  }

  // As a member it exists before SetUp() and outlives TearDown(), so both resets run under the
  // fake clock.
  ScopedFakeScheduler clock;
};

TEST_F(SuspendedDismissalsTest, AClosedNoticeStaysAwayADayUnlessTheLastDayBeganSince) {
  struct Case {
    const char* name;
    std::optional<std::chrono::hours> deadline;  // from the dismissal
    std::chrono::hours later;
    bool hidden;
  };
  // With 30 h left the last day begins 6 h after the dismissal: hidden at 5 h, back at 7 h. With
  // 10 h left it had already begun when the notice was closed, so it does not bring the notice
  // back and the plain 24 h apply, even past the deadline.
  const Case cases[] = {
      {"no deadline, an hour later", std::nullopt, 1h, true},
      {"no deadline, a day later", std::nullopt, 24h, false},
      {"deadline 30 h away, 5 h later", 30h, 5h, true},
      {"deadline 30 h away, 7 h later: its last day began", 30h, 7h, false},
      {"deadline 10 h away, 23 h later", 10h, 23h, true},
      {"deadline 10 h away, 24 h later", 10h, 24h, false},
  };
  for (const Case& c : cases) {
    SuspendedNoticeDismissals::resetForTest();
    const SuspendedService s = service("40", c.deadline);
    dismissals().dismiss({s});
    clock.jumpWallClock(c.later);
    EXPECT_EQ(dismissals().isHidden(s), c.hidden) << c.name;
    EXPECT_EQ(dismissals().visible({s}).empty(), c.hidden) << c.name;
  }
}

TEST_F(SuspendedDismissalsTest, OneShownServiceListsEveryCandidateAndRestoringOnesNever) {
  // One service that was not dismissed brings the notice back, and it then lists the dismissed
  // "40" too. The restoring "42" is neither listed nor able to keep the notice open.
  const auto a = service("40"), b = service("41"), restoring = service("42", {}, "restoring");
  dismissals().dismiss({a});
  const auto shown = dismissals().visible({a, b, restoring});
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].id, "40");
  EXPECT_EQ(shown[1].id, "41");
  dismissals().dismiss({b});
  EXPECT_TRUE(dismissals().visible({a, b, restoring}).empty());
  EXPECT_TRUE(dismissals().visible({restoring}).empty()) << "all being restored: hidden";
}

TEST_F(SuspendedDismissalsTest, DismissalsAreStoredPrunedAndMergedIntoALaterLoad) {
  const auto old = service("39");
  dismissals().dismiss({old});
  // Makes the first dismissal more than a day old, so the next one drops it when it writes the
  // stored text.
  clock.jumpWallClock(25h);
  dismissals().dismiss({service("40")});
  // The write finishes later, and the text may not exist yet, so the wait looks for the new id
  // itself.
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.runUntilIdle();
    const auto text =
        Prefs::current() ? Prefs::current()->getString(kSuspendedNoticeDismissedKey) : std::nullopt;
    return text && text->find("\"40\"") != std::string::npos;
  }));
  const std::string stored = *Prefs::current()->getString(kSuspendedNoticeDismissedKey);
  EXPECT_EQ(stored.find("\"39\""), std::string::npos) << "a day old: pruned";
  EXPECT_EQ(suspendedDismissalsFromStored(stored).at("40"), clock.wallNow());

  // A new process: the stored dismissal, one made while loading, and unreadable entries.
  Prefs::resetForTest(
      {{std::string(kSuspendedNoticeDismissedKey),
        PrefValue(std::string(R"({"40":)") +
                  std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     (clock.wallNow() - 1h).time_since_epoch())
                                     .count()) +
                  R"(,"41":"x","42":1e300})")}});
  // Reset after the new preferences are in place, so the next instance starts empty and has to
  // load from them.
  SuspendedNoticeDismissals::resetForTest();
  const int64_t revision = dismissals().revision().value();
  auto loading = dismissals().load();
  // Made before the load is drained. The stored "41" is unreadable, so only this dismissal can
  // hide that service after the merge.
  dismissals().dismiss({service("41")});
  drain(loading);
  EXPECT_TRUE(dismissals().loaded());
  // More than one step: the dismissal and the finished load each announce a change, so listeners
  // also learn of the entries that were loaded.
  EXPECT_GT(dismissals().revision().value(), revision + 1);
  EXPECT_TRUE(dismissals().isHidden(service("40")));
  EXPECT_TRUE(dismissals().isHidden(service("41"))) << "the dismissal made meanwhile wins";
  EXPECT_FALSE(dismissals().isHidden(service("42")));
}

TEST(SuspendedDismissalsStored, OnlyWholeMillisecondsWithinRangeRead) {
  // A whole number is read both bare and in quotes. A fraction, a boolean and a value beyond the
  // range are skipped one by one without losing the good entries beside them.
  const auto read = suspendedDismissalsFromStored(
      R"({"a":1700000000000,"b":"1700000000000","c":1.5,"d":true,"e":99999999999999999})");
  EXPECT_EQ(read.size(), 2u);
  EXPECT_TRUE(read.contains("a") && read.contains("b"));
  // Within the stored range but past what the clock holds (2262): skipped, not wrapped round.
  EXPECT_TRUE(
      suspendedDismissalsFromStored(R"({"f":253402300799999,"g":-253402300799999})").empty());
  // JSON that is not an object, or is cut off, reads as no dismissals and does not throw.
  EXPECT_TRUE(suspendedDismissalsFromStored("[]").empty());
  EXPECT_TRUE(suspendedDismissalsFromStored("{").empty());
}

}  // namespace
}  // namespace quelvo
