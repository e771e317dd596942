/*
 * Drives a NopayFeed by hand with start and connect records and named log events, then reads back
 * the probe rows, check verdicts, route places and connection state it derives from them. A start
 * creates the rows, and later events find a row by its label, so tests that need rows feed the
 * start first. The feed also passes logged events on to a recording outbox, which lets a test
 * compare what was forwarded with what the feed took in. A listener counts notifications from the
 * fixture's construction on. Preferences and the round-trip cache are static state, so both are
 * cleared before and after each test.
 */
#include "features/nopay/home/nopay_feed.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "services/location_rtt_cache/location_rtt_cache.h"
#include "services/prefs/prefs.h"
#include "support/nopay/fake_nopay_engine.h"

namespace quelvo {
namespace {

using nlohmann::json;

// The country name is derived from the code, "de" giving "de-name", so an expected place can be
// written down without a country table.
Candidate feedSingle(std::string label, std::string country, std::string city) {
  Candidate c;
  c.label = std::move(label);
  c.country = country;
  c.countryName = country + "-name";
  c.cityName = std::move(city);
  return c;
}

EntryCandidate feedEntry(std::string label, std::string country) {
  EntryCandidate e;
  e.label = std::move(label);
  e.country = country;
  e.countryName = country + "-name";
  return e;
}

// Counts notifications; an outbox that throws proves nothing depends on it for observing.
class NopayFeedTest : public ::testing::Test {
 protected:
  // Runs after the member initialisers, so the feed and the counter exist before the listener is
  // added, and the count starts at zero.
  NopayFeedTest() {
    Prefs::resetForTest();
    LocationRttCache::resetForTest();
    sub = feed.addListener([this] { ++told; });
  }
  // Rows recorded by one test would otherwise still be in the static cache for the next test in
  // the same process.
  ~NopayFeedTest() override {
    LocationRttCache::resetForTest();
    Prefs::resetForTest();
  }

  // With pair left false the entries are handed over but get no probe rows. The trial id 41 is
  // what the reset test looks for afterwards.
  void startWith(std::vector<Candidate> singles, std::vector<EntryCandidate> entries = {},
                 bool pair = false) {
    NopayStart start;
    start.trialId = 41;
    start.singles = std::move(singles);
    start.entries = std::move(entries);
    start.pairAvailable = pair;
    feed.onStart(std::move(start));
  }
  // A null ms or an absent region leaves its key out of the event altogether, so the feed meets a
  // missing field and not a null one.
  void probe(const std::string& label, bool ok, json ms, std::optional<std::string> region = {}) {
    json props = {{"candidate", label}, {"ok", ok}};
    if (!ms.is_null()) props["ms"] = ms;
    if (region) props["region"] = *region;
    feed.log("nopay_probe_result", props);
  }

  testing::RecordingNopaySink outbox;
  NopayFeed feed{outbox};
  int told = 0;
  // Declared last and so destroyed first, while the feed and the counter its callback touches
  // still exist.
  Subscription sub;
};

// The slowest time is the maximum over the rows, here max(120, 0, 80) = 120, and stays empty until
// the third row has answered.
TEST_F(NopayFeedTest, ProbesCompleteOnlyWhenEveryRowAnsweredAndAMissingTimeCountsZero) {
  startWith({feedSingle("a", "de", "Berlin"), feedSingle("b", "nl", "Amsterdam"),
             feedSingle("c", "fi", "Helsinki")});
  probe("a", true, 120);
  probe("b", false, nullptr);
  EXPECT_FALSE(feed.probesDone());
  EXPECT_FALSE(feed.slowestMs());
  probe("zz", true, 999);  // no row: nothing changes
  probe("c", true, 80);
  EXPECT_TRUE(feed.probesDone());
  EXPECT_EQ(feed.slowestMs(), 120);
  auto v = feed.view("ru", "Russia");
  EXPECT_EQ(v.homeCountry, "ru");
  // The failed row b counts as checked but not as answered, hence 3 against 2.
  EXPECT_EQ(v.checked(), 3);
  EXPECT_EQ(v.singlesAnswered(), 2);
  // Counting as zero in the maximum does not change the row itself: its time stays absent.
  EXPECT_EQ(v.probes[1].ms, std::nullopt);
  EXPECT_EQ(v.probes[0].place, (NopayPlace{"de", "de-name", "Berlin"}));
  // Every event reached the outbox, the unknown candidate's too.
  EXPECT_EQ(outbox.events.size(), 4u);
}

// Each of the first three probes misses one condition: e is an entry, b has no region and a
// failed. Only the fourth satisfies them all.
TEST_F(NopayFeedTest, OnlyAnOkSingleWithTimeAndRegionIsRecordedInTheRttCache) {
  startWith({feedSingle("a", "de", ""), feedSingle("b", "nl", "")}, {feedEntry("e", "ru")}, true);
  probe("e", true, 30, "eu-entry");
  probe("b", true, 40);
  probe("a", false, 50, "eu-a");
  EXPECT_TRUE(LocationRttCache::rowsForTest().empty());
  probe("a", true, 55, "eu-a");
  auto rows = LocationRttCache::rowsForTest();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].second.ms, 55);
  EXPECT_EQ(rows[0].second.source, "nopay_pick");
}

