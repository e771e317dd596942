// The trial's sign-in sheet on the fake engine: the live pill and text while the trial runs and
// once it ended (also over flow B's copy), the answers and their events, and the site links that
// leave the sheet open.
#include "features/nopay/screens/nopay_signin_sheet.h"

#include "features/nopay/ui/nopay_tr.h"
#include "nopay_screens/nopay_screens_fixture.h"

namespace quelvo::testing {
namespace {

class NopaySigninSheetTest : public NopayScreensTest {
 protected:
  // Pushes a fresh view into the engine and settles, so it serves both to set the state before a
  // sheet opens and to tick the countdown of a sheet already on screen.
  void running(int64_t left) {
    NopayHomeView v;
    v.stage = NopayHomeStage::running;
    v.remainingSeconds = left;
    engine->setView(v);
    settle();
  }
  // An absent pill reads as an empty string, which lets a test compare "no pill" in the same way
  // as a text.
  std::string pill() {
    return tester.exists(Key("nopay-signin-pill")) ? tester.textOf(Key("nopay-signin-pill")) : "";
  }
};

TEST_F(NopaySigninSheetTest, TheRunningPillCountsDownAndTurnsToTheEndedLook) {
  // 125 seconds is 2 x 60 + 5, so the pill has to read 02:05, with both parts padded to two
  // digits.
  running(125);
  auto shown = showNopaySignin(*page, *engine, nullptr, NpRegisterReason::keep);
  settle();
  ASSERT_TRUE(tester.exists(Key("nopay-signin")));
  EXPECT_EQ(pill(), npTr("signin_running", {{"time", "02:05"}}));
  // The bonus text may be an element of its own or a part of the sheet's joined text; either one
  // passes.
  EXPECT_TRUE(tester.exists(byText(npTr("signin_text_bonus"))) ||
              tester.textOf(Key("nopay-signin")).find(npTr("signin_text_bonus")) !=
                  std::string::npos);
  running(124);
  EXPECT_EQ(pill(), npTr("signin_running", {{"time", "02:04"}}));
  // The trial ends while the sheet is open.
  NopayHomeView ended;
  // This stage counts as ended without remainingSeconds being set, and the open sheet must follow
  // it without being shown again.
  ended.stage = NopayHomeStage::returnWindow;
  engine->setView(ended);
  settle();
  EXPECT_EQ(pill(), npTr("notify_end_title"));
  EXPECT_NE(tester.textOf(Key("nopay-signin")).find(npTr("end_text")), std::string::npos);
  // Every control is named for a screen reader; no Apple button on this platform.
  const std::vector<std::pair<const char*, std::string>> named = {
      {"nopay-signin-google", npTr("with_google")},
      {"nopay-signin-email", npTr("with_email")},
      {"nopay-signin-login", npTr("login")},
      {"nopay-signin-terms", npTr("terms")}};
  for (const auto& [key, label] : named) {
    ASSERT_TRUE(tester.exists(Key(key))) << key;
    EXPECT_TRUE(tester.exists(byLabel(label))) << key;
    // A label that still holds "nopay." is a bare key, which means that its text is missing.
    EXPECT_EQ(label.find("nopay."), std::string::npos) << "no English text for " << key;
  }
  EXPECT_FALSE(tester.exists(Key("nopay-signin-apple")));
  sendBack(tester);
  settle();
  ASSERT_TRUE(shown.done());
  // Going back finishes the task with an empty choice, so a caller has to test the result before
  // using it.
  EXPECT_FALSE(shown.get());
  EXPECT_TRUE(events("nopay_auth_attempt").empty());
  EXPECT_EQ(events("nopay_sheet_closed").back()["action"], "dismissed");
  EXPECT_EQ(events("nopay_register_shown").back()["reason"], "keep");
  EXPECT_EQ(events("nopay_screen_shown").back()["screen"], "A6");
}

TEST_F(NopaySigninSheetTest, FlowBsCopyGivesWayToTheEndedTextsAndNoPillWithoutState) {
  // The first text is the sheet's copy and the second is the pill's; both must yield once the
  // trial has ended.
  auto copy = std::make_shared<const NopaySigninCopy>(NopaySigninCopy{"Quiz copy", "B chip"});
  NopayHomeView offer;
  offer.stage = NopayHomeStage::offer;
  engine->setView(offer);
  auto plain = showNopaySignin(*page, *engine, nullptr, NpRegisterReason::bonus);
  settle();
  EXPECT_EQ(pill(), "") << "neither running nor ended and no copy: no pill";
  sendBack(tester);
  settle();

  auto withCopy = showNopaySignin(*page, *engine, copy, NpRegisterReason::bonus);
  settle();
  EXPECT_EQ(pill(), "B chip");
  NopayHomeView ended;
  ended.stage = NopayHomeStage::running;
  // A running stage with zero seconds left is treated as ended too, so the ended look depends on
  // the time as well as on the stage.
  ended.remainingSeconds = 0;
  engine->setView(ended);
  settle();
  EXPECT_EQ(pill(), npTr("notify_end_title"));
  EXPECT_EQ(tester.textOf(Key("nopay-signin")).find("Quiz copy"), std::string::npos);
  sendBack(tester);
  settle();
  EXPECT_TRUE(plain.done() && withCopy.done());
}

TEST_F(NopaySigninSheetTest, EachChoiceClosesTheSheetAndLogsItsMethod) {
  struct Case {
    const char* key;
    NopaySigninChoice choice;
    const char* action;
    const char* method;
  };
  // The closing action and the auth method are separate values: the email button logs "email" but
  // "email_signup", and the login button logs "login" but "email_login".
  const std::vector<Case> cases = {
      {"nopay-signin-google", NopaySigninChoice::google, "google", "google"},
      {"nopay-signin-email", NopaySigninChoice::email, "email", "email_signup"},
      {"nopay-signin-login", NopaySigninChoice::login, "login", "email_login"},
  };
  running(300);
  for (const auto& c : cases) {
    // A choice closes the sheet, so every case opens a new one.
    auto shown = showNopaySignin(*page, *engine, nullptr, NpRegisterReason::keep);
    settle();
    tester.tap(Key(c.key));
    settle();
    ASSERT_TRUE(shown.done()) << c.key;
    EXPECT_EQ(shown.get(), c.choice) << c.key;
    // Events pile up across the cases, hence the look at the last one.
    EXPECT_EQ(events("nopay_sheet_closed").back()["action"], c.action);
    EXPECT_EQ(events("nopay_auth_attempt").back()["method"], c.method);
  }
  // The terms link opens the site and leaves the sheet open.
  auto shown = showNopaySignin(*page, *engine, nullptr, NpRegisterReason::keep);
  settle();
  tester.tap(Key("nopay-signin-terms"));
  settle();
  EXPECT_FALSE(shown.done());
  EXPECT_TRUE(tester.exists(Key("nopay-signin")));
  sendBack(tester);
  settle();
}

}  // namespace
}  // namespace quelvo::testing
