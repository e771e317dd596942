// Presses and keys named by the control they reach, page changes as the diagnostics' screen,
// and nothing typed in any of it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "services/diagnostics/diagnostic_interactions.h"
#include "services/diagnostics/diagnostic_navigation_observer.h"
#include "services/my_api/client_diagnostics.h"
#include "testing/widget_tester.h"
#include "widgets/focus.h"
#include "widgets/focus_traversal.h"
#include "widgets/semantics.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

using Json = nlohmann::ordered_json;

// Every event the diagnostics record, counts as their flushed aggregates.
class InteractionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClientDiagnostics::resetForTest();
    // Keeps each event twice: as a record that interactions() consumes, and as text in
    // `everything`, which is not cleared, so a search there covers the whole test.
    ClientDiagnostics::observers().observeEvent = [this](std::string_view name, const Json& props) {
      events.push_back({std::string(name), props});
      everything += props.dump();
    };
  }
  void TearDown() override { ClientDiagnostics::resetForTest(); }

  // "kind action control" of each recorded interaction, then "kind action xN" of each count.
  std::vector<std::string> interactions() {
    // Flushing sends the pending counts through the observer into `events`, so it has to come
    // before the loop. It also puts them behind the interactions recorded one by one, which fixes
    // the order the tests compare.
    ClientDiagnostics::flushInteractionCounts();
    std::vector<std::string> out;
    for (const auto& [name, p] : events) {
      if (name != "ui_interaction") continue;
      std::string line = p["kind"].get<std::string>() + " " + p["action"].get<std::string>();
      // A count carries an occurrence count and is written without a control; a single interaction
      // is written with its control's name.
      if (p.contains("aggregated")) {
        line += " x" + std::to_string(p["occurrence_count"].get<int64_t>());
      } else {
        line += " " + p["control"].get<std::string>();
      }
      out.push_back(line);
    }
    // Each call reports what happened since the previous one.
    events.clear();
    return out;
  }
  // Sends one key event straight to the view; by default a first press, neither a repeat nor a
  // release.
  void key(const std::string& k, const std::string& text = {}, bool repeat = false,
           bool down = true) {
    t.view().dispatchKey(KeyEvent{.key = k, .text = text, .down = down, .repeat = repeat});
  }
  Offset centreOf(const Key& k) { return t.rectOf(k).center(); }

  std::vector<std::pair<std::string, Json>> events;
  std::string everything;  // every recorded property, as text
  WidgetTester t;
};

// Wraps from the inside out: with 3 levels, "level 0" is next to the inner widget and "level 2" is
// outermost.
Widget nestedGroups(int levels, Widget inner) {
  for (int i = 0; i < levels; ++i) {
    inner = Semantics(
        {.role = SemanticsRole::group, .label = "level " + std::to_string(i), .child = inner});
  }
  return inner;
}

TEST_F(InteractionsTest, APressIsNamedByTheControlItReached) {
  TextEditingController text;
  int pressed = 0;
  // Four targets in one column: a text field, a semantics button three groups above the spot that
  // is pressed, a plain tap handler, and a box that offers nothing.
  t.pumpWidget(DiagnosticInteractions(Column({
      SizedBox(200, 48, TextField({.key = Key("field"), .controller = &text})),
      Semantics({.role = SemanticsRole::button,
                 .label = "Go",
                 .onPress = [&] { ++pressed; },
                 .child = nestedGroups(3, SizedBox(200, 48, Container({.key = Key("deep")})))}),
      GestureDetector(
          {.onTap = [] {}, .child = SizedBox(200, 48, Container({.key = Key("card")}))}),
      SizedBox(200, 48, Container({.key = Key("background")})),
  })));
  t.tapAt(centreOf(Key("field")));
  t.tapAt(centreOf(Key("deep")), PointerKind::touch);
  t.tapAt(centreOf(Key("card")), PointerKind::pen);
  t.tapAt(centreOf(Key("background")));
  // The first three presses reach a control and are recorded singly. The background has none to
  // name, so its press is a count and comes last, after the flush.
  EXPECT_EQ(interactions(),
            (std::vector<std::string>{"mouse tap text_field", "touch tap button",
                                      "pen tap tappable", "mouse pointer_down x1"}));
  // The listener took nothing from the views below.
  EXPECT_EQ(pressed, 0);  // a custom semantics button is pressed by assistive tools only
  // A press that is cancelled leaves two counts, one for the pointer going down and one for the
  // cancel.
  t.view().pointerDown(centreOf(Key("background")), PointerKind::touch);
  t.view().pointerCancel();
  EXPECT_EQ(interactions(),
            (std::vector<std::string>{"touch pointer_down x1", "touch pointer_cancel x1"}));
}

