// Selecting and copying text: fields and selectable text, the clipboard and primary selection
// through the fake platform, the text menu and the caret's blinking.
#include <gtest/gtest.h>

#include "fake/fake_platform.h"
#include "testing/widget_tester.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

// Checks text selection by sending clicks, drags and keys to mounted fields and then reading the
// controllers and the fake clipboard. The fixture owns the fake platform, the tester and one
// controller for each of two fields, and most tests begin with pumpFields. Points to click are
// computed from the laid-out text, so a tree must be mounted before a point is asked for. Time
// moves only when a test pumps a duration, so consecutive presses count as double or triple clicks
// unless a pump separates them.
class Selection : public ::testing::Test {
 public:
  // Stacks field a above field b. The options reach only b, and its key and controller are
  // overwritten here, so a caller can't replace those two. The controllers belong to the fixture,
  // so text set before the call shows once the fields are mounted.
  void pumpFields(TextFieldOptions second = {}) {
    second.key = Key("b");
    second.controller = &b;
    t.pumpWidget(
        Align({.alignment = Alignment::topCenter(),
               .child = SizedBox({.width = 320,
                                  .child = Column({TextField({.key = Key("a"), .controller = &a}),
                                                   TextField(second)})})}));
  }
  // A point on the first line of the field's text, x px from its start.
  Offset inText(const char* key, double x) {
    Rect r = t.textRectOf(Key(key));
    return {r.x + x, r.y + r.height / 2};
  }
  void key(const std::string& k, bool shift = false, bool ctrl = false) {
    t.sendKey(k, {}, shift, ctrl);
  }

  // Declared before the tester, so the fake is in place when the tester is built and goes away
  // after it.
  fake::FakePlatform platform;
  WidgetTester t;
  TextEditingController a{"hello brave world"}, b;
};

TEST_F(Selection, ADoubleClickSelectsAWordThatCopiesAndPastesIntoAnotherField) {
  pumpFields();
  // No time is pumped between the two taps, so the second completes a double click. Two pixels
  // from the start lies within "hello".
  t.tapAt(inText("a", 2));
  t.tapAt(inText("a", 2));
  t.pump();
  EXPECT_EQ(a.selectedText(), "hello");
  EXPECT_EQ(platform.clipboard->primary, "hello") << "a selection becomes the primary selection";
  key("c", false, true);
  EXPECT_EQ(platform.clipboard->text, "hello");

  // The tap moves focus, so the typing and the paste go to b while a keeps its text.
  t.tap(Key("b"));
  t.typeText("say ");
  key("v", false, true);
  t.pump();
  EXPECT_EQ(b.text(), "say hello");
  EXPECT_EQ(b.cursor(), b.text().size());
  EXPECT_EQ(a.text(), "hello brave world");
}

TEST_F(Selection, ATripleClickSelectsTheLineAndADragSelectsWhatItCrosses) {
  TextEditingController lines("first line\nsecond line");
  t.pumpWidget(
      Align({.alignment = Alignment::topCenter(),
             .child = SizedBox(
                 {.width = 320,
                  .child = TextField({.key = Key("m"), .controller = &lines, .maxLines = 4})})}));
  Rect r = t.textRectOf(Key("m"));
  // Pressing the same point three times without moving the clock makes the triple click; the
  // selected line excludes its line break.
  for (int i = 0; i < 3; ++i) t.tapAt({r.x + 4, r.y + 4});
  EXPECT_EQ(lines.selectedText(), "first line");

  t.pump(Duration(1000));  // long enough for the next press to start afresh
  t.dragAt({r.x + 1, r.y + 4}, {80, 0});
  EXPECT_EQ(lines.selection().base, 0u);
  // Glyph widths depend on the font, so the end is only bounded: past 2 characters, yet at most
  // 10, the length of "first line", so the drag doesn't reach the second line.
  EXPECT_GT(lines.selection().extent, 2u);
  EXPECT_LT(lines.selection().extent, 11u);
  EXPECT_EQ(platform.clipboard->primary, lines.selectedText());
}

