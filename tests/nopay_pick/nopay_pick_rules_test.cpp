// The picker's pure rules: how a failed connect is read, when the probe wait may end, the order
// of singles before pairs, and which pairs and switch targets a wanted country gives.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "features/nopay/pick/connect_failure.h"
#include "features/nopay/pick/nopay_picker.h"

namespace quelvo::testing {
namespace {

using std::chrono::seconds;

// A failed connect is read into a stage and code for reporting, plus what the picker does next:
// drop the label, mark the API as failed, wait and retry, or stop the whole pick.
TEST(NopayPickRulesTest, ConnectFailuresAreClassifiedRetriedOrFatal) {
  struct Case {
    const char* name;
    NopayError error;
    NopayMode mode;
    const char* stage;
    const char* code;
    // True only for an unavailable candidate. Its detail picks the code, and an unknown detail
    // such as "disk" falls back to node_error but still drops the label.
    bool exclude;
    // A network error without any status marks the API as failed for a single but not for a pair.
    // A timeout that came with status 504 does not mark it.
    bool apiFailed;
    // Set for busy answers only. A wait of 10 seconds is cut to 3, and a missing or negative one
    // becomes 2.
    std::optional<Duration> retryAfter;
    // A value ends the pick. Budget keeps a kind of its own, while a bad response and a lapsed
    // lease both end as a general error.
    std::optional<NopayPickFailureKind> fatal;
  };
  using K = NopayErrorCode;
  const Case cases[] = {
      {"ssh timeout",
       NopayError(K::candidateUnavailable, 409, {}, "ssh_timeout"),
       NopayMode::single,
       "profile",
       "node_timeout",
       true,
       false,
       {},
       {}},
      {"auth",
       NopayError(K::candidateUnavailable, 409, {}, "auth"),
       NopayMode::single,
       "profile",
       "key_rejected",
       true,
       false,
       {},
       {}},
      {"uid exhausted",
       NopayError(K::candidateUnavailable, 409, {}, "uid_exhausted"),
       NopayMode::pair,
       "profile",
       "uid_exhausted",
       true,
       false,
       {},
       {}},
      {"other detail",
       NopayError(K::candidateUnavailable, 409, {}, "disk"),
       NopayMode::single,
       "profile",
       "node_error",
       true,
       false,
       {},
       {}},
      {"network before any answer",
       NopayError(K::network),
       NopayMode::single,
       "api",
       "network_changed",
       false,
       true,
       {},
       {}},
      {"timeout with a status",
       NopayError(K::timeout, 504),
       NopayMode::single,
       "profile",
       "timeout",
       false,
       false,
       {},
       {}},
      {"pair network is not skipped later",
       NopayError(K::network),
       NopayMode::pair,
       "api",
       "network_changed",
       false,
       false,
       {},
       {}},
      {"server error",
       NopayError(K::serverError, 500),
       NopayMode::single,
       "http",
       "server_error",
       false,
       true,
       {},
       {}},
      {"busy past the cap",
       NopayError(K::busy, 429, 10),
       NopayMode::single,
       "profile",
       "busy",
       false,
       false,
       seconds(3),
       {}},
      {"busy without a wait",
       NopayError(K::busy, 429),
       NopayMode::single,
       "profile",
       "busy",
       false,
       false,
       seconds(2),
       {}},
      {"busy with a negative wait",
       NopayError(K::busy, 429, -4),
       NopayMode::pair,
       "profile",
       "busy",
       false,
       false,
       seconds(2),
       {}},
      {"budget ends the pick",
       NopayError(K::budget, 409),
       NopayMode::single,
       "profile",
       "budget",
       false,
       false,
       {},
       NopayPickFailureKind::budget},
      {"bad response ends the pick",
       NopayError(K::badResponse, 200),
       NopayMode::single,
       "http",
       "bad_response",
       false,
       true,
       {},
       NopayPickFailureKind::error},
      {"lease lapsed ends the pick",
       NopayError(K::leaseLapsed, 409),
       NopayMode::pair,
       "profile",
       "lease_lapsed",
       false,
       false,
       {},
       NopayPickFailureKind::error},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const NopayConnectVerdict v = nopayConnectVerdict(c.mode, c.error);
    EXPECT_EQ(v.stage, c.stage);
    // The stage can also be asked for by itself, and both ways must agree.
    EXPECT_EQ(connectErrStage(c.error), c.stage);
    EXPECT_EQ(v.code, c.code);
    EXPECT_EQ(v.excludeLabel, c.exclude);
    EXPECT_EQ(v.apiFailed, c.apiFailed);
    EXPECT_EQ(v.retryAfter, c.retryAfter);
    EXPECT_EQ(v.fatal, c.fatal);
  }
}

// Before the grace ends, every kind must be done for itself: all its targets have reported, or
// enough of them are ok. After it, one ok of any kind will do, but none at all still waits.
TEST(NopayPickRulesTest, ProbeWaitEndsWhenEachKindHasEnoughOrAllReported) {
  using Kinds = std::map<std::string, NopayProbeKindCount>;
  struct Case {
    const char* name;
    // The three numbers are targets, reports and ok reports, so {6, 3, 3} means six targets of
    // which three have reported, all ok.
    Kinds kinds;
    bool grace;
    // How many ok reports settle one kind. Below one it settles nothing early, so five ok out of
    // six still wait for the last.
    int64_t enough;
    bool expected;
  };
  // With enough at 3, singles {6, 3, 3} are settled, but entries {2, 1, 0} have one report open
  // and hold the wait. Singles {2, 1, 1} also wait, since their second target can still answer. An
  // empty map has nothing to wait for and ends at once.
  const Case cases[] = {
      {"everything reported, nothing ok",
       {{"single", {3, 3, 0}}, {"entry", {2, 2, 0}}},
       false,
       3,
       true},
      {"three singles ok, entries complete",
       {{"single", {6, 3, 3}}, {"entry", {2, 2, 0}}},
       false,
       3,
       true},
      {"three singles ok, an entry open",
       {{"single", {6, 3, 3}}, {"entry", {2, 1, 0}}},
       false,
       3,
       false},
      {"fewer targets than enough: all of them ok", {{"single", {2, 1, 1}}}, false, 3, false},
      {"enough of one", {{"single", {2, 2, 2}}, {"entry", {4, 1, 1}}}, false, 1, true},
      {"after the grace one ok is enough",
       {{"single", {6, 1, 1}}, {"entry", {2, 0, 0}}},
       true,
       3,
       true},
      {"after the grace without any ok", {{"single", {6, 2, 0}}}, true, 3, false},
      {"enough under one waits for all", {{"single", {6, 5, 5}}}, false, 0, false},
      {"no targets at all", {}, false, 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(enoughNow(c.kinds, c.grace, c.enough), c.expected);
  }
}

// The cid doubles as label and as the start of the host, so results can be compared by cid alone.
Candidate pickRulesSingle(const std::string& cid, const std::string& country) {
  Candidate c;
  c.cid = cid;
  c.label = cid;
  c.host = cid + ".example";
  c.country = country;
  return c;
}

// Takes the exits as rank and country pairs and keeps their order. The exit id joins the cid and
// the rank, so rank 2 of E becomes "Ex2".
EntryCandidate pickRulesEntry(const std::string& cid, const std::string& country,
                              std::vector<std::pair<int64_t, std::string>> exits) {
  EntryCandidate e;
  e.cid = cid;
  e.label = cid;
  e.host = cid + ".example";
  e.country = country;
  for (const auto& [rank, c] : exits) {
    ExitOption x;
    x.xid = cid + "x" + std::to_string(rank);
    x.rank = rank;
    x.country = c;
    e.exits.push_back(x);
  }
  return e;
}

// Singles in the entry's country come first, then those no slower than the entry, then the slower
// ones.
TEST(NopayPickRulesTest, SinglesBeforePairsGoByCountryThenSpeedAgainstTheFirstEntry) {
  const std::map<std::string, int64_t> ms = {{"A", 80},  {"B", 40},  {"C", 200},
                                             {"D", 150}, {"E", 100}, {"F", 100}};
  // A cid without a time counts as 2 to the power of 30, slower than any time in the map.
  const auto msOf = [&](const std::string& cid) {
    const auto it = ms.find(cid);
    return it == ms.end() ? int64_t{1073741824} : it->second;
  };
  struct Case {
    const char* name;
    std::vector<Candidate> singles;
    EntryCandidate entry;
    std::vector<std::string> expected;
  };
  // In the first case the entry takes 100 ms. C comes before B although it needs 200 ms against
  // 40, because its country matches, and the letter case of "ru" and "RU" is ignored. In the
  // second no country matches, so speed decides: B at 40, F at 100, D at 150, C at 200. F equals
  // the entry and still counts as not slower.
  const Case cases[] = {
      {"same country first, then not slower",
       {pickRulesSingle("A", "RU"), pickRulesSingle("B", "DE"), pickRulesSingle("C", "ru")},
       pickRulesEntry("E", "ru", {}),
       {"A", "C", "B"}},
      {"slower singles last, ties keep their order",
       {pickRulesSingle("D", "NL"), pickRulesSingle("F", "NL"), pickRulesSingle("B", "NL"),
        pickRulesSingle("C", "NL")},
       pickRulesEntry("E", "DE", {}),
       {"B", "F", "D", "C"}},
      {"an entry without a country shares it with the singles without one",
       {pickRulesSingle("B", "NL"), pickRulesSingle("C", "")},
       pickRulesEntry("E", "", {}),
       {"C", "B"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got;
    // Collects only the cids, in the order returned, so a mismatch prints as a short list.
    for (const auto& s : singlesBeforePair(c.singles, c.entry, msOf)) got.push_back(s.cid);
    EXPECT_EQ(got, c.expected);
  }
}

// The pair list gives every entry with an exit in the wanted country one turn before any entry
// gets a second. The switch target looks for another exit of the same entry.
TEST(NopayPickRulesTest, PairListAndSwitchTargetFollowTheWantedCountry) {
  // E has two exits in DE but neither at rank 1, F has DE at ranks 1 and 3, and G has none there.
  const EntryCandidate e = pickRulesEntry("E", "PL", {{1, "NL"}, {2, "DE"}, {3, "DE"}});
  const EntryCandidate f = pickRulesEntry("F", "PL", {{1, "DE"}, {2, "FR"}, {3, "DE"}});
  const EntryCandidate g = pickRulesEntry("G", "PL", {{1, "NL"}});
  struct Case {
    const char* name;
    std::vector<EntryCandidate> entries;
    std::optional<std::string> wanted;
    std::vector<std::string> expected;
  };
  // For DE the first round gives E#2 and F#1 and the second E#3 and F#3, while G drops out. For JP
  // nobody has an exit, so the list falls back to rank 1 of each entry, in the order given.
  const Case cases[] = {
      {"first in-country exit per entry, then the further ones",
       {e, f, g},
       "DE",
       {"E#2", "F#1", "E#3", "F#3"}},
      {"no wanted country: rank 1 of each", {e, g}, std::nullopt, {"E#1", "G#1"}},
      {"wanted country nowhere: rank 1 of each", {g, e}, "JP", {"G#1", "E#1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got;
    // The key joins the entry's cid and the exit's rank with a hash sign, the same form the set of
    // used pairs below takes.
    for (const auto& p : nopayPairList(c.entries, c.wanted)) got.push_back(p.key());
    EXPECT_EQ(got, c.expected);
  }

  // Rank 2 is in use and already tried, so the other DE exit at rank 3 is next. Rank 1 is passed
  // over because it lies in NL.
  EXPECT_EQ(nopaySwitchTarget(e, 2, "DE", {"E#2"}), 3);
  // Both DE exits are used up, and the untried exit in NL is not offered instead.
  EXPECT_EQ(nopaySwitchTarget(e, 3, "DE", {"E#2", "E#3"}), std::nullopt);
  // Without a wanted country rank 1 moves on to rank 2, whatever its country.
  EXPECT_EQ(nopaySwitchTarget(e, 1, std::nullopt, {"E#1"}), 2);
  // From rank 2 there is no further step without a wanted country, although rank 3 is untried.
  EXPECT_EQ(nopaySwitchTarget(e, 2, std::nullopt, {"E#2"}), std::nullopt);
  // G has a single exit, so there is nothing to switch to.
  EXPECT_EQ(nopaySwitchTarget(g, 1, std::nullopt, {"G#1"}), std::nullopt);
}

}  // namespace
}  // namespace quelvo::testing
