// The fixer's card on its own: texts by layout and reason, both buttons, and its impression only
// while the account it was built for is still current.
#include "features/autofix/autofix_card.h"

#include <gtest/gtest.h>

#include "../visuals/visuals_fixture.h"
#include "localization/translations.h"
#include "services/my_api/my_api.h"
#include "widgets/notice_impression.h"

namespace quelvo {
namespace {

using visuals_test::EventLog;

struct AutofixCardCounts {
  int fix = 0, dismiss = 0, shown = 0;
};

// The callbacks hold a reference to n, so n has to be alive whenever the card is pumped or tapped.
Widget autofixCardUnderTest(AutofixCardCounts& n, bool connectFailure, bool compact) {
  return Column({AutofixCard({.connectFailure = connectFailure,
                              .onFix = [&n] { ++n.fix; },
                              .onDismiss = [&n] { ++n.dismiss; },
                              .onShown = [&n] { ++n.shown; },
                              .compact = compact})});
}

// Visibility is looked at again after kNoticeRecheckMs; the 16 ms more, about one frame, put the
// pump just past that moment.
void settleAutofixCard(WidgetTester& t) { t.pump(Duration(kNoticeRecheckMs + 16)); }

// The reason chooses the title and the compact layout drops the subtitle. The third case keeps the
// connect title, so the two settings work separately.
TEST(AutofixCard, TextsFollowTheReasonAndTheLayout) {
  struct Case {
    bool connectFailure, compact;
    const char* title;
    bool subtitle;
  } cases[] = {{true, false, "autofix_card_title_connect", true},
               {false, false, "autofix_card_title_traffic", true},
               {true, true, "autofix_card_title_connect", false}};
  for (const auto& c : cases) {
    WidgetTester t;
    AutofixCardCounts n;
    t.pumpWidget(autofixCardUnderTest(n, c.connectFailure, c.compact));
    EXPECT_TRUE(t.exists(byText(tr(c.title)))) << c.title;
    EXPECT_EQ(t.exists(byKey(Key("autofix-card-subtitle"))), c.subtitle) << c.compact;
    EXPECT_TRUE(t.exists(byText(tr("autofix_card_button"))));
    EXPECT_LE(t.sizeOf(byKey(Key("autofix-card"))).width, kAutofixCardMaxWidth);
  }
}

TEST(AutofixCard, ButtonsCallTheirActionsAndTheFirstSightIsReportedOnce) {
  WidgetTester t;
  // The log has to exist before the card is pumped, or the impression could be missed.
  EventLog log;
  AutofixCardCounts n;
  t.pumpWidget(autofixCardUnderTest(n, false, false));
  settleAutofixCard(t);
  ASSERT_EQ(log.count("ui_notice_shown"), 1u);
  // A reference into the log, so it is read before anything else is recorded.
  const auto& p = log.events[0].second;
  EXPECT_EQ(p["screen"], "HomePage");
  // This reason comes from connectFailure being false, the first of the two flags passed above.
  EXPECT_EQ(p["reason"], "vpn_no_traffic");
  EXPECT_EQ(p["severity"], "error");
  EXPECT_EQ(p["presentation"], "banner");
  EXPECT_EQ(n.shown, 1);
  const Size fix = t.sizeOf(byKey(Key("autofix-card-fix")));
  EXPECT_GE(fix.width, 160);
  EXPECT_GE(fix.height, 40);
  t.tap(byKey(Key("autofix-card-fix")));
  t.tap(byKey(Key("autofix-card-dismiss")));
  EXPECT_EQ(n.fix, 1);
  EXPECT_EQ(n.dismiss, 1);
  // A second recheck with the card still in view: the impression must not be counted again.
  settleAutofixCard(t);
  EXPECT_EQ(log.count("ui_notice_shown"), 1u);
}

TEST(AutofixCard, ACardBuiltBeforeAnAccountSwitchRecordsNothing) {
  WidgetTester t;
  EventLog log;
  AutofixCardCounts n;
  // Built, but not yet seen (outside the window) when the account changes.
  t.pumpWidget(Padding(EdgeInsets::only(0, 5000, 0, 0), autofixCardUnderTest(n, true, false)));
  settleAutofixCard(t);
  // Raised between building the card and its first sight, so the card still belongs to the old
  // account when it becomes visible.
  MyAPI::_raiseAccountRevision();
  // The Padding stays, now with zero, so the tree keeps its shape and the existing card moves into
  // view instead of a new one being built for the new account.
  t.pumpWidget(Padding(EdgeInsets::only(0, 0, 0, 0), autofixCardUnderTest(n, true, false)));
  settleAutofixCard(t);
  // Proves that the missing impression is not simply due to a missing card.
  ASSERT_TRUE(t.exists(byKey(Key("autofix-card"))));
  t.pump(Duration(1000));
  EXPECT_EQ(log.count("ui_notice_shown"), 0u);
  EXPECT_EQ(n.shown, 0);
}

}  // namespace
}  // namespace quelvo
