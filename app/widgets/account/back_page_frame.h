#pragma once
// The account frame of a page whose leading button is the back arrow.
#include <functional>

#include "widgets/account/account_page_frame.h"

namespace quelvo {

// `options` with the back arrow, keyed backKey and running onBack, as the leading button.
Widget BackPageFrame(Key backKey, std::function<void()> onBack, AccountPageFrameOptions options);

}  // namespace quelvo
