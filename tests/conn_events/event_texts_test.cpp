// The connection events' pure texts: the scrubber, the cap and the journal readers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "services/my_vpn/events/connection_events.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

TEST(ConnectionEventsScrub, ReplacesAddressesBearersNamedSecretsAndKeyLikeRuns) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The name of a secret keeps its case, but its separator is rewritten: "Password: hunter2"
  // becomes "Password=<redacted>". A long run counts as a key only when it mixes letters and
  // digits: the 24 characters of "aB3d…" go, while 30 lower-case letters or 27 digits stay. In the
  // last case the blank after "\xb0" also ends the escape, which would otherwise swallow the "B"
  // of "Bearer" as a hex digit.
  const std::vector<Case> cases = {
      {"mail jane.doe+vpn@mail.example.com now", "mail <email> now"},
      {"Authorization: Bearer abc.def-ghi", "Authorization: Bearer <redacted>"},
      {"Password: hunter2 and TOKEN=xyz", "Password=<redacted> and TOKEN=<redacted>"},
      {"id aB3dE5gH7jK9mN1pQ2rS4tU6 end", "id <redacted> end"},
      {"word abcdefghijklmnopqrstuvwxyzabcd stays", "word abcdefghijklmnopqrstuvwxyzabcd stays"},
      // Digits only stay too; a short mixed run stays.
      {"n 123456789012345678901234567 x1y2", "n 123456789012345678901234567 x1y2"},
      // "@" without a host part is no address.
      {"a@b@c.d and x@ y", "a@<email> and x@ y"},
      // Bytes that are no UTF-8 do not hide a secret.
      {"\xb0 Bearer abc \xff", "\xb0 Bearer <redacted> \xff"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConnectionEvents::scrub(c.in), c.out) << c.in;
}

// Retrying the match from each of the 200,000 letters would take about 20 billion steps. No time
// is measured, so a quadratic search shows up as a test that seems to hang. The dots add a second
// long run, this one with no "@" after it.
TEST(ConnectionEventsScrub, RunsInLinearTimeOnLongRunsWithoutAnAddress) {
  // A long local part before an "@" that starts no address: every start must not be retried.
  const std::string text = std::string(200'000, 'a') + "@ " + std::string(200'000, '.');
  const auto out = ConnectionEvents::scrub(text);
  EXPECT_EQ(out, text);
}

TEST(ConnectionEventsCap, TrimsAndCutsByCharactersNeverInsideOne) {
  EXPECT_EQ(ConnectionEvents::_cap(std::nullopt, 3), std::nullopt);
  // Trimming comes before cutting. The other way round, the two leading blanks would use up the
  // limit and leave just "a".
  EXPECT_EQ(ConnectionEvents::_cap("  abcdef ", 3), "abc");
  // The limit is two characters, which are four bytes here. A cut after two bytes would leave a
  // single letter.
  EXPECT_EQ(ConnectionEvents::_cap("ééé", 2), "éé");
  EXPECT_EQ(ConnectionEvents::_cap(" ab ", 10), "ab");
}

class JournalTest : public ::testing::Test {
 protected:
  ScopedFakeScheduler clock;
  // A stamp in the process's local time.
  static std::string stampOf(WallTime t) {
    const std::time_t s = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&s, &local);
    char text[32];
    // The journal's stamp has neither year nor fractions of a second, so a reader has to work out
    // the year by itself. With its closing blank it takes 15 characters and fits the buffer
    // easily.
    std::strftime(text, sizeof text, "%m-%d %H:%M:%S ", &local);
    return text;
  }
};

TEST_F(JournalTest, ALineWithSecretWordsIsLeftOutWhateverItsBytes) {
  const auto excerpt =
      ConnectionEvents::journalExcerpt({"\xb0 dial https://host/x \xff", "plain"}, std::nullopt);
  EXPECT_EQ(excerpt, "plain");
}

TEST_F(JournalTest, ExcerptKeepsTheNewestLinesWithinTheLimit) {
  std::vector<std::string> lines;
  // The lines are filled with 'a' to 'j', so the first and last letters of the excerpt tell which
  // ones survived. The line feed is not part of the 399 characters counted below, and the blank
  // line added afterwards must not become the newest line.
  for (int i = 0; i < 10; ++i) lines.push_back(std::string(399, 'a' + i) + "\n");
  lines.push_back("  ");
  const auto excerpt = ConnectionEvents::journalExcerpt(lines, std::nullopt, 3000);
  // 7 lines of 399 and 6 separators fit in 3000; an 8th does not.
  EXPECT_EQ(excerpt.size(), 7u * 399 + 6);
  // Seven lines need 2799 characters and eight would need 3199, so 'a' to 'c' fall out at the old
  // end while the order of the rest is kept.
  EXPECT_EQ(excerpt.substr(0, 3), "ddd");
  EXPECT_EQ(excerpt.back(), 'j');

  // A single line is cut to 400 characters before the total is worked out, so seven lines give
  // 2806 although each was 500 long.
  std::vector<std::string> longLines(10, std::string(500, 'x'));
  EXPECT_EQ(ConnectionEvents::journalExcerpt(longLines, std::nullopt, 3000).size(), 7u * 400 + 6);

  // The limit counts characters: two-byte letters fill it no sooner than ASCII ones.
  std::string cyrillic;
  for (int i = 0; i < 500; ++i) cyrillic += "\u0436";
  const std::vector<std::string> wideLines(10, cyrillic);
  // size() counts bytes, hence the factor 2: the excerpt holds 2806 characters but 5606 bytes,
  // well over 3000.
  EXPECT_EQ(ConnectionEvents::journalExcerpt(wideLines, std::nullopt, 3000).size(),
            7u * 400 * 2 + 6);
}

