/*
 * Wraps a page's child in a keyed scroll view whose top padding follows the device's top inset.
 */
#include "pages/bar_page_scroll.h"

#include <utility>

#include "widgets/inherited.h"
#include "widgets/scroll.h"

namespace quelvo {
namespace {

constexpr double kBarPageBodyTop = 80;

}  // namespace

// The top padding is worked out on each call: a top inset of 24 gives 24 + 80 = 104.
Widget BarPageScroll(BuildContext& context, Key key, Widget child) {
  return ScrollView({.key = std::move(key),
                     .padding = EdgeInsets{.left = 16,
                                           .top = mediaOf(context).padding.top + kBarPageBodyTop,
                                           .right = 16,
                                           .bottom = 28},
                     .child = std::move(child)});
}

}  // namespace quelvo
