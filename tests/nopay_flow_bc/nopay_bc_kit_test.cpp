// The B/C kit under the toolkit's tester: the close button runs its action; texts show.
#include "features/nopay/flow_bc/nopay_bc_kit.h"

#include <gtest/gtest.h>

#include "features/nopay/flow_bc/nopay_bc_card.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"

namespace quelvo::testing {
namespace {

TEST(NopayBcKitTest, PageTopClosesAndTheLinesShowTheirTexts) {
  WidgetTester t;
  int closed = 0;
  // The pieces are collected first and moved into one column, so a single pump lays them all out
  // together.
  Widgets column;
  column.push_back(NopayBcPageTop([&] { ++closed; }));
  column.push_back(NopayPowerBadge(Icons::powerSettings));
  column.push_back(NopayCheckedLine("Foreign sites open"));
  column.push_back(NopayBadge("Fastest"));
  t.pumpWidget(Column(std::move(column)));
  EXPECT_TRUE(t.exists(byText("QUELVOVPN")));
  EXPECT_TRUE(t.exists(byText("Foreign sites open")));
  EXPECT_TRUE(t.exists(byText("Fastest")));
  // The button is found by its key, not by a text. The exact count shows that one tap runs the
  // action once.
  t.tap(byKey(Key(kNopayBcCloseKey)));
  EXPECT_EQ(closed, 1);
}

TEST(NopayBcKitTest, AppBarLeadingRunsBack) {
  WidgetTester t;
  int back = 0;
  // The key and the tooltip of the leading button are passed in by the caller, so the tap below
  // also proves that the given key reaches the button itself.
  t.pumpWidget(npBcAppBar(Icons::close, [&] { ++back; }, "Your VPN",
                          {.leadingKey = "nopay-quiz-close", .leadingTooltip = "Close"}));
  EXPECT_TRUE(t.exists(byText("Your VPN")));
  t.tap(byKey(Key("nopay-quiz-close")));
  EXPECT_EQ(back, 1);
}

}  // namespace
}  // namespace quelvo::testing
