#include "widgets/referral/invite_gift_mark.h"

#include "widgets/basic.h"
#include "widgets/icon_mark.h"
#include "widgets/text.h"

namespace quelvo {
namespace {
const IconData kInviteGift{0xe8f6};
}  // namespace

Widget InviteGiftMark(double size, double iconSize) {
  return IconMark(
      size, {.color = kInviteViolet.withOpacity(0.25), .radius = BorderRadius::circular(size / 2)},
      Icon(kInviteGift, {.size = iconSize, .color = kInviteViolet}));
}

}  // namespace quelvo
