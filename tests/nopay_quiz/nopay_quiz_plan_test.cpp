/*
 * Hand-made answers and measured exits go through the quiz's planning functions, with no page,
 * session or clock involved. Distances between countries and latencies decide the order of the
 * exits; the result plan takes its best exit from that order, and pickPlan turns it into what the
 * picker receives. A skipped quiz reaches the same kind of plan by a shorter way. The tests share
 * no state, and most order checks compare lists of cids, so each exit in a list needs a cid of its
 * own.
 */
#include "features/nopay/flow_b/nopay_quiz_plan.h"

#include <gtest/gtest.h>

namespace quelvo {
namespace {

// An exit without ruOpen is one whose state is unknown. The ordering below groups it with the
// closed ones and not with the open ones.
NopayQuizExit ex(std::string cid, std::string country, int64_t ms,
                 std::optional<bool> ruOpen = std::nullopt) {
  return NopayQuizExit{
      .cid = cid, .country = country, .countryName = country + "-name", .ms = ms, .ruOpen = ruOpen};
}

std::vector<std::string> cids(const std::vector<NopayQuizExit>& exits) {
  std::vector<std::string> out;
  for (const auto& e : exits) out.push_back(e.cid);
  return out;
}

// Starts from empty answers, so the direct, net and entry questions stay unanswered. The code is
// kept as written, in whatever case the test passes.
NopayQuizAnswers wantCountry(std::string code, std::string name = "") {
  return nopayQuizCopyWith(
      {}, {.purpose = NopayQuizPurpose::country, .countryWanted = code, .countryWantedName = name});
}

TEST(NopayQuizPlan, DistancesFromTheMainCities) {
  // Distances are compared within a few kilometres, as the exact figure hangs on the rounding of
  // the coordinates.
  EXPECT_NEAR(*nopayCountryDistanceKm("de", "NL"), 368, 5);
  EXPECT_NEAR(*nopayCountryDistanceKm("DE", "US"), 6205, 10);
  EXPECT_EQ(*nopayCountryDistanceKm("RU", "ru"), 0.0);
  // An unknown or empty code gives no distance at all. A zero would make such a country look like
  // the nearest one.
  EXPECT_FALSE(nopayCountryDistanceKm("XX", "DE"));
  EXPECT_FALSE(nopayCountryDistanceKm("DE", ""));
  auto sg = nopayCountryCentre("sg");
  ASSERT_TRUE(sg);
  EXPECT_DOUBLE_EQ(sg->first, 1.35);
  EXPECT_DOUBLE_EQ(sg->second, 103.8);
  EXPECT_FALSE(nopayCountryCentre("ZZ"));
}

TEST(NopayQuizPlan, OrderByPurposeHomeAndLatency) {
  struct Case {
    const char* name;
    NopayQuizAnswers answers;
    std::string home;
    std::vector<NopayQuizExit> exits;
    std::vector<std::string> want;
  };
  // With DE wanted, distance decides: nl at 40 ms comes before us at 10 ms, and xx, the fastest,
  // goes last because it has no distance.
  const std::vector<NopayQuizExit> mixed = {ex("us", "US", 10), ex("xx", "XX", 5),
                                            ex("nl", "NL", 40), ex("de", "DE", 90)};
  // Speed ignores ruOpen and gives c 20, a 30, d 50, b 80. With Russia as home the open ones lead,
  // d 50 and b 80, then c 20 and a 30.
  const std::vector<NopayQuizExit> ru = {ex("a", "FI", 30, false), ex("b", "DE", 80, true),
                                         ex("c", "NL", 20), ex("d", "SE", 50, true)};
  // Ties must keep the order of the measure, so the sort has to be stable: p, q and r all have 10
  // ms and stay in that order. The 0 ms of s counts as the lowest latency and not as a missing
  // one.
  const Case cases[] = {
      {"wanted country by distance, off-table last",
       wantCountry("de"),
       "",
       mixed,
       {"de", "nl", "us", "xx"}},
      {"speed by latency",
       nopayQuizCopyWith({}, {.purpose = NopayQuizPurpose::speed}),
       "RU",
       ru,
       {"c", "a", "d", "b"}},
      {"home ru puts ru-open first", {}, "ru", ru, {"d", "b", "c", "a"}},
      {"home KZ by latency only", {}, "KZ", ru, {"c", "a", "d", "b"}},
      {"country without a code is foreign",
       nopayQuizCopyWith({}, {.purpose = NopayQuizPurpose::country}),
       "",
       ru,
       {"c", "a", "d", "b"}},
      {"equal in every key keeps the measure's order",
       {},
       "",
       {ex("p", "DE", 10), ex("q", "NL", 10), ex("r", "FR", 10), ex("s", "US", 0)},
       {"s", "p", "q", "r"}},
      {"same country ties by latency",
       wantCountry("DE"),
       "",
       {ex("d1", "DE", 50), ex("nl", "NL", 1), ex("d2", "de", 20)},
       {"d2", "d1", "nl"}},
  };
  for (const auto& c : cases) {
    // The home country reaches the ordering through the measure, not through the answers.
    NopayQuizMeasure m{.exits = c.exits, .homeCountry = c.home};
    EXPECT_EQ(cids(nopayQuizOrder(c.answers, m)), c.want) << c.name;
  }
}

TEST(NopayQuizPlan, AnswersSerialiseInOrderWithNulls) {
  // The last argument says whether the entry question belongs to this quiz. With false the entry
  // reads "not_asked", with true and no answer it reads "skipped".
  auto skipped0 = nopaySkippedAnswers({}, 0, false);
  // The whole text is compared, so the order of the keys is checked too, and an absent value must
  // appear as null and not be left out.
  EXPECT_EQ(nopayQuizAnswersJson(skipped0).dump(),
            R"({"purpose":"foreign_any","country_wanted":null,"ru_direct":"skipped",)"
            R"("net":"skipped","entry":"not_asked","skipped_at":"q0"})");
  auto skipped4 = nopaySkippedAnswers({}, 4, true);
  EXPECT_EQ(nopayQuizAnswersJson(skipped4)["entry"], "skipped");
  EXPECT_EQ(nopayQuizAnswersJson(skipped4)["skipped_at"], "q4");
  // An answered entry question stays answered when the rest is skipped.
  auto answered = nopayQuizCopyWith({}, {.entry = NopayQuizEntry::no});
  EXPECT_EQ(nopaySkippedAnswers(answered, 3, true).entry, NopayQuizEntry::no);

  auto full = nopayQuizCopyWith(
      wantCountry("DE", "Germany"),
      {.direct = NopayQuizDirect::yes, .net = NopayQuizNet::both, .entry = NopayQuizEntry::yes});
  EXPECT_EQ(nopayQuizAnswersJson(full).dump(),
            R"({"purpose":"country:DE","country_wanted":"DE","ru_direct":"yes",)"
            R"("net":"both","entry":"yes","skipped_at":null})");
}

// An empty field in the second argument means keep the old value, so copying cannot clear an
// answer. The wire form therefore has to look at the purpose before it uses the country.
TEST(NopayQuizPlan, PurposeWireAndCopyWithNeverClears) {
  auto country = wantCountry("DE", "Germany");
  EXPECT_EQ(nopayPurposeWire(country), "country:DE");
  EXPECT_EQ(nopayPurposeWire({}), "foreign_any");
  // A country purpose without a code cannot be written as "country:" plus a code, so it falls back
  // to the general purpose.
  EXPECT_EQ(nopayPurposeWire(nopayQuizCopyWith({}, {.purpose = NopayQuizPurpose::country})),
            "foreign_any");
  auto kept = nopayQuizCopyWith(country, {.net = NopayQuizNet::wifi});
  EXPECT_EQ(kept.countryWanted, "DE");
  EXPECT_EQ(kept.countryWantedName, "Germany");
  EXPECT_EQ(kept.net, NopayQuizNet::wifi);
  // Speed after a country: the wanted country no longer counts.
  auto speed = nopayQuizCopyWith(country, {.purpose = NopayQuizPurpose::speed});
  EXPECT_EQ(nopayPurposeWire(speed), "speed");
  EXPECT_TRUE(nopayQuizAnswersJson(speed)["country_wanted"].is_null());
}

TEST(NopayQuizPlan, ResultPlanAndItsPickPlan) {
  NopayQuizMeasure m{.exits = {ex("nl", "NL", 40), ex("us", "US", 10)},
                     .pairs = 1,
                     .pairAvailable = true,
                     .pairExitName = "Finland",
                     .pairExitCountry = "fi"};
  auto answers = nopayQuizCopyWith(wantCountry("de", "Germany"), {.direct = NopayQuizDirect::no});
  auto plan = nopayPlanB5(answers, m);
  ASSERT_TRUE(plan.exit);
  // NL is about 368 km from the wanted DE and US about 6205, so nl is chosen although us is four
  // times faster.
  EXPECT_EQ(plan.exit->cid, "nl");
  // No exit lies in the wanted country, so the plan keeps its name for the page to show.
  EXPECT_EQ(plan.wanted, "Germany");
  EXPECT_TRUE(plan.pair);
  EXPECT_FALSE(plan.pairOnly);

  auto single = plan.pickPlan(answers, false);
  // The single aims at the wanted country itself, not at NL where the best test exit is. The code
  // is raised to upper case here, while the quiz record below keeps "de" as it was given.
  EXPECT_EQ(single.exitCountry, "DE");
  EXPECT_EQ(single.exitName, "Germany");
  EXPECT_EQ(single.preferredCids, (std::vector<std::string>{"nl", "us"}));
  EXPECT_EQ(single.localDirect, false);
  EXPECT_EQ(single.pairFirst, false);
  ASSERT_TRUE(single.quiz);
  EXPECT_EQ((*single.quiz)["purpose"], "country:de");

  auto pair = plan.pickPlan(answers, true);
  // A pair aims at its own exit country, even though the answers still want Germany.
  EXPECT_EQ(pair.exitCountry, "FI");
  EXPECT_EQ(pair.exitName, "Finland");
  EXPECT_EQ(pair.pairFirst, true);

  // A pair whose exit country is unknown aims nowhere and keeps the quiz order.
  m.pairExitCountry.clear();
  auto blind = nopayPlanB5({}, m).pickPlan({}, true);
  EXPECT_FALSE(blind.exitCountry);
  EXPECT_EQ(blind.exitName, "");
  EXPECT_EQ(blind.preferredCids, (std::vector<std::string>{"us", "nl"}));
  // An unanswered direct question leaves this empty, which differs from the false that a no gives
  // above.
  EXPECT_FALSE(blind.localDirect);

  // The best exit's country, re-sorted nearest-first from it.
  NopayQuizMeasure near{.exits = {ex("de", "DE", 5), ex("us", "US", 6), ex("nl", "NL", 7)}};
  // By latency the order is de 5, us 6, nl 7. The best exit sets the aim to DE, and sorting by
  // distance from there moves nl ahead of us.
  auto fromExit = nopayPlanB5({}, near).pickPlan({}, false);
  EXPECT_EQ(fromExit.exitCountry, "DE");
  EXPECT_EQ(fromExit.exitName, "DE-name");
  EXPECT_EQ(fromExit.preferredCids, (std::vector<std::string>{"de", "nl", "us"}));
}

TEST(NopayQuizPlan, EmptyMeasuresAndSkipPlans) {
  auto empty = nopayPlanB5({}, {});
  EXPECT_FALSE(empty.exit);
  EXPECT_FALSE(empty.pair);
  EXPECT_FALSE(empty.pairOnly);
  // An available pair still needs a count above zero to be offered.
  EXPECT_FALSE(nopayPlanB5({}, {.pairs = 0, .pairAvailable = true}).pair);
  // Pair only means a pair without any exit for a single.
  EXPECT_TRUE(nopayPlanB5({}, {.pairs = 2, .pairAvailable = true}).pairOnly);

  NopayQuizMeasure m{.exits = {ex("us", "US", 10), ex("nl", "NL", 20)},
                     .pairs = 1,
                     .pairAvailable = true,
                     .pairExitCountry = "FI"};
  // A pair is on offer here, yet a skipped quiz still plans the single.
  auto skip = nopaySkipPlan({}, m);
  EXPECT_EQ(skip.pairFirst, false);
  EXPECT_FALSE(skip.exitCountry);  // skipped: the best exit is no aim
  EXPECT_EQ(skip.preferredCids, (std::vector<std::string>{"us", "nl"}));
  // A country the user did choose before skipping is still the aim, and it sorts the exits by
  // distance, so nl comes first despite its higher latency.
  auto wanted = nopaySkipPlan(wantCountry("de", "Germany"), m);
  EXPECT_EQ(wanted.exitCountry, "DE");
  EXPECT_EQ(wanted.preferredCids, (std::vector<std::string>{"nl", "us"}));
  // A quiz skipped before any measure exists still yields a plan, only without exits and without
  // an aim.
  auto none = nopaySkipPlan(nopaySkippedAnswers({}, 0, false), std::nullopt);
  EXPECT_TRUE(none.preferredCids.empty());
  EXPECT_FALSE(none.exitCountry);
}

TEST(NopayQuizPlan, TestExitAndNearestFirst) {
  // With no exits to choose from there is no result, so callers have to check before they read it.
  EXPECT_FALSE(nopayTestExitFor("JP", {}));
  const std::vector<NopayQuizExit> exits = {ex("de", "DE", 50), ex("nl", "NL", 20)};
  EXPECT_EQ(nopayTestExitFor("xx", exits)->cid, "nl");  // no distance: the fastest
  EXPECT_EQ(nopayTestExitFor("de", exits)->cid, "de");
  EXPECT_EQ(nopayTestExitFor("BE", exits)->cid, "nl");  // Brussels lies nearer Amsterdam
  // Distance wins over latency: de is taken at 50 ms although nl has 20.
  EXPECT_EQ(nopayTestExitFor("AT", exits)->cid, "de");
  // An exit off the table never beats one with a known distance.
  EXPECT_EQ(nopayTestExitFor("AT", {ex("x", "XX", 1), ex("us", "US", 90)})->cid, "us");

  // All latencies are equal, so distance alone decides. The two exits without a distance go last
  // and keep the order they came in.
  auto sorted = nopayNearestFirst("de", {ex("us", "US", 1), ex("x1", "XX", 1), ex("nl", "NL", 1),
                                         ex("x2", "YY", 1), ex("de", "DE", 1)});
  EXPECT_EQ(cids(sorted), (std::vector<std::string>{"de", "nl", "us", "x1", "x2"}));
}

}  // namespace
}  // namespace quelvo
