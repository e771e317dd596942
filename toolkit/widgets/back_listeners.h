#pragma once
// System back requests heard before the root navigator: a panel that lies over every route (the
// assistant's workspace sits above the root navigator) closes on back instead of the page below
// popping. Page-level refusals stay with PopScope.
#include <functional>

#include "foundation/notifier.h"

namespace quelvo {

// The listener answers true when it handled the request; the latest listener is asked first and
// the first true ends the request there.
[[nodiscard]] Subscription addRootBackListener(std::function<bool()> listener);
// Asked by the root navigator on a system back; true when a listener handled it.
bool dispatchRootBack();

}  // namespace quelvo
