#pragma once
// The home header's way to the referral programme: a round person-plus button with a purple dot,
// shown only while someone is signed in; it follows every account change.
#include <functional>

#include "widgets/basic.h"

namespace quelvo {

// onOpen pushes the referral page from the button's context.
Widget ReferralButton(std::function<void(BuildContext&)> onOpen, Key key = Key("home-referral"));

}  // namespace quelvo
