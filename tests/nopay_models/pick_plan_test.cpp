/*
 * Tests what a client uses to choose a server: time budgets with their defaults, candidates and
 * their exits, and the plan that orders them. Budgets keep the numbers as read and turn them into
 * durations on request, which is where the lower bound is applied. Candidates must survive being
 * written and read again, and a missing required key must be reported by name.
 */
#include "features/nopay/models/pick_plan.h"

#include <gtest/gtest.h>

namespace quelvo {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

TEST(NopayPickBudgets, DefaultsAndDerivedDurations) {
  // An empty object gives a complete set of budgets, so all the durations below are defaults. Pair
  // mode gets longer connect and tunnel limits than single mode.
  const NopayPickBudgets b = NopayPickBudgets::fromJson(json::object());
  EXPECT_EQ(b.budget(), milliseconds(45000));
  EXPECT_EQ(b.singleBudget(), milliseconds(15000));
  EXPECT_EQ(b.pairBudget(), milliseconds(25000));
  EXPECT_EQ(b.setupBudgetS, 6);
  EXPECT_EQ(b.probe, NopayProbeSpec{});
  EXPECT_EQ(b.probe.timeout(), milliseconds(2000));
  EXPECT_EQ(b.probe.tries, 2);
  EXPECT_EQ(b.probe.enough, 3);
  EXPECT_EQ(b.probe.grace(), milliseconds(650));
  EXPECT_EQ(b.connectTimeout(NopayMode::single), milliseconds(2000));
  EXPECT_EQ(b.connectTimeout(NopayMode::pair), milliseconds(4000));
  EXPECT_EQ(b.tunnelTimeout(NopayMode::single), milliseconds(6000));
  EXPECT_EQ(b.tunnelTimeout(NopayMode::pair), milliseconds(8000));
  EXPECT_EQ(b.checkTimeout(), milliseconds(3000));
  EXPECT_EQ(b.switchTimeout(), milliseconds(2000));
}

TEST(NopayPickBudgets, CheckTimeoutsByMode) {
  // A pair value that is given wins, even the 2500 below the single 7000. Without one, pair uses
  // the larger of 5000 and the single value: 4000 gives 5000, and 7000 gives 7000.
  struct Case {
    const char* pick;
    int64_t single, pair;
  } cases[] = {
      {R"({"check_timeout_ms": 4000})", 4000, 5000},
      {R"({"check_timeout_ms": 7000})", 7000, 7000},
      {R"({"check_timeout_ms": 7000, "check_timeout_pair_ms": 2500})", 7000, 2500},
      {"{}", 3000, 5000},
  };
  for (const auto& c : cases) {
    const auto b = NopayPickBudgets::fromJson(json::parse(c.pick));
    EXPECT_EQ(b.checkTimeoutFor(NopayMode::single), milliseconds(c.single)) << c.pick;
    EXPECT_EQ(b.checkTimeoutFor(NopayMode::pair), milliseconds(c.pair)) << c.pick;
  }
}

TEST(NopayPickBudgets, EachModeMemberTakesItsOwnDefault) {
  // Only pair is given for connecting, so single keeps 2000. The tunnel value is a plain number
  // where an object per mode is expected, so both its defaults stand, and the text "fast" is
  // ignored the same way.
  auto b = NopayPickBudgets::fromJson(json::parse(R"({"connect_timeout_ms": {"pair": 9000},
    "tunnel_timeout_ms": 5, "probe": {"timeout_ms": "fast", "tries": 4}})"));
  EXPECT_EQ(b.connectTimeout(NopayMode::single), milliseconds(2000));
  EXPECT_EQ(b.connectTimeout(NopayMode::pair), milliseconds(9000));
  EXPECT_EQ(b.tunnelTimeout(NopayMode::pair), milliseconds(8000));
  EXPECT_EQ(b.probe.timeoutMs, 2000);
  EXPECT_EQ(b.probe.tries, 4);
  // copyWith returns a spec with the new timeout and keeps the tries.
  EXPECT_EQ(b.probe.copyWith(3000).timeoutMs, 3000);
  EXPECT_EQ(b.probe.copyWith(3000).tries, 4);
}

TEST(NopayPickBudgets, ZeroOrLessStaysAsReadButNeverRemovesABound) {
  const auto b = NopayPickBudgets::fromJson(json::parse(R"({"budget_s": 0, "single_budget_s": -3,
    "connect_timeout_ms": {"single": 0}, "check_timeout_ms": -1, "check_timeout_pair_ms": 0,
    "probe": {"timeout_ms": 0, "grace_ms": -5}, "budget_s_big": 1})"));
  // The fields still show what was sent, 0 and -3; the durations below are raised to 1 ms, so a
  // bad value can neither remove a limit nor make it negative.
  EXPECT_EQ(b.budgetS, 0);
  EXPECT_EQ(b.singleBudgetS, -3);
  EXPECT_EQ(b.budget(), milliseconds(1));
  EXPECT_EQ(b.singleBudget(), milliseconds(1));
  EXPECT_EQ(b.connectTimeout(NopayMode::single), milliseconds(1));
  EXPECT_EQ(b.checkTimeout(), milliseconds(1));
  // A pair value of 0 counts as given: it becomes 1 ms and not the 5000 default.
  EXPECT_EQ(b.checkTimeoutFor(NopayMode::pair), milliseconds(1));
  EXPECT_EQ(b.probe.timeout(), milliseconds(1));
  EXPECT_EQ(b.probe.grace(), milliseconds(1));
}

TEST(Candidate, DefaultsAndRoundTrip) {
  const Candidate c = Candidate::fromJson(json::parse(R"({"cid": "s1", "host": "h1"})"));
  EXPECT_EQ(c.port, 22);
  // Missing texts are written as empty strings, the ping hint and the ru_open flag as null, and a
  // missing probe_url not at all.
  EXPECT_EQ(c.toJson().dump(),
            R"({"cid":"s1","label":"","host":"h1","port":22,"country":"","country_name":"",)"
            R"("city_name":"","region":"","rtt_hint_ms":null,"ru_open":null})");
  const Candidate full = Candidate::fromJson(json::parse(R"({"cid": "s2", "label": "L",
    "host": "h2", "port": 2083, "country": "de", "country_name": "Germany", "city_name": "F",
    "region": "eu-c", "rtt_hint_ms": 40.2, "ru_open": false, "probe_url": "https://x/p"})"));
  for (const Candidate& one : {c, full}) {
    // The first writing already holds 40.2 cut to a whole number, so from here on neither the
    // value nor the bytes may change.
    const std::string once = one.toJson().dump();
    const Candidate again = Candidate::fromJson(json::parse(once));
    EXPECT_EQ(again, one);
    EXPECT_EQ(again.toJson().dump(), once);
  }
}

TEST(Candidate, RequiredKeys) {
  // Within an exit both xid and rank are required; the two middle rows each leave out one of them.
  struct Case {
    const char* body;
    const char* error;
  } cases[] = {
      {R"({"host": "h"})", "cid: non-empty string expected"},
      {R"({"cid": "c", "host": ""})", "host: non-empty string expected"},
      {R"({"cid": "c", "host": "h", "exits": [{"xid": "x"}]})", "rank: integer expected"},
      {R"({"cid": "c", "host": "h", "exits": [{"rank": 1}]})", "xid: non-empty string expected"},
      // Exits are read first, so a bad exit names itself before a missing cid.
      {R"({"exits": [{"rank": "1", "xid": "x"}]})", "rank: integer expected"},
  };
  for (const auto& c : cases) {
    try {
      EntryCandidate::fromJson(json::parse(c.body));
      ADD_FAILURE() << c.body;
    } catch (const NopayFormatException& e) {
      EXPECT_EQ(e.text(), c.error) << c.body;
    }
  }
}

TEST(EntryCandidate, ExitsSortedByRankAndRoundTrip) {
  // The exits arrive as ranks 3, 1 and 2.9, followed by a 7 that is no object and is dropped. The
  // 2.9 is cut to 2, and sorting gives x1, x2, x3.
  const EntryCandidate e = EntryCandidate::fromJson(json::parse(R"({"cid": "e1", "host": "eh",
    "exits": [{"xid": "x3", "rank": 3}, {"xid": "x1", "rank": 1, "ping_ms": 20},
              {"xid": "x2", "rank": 2.9, "ru_open": true}, 7]})"));
  ASSERT_EQ(e.exits.size(), 3u);
  EXPECT_EQ(e.exits[0].xid, "x1");
  EXPECT_EQ(e.exits[1].rank, 2);
  EXPECT_EQ(e.exits[2].xid, "x3");
  // The lookup goes by rank, not by position: rank 2 is at index 1. A rank that no exit has gives
  // an empty result, so callers must test it before use.
  EXPECT_EQ(e.exitByRank(2)->xid, "x2");
  EXPECT_FALSE(e.exitByRank(4));
  const std::string once = e.toJson().dump();
  const EntryCandidate again = EntryCandidate::fromJson(json::parse(once));
  EXPECT_EQ(again, e);
  EXPECT_EQ(again.toJson().dump(), once);
  EXPECT_EQ(e.exits[0].toJson().dump(),
            R"({"xid":"x1","rank":1,"country":"","country_name":"","ping_ms":20,"ru_open":null})");
}

TEST(NopayPickPlan, OrderPutsThePreferredFirst) {
  std::vector<Candidate> singles;
  for (const char* cid : {"a", "b", "c", "d"}) {
    // Only the cid is filled in, since the ordering checked here goes by nothing else.
    Candidate c;
    c.cid = cid;
    singles.push_back(c);
  }
  NopayPickPlan plan;
  plan.preferredCids = {"c", "zz", "a"};
  std::vector<std::string> order;
  for (const auto& c : plan.order(singles)) order.push_back(c.cid);
  // The preferred ones come first in the plan's own order, c before a. The unknown "zz" is passed
  // over, and b and d follow in the order they had.
  EXPECT_EQ(order, (std::vector<std::string>{"c", "a", "b", "d"}));

  plan.exitCountry = "  de ";
  // The country is trimmed and put in capitals; a value of spaces only counts as no wish at all.
  EXPECT_EQ(plan.wantedExitCountry(), "DE");
  plan.exitCountry = "  ";
  EXPECT_EQ(plan.wantedExitCountry(), std::nullopt);
}

}  // namespace
}  // namespace quelvo
