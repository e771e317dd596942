// The custom preset page in a 400 x 720 window: saves custom_preset_empty.png (a new preset with
// the example lines) and custom_preset_invalid.png (save pressed on a line that is no target).
#include <gtest/gtest.h>

#include "localization/translations.h"
#include "pages/settings/custom_preset_page.h"
#include "support/screen_shots.h"
#include "widgets/split/location_split_theme.h"

namespace quelvo {
namespace {

// Given without an alpha byte and used with a wider third argument to shoot(), 40, than the fill
// colours of the neighbouring screen tests.
constexpr uint32_t kAccent = 0x6FA0FF;

class CustomPresetScreens : public testing::ScreenTest {
 protected:
  // Searches the element tree depth first and returns the first matching state, or null when no
  // such page is open. The element owns the state, so the pointer is good only until the page
  // closes.
  CustomPresetPageState* state() {
    CustomPresetPageState* found = nullptr;
    // A std::function, because the lambda has to name itself to recurse.
    std::function<void(Element&)> walk = [&](Element& e) {
      // visitChildren still goes on to the siblings after a match; this return keeps them from
      // overwriting it.
      if (found) return;
      if (auto* se = dynamic_cast<StatefulElement*>(&e)) {
        found = dynamic_cast<CustomPresetPageState*>(&se->state());
        if (found) return;
      }
      e.visitChildren(walk);
    };
    if (auto* r = host->view().rootElement()) walk(*r);
    return found;
  }
};

TEST_F(CustomPresetScreens, EmptyAndWithAnInvalidLine) {
  open(kCustomPresetPageRoute, SplitTheme(MakeCustomPresetPage(std::nullopt, {})));
  ASSERT_TRUE(driver->waitFor("custom-preset-targets"));
  EXPECT_GT(shoot("custom_preset_empty.png", kAccent, 40), 0.0005);
  backToFirst();

  TrafficPreset edited;
  edited.id = "custom:5";
  edited.name = "Work";
  // Only the second entry is no target, as it carries a path, so the error must name x.com/path
  // and not the first line.
  edited.domains = {"intranet.example.com", "x.com/path"};
  open(kCustomPresetPageRoute, SplitTheme(MakeCustomPresetPage(edited, [] {})));
  ASSERT_TRUE(driver->waitFor("custom-preset-delete-button"));
  CustomPresetPageState* page = state();
  ASSERT_NE(page, nullptr);
  // Calls the page's save directly, without a tap on its button.
  page->_save();
  ASSERT_TRUE(settleUntil([&] { return page->targetsError.has_value(); }));
  EXPECT_EQ(page->targetsError, trArgs("location_split_invalid_line", {"x.com/path"}));
  EXPECT_GT(shoot("custom_preset_invalid.png", kAccent, 40), 0.0005);
  backToFirst();
}

}  // namespace
}  // namespace quelvo
