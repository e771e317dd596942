// The best-location plan: the stored document, its owner and 14-day age checks, what an
// unreadable entry leaves behind, and the one queue all operations pass through.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fakes/unsigned_jwt.h"
#include "features/best_location/best_location_plan.h"
#include "foundation/json_util.h"
#include "foundation/scheduler.h"
#include "services/my_api/my_api.h"
#include "services/prefs/prefs.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;
// Runs BestLocationPlan on a fake scheduler: each operation returns a task, the fixture's helpers
// run the scheduler until idle, and the case then compares what load returns with the JSON text
// left under one Prefs key. The signed-in account and the preferences are process-wide, so the
// fixture resets them before each case. The fake clock starts at 2026-01-01T00:00:00Z, and the
// dates below are counted from that moment.
constexpr const char* kKey = BestLocationPlan::kPrefsKey;

class PlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Prefs::resetForTest();
    MyAPI::resetForTest();
    signIn("acct-1");
  }
  void TearDown() override { MyAPI::resetForTest(); }

  // The token's clientId is what save writes as the plan's owner; exp is in Unix seconds and lies
  // in 2100, far past the fake clock.
  void signIn(const std::string& clientId) {
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.exp = 4102444800, .clientId = clientId}));
  }
  // ASSERT macros need a function returning void, so an unfinished task is only reported here and
  // get still runs; done can stop before it.
  template <class T>
  T result(const Task<T>& task) {
    clock.runUntilIdle();
    EXPECT_TRUE(task.done());
    return task.get();
  }
  void done(const Task<void>& task) {
    clock.runUntilIdle();
    ASSERT_TRUE(task.done());
    task.get();
  }
  Prefs& prefs() { return *result(Prefs::instance()); }
  // Parsing throws on text that is not JSON, so the case storing such text checks containsKey
  // instead.
  std::optional<nlohmann::json> stored() {
    auto text = prefs().getString(kKey);
    if (!text) return std::nullopt;
    return nlohmann::json::parse(*text);
  }
  void store(const nlohmann::json& document) { result(prefs().setString(kKey, document.dump())); }
  std::vector<PlannedLocation> load() { return result(BestLocationPlan::load(yes)); }

  ScopedFakeScheduler clock;
  BestLocationPlan::IsCurrent yes = [] { return true; };
  const std::vector<PlannedLocation> two = {{"FI", "fi-hel"}, {"SE", "se-sto"}};
};

TEST_F(PlanTest, SaveWritesTheOwnerTheTimeAndTheLocationsInOrder) {
  done(BestLocationPlan::save(two, yes));
  EXPECT_EQ(prefs().getString(kKey).value_or(""),
            R"({"owner":"acct-1","at":"2026-01-01T00:00:00.000Z","locations":)"
            R"([{"country":"FI","city":"fi-hel"},{"country":"SE","city":"se-sto"}]})");
  EXPECT_EQ(load(), two);
  // Without an account key the plan carries no owner and any account reads it.
  MyAPI::_setAccessToken(std::nullopt);
  done(BestLocationPlan::save(two, yes));
  EXPECT_FALSE(stored()->contains("owner"));
  signIn("acct-2");
  EXPECT_EQ(load(), two);
}

TEST_F(PlanTest, ThePlanLastsExactlyFourteenDays) {
  // Fourteen days before the fake now is 2025-12-18T00:00:00Z, which is still kept; a microsecond
  // earlier is too old.
  const std::vector<std::pair<std::string, bool>> table = {
      {"2025-12-18T00:00:00Z", true},
      {"2025-12-17T23:59:59.999999Z", false},
      {"2026-03-01T00:00:00Z", true},  // in the future
      {"not a date", false},
  };
  for (const auto& [at, kept] : table) {
    store({{"owner", "acct-1"}, {"at", at}, {"locations", {{{"country", "FI"}, {"city", "x"}}}}});
    EXPECT_EQ(load().size(), kept ? 1u : 0u) << at;
    // An expired or undated plan is deleted from Prefs, not just left out of the result.
    EXPECT_EQ(stored().has_value(), kept) << at;
  }
  store({{"owner", "acct-1"}, {"locations", nlohmann::json::array()}});
  EXPECT_TRUE(load().empty());
  EXPECT_FALSE(stored());
}

