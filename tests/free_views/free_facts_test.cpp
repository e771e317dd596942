// The free tariff's terms: the chips for its limits, the terms of use by language, and the
// comparison as a table from 440 px and stacked below.
#include "widgets/free/free_facts.h"

#include <gtest/gtest.h>

#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "services/my_api/site_endpoint.h"
#include "testing/nav_tester.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/free/free_compare_plans_dialog.h"
#include "widgets/free/free_elements.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

// Checks how the free tariff's terms are worded and laid out, first through plain functions that
// turn limits or a language into text, then through mounted widgets. The widget tests run on a
// fake scheduler that has to exist before the tester, which takes its address. Layout is checked
// by measuring rectangles and by which keys exist at a given width. The dialog test mounts a root
// navigator first, because the dialog is opened from that navigator's context.
TEST(FreeFacts, ChipsFollowTheLimits) {
  const std::vector<std::string> none = {
      tr("shared_vpn_kestrix_only"), tr("free_chip_speed", {{"rate", "0"}}),
      tr("free_chip_traffic"),       tr("free_chip_one_device"),
      tr("free_chip_shared_ip"),     trPlural("free_chip_period", 30, {{"days", "30"}})};
  // Null limits still give a full set of chips: rate 0, one device and a period of 30 days.
  EXPECT_EQ(freeFactChips(nullptr), none);
  FreeVpnLimits l;
  l.rateMbps = 10;
  l.devices = 2;
  // This is 1 GiB, which still fits an int. With a traffic limit set the free_chip_traffic chip is
  // left out, so five chips are expected below against six above.
  l.trafficLimitBytes = 1 << 30;
  // Replaces the chip that counts the days with the unlocked one, whatever the period is.
  l.freeUnlockedByPaid = true;
  const std::vector<std::string> limited = {
      tr("shared_vpn_kestrix_only"), tr("free_chip_speed", {{"rate", "10"}}),
      trPlural("free_chip_devices", 2, {{"devices", "2"}}), tr("free_chip_shared_ip"),
      tr("free_chip_period_unlocked")};
  EXPECT_EQ(freeFactChips(&l), limited);
}

TEST(FreeFacts, TheTermsOpenInTheInterfaceLanguage) {
  // The site's path for Chinese is /cn, not the language code zh.
  EXPECT_EQ(freeTermsUrl("zh"), SiteEndpoint::url("/cn/terms-of-use"));
  EXPECT_EQ(freeTermsUrl("en"), SiteEndpoint::url("/terms-of-use"));
  EXPECT_TRUE(freeTermsUrl("en").ends_with("/terms-of-use"));
}

TEST(FreePanelLayout, EveryChildIsFollowedByTenIncludingTheLast) {
  ScopedFakeScheduler clock;
  WidgetTester t{&clock};
  t.setSize({400, 400});
  // In a column, as on the page: the panel takes the height of its children.
  t.pumpWidget(Column({FreePanel({SizedBox({.key = Key("a"), .width = 50, .height = 20}), nullptr,
                                  SizedBox({.key = Key("b"), .width = 50, .height = 30})},
                                 std::nullopt, Key("panel"))},
                      {.crossAxisAlignment = CrossAxisAlignment::start}));
  const Rect a = t.rectOf(Key("a")), b = t.rectOf(Key("b")), panel = t.rectOf(Key("panel"));
  // The null child must take no space and add no gap. From the top the panel is 16 + 20 + 10 + 30
  // + 10 + 16 = 102 high, so the gap between a and b is 10 and not 20, and 26 remain below b.
  EXPECT_DOUBLE_EQ(a.top() - panel.top(), 16);
  EXPECT_DOUBLE_EQ(b.top() - a.bottom(), 10);
  EXPECT_DOUBLE_EQ(panel.bottom() - b.bottom(), 10 + 16);
}

class FreeComparisonView : public ::testing::Test {
 protected:
  // The window stays 800 wide while the box around the comparison changes, so the arrangement has
  // to follow the width the widget is given and not that of the window.
  void show(double width, FreeTariffComparisonOptions o = {}) {
    tester.setSize({800, 900});
    tester.pumpWidget(
        Align({.alignment = Alignment::topLeft(),
               .child = SizedBox({.width = width, .child = FreeTariffComparison(std::move(o))})}));
    tester.pump();
  }
  // Declared before the tester, which holds its address: members are built in this order and
  // destroyed in reverse.
  ScopedFakeScheduler clock;
  WidgetTester tester{&clock};
};

TEST_F(FreeComparisonView, ATableFromFourHundredFortyPixelsAndStackedBelow) {
  show(439);
  EXPECT_TRUE(tester.exists(Key("free-compare-stacked")));
  EXPECT_FALSE(tester.exists(Key("free-compare-table")));
  show(440, {.sharedPrice = "2.99 USD"});
  EXPECT_TRUE(tester.exists(Key("free-compare-table")));
  EXPECT_TRUE(tester.exists(byText(tr("free_compare_price_month", {{"price", "2.99 USD"}}))));
  EXPECT_TRUE(tester.exists(byText(tr("free_compare_paid"))));
}

TEST(FreeCompareDialog, ItsActionsCloseTheDialogBeforeTheirCallback) {
  ScopedFakeScheduler clock;
  WidgetTester t{&clock};
  NavigatorOptions o;
  o.root = true;
  o.routes["/"] = [](BuildContext&, const RouteSettings&) { return Text("home"); };
  t.pumpWidget(Navigator(std::move(o)));
  std::vector<std::string> calls;
  // Adds "+open" to the name if the dialog is still shown when the callback runs. A callback
  // called too early records "personal+open" and fails the comparison below.
  auto record = [&](const char* what) {
    return [&calls, what, &t] {
      calls.push_back(std::string(what) + (dialogShown(t) ? "+open" : ""));
    };
  };
  for (const char* key : {"free-compare-personal", "free-compare-shared", "free-compare-close"}) {
    calls.clear();
    auto shown = showFreeComparePlansDialog(rootNavigator()->context(), std::nullopt,
                                            record("personal"), record("shared"));
    t.pumpAndSettle();
    ASSERT_TRUE(dialogShown(t)) << key;
    t.tap(Key(key));
    t.pumpAndSettle();
    // Lets queued microtasks run before the dialog's result is checked for completion.
    drainMicrotasks();
    EXPECT_TRUE(shown.done()) << key;
    EXPECT_FALSE(dialogShown(t)) << key;
    const std::string k = key;
    // Closing calls neither callback, so its list stays empty. Comparing whole lists also catches
    // a callback that runs twice.
    const std::vector<std::string> expected =
        k == "free-compare-personal" ? std::vector<std::string>{"personal"}
        : k == "free-compare-shared" ? std::vector<std::string>{"shared"}
                                     : std::vector<std::string>{};
    EXPECT_EQ(calls, expected) << key;
  }
}

}  // namespace
}  // namespace quelvo
