// Composing text, formatters, limits counted in user-perceived characters, and the counter.
#include <gtest/gtest.h>
#include <pango/pango.h>

#include <memory>
#include <optional>
#include <tuple>

#include "testing/widget_tester.h"
#include "widgets/canvas.h"
#include "widgets/paragraph.h"
#include "widgets/semantics.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

// Tests text entry at the level of composing, filtering and limits, and checks where a field's
// text is drawn. A small harness mounts one focused field and records the changes it reports,
// while a second helper replays the recorded canvas calls to find a paragraph's position. The
// sample characters here have different lengths in graphemes, code points and UTF-16 units, so a
// count in the wrong unit shows up. Offsets into the text are byte offsets in UTF-8.
const std::string kFlag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";  // two regional indicators
// Three emoji and two joiners: one grapheme, five code points, and 3 x 2 + 2 = 8 UTF-16 units.
const std::string kFamily =                                    // man ZWJ woman ZWJ girl
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
const std::string kClef = "\xF0\x9D\x84\x9E";  // one supplementary character

// Holds the controller ahead of the tester, so the controller outlives the mounted field. The
// change callback keeps this object's address, so a Field must stay where it was built.
struct Field {
  TextEditingController ctl;
  WidgetTester t;
  std::vector<std::string> changes;
  // Sets the key, controller and change handler itself, so values passed for these are lost. The
  // closing tap gives the field focus, and keys sent afterwards reach it.
  explicit Field(TextFieldOptions o) {
    o.key = Key("f");
    o.controller = &ctl;
    o.onChanged = [this](const std::string& s) { changes.push_back(s); };
    t.pumpWidget(Center(SizedBox({.width = 300, .child = TextField(std::move(o))})));
    t.tap(Key("f"));
  }
  bool shows(const std::string& text) {
    t.pump();
    return t.exists(byText(text));
  }
  // Reads the value the first text field offers to assistive tools. "?" stands for no field or no
  // value, which keeps both apart from an empty text.
  std::string fieldValue() {
    t.pump();
    SemanticsNode tree = collectSemantics(t.view());
    for (const auto* n : flattenSemantics(tree))
      if (n->data.role == SemanticsRole::textField) return n->data.value.value_or("?");
    return "?";
  }
};

TEST(TextComposing, APreEditShowsUnderlinedAndOnlyTheCommitCounts) {
  std::vector<TextEditingValue> seen;
  // Records each value the formatter is given before changing it, so the test can check later that
  // none was still being composed.
  Field f({.formatters = {{.format = [&](const TextEditingValue&, TextEditingValue v) {
             seen.push_back(v);
             v.text = upperCase(v.text, "en");
             return v;
           }}}});
  f.t.typeText("a");
  f.t.enterComposing("n");
  f.t.enterComposing("ni");
  // The typed "a" went through the formatter and became "A", while the pre-edit "ni" is shown as
  // it is. It covers bytes 1 to 3, just after the A.
  EXPECT_EQ(f.ctl.text(), "Ani");
  EXPECT_EQ(f.ctl.composing(), (TextRange{1, 3}));
  EXPECT_EQ(f.fieldValue(), "A") << "assistive tools read committed text only";
  bool underlined = false;
  f.t.pump();
  auto rec = f.t.paint();
  for (const auto& c : rec.calls())
    if (c.paragraph)
      for (const auto& s : c.paragraph->spans())
        underlined |= s.text == "ni" && s.style.decoration == TextDecoration::underline;
  EXPECT_TRUE(underlined);

  f.t.commitComposing("\xE4\xBD\xA0");
  EXPECT_EQ(f.ctl.text(), "A\xE4\xBD\xA0");
  EXPECT_TRUE(f.ctl.composing().empty());
  EXPECT_EQ(f.ctl.cursor(), f.ctl.text().size());
  // Two commits, two reports: neither "n" nor "ni" reached the change handler.
  EXPECT_EQ(f.changes, (std::vector<std::string>{"A", "A\xE4\xBD\xA0"}));
  for (const auto& v : seen) EXPECT_FALSE(v.composingNow()) << v.text;

  // A cancelled pre-edit leaves nothing behind and says nothing.
  f.t.enterComposing("x");
  // An empty pre-edit cancels the composition, removing the x from the shown text without a change
  // being reported.
  f.t.enterComposing("");
  EXPECT_EQ(f.ctl.text(), "A\xE4\xBD\xA0");
  f.t.enterComposing("b");
  // Without an argument the current pre-edit is committed, and it passes through the formatter
  // like typed text, so "b" arrives as "B".
  f.t.commitComposing();
  // The literal is split because in "\xA0B" the B would be taken as another hex digit of the
  // escape.
  EXPECT_EQ(f.ctl.text(),
            "A\xE4\xBD\xA0"
            "B");
  EXPECT_EQ(f.changes.size(), 3u);
}

