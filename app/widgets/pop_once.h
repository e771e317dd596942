#pragma once
// Closing a sheet or popup that several controls (and a dismissal) may each try to close.
#include <memory>

#include "widgets/element.h"

namespace quelvo {

// Pops the route `context` sits in while `open` holds true, and clears it: a second tap, or a tap
// after a dismissal cleared it, leaves the page beneath alone. Without a flag it always pops.
void popOnce(BuildContext& context, const std::shared_ptr<bool>& open);

}  // namespace quelvo
