// Pointer, keyboard and text input through the tester.
#include <gtest/gtest.h>

#include "testing/widget_tester.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

// Sends taps, keys, text, drags and flings through a tester and checks what text fields, controls,
// lists and gesture detectors make of them. Most tests pump a small tree, act on a widget found by
// its key, and pump again where the effect needs a frame. Results are read from controllers, from
// variables captured by callbacks, or from the tree itself. Controllers are declared before the
// tester, so they are destroyed after the widgets that use them.
TEST(TextInput, FiltersApplyToTypedAndEnteredText) {
  struct Case {
    const char* what;
    TextFieldOptions options;
    std::string typed;
    std::string expected;
    bool typeable = true;  // typing Enter in one line submits instead
  };
  std::vector<Case> cases = {
      {"max length counts characters, not bytes",
       {.maxLength = 4},
       "\xC3\xA9t\xC3\xA9s!",
       "\xC3\xA9t\xC3\xA9s"},
      {"digits only", {.digitsOnly = true}, "12a3-4", "1234"},
      {"pasted new lines become spaces in one line", {}, "a\nb", "a b", false},
      {"multi-line keeps them", {.maxLines = 3}, "a\nb", "a\nb"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each filter is tried on both routes into a field, whole text at once and typed text, with a
    // fresh controller and tester so that nothing carries over.
    for (bool typing : {false, true}) {
      if (typing && !c.typeable) continue;
      TextEditingController ctl;
      WidgetTester t;
      auto o = c.options;
      o.key = Key("f");
      o.controller = &ctl;
      t.pumpWidget(Center(SizedBox({.width = 300, .child = TextField(o)})));
      if (typing) {
        // Typed text goes to the focused field, so the tap has to come first; enterText names its
        // field by key.
        t.tap(Key("f"));
        t.typeText(c.typed);
      } else {
        t.enterText(Key("f"), c.typed);
      }
      t.pump();
      EXPECT_EQ(ctl.text(), c.expected) << (typing ? "typed" : "entered");
    }
  }
}

TEST(TextInput, EditingKeysMoveTheCursorAndDeleteWholeCharacters) {
  TextEditingController ctl("ab\xC3\xA9");
  WidgetTester t;
  std::vector<std::string> changes;
  t.pumpWidget(Align(
      {.alignment = Alignment::topCenter(),
       .child =
           TextField({.key = Key("f"), .controller = &ctl, .onChanged = [&](const std::string& s) {
                        changes.push_back(s);
                      }})}));
  t.tap(Key("f"));
  // The cursor stands after the last character, and the two bytes of the accented letter go in one
  // step.
  t.sendKey("Backspace");
  EXPECT_EQ(ctl.text(), "ab");
  t.sendKey("Home");
  t.typeText("x");
  // With | as the cursor: typing x at the start gives x|ab, the arrow xa|b, Delete xa|, and the
  // paste xayz|.
  t.sendKey("ArrowRight");
  t.sendKey("Delete");
  EXPECT_EQ(ctl.text(), "xa");
  t.sendKey("Paste", "yz");  // as the host sends a clipboard paste
  EXPECT_EQ(ctl.text(), "xayz");
  // Four edits give four reports; Home and ArrowRight move the cursor without changing the text,
  // so they add none.
  EXPECT_EQ(changes, (std::vector<std::string>{"ab", "xab", "xa", "xayz"}));
}

TEST(TextInput, SubmitWithNextMovesFocusAndDoneDropsIt) {
  WidgetTester t;
  std::string submitted;
  t.pumpWidget(Column({
      TextField({.key = Key("email"), .action = TextInputAction::next}),
      TextField({.key = Key("password"),
                 .obscure = true,
                 .onSubmitted = [&](const std::string& s) { submitted = s; }}),
  }));
  t.tap(Key("email"));
  EXPECT_TRUE(t.hasFocus(Key("email")));
  t.sendKey("Enter");
  t.pump();
  EXPECT_TRUE(t.hasFocus(Key("password")));
  t.typeText("secret");
  t.pump();
  // The field keeps the text but paints bullets.
  EXPECT_EQ(t.textOf(Key("password")), "secret");
  // The painted text is checked apart from the field's own text: "secret" has six characters, so
  // six bullets of three bytes each are expected.
  auto texts = t.paint().texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "secret"), 0);
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2"),
            texts.end());
  t.sendKey("Enter");
  t.pump();
  EXPECT_EQ(submitted, "secret");
  EXPECT_FALSE(t.hasFocus(Key("password")));
  // Tab walks the fields in tree order.
  t.tap(Key("email"));
  t.sendKey("Tab");
  EXPECT_TRUE(t.hasFocus(Key("password")));
  t.sendKey("Tab", {}, /*shift=*/true);
  EXPECT_TRUE(t.hasFocus(Key("email")));
}

