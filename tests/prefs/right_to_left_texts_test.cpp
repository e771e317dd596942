#include <gtest/gtest.h>
#include <pango/pango.h>

#include <regex>
#include <string>
#include <vector>

#include "localization/translations.h"
#include "quelvo_build_paths.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/paragraph.h"
#include "widgets/paragraph_shaping.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

// Every Arabic and Urdu text, its values filled with Latin ones (a method, a store, an address),
// is laid out right to left on every line, also the many that open with a Latin word.
TEST(RightToLeftTexts, EveryArabicAndUrduTextRunsRightToLeft) {
  const std::regex placeholder("\\{[A-Za-z0-9_]*\\}");
  const std::string value = bidiIsolated("Visa card@example.com");
  for (const char* code : {"ar", "ur"}) {
    std::vector<std::string> problems;
    const auto texts =
        loadTranslationFolder(std::string(QUELVO_SOURCE_DIR "/assets/i18n/") + code, &problems);
    ASSERT_TRUE(problems.empty()) << problems.front();
    ASSERT_GT(texts.size(), 1000u) << code;
    WidgetTester t;
    t.setLocale(code, TextDirection::rtl);
    int leftToRight = 0;
    for (const auto& [key, text] : texts) {
      if (text.empty()) continue;
      const std::string shown = std::regex_replace(text, placeholder, value);
      t.pumpWidget(SizedBox({.width = 300, .child = Text(shown, {.key = Key("t")})}));
      const ShapedText shaped = shapedTextOf(*t.find(Key("t"))->renderObject());
      ASSERT_NE(shaped.paragraph, nullptr) << key;
      PangoLayout* layout = shaped.paragraph->layout();
      for (int i = 0; i < pango_layout_get_line_count(layout); ++i) {
        if (pango_layout_get_line_readonly(layout, i)->resolved_dir == PANGO_DIRECTION_RTL)
          continue;
        ADD_FAILURE() << code << " " << key << " line " << i << " runs left to right: " << text;
        if (++leftToRight >= 5) return;
        break;
      }
    }
  }
}

// Where the layout asks for left to right (an address shown on its own), it keeps it.
TEST(RightToLeftTexts, AGivenDirectionWinsOverTheFirstLetter) {
  struct Case {
    std::string text;
    TextDirection direction;
    PangoDirection resolved;
  } cases[] = {
      {"VPN \u0644\u0627 \u064A\u062A\u0635\u0644", TextDirection::rtl, PANGO_DIRECTION_RTL},
      {"\u0645\u0631\u062D\u0628\u0627 demo", TextDirection::ltr, PANGO_DIRECTION_LTR},
      {"demo@quelvovpn.test", TextDirection::ltr, PANGO_DIRECTION_LTR},
  };
  for (const auto& c : cases) {
    Paragraph p({TextSpan{.text = c.text}}, {}, {.direction = c.direction});
    EXPECT_EQ(pango_layout_get_line_readonly(p.layout(), 0)->resolved_dir, c.resolved) << c.text;
  }
}

}  // namespace
}  // namespace quelvo