TEST_F(PlanTest, UnreadableEntriesAreRemovedOnlyWhileCurrent) {
  const std::vector<std::string> unreadable = {"not json", "[1,2]",
                                               R"({"at":"2026-01-01T00:00:00Z","locations":{}})",
                                               std::string(300, '[')};
  for (const auto& text : unreadable) {
    result(prefs().setString(kKey, text));
    EXPECT_TRUE(result(BestLocationPlan::load([] { return true; })).empty());
    EXPECT_FALSE(prefs().containsKey(kKey)) << text;
  }
  // A caller gone stale reads nothing and leaves it.
  result(prefs().setString(kKey, "not json"));
  // The caller is current for two questions and stale from the third, so the key survives only if
  // load asks again before it removes the entry.
  int asked = 0;
  EXPECT_TRUE(result(BestLocationPlan::load([&] { return ++asked < 3; })).empty());
  EXPECT_TRUE(prefs().containsKey(kKey));
}

TEST_F(PlanTest, AnotherOwnerReadsNothingAndTheEntryStays) {
  done(BestLocationPlan::save(two, yes));
  signIn("acct-2");
  EXPECT_TRUE(load().empty());
  EXPECT_TRUE(stored());
  // Its taken writes nothing either.
  done(BestLocationPlan::taken("FI", "fi-hel", yes));
  signIn("acct-1");
  EXPECT_EQ(load(), two);
}

TEST_F(PlanTest, EntriesThatAreNotTwoNonEmptyTextsAreSkipped) {
  // No owner is set, so the signed-in account may read this. Empty, numeric and missing countries
  // and a bare text are dropped one by one; the unknown extra key does no harm.
  store({{"at", "2026-01-01T00:00:00Z"},
         {"locations",
          {{{"country", "FI"}, {"city", "fi-hel"}},
           {{"country", ""}, {"city", "x"}},
           {{"country", 1}, {"city", "x"}},
           {{"city", "x"}},
           "FI",
           {{"country", "SE"}, {"city", "se-sto"}, {"extra", true}}}}});
  EXPECT_EQ(load(), two);
}

TEST_F(PlanTest, TakenRemovesTheFirstMatchAndTheLastEntryRemovesTheKey) {
  const std::vector<PlannedLocation> three = {{"FI", "fi-hel"}, {"SE", "se-sto"}, {"FI", "fi-hel"}};
  done(BestLocationPlan::save(three, yes));
  clock.jumpWallClock(3600s);
  done(BestLocationPlan::taken("FI", "nowhere", yes));
  EXPECT_EQ((*stored())["at"], "2026-01-01T00:00:00.000Z");  // nothing written
  // The write also renews the time, an hour later here, so the 14 days count anew from the last
  // location taken.
  done(BestLocationPlan::taken("FI", "fi-hel", yes));
  EXPECT_EQ((*stored())["at"], "2026-01-01T01:00:00.000Z");
  EXPECT_EQ(load(), (std::vector<PlannedLocation>{{"SE", "se-sto"}, {"FI", "fi-hel"}}));
  done(BestLocationPlan::taken("SE", "se-sto", yes));
  done(BestLocationPlan::taken("FI", "fi-hel", yes));
  EXPECT_FALSE(stored());
  done(BestLocationPlan::save(two, yes));
  // An empty list is stored as no key at all, the same state that taking the last location leaves.
  done(BestLocationPlan::save({}, yes));
  EXPECT_FALSE(stored());
}

TEST_F(PlanTest, OperationsRunInCallOrder) {
  // Not awaited in between: the queue orders them.
  auto saving = BestLocationPlan::save(two, yes);
  auto taking = BestLocationPlan::taken("FI", "fi-hel", yes);
  auto loading = BestLocationPlan::load(yes);
  // Had this save not been stale it would have removed the key, and the last load below would come
  // back empty.
  auto stale = BestLocationPlan::save({}, [] { return false; });
  done(saving);
  done(taking);
  done(stale);
  EXPECT_EQ(result(loading), (std::vector<PlannedLocation>{{"SE", "se-sto"}}));
  EXPECT_EQ(load(), (std::vector<PlannedLocation>{{"SE", "se-sto"}}));
}

}  // namespace
}  // namespace quelvo
