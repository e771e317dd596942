// Scroll notifications with depth and axis, ensure-visible, pull-to-refresh and keyboard dismissal.
#include "widgets/scroll_notifications.h"

#include <gtest/gtest.h>

#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/text.h"
#include "widgets/text_field.h"

namespace quelvo {
namespace {

using Kind = ScrollNotification::Kind;

// Stacks n rows of 50 px, so row i starts at 50 * i and 40 rows make 2000 px; the pixel sums in
// the tests below rest on this height. An extra widget goes after the last row, and a null one is
// left out.
Widget rows(int n, const std::string& prefix, Widget extra = nullptr) {
  Widgets c;
  for (int i = 0; i < n; ++i)
    c.push_back(SizedBox({.height = 50, .child = Text(prefix + std::to_string(i))}));
  if (extra) c.push_back(extra);
  return Column(std::move(c));
}

// Nests one scroll view in another and logs the same drag at both levels. The outer log must match
// the inner one in length, with the depth raised by one for the scroll view passed on the way up.
TEST(ScrollNotifications, TheyBubbleWithTheirDepthAndAxisUntilAListenerStopsThem) {
  WidgetTester t;
  std::vector<std::string> outer, inner;
  bool stopInner = false;
  auto note = [](std::vector<std::string>& to) {
    // Holds the log by reference, so clearing the vector later restarts the log without building
    // the tree again.
    return [&to](const ScrollNotification& n) {
      // The kind is used as an index here, so the words must keep the order of the enum's values.
      const char* k[] = {"start", "update", "overscroll", "end"};
      to.push_back(std::string(k[static_cast<int>(n.kind)]) + " d" + std::to_string(n.depth) +
                   (n.axis == Axis::vertical ? " v" : " h"));
      return false;
    };
  };
  auto innerFn = note(inner);
  t.pumpWidget(ScrollNotificationListener(
      note(outer),
      ScrollView({.child = Column(
                      {SizedBox({.height = 100, .child = Text("top")}),
                       SizedBox({.height = 300,
                                 .child = ScrollNotificationListener(
                                     [&](const ScrollNotification& n) {
                                       // Logs first and drops the logger's own false; the flag
                                       // below decides whether the notification goes on. Being
                                       // captured by reference, it can be flipped between drags
                                       // without another pumpWidget.
                                       innerFn(n);
                                       return stopInner;
                                     },
                                     ScrollView({.key = Key("inner"), .child = rows(40, "r")}))}),
                       rows(30, "o")})})));
  t.drag(byText("r2"), {0, -60}, 3);
  t.pumpAndSettle();
  // Stops the test before the indexed reads below if there are fewer than a start, an update and
  // an end.
  ASSERT_GE(inner.size(), 3u);
  EXPECT_EQ(inner.front(), "start d0 v");
  EXPECT_EQ(inner[1], "update d0 v");
  EXPECT_EQ(inner.back(), "end d0 v");
  EXPECT_EQ(outer.front(), "start d1 v");
  EXPECT_EQ(outer.size(), inner.size());

  stopInner = true;
  outer.clear();
  t.drag(byText("r3"), {0, -60}, 3);
  t.pumpAndSettle();
  // The drag in the inner view was stopped at its listener, so not even the start reaches the
  // outer log.
  EXPECT_TRUE(outer.empty());
}

TEST(ScrollNotifications, APullAtTheTopReportsOverscrollBeforeTheStart) {
  WidgetTester t;
  double over = 0;
  t.pumpWidget(ScrollNotificationListener(
      [&](const ScrollNotification& n) {
        // Overscroll is signed: pulling down past the top adds negative amounts. The 100 px pull
        // must sum to less than -80, which leaves some slack for the part of the drag that is not
        // reported.
        if (n.kind == Kind::overscroll) over += n.overscroll;
        return false;
      },
      ScrollView({.child = rows(40, "r")})));
  t.drag(byText("r1"), {0, 100}, 5);
  EXPECT_LT(over, -80);
}

TEST(ScrollNotifications, EnsureVisibleBringsAKeyedChildIntoItsViewport) {
  GlobalKey target("target");
  // Declared before the tester, so it is destroyed after the tree that holds a pointer to it.
  ScrollController c;
  WidgetTester t;
  t.pumpWidget(Align(
      {.alignment = Alignment::topLeft(),
       .child =
           SizedBox({.width = 400,
                     .height = 300,
                     .child = ScrollView(
                         {.controller = &c,
                          .child = Column({rows(20, "r"), SizedBox({.key = target, .height = 50}),
                                           rows(20, "s")})})})}));
  struct Case {
    double alignment;
    double expectTop;
  };
  // The target is 50 px high in a 300 px viewport, which leaves 250 px to share out: alignment 0
  // puts its top at 0, 1 at 250 and 0.5 at 125. Without a duration the future is done after a
  // single pump.
  for (Case k : {Case{0, 0}, Case{1, 250}, Case{0.5, 125}}) {
    auto done = ensureVisible(target, k.alignment);
    t.pump();
    EXPECT_TRUE(done.done());
    EXPECT_NEAR(t.rectOf(target).y, k.expectTop, 0.5) << k.alignment;
  }
  // Goes back to the top so that the animated call has the full 1000 px to travel.
  c.jumpTo(0);
  t.pump();
  auto anim = ensureVisible(target, 0, Duration(300));
  t.pump(Duration(100));
  EXPECT_FALSE(anim.done());
  // 100 + 250 ms passes the 300 ms of the animation, while the check at 100 ms falls inside it.
  t.pump(Duration(250));
  t.pumpAndSettle();
  EXPECT_TRUE(anim.done());
  EXPECT_NEAR(t.rectOf(target).y, 0, 0.5);
  // Twenty rows of 50 px lie above the target, hence 1000.
  EXPECT_NEAR(c.offset(), 1000, 0.5);
}

TEST(ScrollNotifications, PullToRefreshRunsOncePastItsDistanceAndShowsASpinnerMeanwhile) {
  WidgetTester t;
  int refreshes = 0;
  // Made anew on each refresh and completed by the test, which thereby decides how long the
  // refresh stays open.
  std::optional<Completer<void>> pending;
  t.pumpWidget(RefreshIndicator({.onRefresh =
                                     [&]() {
                                       ++refreshes;
                                       pending.emplace();
                                       return pending->future();
                                     },
                                 .child = ScrollView({.child = rows(40, "r")})}));
  // The pulls of 40 and 150 px lie on either side of the trigger distance.
  t.drag(byText("r1"), {0, 40}, 4);
  t.pumpAndSettle();
  EXPECT_EQ(refreshes, 0) << "a short pull";
  t.drag(byText("r1"), {0, 150}, 6);
  t.pump();
  EXPECT_EQ(refreshes, 1);
  EXPECT_TRUE(t.exists(Key("refresh-indicator")));
  t.drag(byText("r1"), {0, 150}, 6);
  EXPECT_EQ(refreshes, 1) << "no second refresh while one runs";
  // Until this completes the future, the refresh counts as running and the indicator stays in the
  // tree.
  pending->complete();
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(Key("refresh-indicator")));
}

TEST(ScrollNotifications, ADragDismissesTheKeyboardWhenAsked) {
  for (bool dismiss : {true, false}) {
    FocusNode field("field");
    WidgetTester t;
    t.pumpWidget(ScrollView({.dismissKeyboardOnDrag = dismiss,
                             .child = rows(40, "r", TextField({.focusNode = &field}))}));
    field.requestFocus();
    t.pump();
    // Without focus to begin with, the dismissing case would pass with nothing to dismiss.
    ASSERT_TRUE(field.hasFocus());
    t.drag(byText("r3"), {0, -100}, 5);
    EXPECT_EQ(field.hasFocus(), !dismiss) << dismiss;
  }
}

}  // namespace
}  // namespace quelvo
