// The quiz country sheet: the merged and sorted list, the search and the selection that survives
// it, and the sheet opened from the purpose question.
#include "features/nopay/flow_b/nopay_quiz_country_sheet.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "features/nopay/flow_b/nopay_quiz_page.h"
#include "foundation/microtask.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "support/nopay/fake_nopay_engine.h"
#include "testing/nav_tester.h"
#include "testing/widget_tester.h"
#include "utils/my_navigator.h"
#include "widgets/builders.h"
#include "widgets/navigator.h"

namespace quelvo::testing {
namespace {

// The name is given apart from the code, so a test can pass an exit whose name is only its code,
// as exit "b" below does.
NopayQuizExit ex(std::string cid, std::string country, std::string name, int64_t ms) {
  return {.cid = cid, .country = country, .countryName = name, .ms = ms};
}

std::vector<std::string> codes(const std::vector<NopayQuizCountry>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.code);
  return out;
}

TEST(NopayQuizCountryList, MergeSortAndSearch) {
  // The first entry has a lower-case code and the fourth repeats it in upper case. The two count
  // as one country, listed as "US" under the first name.
  const std::vector<NopayQuizCountry> catalogue = {
      {.code = "us", .name = "United States", .cities = {"New York"}},
      {.code = "NL", .name = "Netherlands", .cities = {"Amsterdam"}},
      {.code = "AT", .name = "Austria", .cities = {"Vienna"}},
      {.code = "US", .name = "Second US", .cities = {}},
      {.code = "FR", .name = "France", .cities = {"Paris"}}};
  // NL is also in the catalogue, so its exit only moves it into the testable group. DE comes from
  // an exit alone and its lower-case code is listed in upper case.
  const std::vector<NopayQuizExit> exits = {ex("a", "de", "Germany", 10), ex("b", "NL", "NL", 5),
                                            ex("c", "X1", "Bad code", 1)};
  const auto merged = nopayQuizCountryMerge(catalogue, exits);
  // Testable first (DE from the exits, with no cities), each group by name; the first US wins;
  // a code that is not two letters is not added.
  EXPECT_EQ(codes(merged), (std::vector<std::string>{"DE", "NL", "AT", "FR", "US"}));
  EXPECT_EQ(merged[0].name, "Germany");
  EXPECT_TRUE(merged[0].cities.empty());
  EXPECT_EQ(merged[4].name, "United States");

  // The spaces around the query and its case are ignored, and the match is on the city Vienna, not
  // on the name Austria.
  EXPECT_EQ(codes(nopayQuizCountryFilter(merged, "  vIEnna ")), (std::vector<std::string>{"AT"}));
  // Matches inside a word count: Germany, Netherlands and France contain "an", while Austria and
  // United States do not. The hits keep the order of the merged list.
  EXPECT_EQ(codes(nopayQuizCountryFilter(merged, "an")),
            (std::vector<std::string>{"DE", "NL", "FR"}));
  EXPECT_EQ(nopayQuizCountryFilter(merged, "").size(), merged.size());
  EXPECT_TRUE(nopayQuizCountryMerge({}, {}).empty());
}

// The first query matches the city and the second the country name, each in another case than the
// list has. Folding only the ASCII letters would find neither.
TEST(NopayQuizCountryList, SearchIgnoresCaseBeyondAscii) {
  const std::vector<NopayQuizCountry> list = {
      {.code = "RU", .name = "Россия", .cities = {"Москва"}}};
  EXPECT_EQ(nopayQuizCountryFilter(list, "МОСК").size(), 1u);
  EXPECT_EQ(nopayQuizCountryFilter(list, "россия").size(), 1u);
}

class NopayQuizCountrySheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Translations::setLocale(LocaleTag::parse("en_US"));
    NavigatorOptions o;
    o.root = true;
    o.routes["/"] = [this](BuildContext&, const RouteSettings&) {
      return Builder([this](BuildContext& c) {
        // The context is caught while the first route builds. openSheet and the page test
        // dereference it, so SetUp has to pump before either can run.
        home = &c;
        return SizedBox(0, 0);
      });
    };
    tester.pumpWidget(Navigator(std::move(o)));
    tester.pump();
  }
  // The last pump builds whatever the drained microtasks changed, so the test looks at the final
  // state.
  void settle() {
    tester.pumpAndSettle();
    drainMicrotasks();
    tester.pump();
  }
  // This task ends only when the sheet has closed, so the tests spawn it and go on tapping.
  Task<void> openSheet(std::optional<std::string> wanted) {
    Task<std::optional<NopayQuizCountry>> shown =
        showNopayQuizCountrySheet(*home, engine, exits, std::move(wanted));
    answer = co_await shown;
    // Kept apart from the answer, because a dismissed sheet also finishes but leaves the answer
    // empty.
    answered = true;
  }

  ScopedFakeScheduler clock;
  // The tester takes the clock's address, so the clock is declared first and destroyed last.
  WidgetTester tester{&clock};
  FakeNopayEngine engine;
  BuildContext* home = nullptr;
  std::vector<NopayQuizExit> exits = {ex("n", "NL", "Netherlands", 30),
                                      ex("d", "DE", "Germany", 20)};
  std::optional<NopayQuizCountry> answer;
  bool answered = false;
};