TEST(TextLength, UnitsCountWhatTheyName) {
  struct Case {
    std::string text;
    size_t graphemes, codePoints, utf16;
  };
  for (const auto& c : std::vector<Case>{{"", 0, 0, 0},
                                         {"a\xC3\xA9", 2, 2, 2},
                                         {"e\xCC\x81", 1, 2, 2},  // e + combining acute
                                         {kFlag, 1, 2, 4},
                                         {kFamily, 1, 5, 8},
                                         {kClef, 1, 1, 2}}) {
    SCOPED_TRACE(c.text);
    // Without a unit, graphemes are counted: "e" with a combining accent is 1 here, but 2 in both
    // other units.
    EXPECT_EQ(countText(c.text), c.graphemes);
    EXPECT_EQ(countText(c.text, LengthUnit::codePoints), c.codePoints);
    EXPECT_EQ(countText(c.text, LengthUnit::utf16), c.utf16);
  }
}

TEST(TextLength, MaxLengthTakesWholeCharactersAndTheCounterFollows) {
  Field f({.maxLength = 3});
  for (const auto& ch : {std::string("a"), kFlag, kFamily, std::string("b")})
    f.t.sendKey(ch, ch);  // each arrives whole, as an input method commits it
  EXPECT_EQ(f.ctl.text(), "a" + kFlag + kFamily);
  EXPECT_TRUE(f.shows("3/3"));
  EXPECT_EQ(f.changes.size(), 3u) << "the refused fourth changes nothing";

  // A paste is cut where a character ends, never inside a flag.
  f.t.enterText(Key("f"), "");
  // x, y and the flag use up the limit of 3, so the family is dropped as a whole.
  f.t.sendKey("Paste", "xy" + kFlag + kFamily);
  EXPECT_EQ(f.ctl.text(), "xy" + kFlag);
  EXPECT_EQ(f.ctl.cursor(), f.ctl.text().size());
  // Typing in the middle of a full field is refused; deleting still works.
  f.t.sendKey("Home");
  // The caret is at the start of a full field. Refusing the z keeps the existing text; trimming
  // the end to make room would have lost the flag.
  f.t.sendKey("z", "z");
  EXPECT_EQ(f.ctl.text(), "xy" + kFlag);
  f.t.sendKey("Delete");
  EXPECT_EQ(f.ctl.text(), "y" + kFlag);
  EXPECT_TRUE(f.shows("2/3"));
}

TEST(TextLength, Utf16LimitCountsASupplementaryCharacterAsTwo) {
  Field f({.maxLength = 3, .lengthUnit = LengthUnit::utf16});
  f.t.sendKey("Paste", kClef + kClef);
  // Each clef takes two units. The second would bring the count to 4, over the limit of 3, and
  // half of it would be an invalid character, so it is refused and the count stays at 2.
  EXPECT_EQ(f.ctl.text(), kClef);
  EXPECT_TRUE(f.shows("2/3"));
}

