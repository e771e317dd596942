/*
 * Checks the record of when each service was last connected, and the watch that picks a newly
 * appeared service to offer. Both are process-wide instances that the fixture resets, and each
 * test loads them from the preferences before use. The history tests go from stored text to times,
 * then to the order of a service list. The watch tests feed it id lists per account and ask for a
 * candidate as the wall clock moves.
 */
#include <nlohmann/json.hpp>

#include "stores_fixture.h"

namespace quelvo::testing {
namespace {

class HistoryTest : public StoresTest {
 protected:
  VpnConnectionHistory& history() { return VpnConnectionHistory::instance(); }
  // The preferences are replaced before the load that reads them, and the reset drops what an
  // earlier case had loaded.
  void loadWith(const PrefsEntries& values) {
    Prefs::resetForTest(values);
    VpnConnectionHistory::resetForTest();
    finish(history().load());
  }
};

TEST_F(HistoryTest, LoadKeepsPositiveIntegersAndTheLegacyServiceAsOne) {
  struct Case {
    std::string name;
    PrefsEntries prefs;
    std::map<std::string, int64_t> expected;
  };
  // Zero, negative, text and fractional values are dropped one by one, while text that is not a
  // JSON object yields an empty history. The legacy service gets the value 1 only when the history
  // does not know it: s1 with 40 keeps 40.
  const Case cases[] = {
      {"mixed values",
       {{kConnectionHistoryKey, std::string(R"({"a":5,"b":0,"c":-3,"d":"9","e":2.5,"f":7})")}},
       {{"a", 5}, {"f", 7}}},
      {"legacy only", {{kLegacyActiveServiceKey, std::string("s1")}}, {{"s1", 1}}},
      {"legacy already known",
       {{kConnectionHistoryKey, std::string(R"({"s1":40})")},
        {kLegacyActiveServiceKey, std::string("s1")}},
       {{"s1", 40}}},
      {"not json", {{kConnectionHistoryKey, std::string("{oops")}}, {}},
      {"not an object", {{kConnectionHistoryKey, std::string("[1,2]")}}, {}},
  };
  for (const auto& c : cases) {
    loadWith(c.prefs);
    std::map<std::string, int64_t> got;
    for (const auto& id : {"a", "b", "c", "d", "e", "f", "s1"}) {
      if (auto ms = history().connectedAtMs(id)) got[id] = *ms;
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST_F(HistoryTest, LegacyOnlyGivesTheServiceButNoTime) {
  loadWith({{kLegacyActiveServiceKey, std::string("s1")}});
  EXPECT_EQ(history().lastConnectedServiceId(), "s1");
  // The 1 given to a legacy service only ranks it; it is not reported as a time.
  EXPECT_FALSE(history().lastConnectedAt());
}

TEST_F(HistoryTest, RecordsAreStrictlyIncreasingNotifyAndPersist) {
  loadWith({});
  int notified = 0;
  auto listening = history().addListener([&] { ++notified; });
  // A new record is at least one above the highest value of any service, not just of its own. With
  // a at T, b in the same millisecond gets T+1, and a recorded again after the clock went back
  // gets T+2.
  finish(history().recordConnected("a"));
  finish(history().recordConnected("b"));
  const int64_t a = *history().connectedAtMs("a");
  EXPECT_EQ(*history().connectedAtMs("b"), a + 1) << "same millisecond";
  clock.jumpWallClock(-std::chrono::hours(1));
  finish(history().recordConnected("a"));
  EXPECT_EQ(*history().connectedAtMs("a"), a + 2) << "the clock went back";
  EXPECT_EQ(notified, 3);
  EXPECT_EQ(history().lastConnectedServiceId(), "a");
  EXPECT_EQ(history().lastConnectedAt(), WallTime(std::chrono::milliseconds(a + 2)));
  // An empty id is ignored, so the listener count stays at 3.
  finish(history().recordConnected(""));
  EXPECT_EQ(notified, 3);
  // Compares the stored text itself, so member order and spacing count too.
  EXPECT_EQ(prefs().getString(kConnectionHistoryKey),
            nlohmann::ordered_json({{"a", a + 2}, {"b", a + 1}}).dump());
}

TEST_F(HistoryTest, SortedPutsThePinnedFirstThenTheMostRecent) {
  // Only a and c have times. The expected order is c (30), a (10), then b and d in list order;
  // pinning d moves it to the front, while an empty or unlisted pin changes nothing.
  loadWith({{kConnectionHistoryKey, std::string(R"({"a":10,"c":30})")}});
  const ActiveServiceList list{service("a"), service("b"), service("c"), service("d")};
  auto ids = [](const ActiveServiceList& l) {
    std::string out;
    for (const auto& s : l) out += s->id;
    return out;
  };
  EXPECT_EQ(ids(history().sorted(list, std::nullopt)), "cabd");
  EXPECT_EQ(ids(history().sorted(list, std::string("d"))), "dcab");
  EXPECT_EQ(ids(history().sorted(list, std::string(""))), "cabd");
  EXPECT_EQ(ids(history().sorted(list, std::string("zz"))), "cabd");
}

class WatchTest : public StoresTest {
 protected:
  NewServiceWatch& watch() { return NewServiceWatch::instance(); }
};

TEST_F(WatchTest, ANewServiceCountsUpToExactlySeventyTwoHours) {
  finish(watch().load());
  // The first list an account shows becomes its baseline. Without that, a customer's whole
  // existing list would look new.
  watch().observe("acc-1", {"1"});
  EXPECT_FALSE(watch().candidate("acc-1", {"1"})) << "the first sighting records no appearance";
  watch().observe("acc-1", {"1", "2"});
  struct Case {
    std::chrono::milliseconds after;
    bool counts;
  };
  // The window includes its last millisecond and ends one later. An appearance that lies in the
  // future because the clock went back five hours still counts.
  const Case cases[] = {{std::chrono::milliseconds(0), true},
                        {std::chrono::milliseconds(kNewServiceWindowMs), true},
                        {std::chrono::milliseconds(kNewServiceWindowMs + 1), false},
                        {-std::chrono::hours(5), true}};
  const WallTime base = clock.wallNow();
  for (const auto& c : cases) {
    clock.setWallClock(base + c.after);
    // Compares with the id itself, so a wrong candidate fails the cases that expect one.
    EXPECT_EQ(watch().candidate("acc-1", {"1", "2"}) == std::optional<std::string>("2"), c.counts)
        << c.after.count();
  }
  // Back inside the window, so the empty answers below come from the account that was never
  // observed and from the offered mark, not from expiry.
  clock.setWallClock(base);
  EXPECT_FALSE(watch().candidate("acc-2", {"1", "2"}));
  watch().markOffered("acc-1", "2");
  EXPECT_FALSE(watch().candidate("acc-1", {"1", "2"}));
}

TEST_F(WatchTest, CustomerChoiceClearsEveryCandidateAndTheStoredFormIsSorted) {
  finish(watch().load());
  watch().observe("acc-1", {"b", "a"});
  watch().observe("acc-1", {"b", "a", "d", "c"});
  // c and d appeared at the same moment; the answer is d, the first in the list passed in.
  EXPECT_EQ(watch().candidate("acc-1", {"d", "c"}), "d");
  watch().customerChose("acc-1");
  EXPECT_FALSE(watch().candidate("acc-1", {"d", "c"}));
  // observe and customerChose hand back no task to wait for, so the scheduler has to run before
  // the preferences are read.
  clock.runUntilIdle();
  const auto stored = nlohmann::json::parse(*prefs().getString(kNewServiceWatchKey));
  EXPECT_EQ(stored["acc-1"]["known"], nlohmann::json({"a", "b", "c", "d"}));
  // The choice marks both new services as offered but keeps their appearance times, which is why
  // appeared still has two members.
  EXPECT_EQ(stored["acc-1"]["offered"], nlohmann::json({"c", "d"}));
  EXPECT_EQ(stored["acc-1"]["baseline"], true);
  EXPECT_EQ(stored["acc-1"]["appeared"].size(), 2u);
}

TEST_F(WatchTest, StoredWatchIsReadLeniently) {
  // One bad member does not spoil the rest. The number 2 in known is read as the id "2", the text
  // time of 3 is dropped, and the smallest 64-bit time of 4 is kept although subtracting it from
  // now would overflow.
  Prefs::resetForTest(
      {{kNewServiceWatchKey,
        std::string(R"({"acc-1":{"baseline":true,"known":["1",2],"appeared":{"2":)" +
                    std::to_string(1'767'225'600'000) +
                    R"(,"3":"x","4":-9223372036854775808},"offered":[]},"acc-2":"text",)"
                    R"("acc-3":{"baseline":1}})")}});
  finish(watch().load());
  ASSERT_TRUE(watch().owner("acc-1"));
  EXPECT_TRUE(watch().owner("acc-1")->baseline);
  EXPECT_EQ(watch().owner("acc-1")->known, (std::set<std::string>{"1", "2"}));
  EXPECT_EQ(watch().owner("acc-1")->appeared.size(), 2u);
  // Its stored time equals the fake clock's start, so it is within the window.
  EXPECT_EQ(watch().candidate("acc-1", {"2"}), "2");
  EXPECT_FALSE(watch().candidate("acc-1", {"4"})) << "the oldest time there is lies beyond 72 h";
  EXPECT_FALSE(watch().owner("acc-2"));
  ASSERT_TRUE(watch().owner("acc-3"));
  EXPECT_FALSE(watch().owner("acc-3")->baseline) << "only JSON true counts";
}

}  // namespace
}  // namespace quelvo::testing
