// Pointer kinds, translucent listeners, hit paths and the key observer.
#include <gtest/gtest.h>

#include "testing/widget_tester.h"
#include "widgets/focus_traversal.h"
#include "widgets/hit_path.h"
#include "widgets/listener.h"
#include "widgets/semantics.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

// Drives pointer and key input through a widget tree pumped by WidgetTester, then checks what
// listeners, hit paths, focus chains and key observers report. The tests record events as strings
// or counters captured by reference, so both the content and the order of delivery can be
// compared. Positions come from rectOf, which needs the tree pumped first, and a focus request is
// followed by another pump before the result is read.
TEST(Listener, HearsThePressOverAButtonThatStillTakesTheTap) {
  std::vector<std::string> heard;
  int taps = 0;
  // The inner lambda copies the pointer `what`, because the parameter is gone once note returns;
  // the string literals it points to live on. `heard` stays a reference, so all four callbacks
  // append to one list in order of arrival.
  auto note = [&](const char* what) {
    return [&heard, what](const PointerEvent& e) {
      heard.push_back(std::string(what) + " " + pointerKindName(e.kind) + " " +
                      std::to_string(e.button));
    };
  };
  WidgetTester t;
  t.pumpWidget(
      Center(SizedBox(120, 48,
                      Stack({PositionedFill(FilledButton(
                                 {.key = Key("b"), .label = "Go", .onPressed = [&] { ++taps; }})),
                             PositionedFill(Listener({.onPointerDown = note("down"),
                                                      .onPointerMove = note("move"),
                                                      .onPointerUp = note("up"),
                                                      .onPointerCancel = note("cancel")}))}))));
  const Offset centre = t.rectOf(Key("b")).center();
  t.tapAt(centre, PointerKind::touch);
  EXPECT_EQ(heard, (std::vector<std::string>{"down touch 1", "up touch 1"}));
  EXPECT_EQ(taps, 1);

  // Each kind reaches the listener; a drag is heard as moves and a cancel ends the press.
  for (PointerKind kind : {PointerKind::mouse, PointerKind::pen, PointerKind::unknown}) {
    heard.clear();
    // Only the down names a kind, yet the move and the cancel must report the same one, so the
    // view has to carry it through the whole press. Ending in a cancel instead of an up is what
    // leaves taps at 1.
    t.view().pointerDown(centre, kind);
    t.view().pointerMove(centre + Offset{2, 0});
    t.view().pointerCancel();
    const std::string k = pointerKindName(kind);
    EXPECT_EQ(heard, (std::vector<std::string>{"down " + k + " 1", "move " + k + " 1",
                                               "cancel " + k + " 1"}));
  }
  EXPECT_EQ(taps, 1);
}

TEST(HitPath, AnswersTheSwitchFirstWithItsStateThenTheCard) {
  bool on = true;
  WidgetTester t;
  t.pumpWidget(
      Center(Semantics({.role = SemanticsRole::group,
                        .label = "Card",
                        .child = SizedBox(200, 100,
                                          Center(Switch({.key = Key("s"),
                                                         .value = on,
                                                         .onChanged = [&](bool v) { on = v; },
                                                         .label = "Kill switch"})))})));
  // The path runs from the innermost node outwards. The SizedBox and Center between switch and
  // card add no entry, hence exactly two.
  auto path = hitPathAt(t.view(), t.rectOf(Key("s")).center());
  ASSERT_EQ(path.size(), 2u);
  EXPECT_EQ(path[0].role, SemanticsRole::switchButton);
  EXPECT_EQ(path[0].checked, std::optional<bool>(true));
  EXPECT_TRUE(path[0].tap);
  EXPECT_EQ(path[1].label, "Card");
  EXPECT_FALSE(path[1].tap);
  // Outside the card: nothing; at the last press: the same path.
  EXPECT_TRUE(hitPathAt(t.view(), {1, 1}).empty());
  // The hitPathAt queries above do not count as presses, so there is still no last pointer down to
  // answer for.
  EXPECT_TRUE(hitPathAtLastPointerDown(t.view()).empty());
  t.tap(Key("s"));
  auto last = hitPathAtLastPointerDown(t.view());
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(last[0].role, SemanticsRole::switchButton);
  EXPECT_FALSE(on);
}

TEST(HitPath, TheFocusedChainStartsAtTheFocusedField) {
  // Declared before the tester, the controller and the node are destroyed after it, so the
  // pointers given to the TextField stay valid for the tester's whole life.
  TextEditingController text;
  FocusNode node;
  WidgetTester t;
  t.pumpWidget(Center(Semantics(
      {.label = "Form",
       .child = SizedBox(200, 60,
                         TextField({.key = Key("f"), .controller = &text, .focusNode = &node}))})));
  EXPECT_TRUE(focusedRenderChain(t.view()).empty());
  node.requestFocus();
  t.pump();
  auto chain = focusedRenderChain(t.view());
  // Only the two ends of the chain are pinned down; other nodes may lie between the field and the
  // form.
  ASSERT_GE(chain.size(), 2u);
  EXPECT_TRUE(chain[0].textEditing);
  EXPECT_TRUE(chain[0].focused);
  EXPECT_EQ(chain.back().label, "Form");
}

TEST(KeyObserver, SeesEveryKeyDownBeforeHandlersAndStopsWhenRemoved) {
  std::vector<std::string> seen;
  int pressed = 0;
  FocusNode node;
  WidgetTester t;
  // Both callbacks raise the same counter, so an Enter handled by both would give 2.
  t.pumpWidget(
      Center(Focus({.node = &node,
                    .autofocus = true,
                    .onActivate = [&] { ++pressed; },
                    .child = FilledButton({.label = "Go", .onPressed = [&] { ++pressed; }})})));
  t.pump();
  // Each entry records `pressed` as it stands when the observer runs. "Enter synthesized after 0"
  // therefore proves that the observer ran before the handler that made it 1.
  auto sub = t.view().addKeyObserver([&](const KeyEvent& e) {
    seen.push_back(e.key + (e.repeat ? " repeat" : "") + (e.synthesized ? " synthesized" : "") +
                   " after " + std::to_string(pressed));
  });
  t.sendKey("a", "a");
  // Sent without a synthesized flag, this event is still observed as "a repeat synthesized after
  // 0".
  t.sendKeyEvent(KeyEvent{.key = "a", .text = "a", .repeat = true});
  t.sendKeyEvent(KeyEvent{.key = "a", .down = false});  // ups are not observed
  t.sendKey("Enter");
  EXPECT_EQ(pressed, 1);  // the focused button consumed Enter
  EXPECT_EQ(seen, (std::vector<std::string>{"a synthesized after 0", "a repeat synthesized after 0",
                                            "Enter synthesized after 0"}));
  // Resetting the handle ends the observation, so the next key leaves the count at 3.
  sub.reset();
  t.sendKey("a", "a");
  EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
}  // namespace quelvo