TEST(TextCounter, HiddenOrBuiltByTheCallerAndLiveOnlyAtTheLimit) {
  {
    Field f({.maxLength = 2, .counter = TextFieldCounter::none()});
    f.t.typeText("ab");
    EXPECT_FALSE(f.shows("2/2"));
  }
  // The builder gets the current count and the limit, so one typed character gives 2 - 1, shown as
  // "1 left".
  Field f({.maxLength = 2, .counter = TextFieldCounter::custom([](size_t n, size_t max) {
                             return Text(std::to_string(max - n) + " left");
                           })});
  // Looks for a node that is both live and labelled by this counter. Being live just at the limit
  // spares the listener an announcement after every keystroke.
  auto liveCounter = [&] {
    f.t.pump();
    SemanticsNode tree = collectSemantics(f.t.view());
    for (const auto* n : flattenSemantics(tree))
      if (n->data.live && n->data.label.find("left") != std::string::npos) return true;
    return false;
  };
  f.t.typeText("a");
  EXPECT_TRUE(f.shows("1 left"));
  EXPECT_FALSE(liveCounter());
  f.t.typeText("b");
  EXPECT_TRUE(f.shows("0 left"));
  EXPECT_TRUE(liveCounter());
}

TEST(TextFormatters, AllowOnlyDropsWhatItRefusesAndKeepsTheCaret) {
  auto number = CharClass::digits() | CharClass::of(".,");
  for (bool pasted : {false, true}) {
    SCOPED_TRACE(pasted ? "pasted" : "typed");
    // A paste hands the formatter all five characters together, while typing hands over one at a
    // time; both must drop the "a" and leave the caret at 4.
    Field f({.formatters = {allowOnly(number)}});
    if (pasted)
      f.t.sendKey("Paste", "12a.5");
    else
      f.t.typeText("12a.5");
    EXPECT_EQ(f.ctl.text(), "12.5");
    EXPECT_EQ(f.ctl.cursor(), 4u);
  }
  // Inside the text, the caret stays after what was kept.
  Field f({.formatters = {denyOnly(CharClass::of(" "))}});
  f.t.typeText("ad");
  f.t.sendKey("ArrowLeft");
  // The caret stands at 1, between a and d. The paste loses its space and adds two characters, so
  // the caret belongs at 1 + 2 = 3; counting the dropped space would put it at 4, after the d.
  f.t.sendKey("Paste", "b c");
  EXPECT_EQ(f.ctl.text(), "abcd");
  EXPECT_EQ(f.ctl.cursor(), 3u);
}

// Where a field's text is drawn: its box (the clip it draws inside) and the text's rectangle, in
// root coordinates, read from the painted calls.
struct DrawnText {
  Rect box, text;
  std::shared_ptr<const Paragraph> paragraph;  // kept alive beyond the painted calls
};
// Walks the calls in drawing order, tracking translation and clip, and returns the first paragraph
// with exactly this text, or nothing if it was not drawn. Other transforms are not tracked.
std::optional<DrawnText> drawnText(const RecordingCanvas& canvas, const std::string& text) {
  using Op = RecordingCanvas::Call::Op;
  std::vector<std::pair<Offset, Rect>> stack;
  Offset at;
  // So large that text drawn before any clipRect counts as unclipped.
  Rect clip{-1e9, -1e9, 2e9, 2e9};
  for (const auto& c : canvas.calls()) {
    // Translation and clip are saved together, because a restore brings back both.
    if (c.op == Op::save) stack.push_back({at, clip});
    if (c.op == Op::restore && !stack.empty()) {
      std::tie(at, clip) = stack.back();
      stack.pop_back();
    }
    if (c.op == Op::translate) at = at + Offset{c.a, c.b};
    // The newest clip replaces the one before without being intersected with it, so the result is
    // the innermost box around the text, moved into root coordinates by the current translation.
    if (c.op == Op::clipRect)
      clip = {at.x + c.rect.x, at.y + c.rect.y, c.rect.width, c.rect.height};
    if (c.op == Op::drawParagraph && c.text == text) {
      const Size size = c.paragraph->size();
      return DrawnText{clip, {at.x + c.a, at.y + c.b, size.width, size.height}, c.paragraph};
    }
  }
  return std::nullopt;
}

