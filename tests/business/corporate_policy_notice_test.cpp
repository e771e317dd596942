/*
 * Checks the policy notice twice: first its label functions on plain JSON, then the card itself,
 * pumped in a widget tester and fed by the fake backend. The card asks for the policy of its
 * service, shows progress until the answer is there, and then shows either the policy or a retry.
 * Texts come in English or Russian, depending on the locale set in Translations. Policies with
 * members of unexpected types must still give a readable card.
 */
#include "features/business/corporate_policy_notice.h"

#include "business_fixture.h"
#include "localization/locale_tag.h"
#include "testing/widget_tester.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;
using Notice = CorporatePolicyNotice;

// The 42 has to match the id in workService(), or the card would ask a route that has no answer.
constexpr const char* kPolicy = "/business/v1/me/services/42/policy";

// The first rule has no entry in "presets" and takes its label from the id; the second is looked
// up there. Destinations come both as a word and as a number. No retention_days is given, and the
// card then speaks of 7 days.
const json kTwoRules = {
    {"name", "Office routes"},
    {"activity_audit", {{"enabled", true}}},
    {"config",
     {{"rules", json::array({{{"preset_id", "country:DE"}, {"destination", "direct"}},
                             {{"preset_id", "custom:corporate_lan"}, {"destination", 2}}})},
      {"presets", json::array({{{"id", "custom:corporate_lan"},
                                {"domains", json::array({"a.test", "b.test"})},
                                {"networks", json::array({"10.0.0.0/8"})}}})}}}};

ActiveServicePtr workService() {
  return std::make_shared<const ActiveService>(
      ActiveService::fromJson(json{{"id", "42"}, {"corporate_organization_id", "7"}}));
}

// The label is chosen step by step: a country id gives the country, then a preset's domains and
// networks, then its name in the wanted language, then its plain name, and last the id itself. For
// custom:corporate_empty, "en-GB" finds the "en" name, while "de" has none and gets "Office
// (default)".
TEST(CorporatePolicyLabels, RulesDestinationsAndCounts) {
  const json presets = {{"config",
                         {{"presets", json::array({{{"id", "custom:corporate_lan"},
                                                    {"domains", json::array({"a.test", "b.test"})},
                                                    {"networks", json::array({"10.0.0.0/8"})}},
                                                   {{"id", "custom:corporate_empty"},
                                                    {"domains", json::array()},
                                                    {"names", {{"ru", "Офис"}, {"en", "Office"}}},
                                                    {"name", "Office (default)"}},
                                                   {{"id", "streaming"}, {"name", "Streaming"}},
                                                   {{"id", 5}}})}}}};
  struct Case {
    json presetId;
    std::string language;
    std::string label;
  };
  // A preset id may be a number: 5 matches a preset without any name and is shown as "5".
  for (const Case& c : std::vector<Case>{
           {"country:DE", "en", "Country · DE"},
           {"country:FR", "ru", "Страна · FR"},
           {"custom:corporate_lan", "en", "a.test, b.test, 10.0.0.0/8"},
           {"custom:corporate_empty", "ru", "Офис"},
           {"custom:corporate_empty", "en-GB", "Office"},
           {"custom:corporate_empty", "de", "Office (default)"},
           {"streaming", "en", "Streaming"},
           {5, "en", "5"},
           {"unknown", "en", "unknown"},
       }) {
    EXPECT_EQ(Notice::ruleName(presets, {{"preset_id", c.presetId}}, c.language), c.label)
        << c.presetId.dump() << " " << c.language;
  }
  // A "config" that is no object must not throw; without presets to search, the id is the label.
  EXPECT_EQ(Notice::ruleName(json{{"config", "odd"}}, json{{"preset_id", "x"}}, "en"), "x");
  // A number names a VPN, a word is translated; the second argument chooses Russian.
  EXPECT_EQ(Notice::destinationText(2, false), "VPN #2");
  EXPECT_EQ(Notice::destinationText("block", false), "Block");
  EXPECT_EQ(Notice::destinationText("direct", true), "Напрямую");
  EXPECT_EQ(Notice::rulesCountText(2, false), "2 rules · QUELVO KESTRIX");
  EXPECT_EQ(Notice::rulesCountText(0, true), "Правил: 0 · QUELVO KESTRIX");
}

