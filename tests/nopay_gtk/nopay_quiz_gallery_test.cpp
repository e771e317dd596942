// Saves nopay_quiz_q1.png, nopay_quiz_q4.png, nopay_quiz_skeleton.png, nopay_quiz_result.png and
// nopay_quiz_country_sheet.png in the build folder: the flow-B quiz in a real window.
#include <gtest/gtest.h>

#include <memory>

#include "features/nopay/flow_b/nopay_quiz_page.h"
#include "features/nopay/flow_b/nopay_quiz_session.h"
#include "features/nopay/flow_bc/nopay_bc_events.h"
#include "localization/translations.h"
#include "support/nopay/fake_nopay_engine.h"
#include "support/screen_shots.h"

namespace quelvo::testing {
namespace {

// The quiz's accent, as the shots should show it.
constexpr uint32_t kQuizAccent = 0x3B82F6;

NopayQuizExit quizExit(std::string cid, std::string code, std::string name, int64_t ms) {
  return {.cid = cid, .country = code, .countryName = name, .ms = ms};
}

// The test drives the page from two sides: taps through the driver, and data handed to the session
// that the page shares. Each step waits for the key of the next screen before it looks or shoots,
// so a picture isn't taken halfway through a change of page.
class NopayQuizGallery : public ScreenTest {
 protected:
  void SetUp() override {
    Translations::setLocale(LocaleTag::parse("en_US"));
    ScreenTest::SetUp();
  }
  // Taps an option and waits for the step it leads to.
  void answer(const std::string& option, int next) {
    // ASSERT_ macros return from the function they stand in, so this helper has to return void.
    // The streamed option name tells which answer of the chain failed.
    ASSERT_TRUE(driver->tap(option)) << option;
    ASSERT_TRUE(settleOn("nopay-quiz-" + std::to_string(next))) << option;
  }

  FakeNopayEngine engine;
  // Shared between the page and the test, which later feeds it the measured result from outside.
  std::shared_ptr<NopayQuizSession> session = std::make_shared<NopayQuizSession>();
};

TEST_F(NopayQuizGallery, QuestionsResultAndCountrySheet) {
  // Both exits start with 0 ms; the same two come back with 42 and 57 ms in the measure below.
  const std::vector<NopayQuizExit> exits = {quizExit("nl", "NL", "Netherlands", 0),
                                            quizExit("de", "DE", "Germany", 0)};
  session->markStarted({.homeCountry = "RU",
                        .homeCountryName = "Russia",
                        .directCountry = "RU",
                        .directCountryName = "Russia",
                        .network = "unknown",
                        .minutes = 15,
                        .exits = exits,
                        .entryCountry = "RU",
                        .entryCountryName = "Russia",
                        .entryCity = "Moscow"});
  open(kNopayQuizPageRoute, MakeNopayQuizPage(engine, session));
  ASSERT_TRUE(settleOn("nopay-quiz-1"));
  EXPECT_TRUE(driver->shows(npBcTr("q1_title")));
  EXPECT_GT(shoot("nopay_quiz_q1.png", kQuizAccent, 8), 0.0005) << "the dots show";

  // The answers don't follow the numbers: this one jumps from question 1 to 4, "no" there leads
  // back to 2, then come 3 and 5.
  answer("nopay-q1-foreign", 4);
  EXPECT_TRUE(driver->find("nopay-qe-benefits") != nullptr);
  shoot("nopay_quiz_q4.png", kQuizAccent, 8);

  answer("nopay-qe-no", 2);
  answer("nopay-q2-yes", 3);
  answer("nopay-q3-both", 5);
  ASSERT_TRUE(settleOn("nopay-b5-skeleton"));
  // No colour floor is checked here; the call is only there to save the picture.
  shoot("nopay_quiz_skeleton.png", kQuizAccent, 8);

  NopayQuizMeasure measure{
      .exits = {quizExit("nl", "NL", "Netherlands", 42), quizExit("de", "DE", "Germany", 57)},
      .pairs = 1,
      .pairAvailable = true,
      .homeCountry = "RU",
      .pairExitName = "Finland",
      .pairExitCountry = "FI"};
  // The skeleton stays up until this call hands the session its measure. The task itself isn't
  // expected to finish, because the test never picks a plan.
  Task<std::optional<NopayPickPlan>> waiting =
      session->waitForPlan(NopayPickMeasurement{}, measure);
  spawn(waiting, "quiz gallery plan");
  ASSERT_TRUE(settleOn("nopay-b5-pair"));
  ASSERT_TRUE(driver->find("nopay-b5-single") != nullptr);
  EXPECT_GT(shoot("nopay_quiz_result.png", kQuizAccent, 8), 0.01) << "the button shows";

  // Changing the answers from the result starts the quiz again at question 1.
  answer("nopay-b5-change", 1);
  ASSERT_TRUE(driver->tap("nopay-q1-country"));
  ASSERT_TRUE(settleOn("nopay-quiz-country-DE"));
  shoot("nopay_quiz_country_sheet.png", kQuizAccent, 8);
  // Tapping the row only marks the country. The choose button confirms it, so the tap is left to
  // settle first.
  ASSERT_TRUE(driver->tap("nopay-quiz-country-DE"));
  settle();
  ASSERT_TRUE(driver->tap("nopay-quiz-country-choose"));
  // A country picked in the sheet leads to question 4, just as the "foreign" answer did.
  ASSERT_TRUE(settleOn("nopay-quiz-4"));
  // Seeing a result and going back to change answers must not leave a plan chosen.
  EXPECT_FALSE(session->plan);
}

}  // namespace
}  // namespace quelvo::testing