// A field runs in the interface language's direction: its hint and its text start at the right
// edge in Urdu and Arabic, at the left in English, and a line of Urdu keeps its whole height.
TEST(TextFieldDirection, TextStartsAtTheLanguagesStartEdgeAndKeepsItsHeight) {
  const std::string urdu =
      "\u0627\u067E\u0646\u06D2 VPN \u062A\u0644\u0627\u0634 "
      "\u06A9\u0631\u06CC\u06BA";
  // Starts with Latin letters, and the address typed in the Arabic case has nothing else, so a
  // direction guessed from the text would come out left to right. Both must still run right to
  // left, since the language decides.
  const std::string arabic = "VPN \u0644\u0627 \u064A\u062A\u0635\u0644";
  const struct {
    const char* locale;
    TextDirection direction;
    std::string hint, typed;
  } cases[] = {
      {"ur", TextDirection::rtl, urdu, "VPN \u06A9\u06CC"},
      {"ar", TextDirection::rtl, arabic, "demo@quelvovpn.test"},
      {"en", TextDirection::ltr, "Search your VPNs", "demo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    TextEditingController ctl;
    WidgetTester t;
    // Set before mounting, so the field's first layout already uses the language's direction.
    t.setLocale(c.locale, c.direction);
    t.pumpWidget(Center(
        SizedBox({.width = 300,
                  .child = TextField({.key = Key("f"), .controller = &ctl, .hint = c.hint})})));
    for (const std::string& shown : {c.hint, c.typed}) {
      // The hint is examined first, while the field is empty; the second round fills in the text,
      // which takes the hint's place.
      if (shown == c.typed) {
        ctl.setText(c.typed);
        t.pump();
      }
      const auto drawn = drawnText(t.paint(), shown);
      ASSERT_TRUE(drawn) << shown;
      // Belongs to the paragraph, which the drawn result keeps alive through its shared pointer.
      PangoLayout* layout = drawn->paragraph->layout();
      EXPECT_EQ(pango_layout_get_line_readonly(layout, 0)->resolved_dir,
                c.direction == TextDirection::rtl ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR)
          << shown;
      const Rect box = drawn->box, text = drawn->text;
      // The text must touch the edge where reading starts, within a pixel for rounding: its right
      // edge in Urdu and Arabic, its left in English.
      if (c.direction == TextDirection::rtl)
        EXPECT_NEAR(text.x + text.width, box.x + box.width, 1) << shown;
      else
        EXPECT_NEAR(text.x, box.x, 1) << shown;
      // The box clips what is drawn, so text reaching more than half a pixel below it would lose
      // the foot of its letters.
      EXPECT_GE(box.y + box.height, text.y + text.height - 0.5) << shown;
    }
  }
}

// Beside a search icon an Arabic hint still stands whole against the field's right edge.
TEST(TextFieldDirection, ARightToLeftHintBesideAnIconShowsWholeOnItsStartSide) {
  const std::string hint =
      "\u0627\u0628\u062d\u062b \u0641\u064a \u0634\u0628\u0643\u0627\u062a VPN "
      "\u0627\u0644\u062e\u0627\u0635\u0629 \u0628\u0643";
  WidgetTester t;
  t.setLocale("ar", TextDirection::rtl);
  t.pumpWidget(Center(SizedBox(
      {.width = 360,
       .child = TextField({.key = Key("f"), .hint = hint, .prefixIcon = Icons::search})})));
  const auto drawn = drawnText(t.paint(), hint);
  ASSERT_TRUE(drawn);
  const Rect box = drawn->box, text = drawn->text;
  EXPECT_GE(box.y + box.height, text.y + text.height - 0.5) << "cut at the foot";
  EXPECT_NEAR(text.x + text.width, box.x + box.width, 1);
  // Together with the matching right edges above, this shows that the whole width of the hint fits
  // into the space the icon leaves.
  EXPECT_GE(text.x, box.x - 0.5) << "runs past its start";
}

}  // namespace
}  // namespace quelvo