class PolicyNoticeTest : public BusinessTest {
 protected:
  // The locale is shared by the whole process, so the Russian test would otherwise leak into the
  // tests after it.
  void TearDown() override {
    Translations::resetForTest();
    BusinessTest::TearDown();
  }
  void show() {
    tester.pumpWidget(CorporatePolicyNoticeCard(workService()));
    settleCard();
  }
  // Pumps until the progress sign is gone, because the answer arrives on the main loop and shows
  // only after a pump. A failed ASSERT leaves just this helper, not the test that called it.
  void settleCard() {
    ASSERT_TRUE(runMainLoopUntil([&] {
      tester.pump();
      return !tester.exists(Key(kPolicyNoticeProgressKey));
    }));
    tester.pump();
  }
  // Shares the fixture's clock, so the card and the posted work of its request move in the same
  // time.
  WidgetTester tester{&clock};
};

TEST_F(PolicyNoticeTest, TwoRulesShowTheCountAndOpenToTheirRoutes) {
  backend->on("GET", kPolicy, FakeResponse::json(200, kTwoRules));
  show();
  const auto en = Notice::texts(false);
  EXPECT_TRUE(tester.findText(en.title));
  EXPECT_TRUE(tester.findText("Office routes"));
  EXPECT_TRUE(tester.findText("2 rules · QUELVO KESTRIX"));
  EXPECT_TRUE(tester.findText(en.logging));
  EXPECT_TRUE(tester.findText(CorporateActivityNotice::description(false, 7)));
  EXPECT_TRUE(tester.exists(Key(kPolicyNoticeRoutesKey)));
  EXPECT_FALSE(tester.findText("Country · DE")) << "the routes start collapsed";
  // The tap only changes the card's state; the routes are there to find after the next pump.
  tester.tap(Key(kPolicyNoticeRoutesKey));
  tester.pump();
  EXPECT_TRUE(tester.findText("Country · DE"));
  EXPECT_TRUE(tester.findText("Direct"));
  EXPECT_TRUE(tester.findText("a.test, b.test, 10.0.0.0/8"));
  EXPECT_TRUE(tester.findText("VPN #2"));
}

// The second answer has a wrong type in two places: the name 3 is shown as "3", and rules that are
// no list count as 0, which also removes the control that opens the routes.
TEST_F(PolicyNoticeTest, AFailedCheckOffersRetryAndOtherShapesStillShowACard) {
  backend->onSequence("GET", kPolicy,
                      {FakeResponse::refusal(500, "down"),
                       FakeResponse::json(200, {{"name", 3},
                                                {"activity_audit", {{"enabled", false}}},
                                                {"config", {{"rules", "all"}}}})});
  show();
  const auto en = Notice::texts(false);
  EXPECT_TRUE(tester.findText(en.failed));
  tester.tap(Key(kPolicyNoticeRetryKey));
  // The retry is a new request, so the card has to settle again before its texts are read.
  settleCard();
  EXPECT_FALSE(tester.findText(en.failed));
  EXPECT_TRUE(tester.findText("3"));
  EXPECT_TRUE(tester.findText("0 rules · QUELVO KESTRIX"));
  EXPECT_FALSE(tester.findText(en.logging)) << "audit off: no logging line";
  EXPECT_FALSE(tester.exists(Key(kPolicyNoticeRoutesKey)));
}

TEST_F(PolicyNoticeTest, TheRussianInterfaceGetsEveryRussianText) {
  // Set before the card is built, so its first texts are already Russian.
  Translations::setLocale(LocaleTag::parse("ru_RU"));
  json policy = kTwoRules;
  // Unlike the English test, the policy names a period, and the description must use its 30
  // instead of 7.
  policy["activity_audit"]["retention_days"] = 30;
  backend->on("GET", kPolicy, FakeResponse::json(200, policy));
  show();
  const auto ru = Notice::texts(true);
  EXPECT_TRUE(tester.findText(ru.title));
  EXPECT_TRUE(tester.findText(ru.body));
  EXPECT_TRUE(tester.findText(ru.logging));
  EXPECT_TRUE(tester.findText(CorporateActivityNotice::description(true, 30)));
  EXPECT_TRUE(tester.findText("Правил: 2 · QUELVO KESTRIX"));
  tester.tap(Key(kPolicyNoticeRoutesKey));
  tester.pump();
  EXPECT_TRUE(tester.findText("Страна · DE"));
  EXPECT_TRUE(tester.findText("Напрямую"));
}

}  // namespace
}  // namespace quelvo::testing