// A declared control folds what lies inside it into one node, so long paths are built here.
TEST(DiagnosticTapTargetPath, NamesTheInnermostRoleWithinTwentyFourTargets) {
  const HitPathEntry plain{};
  HitPathEntry button{.role = SemanticsRole::button, .tap = true};
  HitPathEntry toggle{.role = SemanticsRole::switchButton, .checked = false, .tap = true};
  HitPathEntry area{.role = SemanticsRole::button, .tap = true, .bareTapArea = true};
  HitPathEntry field{.role = SemanticsRole::textField, .textEditing = true};
  HitPathEntry group{.role = SemanticsRole::group};
  // Builds a path from the hit outwards: the inner entries, then the plain levels, then the outer
  // entries. With 23 plain levels the outer button is the 24th entry and is still found; with 24
  // it is the 25th and out of reach.
  auto path = [&](std::vector<HitPathEntry> inner, size_t plainLevels,
                  std::vector<HitPathEntry> outer) {
    inner.insert(inner.end(), plainLevels, plain);
    inner.insert(inner.end(), outer.begin(), outer.end());
    return inner;
  };
  // The expected control is empty where the path offers nothing to name. A bare tap area gives way
  // to a button further out, but counts as "tappable" when just a group surrounds it, while a
  // toggle or a text field wins over what encloses it.
  struct Case {
    const char* what;
    std::vector<HitPathEntry> path;
    std::optional<std::string> control;
  };
  const std::vector<Case> cases = {
      {"a control 24th from the hit", path({}, 23, {button}), "button"},
      {"a control 25th from the hit", path({}, 24, {button}), std::nullopt},
      {"a tap area inside a role-less button", path({area}, 2, {button}), "button"},
      {"a bare tap area", path({area}, 3, {group}), "tappable"},
      {"a toggle", path({toggle}, 1, {button}), "toggle"},
      {"a field inside a tappable card", path({field}, 0, {area}), "text_field"},
      {"nothing offered", path({group}, 5, {}), std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DiagnosticTapTarget::fromPath(c.path), c.control) << c.what;
}

TEST_F(InteractionsTest, KeysCountByWhatTheyDoAndTypedTextIsNeverRecorded) {
  TextEditingController text;
  FocusNode field, toggle;
  bool on = false;
  t.pumpWidget(DiagnosticInteractions(Column({
      SizedBox(200, 48, TextField({.key = Key("field"), .controller = &text, .focusNode = &field})),
      Focus({.node = &toggle,
             .onActivate = [&] { on = !on; },
             .child = Switch({.key = Key("switch"),
                              .value = on,
                              .onChanged = [&](bool v) { on = v; },
                              .label = "Kill switch"})}),
  })));
  // With no focus there is no control to name, so this space becomes the counted activation in the
  // first expectation.
  key(" ", " ");  // nothing focused
  key("Tab");
  field.requestFocus();
  t.pump();
  // Six letters, then the space and Enter in the field, make the 8 inputs expected below. The
  // repeat, the key-up and the synthesized key that follow add nothing to the count.
  for (const char* c : {"s", "e", "c", "r", "e", "t"}) key(c, c);
  key(" ", " ");
  key("Enter");
  key("s", "s", true);          // a repeat
  key("s", "s", false, false);  // a key-up
  t.view().dispatchKey(KeyEvent{.key = "s", .text = "s", .synthesized = true});
  // Just the first seven characters are compared, since the later keys may add to the text.
  EXPECT_EQ(text.text().substr(0, 7), "secret ");  // every key still reached the field
  EXPECT_EQ(interactions(),
            (std::vector<std::string>{"keyboard activation x1", "keyboard navigation x1",
                                      "keyboard input x8"}));

  // Space on the focused switch activates a toggle, and still toggles it.
  toggle.requestFocus();
  t.pump();
  ASSERT_TRUE(toggle.hasFocus());
  // The same space that was input in the text field is an activation here, and it is recorded
  // singly because the switch gives it a name.
  key(" ", " ");
  t.pump();
  key("ArrowDown");
  key("Escape");
  EXPECT_EQ(interactions(),
            (std::vector<std::string>{"keyboard activation toggle", "keyboard navigation x2"}));
  EXPECT_TRUE(on);
  // Searches the properties of the whole test, for the typed word and for a single letter standing
  // as a quoted value.
  EXPECT_EQ(everything.find("secret"), std::string::npos);
  EXPECT_EQ(everything.find("\"s\""), std::string::npos);
}

TEST_F(InteractionsTest, TheTwentyFirstInteractionInOneSecondIsOnlyCounted) {
  t.pumpWidget(DiagnosticInteractions(
      Center(FilledButton({.key = Key("go"), .label = "Go", .onPressed = [] {}}))));
  // All 21 taps fall into one second: the first 20 are recorded, at indexes 0 to 19, and the last
  // one shows up as a flushed count at index 20.
  for (int i = 0; i < 21; ++i) t.tapAt(centreOf(Key("go")));
  auto seen = interactions();
  ASSERT_EQ(seen.size(), 21u);
  EXPECT_EQ(seen[19], "mouse tap button");
  EXPECT_EQ(seen[20], "mouse tap x1");
  // Moving the wall clock by a second opens a new allowance, so the next tap is recorded by name
  // again.
  t.clock().jumpWallClock(std::chrono::seconds(1));
  t.tapAt(centreOf(Key("go")));
  EXPECT_EQ(interactions(), (std::vector<std::string>{"mouse tap button"}));
}

TEST_F(InteractionsTest, PageChangesSetTheScreenByRouteNameOrKind) {
  t.pumpWidget(
      Navigator({.routes = {{"/", [](BuildContext&, const RouteSettings&) { return Text("home"); }},
                            {"Settings Page",
                             [](BuildContext&, const RouteSettings&) { return Text("settings"); }}},
                 .observers = {&DiagnosticNavigationObserver::instance()}}));
  auto* nav = &t.stateOf<NavigatorState>(byType<NavigatorWidget>());
  // Drops what the first page reported, so the actions collected below start with the opened page.
  events.clear();
  nav->open("Settings Page");
  t.pumpAndSettle();
  EXPECT_EQ(ClientDiagnostics::screen(), "Settings Page");
  (void)nav->push(std::make_shared<Route>(RouteSettings{}, RouteKind::dialog,
                                          [](BuildContext&) { return Text("unnamed"); }));
  t.pumpAndSettle();
  // A route without a name is reported by its kind.
  EXPECT_EQ(ClientDiagnostics::screen(), "DialogRoute");
  nav->pop();
  t.pumpAndSettle();
  // Closing the dialog gives the screen back to the page underneath.
  EXPECT_EQ(ClientDiagnostics::screen(), "Settings Page");
  (void)nav->pushReplacementNamed("/");
  t.pumpAndSettle();
  EXPECT_EQ(ClientDiagnostics::screen(), "/");
  std::vector<std::string> actions;
  // Traced: opening the settings and the dialog gives two pushes, closing the dialog a pop, and
  // the replacement a push and a replace.
  for (const auto& [name, props] : events)
    if (name == "navigation_changed") actions.push_back(props["action"].get<std::string>());
  // A replacement pushes the new route first, then reports the replacement.
  EXPECT_EQ(actions, (std::vector<std::string>{"push", "push", "pop", "push", "replace"}));
}

}  // namespace
}  // namespace quelvo