TEST(Controls, DisabledControlsIgnoreTapsAndSayTheyAreDisabled) {
  WidgetTester t;
  int taps = 0;
  bool on = false;
  auto build = [&](bool enabled) {
    // A null callback is what disables a control. The lambda is wrapped explicitly because a bare
    // lambda and nullptr have no common type for the conditional.
    std::function<void()> tap = enabled ? std::function<void()>([&] { ++taps; }) : nullptr;
    std::function<void(bool)> toggle =
        enabled ? std::function<void(bool)>([&](bool v) { on = v; }) : nullptr;
    return Column(
        {FilledButton({.key = Key("b"), .label = "Go", .onPressed = tap}),
         IconButton(
             {.key = Key("i"), .icon = Icons::settings, .onPressed = tap, .tooltip = "Settings"}),
         Switch({.key = Key("s"), .value = on, .onChanged = toggle}),
         Checkbox({.key = Key("c"), .value = on, .onChanged = toggle})});
  };
  t.pumpWidget(build(false));
  for (const char* k : {"b", "i", "s", "c"}) {
    EXPECT_FALSE(t.isEnabled(Key(k))) << k;
    t.tap(Key(k));
  }
  EXPECT_EQ(taps, 0);
  EXPECT_FALSE(on);
  t.pumpWidget(build(true));
  t.tap(Key("b"));
  // The icon button has no visible text and is found by its tooltip, which serves as its label. It
  // shares its callback with the filled button, hence two taps in total.
  t.tap(byLabel("Settings"));
  t.tap(Key("s"));
  EXPECT_EQ(taps, 2);
  EXPECT_TRUE(on);
}

TEST(Controls, APressShowsFeedbackUntilReleaseOrCancel) {
  WidgetTester t;
  int taps = 0;
  t.pumpWidget(
      Center(FilledButton({.key = Key("b"), .label = "Go", .onPressed = [&] { ++taps; }})));
  // Read before the press, as the reference for both the pressed and the cancelled colour.
  auto idle = t.colorOf(Key("b"));
  t.pressDown(Key("b"));
  t.pump();
  EXPECT_NE(t.colorOf(Key("b")), idle);
  t.pressCancel();
  t.pump();
  EXPECT_EQ(t.colorOf(Key("b")), idle);
  EXPECT_EQ(taps, 0);
}

// The counter rises with every builder call, so a row built twice counts twice. Both pointers are
// borrowed and must outlive the list.
Widget rows(int n, int* built, ScrollController* ctl) {
  return ListView({.key = Key("list"),
                   .controller = ctl,
                   .itemCount = n,
                   .itemBuilder = [built](BuildContext&, int i) {
                     ++*built;
                     return Widget(
                         SizedBox({.key = Key("row-" + std::to_string(i)), .height = 50}));
                   }});
}

TEST(Scrolling, ALazyListBuildsOnlyWhatIsNearTheViewport) {
  ScrollController ctl;  // outlives the list that uses it
  WidgetTester t;
  int built = 0;
  t.pumpWidget(rows(1000, &built, &ctl));
  EXPECT_LT(built, 30);  // 720 px viewport + cache at 50 px a row
  EXPECT_TRUE(t.exists(Key("row-0")));
  EXPECT_FALSE(t.exists(Key("row-100")));
  // At 50 px a row, offset 5000 puts the top edge of row 100 exactly at the top of the viewport.
  ctl.jumpTo(5000);
  t.pump();
  EXPECT_TRUE(t.exists(Key("row-100")));
  EXPECT_FALSE(t.exists(Key("row-0")));
  EXPECT_EQ(t.rectOf(Key("row-100")).y, 0);
  // Counts the rows now in the tree, since the builder counter never goes down; it shows that rows
  // left behind are removed.
  EXPECT_LT(t.count(byKeyPrefix("row-")), 30u);
}

