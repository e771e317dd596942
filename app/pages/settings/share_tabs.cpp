/*
 * Draws a row of equal-width tabs on a rounded track. The caller decides which tab is selected and
 * reacts to taps; nothing is remembered here.
 */
#include "pages/settings/share_tabs.h"

#include <utility>

#include "widgets/animation.h"
#include "widgets/app_colors.h"
#include "widgets/basic.h"
#include "widgets/signal_colors.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {
namespace {

constexpr Duration kShareTabLook{160};

}  // namespace

// The result is an Expanded, so it has to be placed directly in a row such as the one ShareTabs
// builds; the tabs then share its width equally.
Widget ShareTab(Key key, bool selected, const std::string& label, Widget content,
                std::function<void()> onTap) {
  return Expanded(MakeTvFocusable(
      {.key = std::move(key),
       .child = AnimatedContainer(
           {.duration = kShareTabLook,
            .height = 40,
            .decoration =
                BoxDecoration{.color = selected ? signal_colors::shareAccent : Colors::transparent,
                              .radius = BorderRadius::circular(10)},
            .alignment = Alignment::center(),
            .child = std::move(content)}),
       .onTap = std::move(onTap),
       .radius = 10,
       .semanticLabel = label}));
}

Widget ShareTabs(Widgets tabs, Key key) {
  // The outer radius of 14 is the tab's 10 plus the padding of 4, which keeps both curves
  // parallel.
  return Container({.key = std::move(key),
                    .padding = EdgeInsets::all(4),
                    .decoration = BoxDecoration{.color = app_colors::cardTint,
                                                .radius = BorderRadius::circular(14)},
                    .child = Row(std::move(tabs), {.spacing = 4})});
}

}  // namespace quelvo
