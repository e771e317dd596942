// The one-time move of a selected automatic entry to its exit: the cut-off, split tunnelling, an
// exit never connected, the pairs, the stored state and the redirect of a saved entry id.
#include "features/pair_entry/pair_selection_migration.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "foundation/scheduler.h"
#include "models/active_service.h"
#include "models/pair_entry.h"
#include "services/prefs/prefs.h"

namespace quelvo {
namespace {

using json = nlohmann::json;

// Drives the migration singleton with services built from JSON and connection times held in the
// fixture's map `at`. migrate() and redirect() both take a ConnectionClock that reads this map, so
// a test changes their answer by editing the map between calls. The migration's writes are not
// awaited, so results are read back from Prefs by polling. load() has to finish before a move can
// happen, and a fresh instance has to load again to see what an earlier one stored.
constexpr int64_t kCut = PairSelectionMigration::foldedRowSinceMs;

ActiveServicePtr pairService(json fields) {
  return std::make_shared<const ActiveService>(ActiveService::fromJson(fields));
}
ActiveServicePtr pairEntry(const std::string& id, int64_t exit, bool split = false) {
  return pairService({{"id", id},
                      {"is_ru_auto_pair_entry", true},
                      {"paired_exit_service_id", exit},
                      {"split_tunneling", split}});
}

class PairSelectionMigrationTest : public ::testing::Test {
 protected:
  // Prefs and the migration are process-wide. Without both resets a test would start with the
  // exits an earlier one had already considered.
  void SetUp() override {
    Prefs::resetForTest();
    PairSelectionMigration::resetForTest();
  }
  // Pumps the main loop and the fake scheduler together until the task ends. A failed ASSERT
  // leaves only this helper, and the calling test goes on.
  void load() {
    const Task<void> loading = migration().load();
    ASSERT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return loading.done();
    }));
  }
  PairSelectionMigration& migration() { return PairSelectionMigration::instance(); }
  // The returned lookup reads `at` when it is called, not when it is made. An id missing from the
  // map answers nullopt, which stands for a service never connected.
  ConnectionClock connections() {
    return [this](const std::string& id) -> std::optional<int64_t> {
      const auto it = at.find(id);
      if (it == at.end()) return std::nullopt;
      return it->second;
    };
  }
  // Runs what is due on the fake clock and reads the key once. Checks that nothing was written use
  // this, because stored() would go on waiting for a key that never appears.
  std::optional<std::string> peek(const char* key) {
    clock.runUntilIdle();
    if (!Prefs::current()) return std::nullopt;
    return Prefs::current()->getString(key);
  }
  // Waits for the unawaited write.
  std::optional<json> stored(const char* key) {
    // The predicate leaves its last read here, so the text that ended the wait is the text parsed.
    std::optional<std::string> text;
    runMainLoopUntil([&] { return (text = peek(key)).has_value(); });
    if (!text) return std::nullopt;
    return json::parse(*text);
  }

  ScopedFakeScheduler clock;
  // Connection times by service id, in milliseconds since the epoch like kCut.
  std::map<std::string, int64_t> at;
};

TEST_F(PairSelectionMigrationTest, TheCutOffIsTheFoldedRowsInstant) {
  // Pins the millisecond constant to a readable UTC instant, so changing the number alone fails
  // here.
  EXPECT_EQ(parseEntryUtc("2026-11-15T08:18:25Z"),
            WallTime(std::chrono::milliseconds(PairSelectionMigration::foldedRowSinceMs)));
}

TEST_F(PairSelectionMigrationTest, AnEntryConnectedAfterItsExitAndTheCutOffMoves) {
  load();
  const ActiveServiceList services = {pairEntry("30", 12), pairService({{"id", "12"}})};
  // The exit connected one second before the cut-off and the entry five seconds after it, so the
  // entry is past the cut-off and also newer than its exit.
  at = {{"12", kCut - 1000}, {"30", kCut + 5000}};
  const auto exit = migration().migrate(services, "30", connections());
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->id, "12");
  EXPECT_EQ(stored(kPairSelectionMigratedKey), json::array({"12"}));
  // The record keeps the entry's connection time as it was at the move; redirect() compares
  // against it later.
  EXPECT_EQ(stored(kPairSelectionMovedKey),
            (json{{"30", {{"exit", "12"}, {"entry_at", kCut + 5000}}}}));
  // Considered once: a later call answers nothing, the redirect maps the saved id.
  EXPECT_FALSE(migration().migrate(services, "30", connections()));
  EXPECT_EQ(migration().redirect("30", connections()), "12");
  // The entry now has a connection at kCut + 9000, newer than the recorded kCut + 5000. It was
  // used again after the move, so the saved id stands.
  at["30"] = kCut + 9000;
  EXPECT_EQ(migration().redirect("30", connections()), "30");
  EXPECT_EQ(migration().redirect(std::nullopt, connections()), std::nullopt);
  EXPECT_EQ(migration().redirect("77", connections()), "77");

  // What was written is read back by a new instance.
  PairSelectionMigration::resetForTest();
  load();
  // Back to the recorded time, otherwise the newer connection would switch the redirect off again.
  at["30"] = kCut + 5000;
  EXPECT_EQ(migration().redirect("30", connections()), "12");
  EXPECT_FALSE(migration().migrate(services, "30", connections()));
}

