#pragma once
// Closing a sheet or popup that several controls (and a dismissal) may each try to close.
#include <any>
#include <memory>
#include <optional>

#include "foundation/task.h"
#include "widgets/element.h"

namespace quelvo {

// Pops the route `context` sits in while `open` holds true, and clears it: a second tap, or a tap
// after a dismissal cleared it, leaves the page beneath alone. Without a flag it always pops.
void popOnce(BuildContext& context, const std::shared_ptr<bool>& open);

// Waits until the shown sheet or popup is closed, however it closes (a failure counts as closed),
// then clears `open` so that none of its controls pops again.
Task<void> clearOpenWhenClosed(Task<std::optional<std::any>> showing, std::shared_ptr<bool> open);

}  // namespace quelvo
