/*
 * Runs the corporate notice through its real entry point, CorporateActivityNotice::ensure, on a
 * widget tree without a window. Host sets up a home route and installs the dialog; ask() starts
 * the question and leaves its task pending until a button or the back action ends it. The tests
 * then check the task's answer, the remembered notice version and the call that shows the window.
 * Acceptance and the startup seams are process-wide, so Host clears or restores them.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/business/corporate_activity_notice.h"
#include "features/business/corporate_activity_notice_dialog.h"
#include "services/startup/startup_seams.h"
#include "testing/nav_tester.h"
#include "testing/widget_tester.h"
#include "widgets/navigator.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

using nlohmann::json;

// Version 2 is the number that acceptedVersion must report once the notice is accepted.
const json kPolicy = {
    {"activity_audit", {{"enabled", true}, {"notice_version", 2}, {"retention_days", 30}}}};

// The id "42" is the one acceptance is looked up under later, and "Acme" has to appear in the
// dialog's title.
ActiveServicePtr companyService() {
  return std::make_shared<const ActiveService>(ActiveService::fromJson(json{
      {"id", "42"}, {"corporate_organization_id", "org-1"}, {"corporate_company_name", "Acme"}}));
}

// A function-local static, so the seam's lambda can reach it without a capture. Host empties it
// for each test.
std::vector<std::string>& windowLog() {
  static std::vector<std::string> log;
  return log;
}

// One app with only a home route. ensure() is given no build context, so the dialog has to find
// this root navigator by itself.
struct Host {
  WidgetTester t;
  Host() {
    CorporateActivityNotice::resetForTest();
    installCorporateNoticeDialog();
    windowLog().clear();
    t.pumpWidget(Navigator(
        {.key = oskelNavigatorKey(),
         .routes = {{"/", [](BuildContext&, const RouteSettings&) { return Text("home"); }}},
         .root = true}));
  }
  ~Host() {
    startupSeams().trayReady.replace(nullptr);
    startupSeams().showWindow.replace(nullptr);
    CorporateActivityNotice::resetForTest();
  }
  // Returns while the question may still be open. pumpAndSettle brings the dialog fully in, so
  // callers can tap it right away.
  Task<bool> ask() {
    auto task = CorporateActivityNotice::ensure(companyService(), kPolicy, 1);
    t.pumpAndSettle();
    return task;
  }
};

TEST(CorporateNoticeDialog, OnlyTheAcceptButtonConnectsAndATapOutsideOrEscapeKeepsTheDialog) {
  struct Case {
    const char* name;
    std::function<void(WidgetTester&)> act;
    bool answer;
  } cases[] = {
      {"accept", [](WidgetTester& t) { t.tap(Key(kCorporateNoticeAcceptKey)); }, true},
      {"cancel", [](WidgetTester& t) { t.tap(Key(kCorporateNoticeRefuseKey)); }, false},
      {"back", [](WidgetTester& t) { sendBack(t); }, false},
  };
  for (const auto& c : cases) {
    // A new Host for each case clears the remembered acceptance; otherwise the first case, accept,
    // could answer for the two that refuse.
    Host h;
    auto answer = h.ask();
    ASSERT_TRUE(dialogShown(h.t)) << c.name;
    EXPECT_TRUE(h.t.exists(byText("Work VPN · Acme")));
    EXPECT_TRUE(h.t.exists(byText("Understood, connect")));
    // Tried before the case's own action, while the dialog is still open, so each case also shows
    // that these two leave it in place.
    tapBarrier(h.t);
    h.t.sendKey("Escape");
    h.t.pumpAndSettle();
    EXPECT_TRUE(dialogShown(h.t)) << "neither a tap outside nor Escape closes it";
    c.act(h.t);
    h.t.pumpAndSettle();
    EXPECT_FALSE(dialogShown(h.t)) << c.name;
    ASSERT_TRUE(answer.done()) << c.name;
    EXPECT_EQ(answer.get(), c.answer) << c.name;
    // Accepting stores the policy's version, 2. A refusal stores nothing and reads as 0, so the
    // notice isn't taken as accepted.
    EXPECT_EQ(CorporateActivityNotice::acceptedVersion("42", 1), c.answer ? 2 : 0) << c.name;
  }
}

TEST(CorporateNoticeDialog, AWindowHiddenInTheTrayIsShownBeforeTheDialog) {
  Host h;
  startupSeams().trayReady.replace([] { return true; });
  startupSeams().showWindow.replace([] { windowLog().push_back("shown"); });
  auto answer = h.ask();
  // Checked while the dialog is still unanswered, so the window was shown, once, before the user
  // had to act.
  EXPECT_EQ(windowLog(), std::vector<std::string>{"shown"});
  ASSERT_TRUE(dialogShown(h.t));
  h.t.tap(Key(kCorporateNoticeAcceptKey));
  h.t.pumpAndSettle();
  EXPECT_TRUE(answer.get());
}

}  // namespace
}  // namespace quelvo
