// The round place flag: a flag for two-letter codes, else the initial; dimmed at 55 %.
#include "widgets/home/service_place_flag.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/image_data.h"

namespace quelvo {
namespace {

// Tells a flag from an initial by what is painted: a flag leaves one drawImage call in the
// recording, an initial leaves none and shows up as text. The first test uses this helper on a
// table of codes and names, the second compares the opacity of two initials.
std::vector<std::string> imagesOf(const RecordingCanvas& canvas) {
  std::vector<std::string> names;
  // A call without an image still adds an empty name, so the number of names equals the number of
  // image calls.
  for (auto& c : canvas.calls())
    if (c.op == RecordingCanvas::Call::Op::drawImage) names.push_back(c.image ? c.image->name : "");
  return names;
}

TEST(ServicePlaceFlag, ShowsAFlagOnlyForATwoLetterCodeAndOtherwiseTheInitial) {
  struct Case {
    std::optional<std::string> code;
    std::string name;
    std::optional<std::string> initial;  // none: a flag
  };
  // A three-letter, one-letter or empty code counts as no code. The name is then trimmed and its
  // first character put in upper case; the Í takes two bytes in UTF-8, so cutting off one byte
  // would break it. A blank name gives a question mark.
  const std::vector<Case> cases = {
      {"no", "Norway", std::nullopt},
      {"NO", "Norway", std::nullopt},
      {"GBR", "united kingdom", "U"},
      {std::nullopt, "norway", "N"},
      {"", "  ísland ", "Í"},
      {std::nullopt, "   ", "?"},
      {"d", "", "?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " / " + c.code.value_or("none"));
    WidgetTester t;
    t.pumpWidget(Center(
        ServicePlaceFlag({.key = Key("flag"), .countryCode = c.code, .name = c.name, .size = 32})));
    EXPECT_EQ(t.sizeOf(Key("flag")), (Size{32, 32}));
    const auto images = imagesOf(t.paint());
    if (c.initial) {
      EXPECT_TRUE(images.empty());
      EXPECT_EQ(t.textOf(Key("flag")), *c.initial);
      EXPECT_EQ(t.colorOf(byTypeName("Text")), Color::argb(0xFF789BDD));
    } else {
      ASSERT_EQ(images.size(), 1u);
      // Both flag rows are Norway, written "no" and "NO", so one lower-case file name serves for
      // both.
      EXPECT_EQ(images[0], "/usr/share/iso-flags-svg/country-squared/no.svg");
      EXPECT_EQ(t.textOf(Key("flag")), "");
    }
  }
}

TEST(ServicePlaceFlag, ADimmedFlagIsDrawnAtFiftyFivePercent) {
  WidgetTester t;
  // Without codes both places draw initials, and the different letters O and B let each opacity be
  // looked up by text.
  t.pumpWidget(Center(Column({
      ServicePlaceFlag({.key = Key("dim"), .name = "Oslo", .dimmed = true}),
      ServicePlaceFlag({.key = Key("plain"), .name = "Bergen"}),
  })));
  EXPECT_DOUBLE_EQ(t.opacityOf(byText("O")), 0.55);
  EXPECT_DOUBLE_EQ(t.opacityOf(byText("B")), 1.0);
}

}  // namespace
}  // namespace quelvo