TEST_F(Selection, ASidewaysDragSelectsWhileUpAndDownScrollsWhatScrolls) {
  struct Case {
    const char* what;
    bool inScrollView;
    Offset delta;
    bool selects, scrolls;
  };
  for (auto c : {Case{"sideways in a scroll view", true, {120, 0}, true, false},
                 Case{"down in a scroll view", true, {0, -120}, false, true},
                 Case{"down with nothing to scroll", false, {10, 60}, true, false}}) {
    SCOPED_TRACE(c.what);
    ScrollController scroll;
    a.setText("hello brave world");
    Widget field = TextField({.key = Key("a"), .controller = &a});
    // 40 px above the field and 2000 below it overfill the 600 px viewport, which leaves room for
    // a 120 px drag to scroll.
    Widget tall = Column({SizedBox({.height = 40}), field, SizedBox({.height = 2000})});
    t.pumpWidget(Align(
        {.alignment = Alignment::topCenter(),
         .child =
             SizedBox({.width = 320,
                       .height = 600,
                       .child = c.inScrollView ? ScrollView({.controller = &scroll, .child = tall})
                                               : Widget(Column({field}))})}));
    // The controller a and the tester are shared by the cases, so this wait keeps the next press
    // from continuing a click of the case before.
    t.pump(Duration(1000));
    t.dragAt(inText("a", 1), c.delta);
    t.pumpAndSettle();
    // A sideways drag inside the scroll view must select without scrolling, and a vertical one the
    // reverse. With no scroll view the mostly vertical drag of 10 by 60 selects, as nothing else
    // claims it.
    EXPECT_EQ(!a.selection().collapsed(), c.selects) << a.selectedText();
    EXPECT_EQ(scroll.offset() > 0, c.scrolls);
  }
}

