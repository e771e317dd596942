#pragma once
// Feeds the desktop life-cycle source into the toolkit's states: resumed while the window is shown
// and focused, inactive while shown without focus, hidden then paused while hidden to the tray or
// minimised, detached when the application ends.
#include "channels/app_lifecycle.h"
#include "foundation/notifier.h"
#include "widgets/lifecycle.h"

namespace quelvo {

LifecycleState toolkitState(AppLifecycleState s);
// Moves target to source's state now and on every change.
[[nodiscard]] Subscription followDesktopLifecycle(AppLifecycle& source,
                                                  AppLifecycleNotifier& target = appLifecycle());

}  // namespace quelvo