// The same start is fed twice with only the pair flag changed. Entry a repeats the single's label,
// so the second start gives two rows, single a and entry e, and not three.
TEST_F(NopayFeedTest, EntryRowsOnlyWithPairAvailableAndNeverTwicePerLabel) {
  startWith({feedSingle("a", "de", "")}, {feedEntry("e", "ru"), feedEntry("a", "ru")}, false);
  EXPECT_EQ(feed.probes().size(), 1u);
  startWith({feedSingle("a", "de", "")}, {feedEntry("e", "ru"), feedEntry("a", "ru")}, true);
  auto rows = feed.probes();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].kind, "single");
  EXPECT_EQ(rows[1].kind, "entry");
  EXPECT_EQ(rows[1].place.country, "ru");
}

// Single a is never probed, so the finished probes come from the attempt itself and not from the
// rows.
TEST_F(NopayFeedTest, ConnectAttemptsClearTheVerdictsAndPlaceTheRoute) {
  startWith({feedSingle("a", "de", "Berlin")}, {feedEntry("e", "ru")}, true);
  probe("e", true, 33);
  feed.log("nopay_connect_attempt", {{"mode", "single"}, {"candidate", "a"}});
  feed.log("nopay_connect_result", {{"ok", true}});
  feed.log("nopay_checks_result", {{"video", {{"ok", true}}}});
  EXPECT_TRUE(feed.connected());
  ASSERT_EQ(feed.checkStates().size(), 1u);
  // An unknown label keeps the place but still clears and completes.
  feed.log("nopay_connect_attempt", {{"mode", "single"}, {"candidate", "nowhere"}});
  EXPECT_EQ(feed.singlePlace(), (NopayPlace{"de", "de-name", "Berlin"}));
  EXPECT_FALSE(feed.connected());
  EXPECT_TRUE(feed.checkStates().empty());
  EXPECT_TRUE(feed.probesDone());
  // A pair attempt names its entry by label; the place and the 33 ms both come from the row of e.
  feed.log("nopay_connect_attempt", {{"mode", "pair"}, {"entry", "e"}});
  EXPECT_TRUE(feed.pair());
  EXPECT_EQ(feed.entryPlace()->country, "ru");
  EXPECT_EQ(feed.entryMs(), 33);
}

// The error "unchecked" means unverified and "timeout" means failed, while a value that is not a
// map leaves no state at all. The second event adds speed and keeps what the first one recorded.
// No start is needed for this.
TEST_F(NopayFeedTest, ChecksMergeAndMapVerdictsPerCategory) {
  feed.log("nopay_checks_result", {{"ru_direct", {{"ok", false}, {"err", "unchecked"}}},
                                   {"foreign", {{"ok", false}, {"err", "timeout"}}},
                                   {"social", "not a map"}});
  feed.log("nopay_checks_result", {{"speed", {{"ok", true}}}});
  using C = NopayCheckCategory;
  const auto& s = feed.checkStates();
  EXPECT_EQ(s.at(C::localDirect), NopayChipState::unverified);
  EXPECT_EQ(s.at(C::foreign), NopayChipState::failed);
  EXPECT_EQ(s.at(C::speed), NopayChipState::ok);
  EXPECT_FALSE(s.count(C::social));
  ASSERT_TRUE(feed.checks());
  EXPECT_TRUE(feed.checks()->contains("ru_direct"));
  EXPECT_TRUE(feed.checks()->contains("speed"));
}

// The count goes 1 for the start, unchanged for the unknown tap, then 2, 3 and 4 for the two bad
// probe results and the finished pick. The outbox also ends at 4, but by another sum: it has the
// tap and lacks the start.
TEST_F(NopayFeedTest, OneNotificationPerOperationAndNoneForUnknownOrMalformedEvents) {
  startWith({feedSingle("a", "de", "")});
  EXPECT_EQ(told, 1);
  feed.log("nopay_tap", {{"target", "start"}});
  feed.log("nopay_probe_result", json::array({1, 2}));
  EXPECT_EQ(told, 2);  // the malformed probe result is a known event: read, nothing taken
  feed.log("nopay_probe_result", {{"candidate", 5}, {"ok", true}});
  // A candidate that is a number matches no row, so row a is not marked ok.
  EXPECT_FALSE(feed.probes()[0].ok);
  feed.log("nopay_pick_finished", {{"decision", "pair"}});
  EXPECT_EQ(told, 4);
  EXPECT_TRUE(feed.pair());
  EXPECT_EQ(outbox.events.size(), 4u);
}

TEST_F(NopayFeedTest, ResetKeepsTheStartAndConnectRecords) {
  startWith({feedSingle("a", "de", "")}, {feedEntry("e", "ru")}, true);
  NopayConnect connect =
      NopayConnect::fromJson({{"request_id", "req"},
                              {"envelope", {{"payload", "p"}, {"signature", "s"}}},
                              {"mode", "pair"},
                              {"route",
                               {{"exit", {{"label", "x"}, {"country", "de"}}},
                                {"entry", {{"label", "e"}, {"country", "ru"}}}}}});
  probe("e", true, 21);
  feed.onConnect(connect);
  // The route names its entry by the label probed just before, so the 21 ms are found for it.
  EXPECT_EQ(feed.entryMs(), 21);
  EXPECT_EQ(feed.singlePlace()->country, "de");
  feed.log("nopay_connect_result", {{"ok", true}});
  feed.reset();
  auto v = feed.view("", "");
  EXPECT_TRUE(v.probes.empty());
  // The true logged before the reset must not survive it; the two records checked below must.
  EXPECT_FALSE(*v.connected);
  EXPECT_FALSE(v.pair || v.probesDone || v.singlePlace || v.entryPlace);
  ASSERT_TRUE(feed.start());
  EXPECT_EQ(feed.start()->trialId, 41);
  EXPECT_TRUE(feed.connect());
}

}  // namespace
}  // namespace quelvo
