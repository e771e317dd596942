/*
 * Tests the preferences store, which keeps its data in one JSON file with backups, corrupt copies
 * and temporaries beside it, and the repair that deals with a file that will not open. A test
 * arranges files with put, drives the store on a fake clock and then checks values, notes and
 * files. The fixture's rename hook counts, holds up or fails the step that puts a new file in
 * place, and its directory switches make the folder lookup fail. The repair tests install the
 * store as the backend of Prefs and look at the note left by each outcome.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "foundation/log.h"
#include "prefs_fixture.h"
#include "services/prefs/prefs.h"
#include "services/prefs/prefs_repair.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;
using testing::PrefsStoreTest;

// The two good files differ in their theme, so the theme that loads tells which file it came from.
const std::string kGood = R"({"flutter.theme":"dark","flutter.count":3})";
const std::string kOther = R"({"flutter.theme":"light"})";

// Gives nothing both for a key that is absent and for one whose value is not a string.
std::optional<std::string> stringOf(const PrefsEntries& e, const std::string& key) {
  for (const auto& [k, v] : e) {
    if (k == key) {
      if (auto s = std::get_if<std::string>(&v)) return *s;
    }
  }
  return std::nullopt;
}

// One row of files and the outcome they must lead to. For the files, none means that the file does
// not exist, while an empty text means that it exists with no bytes in it; the two load
// differently.
struct RecoveryCase {
  const char* name;
  std::optional<std::string> main, bak, prev;
  // Expected: the theme loaded (none: the load fails), the note, corrupt copies left, and the
  // main file's text afterwards (none: as it was).
  std::optional<std::string> theme;
  bool fails;
  std::optional<std::string> note;
  size_t corruptCopies;
  std::optional<std::string> mainAfter;
};

TEST_F(PrefsStoreTest, LoadRecoversFromBackupsAsFarAsItCan) {
  // Backups are tried in order, .bak and then .bak.prev, and one counts only if it holds values:
  // an array, an empty object and an object of nulls are all passed over. With no usable backup, a
  // missing, empty or array main file loads as empty, while garbage fails. A restore first keeps a
  // bad main file as a corrupt copy; a missing one leaves nothing to keep.
  const RecoveryCase cases[] = {
      {"good file", kGood, kOther, std::nullopt, "dark", false, std::nullopt, 0, std::nullopt},
      {"missing, good .bak", std::nullopt, kGood, std::nullopt, "dark", false,
       "prefs_restored_from_backup: missing_file", 0, kGood},
      {"missing, nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false,
       std::nullopt, 0, std::nullopt},
      {"garbage, bad .bak, good .prev", "{not json", "[]", kOther, "light", false,
       "prefs_restored_from_backup: FormatException", 1, kOther},
      {"garbage, no backup", "{not json", std::nullopt, std::nullopt, std::nullopt, true,
       std::nullopt, 0, std::nullopt},
      {"not UTF-8, good .bak", "{\"flutter.a\":\"\xff\"}", kGood, std::nullopt, "dark", false,
       "prefs_restored_from_backup: FormatException", 1, kGood},
      {"empty, no backup", "", std::nullopt, std::nullopt, std::nullopt, false, std::nullopt, 0,
       ""},
      {"empty, good .bak", "", kGood, std::nullopt, "dark", false,
       "prefs_restored_from_backup: FormatException", 1, kGood},
      {"array, no backup", "[1,2]", std::nullopt, std::nullopt, std::nullopt, false, std::nullopt,
       0, "[1,2]"},
      {"array, good .bak", "[1,2]", kGood, std::nullopt, "dark", false,
       "prefs_restored_from_backup: _NotAnObject", 1, kGood},
      {"garbage, .bak {} and null-only .prev", "{not json", "{}", R"({"flutter.a":null})",
       std::nullopt, true, std::nullopt, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Backups or corrupt copies left from the row before would change the outcome and the count.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      std::filesystem::remove(e.path());
    }
    if (c.main) put("", *c.main);
    if (c.bak) put(".bak", *c.bak);
    if (c.prev) put(".bak.prev", *c.prev);
    // A store that had already loaded would go on answering from memory, so each row needs a new
    // one.
    restartStore();

    auto all = store().getAll();
    clock.runUntilIdle();
    ASSERT_TRUE(all.done());
    if (c.fails) {
      EXPECT_THROW(all.get(), PrefsFormatError);
      EXPECT_EQ(text(""), *c.main);  // left for the repair
      continue;
    }
    EXPECT_EQ(stringOf(all.get(), "flutter.theme"), c.theme);
    // lastRecovery is static, so the rows without a note also check that the note of an earlier
    // row does not linger.
    EXPECT_EQ(AtomicPrefsStore::lastRecovery(), c.note);
    EXPECT_EQ(namesWith(".corrupt-").size(), c.corruptCopies);
    if (c.mainAfter) {
      EXPECT_EQ(text(""), *c.mainAfter);
    }
  }
}

TEST_F(PrefsStoreTest, ConcurrentReadersShareOneLoadAndAFailedLoadIsRetried) {
  put("", "{not json");
  // Both calls come before the clock runs, so the second finds the first one's load still open and
  // shares its failure.
  auto a = store().getAll();
  auto b = store().getAll();
  clock.runUntilIdle();
  EXPECT_THROW(a.get(), PrefsFormatError);
  EXPECT_THROW(b.get(), PrefsFormatError);
  // The file is mended without restarting the store. A failure that was remembered would make the
  // next call throw again.
  put("", kGood);
  EXPECT_EQ(stringOf(finish(store().getAll()), "flutter.theme"), "dark");
}

TEST_F(PrefsStoreTest, KeysWithoutThePrefixStayInTheFileButNotInGetAll) {
  put("", R"({"foreign":"x","flutter.a":"1","flutter.obj":{"k":1}})");
  auto all = finish(store().getAll());
  // Of the three entries one is left: foreign lacks the prefix, and the object has no type that a
  // getter could return.
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].first, "flutter.a");
  EXPECT_EQ(finish(store().getAllWithParameters(PrefsFilter(""))).size(),
            2u);  // object: no typed value

  EXPECT_TRUE(finish(store().setValue("String", "flutter.b", std::string("2"))));
  // File order first, new keys appended; what no getter reads is written back untouched.
  EXPECT_EQ(text(""), R"({"foreign":"x","flutter.a":"1","flutter.obj":{"k":1},"flutter.b":"2"})");
}

TEST_F(PrefsStoreTest, PruningKeepsTheFiveNewestCorruptCopies) {
  // The names end in 20260101120000 to 20260107120000, so their text order is also their order in
  // time. Of the seven, days 1 and 2 must go.
  for (int day = 1; day <= 7; ++day) put(".corrupt-2026010" + std::to_string(day) + "120000", "x");
  put(".tmp-unrelated", "x");
  AtomicPrefsStore::pruneCorrupt(dir.str());
  EXPECT_EQ(namesWith(".corrupt-"),
            (std::vector<std::string>{"shared_preferences.json.corrupt-20260103120000",
                                      "shared_preferences.json.corrupt-20260104120000",
                                      "shared_preferences.json.corrupt-20260105120000",
                                      "shared_preferences.json.corrupt-20260106120000",
                                      "shared_preferences.json.corrupt-20260107120000"}));
  EXPECT_TRUE(has(".tmp-unrelated"));
}

TEST_F(PrefsStoreTest, LoadSweepsOnlyOldTemporariesOfTheFile) {
  // Sets both timestamps of a file to a given age, counted back from the fake clock's wall time
  // and not from the machine's, which may be far from it.
  auto age = [&](const std::string& path, std::chrono::seconds old) {
    const auto when = clock.wallNow() - old;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch());
    struct timespec times[2] = {{secs.count(), 0}, {secs.count(), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  put(".1-2-3.tmp", "young");
  put(".bak.4-5-6.tmp", "old");
  dir.write("other.json.7-8-9.tmp", "old, not ours");
  // The ages lie one second either side of ten minutes. The third file is as old as the second, so
  // what saves it is its name, which belongs to another file.
  age(file(".1-2-3.tmp"), 599s);
  age(file(".bak.4-5-6.tmp"), 601s);
  age(dir.file("other.json.7-8-9.tmp"), 601s);
  finish(store().getAll());
  EXPECT_TRUE(has(".1-2-3.tmp"));
  EXPECT_FALSE(has(".bak.4-5-6.tmp"));
  EXPECT_TRUE(prefs_files::exists(dir.file("other.json.7-8-9.tmp")));
}

TEST_F(PrefsStoreTest, ABurstOfWritesCoalesces) {
  finish(store().getAll());
  // Before any write has begun: all share one.
  std::vector<Task<bool>> burst;
  // The clock does not run inside this loop, so no write can begin before all twenty values are
  // in. One write then answers all twenty tasks.
  for (int i = 0; i < 20; ++i) {
    burst.push_back(store().setValue("Int", "flutter.n", int64_t{i}));
  }
  clock.runUntilIdle();
  EXPECT_EQ(rename.mainWrites(), 1);
  for (auto& t : burst) EXPECT_TRUE(t.get());

  // While a write runs: exactly one more, with the last values.
  rename.gate.emplace();
  // The gate set above holds back the rename of this write, which keeps it running for as long as
  // the test needs.
  auto running = store().setValue("Int", "flutter.n", int64_t{100});
  clock.runUntilIdle();
  ASSERT_EQ(rename.mainAttempts.size(), 2u);  // the running write waits at its rename
  std::vector<Task<bool>> during;
  for (int i = 101; i <= 120; ++i)
    during.push_back(store().setValue("Int", "flutter.n", int64_t{i}));
  // The gate is copied and taken down before it is completed. Completing it lets the held rename
  // go on, and the write that follows finds no gate and passes straight through.
  auto gate = *rename.gate;
  rename.gate.reset();
  gate.complete();
  clock.runUntilIdle();
  // One write for the burst, one for 100 and one for 101 to 120 together.
  EXPECT_EQ(rename.mainWrites(), 3);
  EXPECT_EQ(text(""), R"({"flutter.n":120})");
  EXPECT_TRUE(running.get());
  for (auto& t : during) EXPECT_TRUE(t.get());
}

TEST_F(PrefsStoreTest, FailedWritesKeepTheValueAndRetryOnAGrowingDelay) {
  finish(store().getAll());
  rename.failAlways = true;
  LogCapture log;
  const MonoTime start = clock.now();
  auto write = store().setValue("String", "flutter.k", std::string("v"));
  // One second covers the three attempts of a write, the last at 450 ms, but ends before the first
  // retry, which waits another 2 s.
  clock.advance(1s);
  ASSERT_TRUE(write.done());
  // A failed save answers false and does not throw, so a caller has to look at the result to
  // notice it.
  EXPECT_FALSE(write.get());
  EXPECT_EQ(stringOf(finish(store().getAll()), "flutter.k"), "v");  // still in memory
  EXPECT_TRUE(store().retryPending());
  EXPECT_TRUE(log.contains("Error saving preferences to disk: injected rename failure"));

  // Attempts of the first write: at 0, 150 ms and 150 + 300 ms.
  ASSERT_EQ(rename.mainAttempts.size(), 3u);
  EXPECT_EQ(rename.mainAttempts[1] - start, 150ms);
  EXPECT_EQ(rename.mainAttempts[2] - start, 450ms);

  // Each retry starts when its timer fires, measured from the end of the failed write.
  clock.advance(10min);
  std::vector<Duration> gaps;
  // Attempts come in threes, so i is the first of one write and i - 1 the last of the write
  // before. With attempts at 0, 150 and 450 ms and the next at 2450 ms, the first gap is 2000 ms:
  // the retry delay without the time spent on attempts. The condition leaves out a write whose
  // three attempts are not complete.
  for (size_t i = 3; i + 3 <= rename.mainAttempts.size(); i += 3) {
    gaps.push_back(
        std::chrono::duration_cast<Duration>(rename.mainAttempts[i] - rename.mainAttempts[i - 1]));
  }
  // Eight delays add up to 242 s, and the eight writes they lead to take 0.45 s each, so all of
  // them fit well within the ten minutes.
  ASSERT_GE(gaps.size(), 8u);
  // The delay doubles from 2 s up to 32 s and is then capped at 60 s, where doubling would give
  // 64.
  const std::vector<Duration> expected = {2s, 4s, 8s, 16s, 32s, 60s, 60s, 60s};
  EXPECT_EQ(std::vector<Duration>(gaps.begin(), gaps.begin() + 8), expected);

  // A success resets the ladder.
  rename.failAlways = false;
  // flush makes a save of its own, and its success also clears the pending retry.
  EXPECT_TRUE(finish(store().flush()));
  EXPECT_FALSE(store().retryPending());
  EXPECT_EQ(text(""), R"({"flutter.k":"v"})");
  rename.failAlways = true;
  rename.mainAttempts.clear();
  auto again = store().setValue("String", "flutter.k", std::string("w"));
  clock.advance(450ms);
  clock.advance(2s);
  // Three attempts of the new write and the first of its retry. That one comes 2 s after the third
  // and not 60 s, so the ladder has started again from the bottom.
  ASSERT_EQ(rename.mainAttempts.size(), 4u);
  EXPECT_EQ(rename.mainAttempts[3] - rename.mainAttempts[2], 2s);
  EXPECT_FALSE(again.get());
  rename.failAlways = false;
  clock.advance(1s);  // the retry's second attempt goes through
  EXPECT_EQ(text(""), R"({"flutter.k":"w"})");
}

TEST_F(PrefsStoreTest, AWriteWithoutADirectoryIsRetriedAndFlushSaysSo) {
  finish(store().getAll());
  directoryFails = true;
  auto write = store().setValue("Bool", "flutter.flag", true);
  EXPECT_FALSE(finish(write));
  EXPECT_FALSE(finish(store().flush()));  // the value is not on disk
  EXPECT_FALSE(has(""));

  // Two saves have failed by now, the write's and the flush's, so the delay stands at its second
  // step, 4 s instead of 2 s.
  directoryFails = false;
  clock.advance(4s);  // the retry after the flush's own failed save
  EXPECT_EQ(text(""), R"({"flutter.flag":true})");
  EXPECT_TRUE(finish(store().flush()));
}

TEST_F(PrefsStoreTest, BackupsAreRefreshedAtMostOnceAMinute) {
  put(".bak", kOther);
  finish(store().getAll());
  EXPECT_TRUE(finish(store().setValue("String", "flutter.theme", std::string("dark"))));
  EXPECT_EQ(text(".bak.prev"), kOther);  // the first backup of the run keeps the old one
  EXPECT_EQ(text(".bak"), R"({"flutter.theme":"dark"})");

  // Half a minute after the backup the main file moves on to blue while .bak keeps dark. The
  // second jump makes it exactly 60 s, which is enough for a new backup.
  clock.jumpWallClock(30s);
  finish(store().setValue("String", "flutter.theme", std::string("blue")));
  EXPECT_EQ(text(".bak"), R"({"flutter.theme":"dark"})");

  clock.jumpWallClock(30s);
  finish(store().setValue("String", "flutter.theme", std::string("red")));
  EXPECT_EQ(text(".bak"), R"({"flutter.theme":"red"})");
  // Only the first backup of a run moves .bak to .bak.prev. Later ones overwrite .bak, so the
  // state from before this run stays available.
  EXPECT_EQ(text(".bak.prev"), kOther);

  // An empty map is never backed up.
  clock.jumpWallClock(60s);
  // Removing the last key leaves a valid but empty file. A full minute has passed, so it is the
  // empty map and not the interval that keeps .bak as it was.
  finish(store().remove("flutter.theme"));
  EXPECT_EQ(text(""), "{}");
  EXPECT_EQ(text(".bak"), R"({"flutter.theme":"red"})");
}

TEST_F(PrefsStoreTest, FilesArePrivateFromTheirFirstByte) {
  ::umask(0);  // even a permissive umask must not widen them
  finish(store().setValue("String", "flutter.token", std::string("x")));
  ::umask(022);
  // With nothing recorded, the loop below would pass without checking a single mode.
  ASSERT_FALSE(rename.tempModes.empty());
  for (mode_t m : rename.tempModes) EXPECT_EQ(m, 0600u);
  struct stat st {};
  ASSERT_EQ(stat(file("").c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(file(".bak").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PrefsStoreTest, ALinkedFileKeepsItsLinkAndTheTargetIsReplaced) {
  dir.write("real/prefs.json", kGood);
  // A relative target is resolved from the folder of the link, not from the working directory.
  std::filesystem::create_symlink("real/prefs.json", file(""));
  // Renaming onto a link replaces the link itself, so the store has to rename onto its target. The
  // hook is told to treat that path as the main file.
  rename.mainFile = dir.file("real/prefs.json");
  EXPECT_TRUE(finish(store().setValue("String", "flutter.theme", std::string("light"))));
  EXPECT_TRUE(std::filesystem::is_symlink(file("")));
  EXPECT_EQ(testing::readFile(dir.file("real/prefs.json")),
            R"({"flutter.theme":"light","flutter.count":3})");
}

TEST_F(PrefsStoreTest, AFailingRenameLeavesTheOldFileAndNoTemporary) {
  put("", kGood);
  finish(store().getAll());
  rename.failAlways = true;
  auto write = store().setValue("String", "flutter.theme", std::string("light"));
  // Long enough for all three attempts to fail, so the check for leftovers covers the temporary of
  // each.
  clock.advance(1s);
  EXPECT_FALSE(write.get());
  EXPECT_EQ(text(""), kGood);
  EXPECT_TRUE(namesWith(".tmp").empty());
}

TEST_F(PrefsStoreTest, AWriterKilledAtAnyPointNeverLeavesAnUnreadableFile) {
  // The fixed seed gives the same delays on every run, though where in a write the kill lands
  // still depends on the machine.
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    // The child gets its own copy of the fixture, fake clock included, so the time it advances
    // does not move the clock of the parent.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The real store with its real rename, writing as fast as it can until killed.
      AtomicPrefsStoreOptions o;
      o.directory = [this]() -> std::optional<std::string> { return dir.str(); };
      AtomicPrefsStore writer(o);
      // The value grows by 300 characters a round, from nothing but the counter in round 0 to
      // 11,700 and the counter in round 39, so the kills fall on files of different sizes.
      std::string big(static_cast<size_t>(round) * 300, 'x');
      // The loop has no end: the child leaves only by the signal and never reaches the parent's
      // checks or the fixture's cleanup.
      for (int64_t i = 0;; ++i) {
        auto w = writer.setValue("String", "flutter.v", big + std::to_string(i));
        clock.advance(61s);  // every write also refreshes the backup
      }
    }
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(random));
    ::kill(child, SIGKILL);
    // Waiting for the child makes sure that it is gone before the parent reads the folder, and
    // leaves no zombie behind.
    int status = 0;
    ::waitpid(child, &status, 0);

    restartStore();
    auto all = store().getAll();
    clock.runUntilIdle();
    ASSERT_TRUE(all.done());
    ASSERT_NO_THROW(all.get()) << "round " << round;
    // A child killed before the very first rename leaves no main file, which is a valid outcome.
    // The folder is not emptied between rounds, so later writers start from whatever a killed one
    // left.
    if (has("")) {
      EXPECT_NO_THROW(prefs_files::decode(text(""))) << "round " << round;
    }
  }
}

TEST_F(PrefsStoreTest, FlushAtExitGivesUpAfterTwoSecondsWhenTheDiskHangs) {
  // flushInstalled takes no store; it works on the one installed here, so options must be passed
  // to that one and not to the fixture's own.
  PrefsBackend::install(std::make_shared<AtomicPrefsStore>(options()));
  auto installed = AtomicPrefsStore::installed();
  finish(installed->getAll());
  rename.gate.emplace();
  auto write = installed->setValue("String", "flutter.k", std::string("v"));
  auto flushed = AtomicPrefsStore::flushInstalled();
  // Checks the limit from both sides: still waiting at 1999 ms, given up one millisecond later.
  clock.advance(1999ms);
  EXPECT_FALSE(flushed.done());
  clock.advance(1ms);
  EXPECT_TRUE(flushed.done());
  // Giving up ends only the wait. The write itself goes on and succeeds as soon as its rename is
  // let through.
  rename.gate->complete();
  clock.runUntilIdle();
  EXPECT_TRUE(write.get());
  // The backend is global, so a store left in it would reach the next test with options that
  // belong to this fixture.
  PrefsBackend::install(nullptr);
}

// Repair at start -----------------------------------------------------------------------------

class PrefsRepairTest : public PrefsStoreTest {
 protected:
  // Installs a new store and then closes Prefs, so that the next open reads through that store.
  // The table tests call this again for each row.
  void SetUp() override {
    PrefsBackend::install(std::make_shared<AtomicPrefsStore>(options()));
    Prefs::closeForTest();
  }
  void TearDown() override {
    Prefs::closeForTest();
    PrefsBackend::install(nullptr);
  }
  std::optional<std::string> repair() { return finish(PrefsRepair::ensureReadable()); }
};

TEST_F(PrefsRepairTest, GarbageWithoutBackupIsMovedAsideAndPrefsOpenEmpty) {
  put("", "{not json");
  EXPECT_EQ(repair(), "prefs_reset: FormatException");
  EXPECT_EQ(PrefsRepair::note(), "prefs_reset: FormatException");
  EXPECT_FALSE(has(""));
  // The suffix is the wall time of the fake clock, midnight on 1 January 2026.
  EXPECT_EQ(namesWith(".corrupt-"),
            std::vector<std::string>{"shared_preferences.json.corrupt-20260101000000"});
  ASSERT_NE(Prefs::current(), nullptr);
  EXPECT_TRUE(Prefs::current()->getKeys().empty());
}

TEST_F(PrefsRepairTest, NotesForEachOutcome) {
  // arrange puts one row's trouble in place. A directory at the path of the file makes reading
  // fail without being a format error. failingDirectoryCalls lists which folder lookups fail,
  // counted from 1: the first is the load, the second the repair, the third the open after the
  // file was moved aside.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::optional<std::string> note;
  } cases[] = {
      {"opens normally", [&] { put("", kGood); }, std::nullopt},
      {"restored from backup", [&] { put(".bak", kGood); },
       "prefs_restored_from_backup: missing_file"},
      {"unreadable, not a format error", [&] { std::filesystem::create_directory(file("")); },
       "prefs_reset: FileSystemException"},
      {"no folder at all", [&] { directoryFails = true; },
       "prefs_repair_failed: FileSystemException"},
      // The first lookup (the load) fails, the repair's finds no file.
      {"unreadable, no file", [&] { failingDirectoryCalls = {1}; },
       "prefs_unreadable_no_file: FileSystemException"},
      // Moved aside, but the second open fails as well.
      {"reset fails",
       [&] {
         std::filesystem::create_directory(file(""));
         failingDirectoryCalls = {3};
       },
       "prefs_reset_failed: FileSystemException"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all also clears a directory that an earlier row put at the path of the file.
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directory(dir.path());
    directoryFails = false;
    // The failing lookups are positions within one row, so the count has to start from 0 each
    // time.
    directoryCalls = 0;
    failingDirectoryCalls.clear();
    // Comes before arrange, so that the row's files and switches are in place before the new store
    // looks at anything.
    SetUp();
    c.arrange();
    EXPECT_EQ(repair(), c.note);
  }
}

// A file nested deeper than any stored value is unreadable like any other: the client starts
// from the newest good backup or empty, and the save that once overflowed the stack works.
TEST_F(PrefsRepairTest, DeepFilesAreUnreadableAndTheNextSaveWorks) {
  // Well-formed JSON apart from its depth, here 100,000 arrays inside one another, so nothing but
  // the nesting can make it unreadable.
  const std::string deepArrays =
      R"({"flutter.a":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  std::string deepObjects;
  // Each round opens one more object inside the last, and the 20,000 closing braces match them.
  for (int i = 0; i < 20000; ++i) deepObjects += R"({"flutter.a":)";
  deepObjects += "1" + std::string(20000, '}');
  // When main and backup are both too deep, only the main file is moved aside, hence one corrupt
  // copy. A deep backup with no main file counts as no data at all: no note and no copy.
  const struct {
    const char* name;
    std::optional<std::string> main, bak;
    std::optional<std::string> note, theme;
    size_t corruptCopies;
  } cases[] = {
      {"deep main, good .bak", deepArrays, kGood, "prefs_restored_from_backup: FormatException",
       "dark", 1},
      {"deep main, deep .bak", deepObjects, deepArrays, "prefs_reset: FormatException",
       std::nullopt, 1},
      {"deep .bak only", std::nullopt, deepObjects, std::nullopt, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directory(dir.path());
    SetUp();
    if (c.main) put("", *c.main);
    if (c.bak) put(".bak", *c.bak);
    EXPECT_EQ(repair(), c.note);
    ASSERT_NE(Prefs::current(), nullptr);
    EXPECT_EQ(Prefs::current()->getString("theme"), c.theme);
    EXPECT_EQ(namesWith(".corrupt-").size(), c.corruptCopies);
    // Every row that expects a corrupt copy has a main file, so c.main holds a value here.
    if (c.corruptCopies) {
      EXPECT_EQ(text(".corrupt-20260101000000"), *c.main);  // kept as it was
    }
    EXPECT_TRUE(finish(Prefs::current()->setString("saved", "yes")));
    // Read from the disk and not through Prefs, which would also show a value that had only
    // reached memory.
    const auto saved = prefs_files::decode(text(""));
    ASSERT_TRUE(saved);
    // Prefs adds the flutter. prefix by itself, so the key set as saved appears under this longer
    // name in the file.
    EXPECT_EQ(saved->value("flutter.saved", ""), "yes");
  }
}

TEST_F(PrefsRepairTest, AnOpenStillRunningAfterThreeSecondsIsLeftAlone) {
  put(".bak", kGood);  // the restore's rename hangs
  rename.gate.emplace();
  auto note = PrefsRepair::ensureReadable();
  clock.advance(3s);
  ASSERT_TRUE(note.done());
  // No note is given, since an open that is merely slow has not failed and may still succeed.
  EXPECT_EQ(note.get(), std::nullopt);
  auto later = Prefs::instance();  // joins the same open
  // Once the rename goes through, the restore ends as usual and dark arrives from .bak, which
  // shows that the repair did not reset anything meanwhile.
  rename.gate->complete();
  clock.runUntilIdle();
  EXPECT_EQ(later.get()->getString("theme"), "dark");
}

}  // namespace
}  // namespace quelvo
