#pragma once
// Tells a follower when the tunnel may have changed, so it re-reads the status then and not on a
// beat: the daemon's status events, this app's own connects and stops, the daemon going and coming
// back. Only where the daemon offers no events does it fall back to a beat.
#include <functional>

#include "foundation/notifier.h"
#include "foundation/scheduler.h"

namespace quelvo {

inline constexpr Duration kTunnelBeatWithoutEvents{5000};

// Starts the daemon's status feed if it is not open; `changed` runs on the event loop for as long
// as the subscription lives, and every `beat` where the daemon offers no events.
[[nodiscard]] Subscription followTunnelChanges(std::function<void()> changed,
                                               Duration beat = kTunnelBeatWithoutEvents);

}  // namespace quelvo
