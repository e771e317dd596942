#pragma once
// The frame of the account's list pages (history, subscriptions, renewal): a centred column of
// limited width that scrolls under a transparent bar with a back button.
#include <string>

#include "widgets/basic.h"

namespace quelvo {

// `content` centred at most `maxWidth` wide, padded below the bar, in a vertical scroll.
Widget UnderBarScroll(BuildContext& context, double maxWidth, Widget content, Key key = {});

// `body` on the plain background with the titled bar over its top; the back button pops.
Widget BackBarPage(BuildContext& context, const std::string& title, Key backKey, Widget body,
                   Key pageKey);

// `body` filling the page with `bar` over its top; a tap outside a field takes the focus away.
Widget UnfocusingBarStack(BuildContext& context, Widget body, Widget bar);

}  // namespace quelvo
