#pragma once
// Waits for the navigator behind a global key, for code that runs outside any page (start steps,
// link openers, notification taps).
#include <chrono>

#include "foundation/task.h"
#include "widgets/key.h"

namespace quelvo {

class NavigatorState;

inline constexpr auto kNavigatorWaitLimit = std::chrono::seconds(10);
inline constexpr auto kNavigatorPollInterval = std::chrono::milliseconds(50);

// The navigator state behind key: at once when it exists, else looked for every 50 ms; null after
// 10 s. Never fails.
Task<NavigatorState*> navigatorWhenReady(GlobalKey key);
// The navigator state behind key now, or null.
NavigatorState* navigatorOfKey(const GlobalKey& key);

}  // namespace quelvo
