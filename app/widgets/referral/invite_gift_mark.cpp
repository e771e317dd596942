#include "widgets/referral/invite_gift_mark.h"

#include "widgets/basic.h"
#include "widgets/text.h"

namespace quelvo {
namespace {
const IconData kInviteGift{0xe8f6};
}  // namespace

Widget InviteGiftMark(double size, double iconSize) {
  return Container({.width = size,
                    .height = size,
                    .decoration = BoxDecoration{.color = kInviteViolet.withOpacity(0.25),
                                                .radius = BorderRadius::circular(size / 2)},
                    .alignment = Alignment::center(),
                    .child = Icon(kInviteGift, {.size = iconSize, .color = kInviteViolet})});
}

}  // namespace quelvo