TEST_F(NopayQuizCountrySheetTest, ASelectionFilteredOutIsStillChosen) {
  Task<void> t = openSheet(std::nullopt);
  spawn(t, "sheet test");
  settle();
  // The inert engine has no catalogue: the test exits' countries are listed, badged.
  ASSERT_TRUE(tester.exists(Key("nopay-quiz-country-DE")));
  ASSERT_TRUE(tester.exists(Key("nopay-quiz-country-NL")));
  EXPECT_TRUE(tester.exists(byText(npBcTr("q1a_can_try"))));
  // No earlier country was passed, so nothing is selected and there is nothing to confirm yet.
  EXPECT_FALSE(tester.isEnabled(Key("nopay-quiz-country-choose")));
  tester.tap(Key("nopay-quiz-country-NL"));
  settle();
  // A tap on a row only selects it; the sheet closes with the choose button.
  EXPECT_TRUE(sheetShown(tester));
  tester.enterText(Key("nopay-quiz-country-search"), "germ");
  settle();
  EXPECT_FALSE(tester.exists(Key("nopay-quiz-country-NL")));
  // The search hid the selected row, yet the selection lives apart from the filtered list, so the
  // button stays enabled and returns NL although only Germany is showing.
  EXPECT_TRUE(tester.isEnabled(Key("nopay-quiz-country-choose")));
  tester.tap(Key("nopay-quiz-country-choose"));
  settle();
  ASSERT_TRUE(answered);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->code, "NL");
  EXPECT_EQ(answer->name, "Netherlands");
}

// The earlier country comes in as "de" and still selects the DE row, which enables the button
// without a tap. A dismissal drops that selection and does not return it.
TEST_F(NopayQuizCountrySheetTest, TheEarlierCountryIsSelectedAndDismissingAnswersNone) {
  Task<void> t = openSheet("de");
  spawn(t, "sheet test");
  settle();
  EXPECT_TRUE(tester.isEnabled(Key("nopay-quiz-country-choose")));
  tapBarrier(tester);
  settle();
  ASSERT_TRUE(answered);
  EXPECT_FALSE(answer);
}

TEST_F(NopayQuizCountrySheetTest, TheCountryPurposeOpensTheSheetAndTheResultWarns) {
  auto session = std::make_shared<NopayQuizSession>();
  // The start names neither an entry nor a direct country, so the quiz asks only question 1 and
  // question 3.
  session->markStarted({.homeCountry = "KZ", .exits = exits});
  // The measure is in the session before the page opens, so the result step has its exits at once.
  session->measure = NopayQuizMeasure{.exits = exits};
  Task<std::any> pushed =
      MyNavigator::pushToRightRaw(*home, kNopayQuizPageRoute, MakeNopayQuizPage(engine, session));
  spawn(pushed, "quiz page");
  settle();
  tester.tap(Key("nopay-q1-country"));
  settle();
  ASSERT_TRUE(sheetShown(tester));
  // Dismissed: nothing recorded, still on the question.
  tapBarrier(tester);
  settle();
  EXPECT_TRUE(tester.exists(Key("nopay-quiz-1")));
  const auto names = engine.recorded.names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "nopay_quiz_answered"), 0);

  tester.tap(Key("nopay-q1-country"));
  settle();
  tester.enterText(Key("nopay-quiz-country-search"), "neth");
  settle();
  tester.tap(Key("nopay-quiz-country-NL"));
  settle();
  // Confirming in the sheet counts as the answer to question 1, so the usual pause follows before
  // question 3 appears.
  tester.tap(Key("nopay-quiz-country-choose"));
  settle();
  tester.pump(kNopayQuizAnswerPause);
  settle();
  ASSERT_TRUE(tester.exists(Key("nopay-quiz-3")));
  tester.tap(Key("nopay-q3-wifi"));
  tester.pump(kNopayQuizAnswerPause);
  settle();
  // Netherlands wanted: its own exit leads, no warning.
  EXPECT_FALSE(tester.exists(Key("nopay-b5-not-in-test")));
  tester.tap(Key("nopay-b5-go"));
  settle();
  ASSERT_TRUE(session->plan);
  EXPECT_EQ(session->plan->exitCountry, "NL");
  EXPECT_EQ(session->plan->exitName, "Netherlands");
  // The purpose carries the chosen code, so the plan tells a wanted country from the other
  // purposes.
  EXPECT_EQ((*session->plan->quiz)["purpose"], "country:NL");
}

}  // namespace
}  // namespace quelvo::testing
