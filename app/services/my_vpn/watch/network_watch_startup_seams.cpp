/*
 * Connects the start-up's network hooks to the wake watch: listen() wraps a start-up listener so
 * that it receives a NetworkWakeKind in place of the event, and the caller gets the Subscription
 * back.
 */
#include "services/my_vpn/watch/network_watch_startup_seams.h"

#include <functional>
#include <utility>

#include "services/my_vpn/watch/network_wake_watch.h"
#include "services/my_vpn/watch/tunnel_network_check.h"
#include "services/startup/startup_seams.h"

namespace quelvo {

namespace {

NetworkWakeKind kindOf(const NetworkWakeEvent& event) {
  return event.reason == NetworkWakeReason::woke ? NetworkWakeKind::wake
                                                 : NetworkWakeKind::networkChange;
}

Subscription listen(std::function<void(NetworkWakeKind)> listener) {
  return NetworkWakeWatch::events().addListener([listener = std::move(listener)] {
    // The notification has no payload, so the event is read from the watch; with none published
    // yet the listener is not called.
    if (const auto& event = NetworkWakeWatch::events().value()) listener(kindOf(*event));
  });
}

}  // namespace

void installNetworkWatchStartupSeams() {
  auto& s = startupSeams();
  s.listenNetworkWake.install(listen);
  s.startNetworkWakeWatch.install([] { NetworkWakeWatch::start(); });
  s.reportTunnelCheckWhileClosed.install(&TunnelNetworkCheck::reportWhileClosed);
}

}  // namespace quelvo
