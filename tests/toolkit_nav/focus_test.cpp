// Focus widgets: arrow traversal with groups, activation keys, focus-inside reports, autofocus and
// unfocusing on a tap outside.
#include <gtest/gtest.h>

#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/focus_traversal.h"
#include "widgets/text.h"
#include "widgets/text_field.h"

namespace quelvo {
namespace {

// Builds small widget trees on a headless tester, then sends keys, taps and focus requests and
// checks which node holds the focus. The tests create their FocusNodes before the WidgetTester, so
// the tree that points at the nodes is torn down first. A tile joins a node to an 80 by 80 box
// that shows the node's debug label, and its optional callback runs when the focused tile is
// activated.
Widget tile(FocusNode& n, std::function<void()> onActivate = {}) {
  return Focus({.node = &n,
                .onActivate = std::move(onActivate),
                .child = SizedBox(80, 80, Text(n.debugLabel()))});
}

TEST(FocusTraversal, ArrowKeysMoveByGeometryAndStayInsideTheGroupFirst) {
  // Two groups side by side: [a b / c d] and [e / f]; b sits level with e.
  FocusNode a("a"), b("b"), c("c"), d("d"), e("e"), f("f");
  WidgetTester t;
  t.pumpWidget(
      KeyboardTraversal({.child = Row({
                             FocusTraversalGroup(Column(
                                 {Row({tile(a), tile(b)}, {.mainAxisSize = MainAxisSize::min}),
                                  Row({tile(c), tile(d)}, {.mainAxisSize = MainAxisSize::min})},
                                 {.mainAxisSize = MainAxisSize::min})),
                             FocusTraversalGroup(Column({tile(e), SizedBox(10, 200), tile(f)},
                                                        {.mainAxisSize = MainAxisSize::min})),
                         })}));
  t.pump();
  struct Step {
    const char* key;
    FocusNode* expect;
  };
  // Each step starts from the node the step before it focused, so the order is part of the test.
  // From b nothing in its own group lies to the right, so the focus crosses to e; from f nothing
  // lies below in either group, so it stays on f.
  std::vector<Step> steps = {{"ArrowDown", &a},  // nothing focused: the first node
                             {"ArrowRight", &b},
                             {"ArrowDown", &d},
                             {"ArrowLeft", &c},
                             {"ArrowUp", &a},
                             {"ArrowRight", &b},
                             // Leaves the group only when nothing lies that way inside it.
                             {"ArrowRight", &e},
                             {"ArrowDown", &f},
                             {"ArrowDown", &f}};
  for (auto& s : steps) {
    t.sendKey(s.key);
    EXPECT_TRUE(s.expect->hasFocus()) << s.key << " should focus " << s.expect->debugLabel();
  }
}

TEST(FocusTraversal, EnterKeypadEnterSpaceAndSelectActivateTheFocusedControl) {
  FocusNode n("button");
  WidgetTester t;
  int activations = 0;
  t.pumpWidget(Center(tile(n, [&] { ++activations; })));
  n.requestFocus();
  t.pump();
  // One counter serves all the keys: one press each of four keys must add up to 4, and the two
  // other keys below must leave it there.
  for (const char* k : {"Enter", "KP_Enter", " ", "Select"}) t.sendKey(k);
  EXPECT_EQ(activations, 4);
  t.sendKey("a");
  t.sendKey("Escape");
  EXPECT_EQ(activations, 4);
}

// The outer Focus has no node of its own and is skipped by traversal, yet reports on what it
// contains. No frame is pumped between the focus calls, so each change has to be reported as it
// happens: in, out to the sibling, in again, and out when the focus is dropped.
TEST(FocusTraversal, AnOuterFocusHearsWhenFocusMovesInsideAndOut) {
  FocusNode inner("inner"), other("other");
  WidgetTester t;
  std::vector<bool> reports;
  t.pumpWidget(Column({Focus({.debugLabel = "outer",
                              .skipTraversal = true,
                              .onFocusChange = [&](bool in) { reports.push_back(in); },
                              .child = tile(inner)}),
                       tile(other)}));
  t.pump();
  inner.requestFocus();
  other.requestFocus();
  inner.requestFocus();
  inner.unfocus();
  EXPECT_EQ(reports, (std::vector<bool>{true, false, true, false}));
}

TEST(FocusTraversal, AutofocusTakesFocusAfterTheFirstFrameAndATapOutsideDropsIt) {
  FocusNode field("email"), button("button");
  WidgetTester t;
  t.pumpWidget(UnfocusOnTapOutside(Column({
      Focus({.node = &button, .autofocus = true, .child = SizedBox(80, 40)}),
      TextField({.key = Key("email"), .focusNode = &field}),
      SizedBox({.key = Key("blank"), .width = 400, .height = 300, .child = Text("blank")}),
  })));
  // Autofocus is granted only after the first frame, so a second one runs before the check.
  t.pump();
  EXPECT_TRUE(button.hasFocus());
  t.tap(Key("email"));
  EXPECT_TRUE(field.hasFocus());
  t.tap(Key("blank"));
  EXPECT_FALSE(field.hasFocus());
  t.tap(Key("email"));
  EXPECT_TRUE(field.hasFocus()) << "a tap on the field itself keeps it focused";
}

}  // namespace
}  // namespace quelvo
