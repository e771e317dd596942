#pragma once
// The trial's full pages that the system back never pops: a back is a choice the page makes.
#include <functional>

#include "widgets/element.h"

namespace quelvo {

// A refused back runs onBack (which checks that its page is still mounted where it must).
Widget NopayBackHeld(std::function<void()> onBack, Widget child);

// The same on the trial's dark ground: the kit's texts take the light colour whatever theme is
// above.
Widget NopayBackHeldDark(BuildContext& context, std::function<void()> onBack, Widget child);

}  // namespace quelvo
