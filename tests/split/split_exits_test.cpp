// The exit lines of a split-routed service and the unavailable exits the enrolment header names.
#include "services/split_routing/split_exits.h"

#include <gtest/gtest.h>

#include "services/split_routing/split_exit_notice.h"

namespace quelvo {
namespace {

// Feeds small in-memory service lists and split configurations to splitExitsOf and checks the
// lines it returns, then the views derived from those lines: distinct exits, row exits, pair and
// single country. A second group checks how one exit turns its flag and country names into a code,
// an identity and a label. The last tests cover SplitExitNotice, from parsing the header text to
// publishing a map per entry service. Only that notice is shared process state, so the test that
// reports to it resets it at both ends.
ActiveServicePtr splitExitsService(std::string id, std::string flag = "",
                                   std::function<void(ActiveServiceFields&)> more = {}) {
  ActiveServiceFields f{.id = std::move(id), .flag = std::move(flag)};
  // An empty std::function tests false, and calling one would throw, so services without extra
  // fields skip the edit.
  if (more) more(f);
  return std::make_shared<const ActiveService>(std::move(f));
}

LocationSplitConfig config(std::string entry, std::vector<TrafficRule> rules,
                           std::string others = "direct") {
  LocationSplitConfig c;
  c.entryServiceId = std::move(entry);
  c.rules = std::move(rules);
  c.others = std::move(others);
  return c;
}

// Keeps the order of the list, so the comparison below also fixes the order in which exits first
// appear.
std::vector<std::string> identities(const std::vector<SplitExit>& exits) {
  std::vector<std::string> out;
  for (const auto& e : exits) out.push_back(e.identity());
  return out;
}

TEST(SplitExitsOf, OnlyTheConfiguredEntryHasLinesAndMissingOrBlockedDestinationsDropOut) {
  const auto entry = splitExitsService("10", "nl");
  // The two German flags differ in case and spaces on purpose: both must normalise to "de" for
  // them to merge into one exit.
  const auto de1 = splitExitsService("20", "DE"), de2 = splitExitsService("21", " de "),
             fi = splitExitsService("30", "fi");
  const ActiveServiceList all{entry, de1, de2, fi};
  // Seven rules and the rest give five lines: country:RU, custom:a, custom:b, custom:f and the
  // rest to 30. The blocked, empty and unknown 999 destinations give none.
  const auto c = config("10",
                        {{"country:RU", "direct"},
                         {"custom:a", "20"},
                         {"custom:b", "21"},
                         {"custom:c", "block"},
                         {"custom:d", ""},
                         {"custom:e", "999"},
                         {"custom:f", "direct"}},
                        "30");

  EXPECT_FALSE(splitExitsOf(de1, all, c)) << "named as an exit, but not the entry";
  EXPECT_FALSE(splitExitsOf(entry, all, std::nullopt));

  const auto exits = splitExitsOf(entry, all, c);
  ASSERT_TRUE(exits);
  EXPECT_EQ(exits->service, entry);
  ASSERT_EQ(exits->lines.size(), 5u) << "block, empty and an absent service make no line";
  EXPECT_EQ(exits->lines[0].kind, SplitLineKind::rule);
  EXPECT_EQ(exits->lines[0].presetId, "country:RU");
  EXPECT_TRUE(exits->lines[0].exit.direct);
  // The line made from `others` comes after the rule lines and has no preset id, since no rule
  // stands behind it.
  EXPECT_EQ(exits->lines[4].kind, SplitLineKind::rest);
  EXPECT_FALSE(exits->lines[4].presetId);
  // Two exits in Germany count once; the direct route once however many lines use it.
  EXPECT_EQ(identities(exits->exits()), (std::vector<std::string>{"direct", "de", "fi"}));
  EXPECT_FALSE(exits->isPair());
  EXPECT_TRUE(exits->hasDirect());
  EXPECT_FALSE(exits->singleCountry()) << "two countries";

  // When nothing survives, the result is nullopt and not an object with an empty line list, so
  // callers need only one test.
  const auto blocked = config("10", {{"custom:c", "block"}}, "block");
  EXPECT_FALSE(splitExitsOf(entry, all, blocked)) << "no line at all";
  const auto own = splitExitsOf(entry, all, config("10", {}, "10"));
  ASSERT_TRUE(own);
  EXPECT_EQ(own->lines.at(0).exit.service, entry) << "its own id is the entry itself";
}

TEST(SplitExitsOf, AnAutomaticDomesticEntryLeavesThroughItselfAndItsPair) {
  const auto entry = splitExitsService("40", "ru", [](ActiveServiceFields& f) {
    f.isRuAutoPairEntry = true;
    // The paired id is a number while service ids are text; 41 has to find the service "41".
    f.pairedExitServiceId = 41;
  });
  const auto pair = splitExitsService("41", "fi");

  // The pair is absent from this list, so the one line left is the domestic one, which leaves
  // through the entry and is not direct.
  const auto alone = splitExitsOf(entry, {entry}, std::nullopt);
  ASSERT_TRUE(alone);
  ASSERT_EQ(alone->lines.size(), 1u);
  EXPECT_EQ(alone->lines[0].kind, SplitLineKind::ruSites);
  EXPECT_FALSE(alone->lines[0].exit.direct);
  EXPECT_FALSE(alone->isPair());
  ASSERT_EQ(alone->rowExits().size(), 1u);
  EXPECT_EQ(alone->rowExits()[0].service, entry);

  const auto paired = splitExitsOf(entry, {entry, pair}, std::nullopt);
  ASSERT_TRUE(paired);
  EXPECT_TRUE(paired->isPair());
  // Once the pair is listed, the row shows only the pair; the entry was there above only because
  // nothing else was.
  ASSERT_EQ(paired->rowExits().size(), 1u);
  EXPECT_EQ(paired->rowExits()[0].service, pair);
  ASSERT_TRUE(paired->singleCountry());
  EXPECT_EQ(paired->singleCountry()->service, pair);
  EXPECT_FALSE(paired->hasDirect());
}

TEST(SplitExit, FlagCodesAndLabels) {
  struct Case {
    std::string flag;
    std::optional<std::string> code;
    std::string identity;
  } cases[] = {{"GB ", "gb", "gb"}, {"gbr", std::nullopt, "id:7"}, {"", std::nullopt, "id:7"}};
  for (const auto& c : cases) {
    const SplitExit exit{splitExitsService("7", c.flag), false};
    EXPECT_EQ(exit.flagCode(), c.code) << "'" << c.flag << "'";
    EXPECT_EQ(exit.identity(), c.identity) << "'" << c.flag << "'";
  }
  const SplitExit& direct = SplitExit::directRoute();
  // Compares addresses: each call must hand out the same direct route object.
  EXPECT_EQ(&direct, &SplitExit::directRoute());
  EXPECT_FALSE(direct.flagCode());
  EXPECT_FALSE(direct.label("en"));

  const SplitExit named{
      splitExitsService("8", "de",
                        [](ActiveServiceFields& f) {
                          f.countryNames = {{"en", "Germany"}, {"ru", "Германия"}};
                        }),
      false};
  const auto label = named.labelFn();
  ASSERT_TRUE(label("ru"));
  EXPECT_EQ(label("ru")->name, "Германия");
  EXPECT_EQ(named.label("en")->name, "Germany");
}

TEST(SplitExitNotice, TheHeaderKeepsServiceIdsOnceSortedAsText) {
  // 42 is trimmed and kept once, "abc" is no number, "007" has leading zeros and the last comma
  // leaves an empty piece. As text "42" sorts before "7".
  EXPECT_EQ(SplitExitNotice::parseHeader(" 42 ,7,42,abc,007,"),
            (std::vector<std::string>{"42", "7"}));
  EXPECT_TRUE(SplitExitNotice::parseHeader(std::nullopt).empty());
  EXPECT_TRUE(SplitExitNotice::parseHeader("").empty());
  // Eighteen digits are accepted and nineteen are dropped.
  EXPECT_EQ(SplitExitNotice::parseHeader("9,12,1234567890123456789,123456789012345678"),
            (std::vector<std::string>{"12", "123456789012345678", "9"}));
}

TEST(SplitExitNotice, ReportsOnlyChangesAndEachChangeIsANewMap) {
  SplitExitNotice::resetForTest();
  int told = 0;
  auto listening = SplitExitNotice::unavailable().addListener([&] { ++told; });
  // Holding the starting map lets the test prove that a report publishes a new one and leaves this
  // one alone.
  const SplitUnavailablePtr start = SplitExitNotice::unavailable().value();

  SplitExitNotice::report("1485", {"1486"});
  SplitExitNotice::report("1485", {"1486"});
  EXPECT_EQ(told, 1);
  const SplitUnavailablePtr first = SplitExitNotice::unavailable().value();
  EXPECT_NE(first, start);
  EXPECT_TRUE(start->empty()) << "a published map never changes";
  EXPECT_EQ(first->at("1485"), (std::vector<std::string>{"1486"}));

  SplitExitNotice::report("1490", {});  // nothing stored: nothing to remove
  EXPECT_EQ(told, 1);
  // An empty list for a stored entry removes it, which counts as a change; for an unknown entry,
  // as above, it does not.
  SplitExitNotice::report("1485", {});
  EXPECT_EQ(told, 2);
  EXPECT_FALSE(SplitExitNotice::current().contains("1485"));
  EXPECT_EQ(first->size(), 1u);
  SplitExitNotice::resetForTest();
}

}  // namespace
}  // namespace quelvo