TEST_F(Selection, KeysExtendReplaceAndCutTheSelection) {
  struct Case {
    const char* what;
    // Takes the fixture as an argument so that the captureless lambdas below can reach both key()
    // and the tester.
    std::function<void(Selection&)> keys;
    std::string text, selected, clipboard;
  };
  // Each case starts with the caret at 17, the end of the text. In the third, Shift+Home selects
  // from 17 back to 0, and the plain ArrowRight must collapse that to 17, so Shift+Left then picks
  // "d"; stepping on from 0 instead would pick "h". In the last, Backspace removes just the
  // selected "ld"; one character more would leave "hello brave wo".
  std::vector<Case> cases = {
      {"Shift+Home selects back to the start", [](Selection& s) { s.key("Home", true); },
       "hello brave world", "hello brave world", ""},
      {"Shift+Left twice from the end",
       [](Selection& s) { s.key("ArrowLeft", true), s.key("ArrowLeft", true); },
       "hello brave world", "ld", ""},
      {"a plain arrow ends the selection at its side",
       [](Selection& s) { s.key("Home", true), s.key("ArrowRight"), s.key("ArrowLeft", true); },
       "hello brave world", "d", ""},
      {"Ctrl+A then typing replaces everything",
       [](Selection& s) { s.key("a", false, true), s.t.typeText("x"); }, "x", "", ""},
      {"Ctrl+X cuts",
       [](Selection& s) { s.key("Home"), s.key("End", true), s.key("x", false, true); }, "", "",
       "hello brave world"},
      {"Backspace deletes the selection only",
       [](Selection& s) { s.key("ArrowLeft", true), s.key("ArrowLeft", true), s.key("Backspace"); },
       "hello brave wor", "", ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    a.setText("hello brave world");
    // Cleared for each case, so an empty string from value_or below means that this case copied
    // nothing.
    platform.clipboard->text.reset();
    pumpFields();
    t.tap(Key("a"));
    // The tap gives the field focus but puts the caret where it landed, so the caret is moved to
    // the end for a known start.
    a.setCursor(a.text().size());
    c.keys(*this);
    t.pump();
    EXPECT_EQ(a.text(), c.text);
    EXPECT_EQ(a.selectedText(), c.selected);
    EXPECT_EQ(platform.clipboard->text.value_or(""), c.clipboard);
  }
}

TEST_F(Selection, AnObscuredFieldNeverCopiesOrCutsItsText) {
  b.setText("secret");
  pumpFields({.obscure = true});
  // A marker value: if any shortcut below copied or cut the secret, this text would be replaced.
  platform.clipboard->text = "before";
  Rect r = t.textRectOf(Key("b"));
  t.tapAt({r.x + 2, r.center().y});
  t.tapAt({r.x + 2, r.center().y});
  EXPECT_EQ(b.selectedText(), "secret") << "a double click selects it all";
  key("c", false, true);
  key("x", false, true);
  // Ctrl+Insert and Shift+Delete are the older shortcuts for copy and cut, and must be refused
  // just like Ctrl+C and Ctrl+X.
  key("Insert", false, true);
  key("Delete", true);
  t.pump();
  EXPECT_EQ(platform.clipboard->text, "before");
  // The double click did select text, yet an obscured field must not hand its selection to the
  // primary selection either.
  EXPECT_EQ(platform.clipboard->primary, std::nullopt);
  EXPECT_EQ(b.text(), "secret");

  // The click lands inside the selected text and leaves it selected, so the paste below replaces
  // all of "secret" rather than inserting beside it.
  t.rightClickAt({r.x + 2, r.center().y});
  t.pump();
  EXPECT_FALSE(t.isEnabled(Key("menu-item-cut")));
  EXPECT_FALSE(t.isEnabled(Key("menu-item-copy")));
  EXPECT_TRUE(t.isEnabled(Key("menu-item-paste")));
  t.tap(Key("menu-item-paste"));
  t.pump();
  EXPECT_EQ(b.text(), "before") << "pasting over the selection still works";
}

TEST_F(Selection, TheTextMenuCutsCopiesPastesAndSelectsAll) {
  pumpFields();
  // Computed once while the field holds its text, then reused for the second right click, which
  // must hit the same spot inside the selection.
  Offset at = inText("a", 2);
  t.rightClickAt(at);
  t.pump();
  ASSERT_TRUE(t.exists(Key("menu-item-copy")));
  EXPECT_FALSE(t.isEnabled(Key("menu-item-copy"))) << "nothing is selected yet";
  t.tap(Key("menu-item-select-all"));
  t.pump();
  EXPECT_EQ(a.selectedText(), "hello brave world");

  t.rightClickAt(at);  // inside the selection: it stays
  t.pump();
  t.tap(Key("menu-item-cut"));
  t.pump();
  EXPECT_EQ(a.text(), "");
  EXPECT_EQ(platform.clipboard->text, "hello brave world");

  t.rightClickAt(inText("b", 2));
  t.pump();
  t.tap(Key("menu-item-paste"));
  t.pump();
  EXPECT_EQ(b.text(), "hello brave world");
  // Picking an entry closes the menu, so its items are gone from the tree after the next pump.
  EXPECT_FALSE(t.exists(Key("menu-item-paste")));
}

TEST_F(Selection, AMiddleClickPastesThePrimarySelectionWhereItLands) {
  pumpFields();
  // Only the primary selection is filled, so the X can't have come from the ordinary clipboard.
  platform.clipboard->primary = "X";
  // One pixel in is nearer the left edge of the first letter than its right, so the caret lands at
  // 0 and the X goes in front.
  t.middleClickAt(inText("a", 1));
  t.pump();
  EXPECT_EQ(a.text(), "Xhello brave world");
}

TEST_F(Selection, SelectableTextSelectsAndCopiesButPlainTextDoesNot) {
  t.pumpWidget(
      Align({.alignment = Alignment::topLeft(),
             .child = Column({Text("code ABCD-1234 here", {.key = Key("code"), .selectable = true}),
                              Text("plain words", {.key = Key("plain")})})}));
  Rect r = t.rectOf(Key("code"));
  t.tapAt({r.x + 2, r.center().y});
  t.tapAt({r.x + 2, r.center().y});
  key("c", false, true);
  EXPECT_EQ(platform.clipboard->text, "code");
  // The double click also gave the text focus, so Ctrl+A applies to it and the copy that follows
  // takes the whole string.
  key("a", false, true);
  key("c", false, true);
  EXPECT_EQ(platform.clipboard->text, "code ABCD-1234 here");
  EXPECT_EQ(platform.clipboard->primary, "code ABCD-1234 here");
  t.pump();
  size_t highlights = 0;
  // Kept in a named variable so that the recording lives as long as the loop over its calls.
  RecordingCanvas painted = t.paint();
  for (const auto& call : painted.calls())
    highlights +=
        call.op == RecordingCanvas::Call::Op::drawPath && call.paint.color == ThemeData{}.selection;
  EXPECT_GE(highlights, 1u) << "the selection is painted in the theme's colour";

  Rect p = t.rectOf(Key("plain"));
  // Lets the earlier clicks lapse, so the two taps below form a double click of their own on the
  // plain text.
  t.pump(Duration(1000));
  t.tapAt({p.x + 2, p.center().y});
  t.tapAt({p.x + 2, p.center().y});
  key("c", false, true);
  EXPECT_EQ(platform.clipboard->text, "code ABCD-1234 here") << "plain text is not selectable";

  t.rightClickAt({r.x + 2, r.center().y});
  t.pump();
  // Selectable text can't be edited, so the menu offers neither cut nor paste, while select all
  // still works.
  EXPECT_FALSE(t.isEnabled(Key("menu-item-cut")));
  EXPECT_FALSE(t.isEnabled(Key("menu-item-paste")));
  t.tap(Key("menu-item-select-all"));
  t.pump();
  key("c", false, true);
  EXPECT_EQ(platform.clipboard->text, "code ABCD-1234 here");
}

TEST_F(Selection, TheCaretBlinksAtTheSettingsRateUnlessMotionIsReducedOrBlinkingIsOff) {
  struct Case {
    const char* what;
    bool reducedMotion, blink;
    bool blinks;
  };
  for (auto c : {Case{"blinking", false, true, true}, Case{"reduced motion", true, true, false},
                 Case{"setting off", false, false, false}}) {
    SCOPED_TRACE(c.what);
    // Starts from the view's current media, so only the caret and motion settings differ between
    // the cases.
    MediaData m = t.view().media();
    m.reducedMotion = c.reducedMotion;
    m.caretBlink = c.blink;
    m.caretBlinkPeriod = Duration(900);  // on for 600 ms, off for 300
    m.caretBlinkTimeout = Duration(5000);
    t.setMedia(m);
    pumpFields();
    t.tap(Key("a"));
    t.pump();
    EXPECT_TRUE(t.caretShown(Key("a")));
    t.pump(Duration(550));
    EXPECT_TRUE(t.caretShown(Key("a")));
    // Now 650 ms after the tap, within the dark part from 600 to 900 ms; the 300 ms pumped next
    // reach 950, where the second period has the caret on again.
    t.pump(Duration(100));
    EXPECT_EQ(t.caretShown(Key("a")), !c.blinks);
    t.pump(Duration(300));
    EXPECT_TRUE(t.caretShown(Key("a")));
    if (c.blinks) {
      t.pump(Duration(250));
      t.typeText("!");  // an edit shows the caret at once and restarts the period
      t.pump();
      EXPECT_TRUE(t.caretShown(Key("a")));
      // The edit came at 1200 ms. Had the period not restarted, 1700 would fall in the dark part
      // from 1500 to 1800; counted from the edit it is 500, so the caret is still on. The next 120
      // ms reach 620, which is dark.
      t.pump(Duration(500));
      EXPECT_TRUE(t.caretShown(Key("a")));
      t.pump(Duration(120));
      EXPECT_FALSE(t.caretShown(Key("a")));
      t.pump(Duration(6000));
      EXPECT_TRUE(t.caretShown(Key("a"))) << "it rests on after the timeout";
      // Once the caret rests it must stop asking for frames, or an idle window would keep
      // redrawing.
      EXPECT_FALSE(t.view().frameScheduled());
      t.pump(Duration(2000));
      EXPECT_TRUE(t.caretShown(Key("a")));
    }
    // Without focus there is no caret, blinking or steady. This also makes the next case's tap
    // focus the field anew.
    t.view().focus().clear();
    t.pump();
    EXPECT_FALSE(t.caretShown(Key("a")));
  }
}

}  // namespace
}  // namespace quelvo