TEST(Scrolling, ALazyListTellsItsLengthAndEachBuiltRowsPlaceAmongAllItems) {
  ScrollController ctl;  // outlives the list that uses it
  WidgetTester t;
  std::vector<double> extents;
  const auto list = [&](int n) {
    return ListView({.controller = &ctl,
                     .itemCount = n,
                     .itemBuilder =
                         [](BuildContext&, int i) {
                           return Widget(Semantics({.label = "row " + std::to_string(i),
                                                    .child = SizedBox({.height = 50})}));
                         },
                     .onContentExtent = [&](double e) { extents.push_back(e); }});
  };
  const auto rowPlaces = [&] {
    std::vector<std::pair<int, int>> out;
    // Kept in a named variable because the flattened list holds pointers to its nodes.
    const SemanticsNode tree = collectSemantics(t.view());
    for (auto* n : flattenSemantics(tree))
      if (n->data.role == SemanticsRole::listItem)
        out.emplace_back(n->data.positionInSet, n->data.setSize);
    return out;
  };
  t.pumpWidget(list(1000));
  t.pump();
  // Rows never built count at the average of the built ones: all are 50 px here.
  EXPECT_EQ(extents, std::vector<double>{50000});
  auto places = rowPlaces();
  ASSERT_FALSE(places.empty());
  EXPECT_LT(places.size(), 30u);
  // Positions start at 1, so row 0 is item 1 of 1000.
  EXPECT_EQ(places.front(), (std::pair<int, int>{1, 1000}));
  ctl.jumpTo(5000);
  t.pump();
  places = rowPlaces();
  ASSERT_FALSE(places.empty());
  // Row 100 is item 101. Rows built just outside the viewport may come before and after it, so the
  // ends are bounds and not exact values.
  EXPECT_LE(places.front().first, 101);
  EXPECT_GE(places.back().first, 101);
  EXPECT_EQ(places.back().second, 1000);
  // A scroll changes nothing of the length; fewer items do, once.
  EXPECT_EQ(extents.size(), 1u);
  t.pumpWidget(list(10));
  t.pump();
  // A second frame gives a repeated report the chance to show up; only one more extent, 10 rows of
  // 50 px, is expected.
  t.pump();
  EXPECT_EQ(extents, (std::vector<double>{50000, 500}));
}

TEST(Scrolling, DragMovesTheListAndAFlingCoastsToAStop) {
  ScrollController ctl;  // outlives the list that uses it
  WidgetTester t;
  int built = 0;
  t.pumpWidget(rows(1000, &built, &ctl));
  // Dragging up by 200 px scrolls forward by 200, which is four rows, so row 4 arrives at the top.
  t.drag(Key("list"), {0, -200});
  t.pump();
  EXPECT_NEAR(ctl.offset(), 200, 1);
  EXPECT_NEAR(t.rectOf(Key("row-4")).y, 0, 1);
  t.fling(Key("list"), {0, -100}, 2000);
  // Read before any further frame, so it holds the dragged distance without the coasting that
  // follows.
  double atRelease = ctl.offset();
  t.pump(Duration(100));
  EXPECT_GT(ctl.offset(), atRelease);
  EXPECT_TRUE(t.pumpAndSettle());
  double rest = ctl.offset();
  EXPECT_GT(rest, atRelease + 300);
  // Half a second more with the same offset shows that the list really came to rest.
  t.pump(Duration(500));
  EXPECT_EQ(ctl.offset(), rest);
}

TEST(Scrolling, AnimateToArrivesAfterItsDurationAndClampsToTheContent) {
  ScrollController ctl, sv;  // outlive the views that use them
  WidgetTester t;
  int built = 0;
  t.pumpWidget(rows(20, &built, &ctl));  // 1000 px of content in a 720 px viewport
  // The target lies beyond the end: 1000 px of content less the 720 px viewport leaves 280 as the
  // largest offset, where the animation must finish.
  auto done = ctl.animateTo(5000, Duration(300));
  t.pump(Duration(150));
  EXPECT_FALSE(done.done());
  EXPECT_GT(ctl.offset(), 0);
  t.pump(Duration(150));
  t.pump();
  EXPECT_TRUE(done.done());
  EXPECT_EQ(ctl.offset(), 280);
  // A scroll view of one child follows the same controller rules.
  t.pumpWidget(
      ScrollView({.key = Key("sv"), .controller = &sv, .child = SizedBox({.height = 2000})}));
  t.drag(Key("sv"), {0, -300});
  EXPECT_NEAR(sv.offset(), 300, 1);
  EXPECT_EQ(sv.maxExtent(), 2000 - 720);
}

TEST(Gestures, LongPressFiresInsteadOfTap) {
  WidgetTester t;
  int taps = 0, longs = 0;
  t.pumpWidget(GestureDetector({.key = Key("g"),
                                .onTap = [&] { ++taps; },
                                .onLongPress = [&] { ++longs; },
                                .child = SizedBox(100, 100)}));
  // A long press that also counted as a tap on release would leave two taps at the end instead of
  // one.
  t.longPress(Key("g"));
  t.tap(Key("g"));
  EXPECT_EQ(longs, 1);
  EXPECT_EQ(taps, 1);
}

}  // namespace
}  // namespace quelvo