TEST_F(JournalTest, ExcerptDropsLinesThatMayHoldSecrets) {
  // A suspicious line is dropped whole, not scrubbed. The word "key" counts only when it stands
  // alone, which is why "monkey=banana" stays.
  const std::vector<std::string> lines = {
      "connect to https://node.example:443",
      "PrivateKey = aB3dE5gH7jK9mN1pQ2rS4tU6vW8xY0zA",
      "seed loaded",
      "id aB3dE5gH7jK9mN1pQ2rS4tU6vW8",
      "key: value",
      "monkey=banana stays",
      "carrier ready",
  };
  EXPECT_EQ(ConnectionEvents::journalExcerpt(lines, std::nullopt),
            "monkey=banana stays\ncarrier ready");
  // A reason or cause that may hold a secret gives no value at all, so callers must expect nothing
  // even when a marker line is there.
  EXPECT_EQ(ConnectionEvents::stopReason({"stopping: https://x", "stopping: a secret"}),
            std::nullopt);
  EXPECT_EQ(ConnectionEvents::carrierCause({"carrier down, cause token=abc"}, std::nullopt),
            std::nullopt);
}

// The limit is inclusive: the line stamped exactly two seconds before the start is kept. Once
// stamped lines are found, one without a stamp cannot be placed in time and is left out.
TEST_F(JournalTest, ExcerptSinceAStartKeepsStampedLinesFromTwoSecondsBefore) {
  const WallTime start = clock.wallNow() - 60s;
  const std::vector<std::string> lines = {
      stampOf(start - 10s) + "too early",
      stampOf(start - 2s) + "just in",
      "no stamp",
      stampOf(start + 5s) + "later",
  };
  EXPECT_EQ(ConnectionEvents::journalExcerpt(lines, start),
            stampOf(start - 2s) + "just in\n" + stampOf(start + 5s) + "later");
  // No stamped line at all: the tail.
  EXPECT_EQ(ConnectionEvents::journalExcerpt({"a", "b"}, start), "a\nb");
}

TEST_F(JournalTest, LinesOfTheLastDaysOfDecemberReadInJanuaryBelongToThePreviousYear) {
  std::tm newYear{};
  newYear.tm_year = 2027 - 1900;
  newYear.tm_mon = 0;
  newYear.tm_mday = 1;
  newYear.tm_hour = 0;
  newYear.tm_min = 30;
  // A negative value lets mktime find out by itself whether summer time applies, so the test holds
  // in any time zone.
  newYear.tm_isdst = -1;
  const WallTime now = std::chrono::system_clock::from_time_t(std::mktime(&newYear));
  // With the current year this stamp would lie almost twelve months ahead of now, so it is read as
  // the year before. The distance is then 30 minutes and 2 seconds.
  const auto time = ConnectionEvents::_lineTime("12-31 23:59:58 carrier ready", now);
  ASSERT_TRUE(time);
  EXPECT_EQ(now - *time, std::chrono::seconds(30 * 60 + 2));
  const auto sameDay = ConnectionEvents::_lineTime("01-01 00:10:00 x", now);
  ASSERT_TRUE(sameDay);
  EXPECT_EQ(now - *sameDay, std::chrono::minutes(20));
  // The stamp has a fixed width: a month of one digit is no stamp, not a lenient January.
  EXPECT_EQ(ConnectionEvents::_lineTime("1-01 00:10:00 x", now), std::nullopt);
}

TEST_F(JournalTest, StopReasonAndCarrierCauseReadTheNewestMarker) {
  const std::vector<std::string> lines = {
      "01-01 00:00:01 carrier down, cause server_close, first cause idle",
      "01-01 00:00:02 stopping: user request, memory 12 MB",
      "01-01 00:00:03 nothing here",
  };
  // The reason ends at the comma, so the memory figure does not get into it. The newer line
  // without a marker is passed over.
  EXPECT_EQ(ConnectionEvents::stopReason(lines), "user request");
  // The words about a revoked device have no "stopping:" before them, so the whole line serves as
  // the reason.
  EXPECT_EQ(ConnectionEvents::stopReason({"x device revoked by admin"}),
            "x device revoked by admin");
  EXPECT_EQ(ConnectionEvents::stopReason({"fine"}), std::nullopt);
  EXPECT_EQ(ConnectionEvents::stopReason({"stopping: " + std::string(300, 'r')})->size(), 160u);
  // The cause of the drop itself is wanted, not the "first cause" that follows it on the same
  // line.
  EXPECT_EQ(ConnectionEvents::carrierCause(lines, std::nullopt), "server_close");
  EXPECT_EQ(ConnectionEvents::carrierCause({"ok"}, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace quelvo
