/*
 * Draws the gift in full referral violet on a mark of the same violet at a quarter of its opacity;
 * a corner radius of half the size turns the square into a circle, so size 40 gets radius 20.
 */
#include "widgets/referral/invite_gift_mark.h"

#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/icon_mark.h"
#include "widgets/signal_colors.h"
#include "widgets/text.h"

namespace quelvo {
namespace {}  // namespace

Widget InviteGiftMark(double size, double iconSize) {
  return IconMark(
      size,
      {.color = signal_colors::referralViolet.withOpacity(0.25),
       .radius = BorderRadius::circular(size / 2)},
      Icon(app_icons::gift, {.size = iconSize, .color = signal_colors::referralViolet}));
}

}  // namespace quelvo
