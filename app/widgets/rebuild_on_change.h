#pragma once
// A state that shows a notifier's data rebuilds on each of its changes, but only while mounted:
// a change that lands while the state is going builds nothing.
#include "foundation/notifier.h"
#include "widgets/element.h"

namespace quelvo {

// Ending the subscription ends the rebuilds; the state must outlive it.
[[nodiscard]] Subscription rebuildOnChange(const ChangeNotifier& source, StateBase& state);

}  // namespace quelvo
