/*
 * Exercises DiagnosticEventJournal on real files in a temporary directory. A queue q is q.jsonl,
 * one event per line, plus q.cursor, the byte offset up to which lines are consumed. Append adds
 * at the end, peek reads from the cursor, acknowledge moves it, and compaction deletes both files
 * once everything is consumed. Several tests write these files by hand to stand for a crash or
 * damage, then check that the next call recovers.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/scheduler.h"
#include "services/telemetry/diagnostic_event_journal.h"
#include "temp_dir.h"

namespace quelvo::testing {
namespace {

// The pad lengthens a line by an exact number of bytes, which the trimming tests rely on for their
// sums. With a one-letter id and no pad a line is 59 bytes, 60 with its newline.
std::string eventLine(const std::string& id, const std::string& name = "ui_action",
                      size_t pad = 0) {
  nlohmann::ordered_json e = {
      {"event_id", id}, {"name", name}, {"ts", 1}, {"props", {{"p", std::string(pad, 'x')}}}};
  return e.dump();
}

// Members are built in the order declared, so dir has to stay above journal, which takes its path.
class JournalTest : public ::testing::Test {
 protected:
  ScopedFakeScheduler clock;
  TempDir dir;
  DiagnosticEventJournal journal{dir.str()};
};

TEST_F(JournalTest, AppendPeekAcknowledgeCompact) {
  journal.append("anonymous", eventLine("a"));
  journal.append("anonymous", eventLine("b"));
  auto batch = journal.peek("anonymous");
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0].lineText, eventLine("a"));
  // Offsets count from the start of the file and include the newline: 60 after the first line, 120
  // after the second. They stay valid after an acknowledge, which is why batch[1] can still be
  // used below.
  EXPECT_EQ(batch[0].endOffset, static_cast<int64_t>(eventLine("a").size() + 1));
  EXPECT_FALSE(batch[1].malformed);
  journal.acknowledge("anonymous", batch[0].endOffset);
  EXPECT_EQ(journal.peek("anonymous", 1)[0].lineText, eventLine("b"));
  EXPECT_EQ(journal.pendingBytes("anonymous"), static_cast<int64_t>(eventLine("b").size() + 1));

  // Puts the cursor at 119 of 120 bytes, the closest case in which the files must survive
  // compaction.
  journal.acknowledge("anonymous", batch[1].endOffset - 1);
  journal.compactIfDrained("anonymous");  // one byte short: nothing happens
  EXPECT_TRUE(dir.exists("anonymous.jsonl"));
  journal.acknowledge("anonymous", batch[1].endOffset);
  journal.compactIfDrained("anonymous");
  EXPECT_FALSE(dir.exists("anonymous.jsonl"));
  EXPECT_FALSE(dir.exists("anonymous.cursor"));
  EXPECT_TRUE(journal.peek("anonymous").empty());
}

TEST_F(JournalTest, WholeLastLineWithoutNewlineIsKept) {
  // The last line is complete JSON and lacks just its newline, so append supplies the newline
  // instead of discarding an event.
  dir.write("q.jsonl", eventLine("a") + "\n" + eventLine("b"));
  journal.append("q", eventLine("c"));
  EXPECT_EQ(dir.read("q.jsonl"),
            eventLine("a") + "\n" + eventLine("b") + "\n" + eventLine("c") + "\n");
}

TEST_F(JournalTest, TornLastLineIsCutAndReported) {
  // These 19 bytes cannot be parsed, so append cuts them off. The report takes their place,
  // between the line before the cut and the new one, and gives the number of bytes lost.
  const std::string torn = R"({"event_id":"b","na)";
  dir.write("q.jsonl", eventLine("a") + "\n" + torn);
  journal.append("q", eventLine("c"));
  auto lines = journal.peek("q");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].lineText, eventLine("a"));
  auto recovery = nlohmann::json::parse(lines[1].lineText);
  EXPECT_EQ(recovery["name"], "diagnostic_storage_failed");
  EXPECT_EQ(recovery["props"]["reason"], "interrupted_append_recovered");
  EXPECT_EQ(recovery["props"]["discarded_bytes"], torn.size());
  EXPECT_EQ(lines[2].lineText, eventLine("c"));
}

TEST_F(JournalTest, BadInputFailsWithoutTouchingFiles) {
  dir.write("q.jsonl", eventLine("a") + "\n");
  EXPECT_THROW(journal.append("q", "not json"), std::invalid_argument);
  EXPECT_EQ(dir.read("q.jsonl"), eventLine("a") + "\n");
  // The queue name becomes part of a file name, so separators, dots and an empty name are refused
  // by reading calls as well as by append.
  for (const char* bad : {"../q", "a/b", "", "q.x"}) {
    EXPECT_THROW(journal.append(bad, eventLine("a")), std::invalid_argument) << bad;
    EXPECT_THROW(journal.peek(bad), std::invalid_argument) << bad;
    EXPECT_THROW(journal.pendingBytes(bad), std::invalid_argument) << bad;
  }
}

TEST_F(JournalTest, CursorEdgeCasesAndEmptyLines) {
  // The leading newline is an empty line: it is never returned, yet its byte counts, so the first
  // event ends at 61 rather than 60.
  const std::string content = "\n" + eventLine("a") + "\n" + eventLine("b") + "\n";
  dir.write("q.jsonl", content);
  auto first = journal.peek("q", 1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].lineText, eventLine("a"));
  EXPECT_EQ(first[0].endOffset, static_cast<int64_t>(eventLine("a").size() + 2));

  // A cursor that is not a number or lies past the end counts as 0. Reading starts over, so events
  // may be sent twice but are not lost.
  dir.write("q.cursor", "abc");
  EXPECT_EQ(journal.peek("q", 1)[0].lineText, eventLine("a"));
  dir.write("q.cursor", "99999");
  EXPECT_EQ(journal.peek("q", 1)[0].lineText, eventLine("a"));
  EXPECT_EQ(journal.pendingBytes("q"), static_cast<int64_t>(content.size()));
  // Nineteen digits beyond 64 bits: beyond the file too, not a wrapped (negative) offset.
  dir.write("q.cursor", "9999999999999999999");
  EXPECT_EQ(journal.peek("q", 1)[0].lineText, eventLine("a"));
  EXPECT_EQ(journal.pendingBytes("q"), static_cast<int64_t>(content.size()));
}

// A cursor beyond the file (the file was replaced) must not come to point into the middle of a
// line once appends make the file longer again.
TEST_F(JournalTest, ACursorBeyondTheFileIsResetBeforeTheNextAppend) {
  journal.append("q", eventLine("a"));
  const int64_t afterA = static_cast<int64_t>(eventLine("a").size() + 1);
  // With 60 bytes in the file the cursor says 70. After the second append the file is 120 bytes
  // long, and 70 would fall inside the second line.
  dir.write("q.cursor", std::to_string(afterA + 10));
  journal.append("q", eventLine("b"));
  const auto batch = journal.peek("q");
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0].lineText, eventLine("a"));
  EXPECT_EQ(batch[1].lineText, eventLine("b"));
  EXPECT_FALSE(batch[1].malformed);
  // The pending bytes equal the whole file only if the cursor went back to 0.
  EXPECT_EQ(journal.pendingBytes("q"), batch[1].endOffset);
}

TEST_F(JournalTest, MalformedLinesAreMarkedNotFatal) {
  // Three bad lines are returned with a mark, so that the caller can step past them; "partial" has
  // no newline and is not returned at all.
  dir.write("q.jsonl", "garbage\n\xff\xfe\n{\"no_id\":1}\n" + eventLine("a") + "\n" + "partial");
  auto lines = journal.peek("q");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[0].malformed);
  EXPECT_TRUE(lines[1].malformed);
  EXPECT_TRUE(lines[2].malformed);
  EXPECT_FALSE(lines[3].malformed);
}

// Trimming finishes through the scheduler, so the fake clock is drained until the task is done;
// the keep function returns true for names that must not be dropped.
TrimResult runTrim(FakeScheduler& clock, const DiagnosticEventJournal& journal,
                   const std::string& q, std::function<bool(std::string_view)> keep,
                   int64_t target) {
  auto t = journal.trimOldest(q, std::move(keep), target);
  while (!t.done()) clock.runUntilIdle();
  return t.get();
}

TEST_F(JournalTest, TrimDropsOldestUnprotectedLinesAndResetsCursor) {
  // Small target so the test stays small; the rule is the same at 32 MiB.
  std::string content;
  // This line lies before the cursor, so it disappears in the rewrite without counting in the
  // result.
  content += eventLine("consumed", "api_request_finished", 100) + "\n";
  const int64_t consumedEnd = static_cast<int64_t>(content.size());
  // Cut off after a protected name: not JSON, so droppable, and the oldest of them.
  const std::string broken = R"({"event_id":"x","name":"login","ts":)";
  content += broken + "\n";
  for (int i = 0; i < 10; ++i) content += eventLine("k" + std::to_string(i), "login", 100) + "\n";
  for (int i = 0; i < 10; ++i)
    content += eventLine("d" + std::to_string(i), "api_request_finished", 100) + "\n";
  content += "not an event\r\n";
  dir.write("q.jsonl", content);
  journal.acknowledge("q", consumedEnd);
  const int64_t lineSize =
      static_cast<int64_t>(eventLine("d0", "api_request_finished", 100).size() + 1);
  const int64_t waiting =
      static_cast<int64_t>(content.size()) - consumedEnd - 1;  // "\r\n" counts once
  auto keep = [](std::string_view name) { return name != "api_request_finished"; };
  // With W bytes waiting, the broken line takes 37 and a droppable event 172, so the target is W -
  // 380. Dropping the broken line and d0 leaves W - 209, still too much; dropping d1 as well
  // leaves W - 381, which fits. Hence three lines.
  const int64_t brokenSize = static_cast<int64_t>(broken.size()) + 1;
  // Room for everything but the broken line and two droppable events.
  auto r = runTrim(clock, journal, "q", keep, waiting - brokenSize - 2 * lineSize + 1);
  EXPECT_EQ(r.count, 3);
  EXPECT_EQ(r.bytes, brokenSize + 2 * lineSize);
  // The rewritten file starts with the first unconsumed line, so the old offset would skip events
  // that were never sent.
  EXPECT_EQ(dir.read("q.cursor"), "0");
  auto lines = journal.peek("q", 100);
  ASSERT_EQ(lines.size(), 19u);  // 10 kept + 8 droppable + the non-event line
  EXPECT_EQ(nlohmann::json::parse(lines[0].lineText)["event_id"], "k0");
  // The ten protected lines were older than d0 and d1 but were passed over; the order of the
  // survivors is unchanged.
  EXPECT_EQ(nlohmann::json::parse(lines[10].lineText)["event_id"], "d2");
  EXPECT_EQ(lines[18].lineText, "not an event");
}

TEST_F(JournalTest, TrimLeavesAQueueOfProtectedLinesAlone) {
  std::string content;
  for (int i = 0; i < 50; ++i) content += eventLine("k" + std::to_string(i), "login", 100) + "\n";
  dir.write("q.jsonl", content);
  auto r = runTrim(
      clock, journal, "q", [](std::string_view) { return true; }, 1000);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(dir.read("q.jsonl"), content);
  // When nothing can go, the file is not rewritten and no cursor file appears, even though the
  // queue stays far above the target of 1000 bytes.
  EXPECT_FALSE(dir.exists("q.cursor"));
}

// The length is in UTF-16 units, neither bytes nor characters: two bytes give 1, four bytes give
// 2.
TEST(JournalUnits, Utf16Length) {
  EXPECT_EQ(utf16Length("abc"), 3);
  EXPECT_EQ(utf16Length("\xc3\xa9"), 1);          // é
  EXPECT_EQ(utf16Length("\xf0\x9f\x98\x80"), 2);  // an emoji: a surrogate pair
}

}  // namespace
}  // namespace quelvo::testing