TEST_F(PairSelectionMigrationTest, PairsThatRecordNoMove) {
  struct Case {
    const char* what;
    ActiveServiceList services;
    std::map<std::string, int64_t> at;
    // Whether the exit is marked as considered although no move is made.
    bool considered;
  };
  const auto exit = pairService({{"id", "12"}});
  // The first four rows form a pair but fail one condition each, so the exit is marked and the
  // chance is used up. In the last two there is no pair at all, since the entry names itself or
  // names 99, which is not listed, and nothing is stored.
  const std::vector<Case> cases = {
      {"before the cut-off", {pairEntry("30", 12), exit}, {{"12", 1}, {"30", kCut - 1}}, true},
      {"entry with split", {pairEntry("30", 12, true), exit}, {{"12", 1}, {"30", kCut}}, true},
      {"exit never connected", {pairEntry("30", 12), exit}, {{"30", kCut}}, true},
      {"exit connected later", {pairEntry("30", 12), exit}, {{"12", kCut + 9}, {"30", kCut}}, true},
      {"names itself", {pairEntry("12", 12)}, {{"12", kCut}}, false},
      {"exit not in the list", {pairEntry("30", 99), exit}, {{"30", kCut}}, false},
  };
  for (const auto& c : cases) {
    // Each row needs empty storage and a new instance. An exit "12" marked by an earlier row would
    // stop the move by itself and hide the condition under test.
    Prefs::resetForTest();
    PairSelectionMigration::resetForTest();
    load();
    at = c.at;
    EXPECT_FALSE(migration().migrate(c.services, "30", connections())) << c.what;
    if (c.considered) {
      EXPECT_EQ(stored(kPairSelectionMigratedKey), json::array({"12"})) << c.what;
    } else {
      EXPECT_EQ(peek(kPairSelectionMigratedKey), std::nullopt) << c.what;
    }
    EXPECT_EQ(migration().redirect("30", connections()), "30") << c.what;
  }
}

TEST_F(PairSelectionMigrationTest, TheFirstEntryNamingAnExitFormsThePair) {
  // Both 30 and 31 name exit 12, and 30 wins by coming first in the list. Five services therefore
  // give two pairs, 30 with 12 and 32 with 33, in list order.
  const auto pairs =
      findServicePairs({pairEntry("30", 12), pairEntry("31", 12), pairService({{"id", "12"}}),
                        pairEntry("32", 33), pairService({{"id", "33"}})});
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].entry->id, "30");
  EXPECT_EQ(pairs[0].exit->id, "12");
  EXPECT_EQ(pairs[1].entry->id, "32");
}

TEST_F(PairSelectionMigrationTest, BeforeTheLoadNothingMovesAndNothingIsWritten) {
  // These times would allow a move, so only the absent load() can be what prevents it.
  at = {{"12", 1}, {"30", kCut + 1}};
  EXPECT_FALSE(
      migration().migrate({pairEntry("30", 12), pairService({{"id", "12"}})}, "30", connections()));
  EXPECT_EQ(peek(kPairSelectionMigratedKey), std::nullopt);
}

TEST_F(PairSelectionMigrationTest, MalformedStoredMembersAreSkipped) {
  // The number 5 and the empty string are not usable ids, but "12" beside them is kept. In the
  // moves, "30" has its time as text and is dropped, while "31" has the number 9 and still
  // redirects.
  Prefs::resetForTest(
      {{kPairSelectionMigratedKey, std::string(R"(["12", 5, ""])")},
       {kPairSelectionMovedKey,
        std::string(
            R"({"30": {"exit": "12", "entry_at": "5"}, "31": {"exit": "14", "entry_at": 9}})")}});
  load();
  EXPECT_EQ(migration().redirect("30", connections()), "30");
  EXPECT_EQ(migration().redirect("31", connections()), "14");
  // The times would allow a move, but "12" was read as already considered, so migrate() answers
  // nothing.
  at = {{"12", 1}, {"30", kCut + 1}};
  EXPECT_FALSE(
      migration().migrate({pairEntry("30", 12), pairService({{"id", "12"}})}, "30", connections()));
}

}  // namespace
}  // namespace quelvo
