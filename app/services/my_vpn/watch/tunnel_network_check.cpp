/*
 * Collects what happens between a network event and its verdict and sends it as a single property
 * object. The constructor fixes the trigger and the start time, noteStatus() records a drop in
 * between, and finish() adds the outcome and hands everything to ConnectionEvents; the other tasks
 * complete at once.
 */
#include "services/my_vpn/watch/tunnel_network_check.h"

#include <chrono>

#include "services/my_vpn/events/connection_events.h"

namespace quelvo {

Task<std::shared_ptr<TunnelNetworkCheck>> TunnelNetworkCheck::begin(NetworkWakeEvent event) {
  return readyTask(std::make_shared<TunnelNetworkCheck>(std::move(event)));
}

Task<void> TunnelNetworkCheck::noteEvent() { return readyTask(); }

Task<void> TunnelNetworkCheck::reportWhileClosed() { return readyTask(); }

TunnelNetworkCheck::TunnelNetworkCheck(NetworkWakeEvent event)
    : trigger_(event.name()), asleep_(event.asleep), startedAt_(scheduler().now()) {}

void TunnelNetworkCheck::noteStatus(bool connected) {
  // One drop is remembered for good: a later connected status does not clear it, and nothing
  // counts after finish().
  if (!finished_ && !connected) statusChanged_ = true;
}

Task<void> TunnelNetworkCheck::takeSnapshot() { return readyTask(); }

Task<void> TunnelNetworkCheck::finish(std::string action, std::string protocol, std::string result,
                                      std::optional<std::string> skipped) {
  if (finished_) return readyTask();
  finished_ = true;
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::seconds>(scheduler().now() - startedAt_).count();
  VpnEventProps props = VpnEventProps::object();
  props["trigger"] = trigger_;
  // Present only when the event carried a sleep estimate; the cast drops fractions, so 85.9 s is
  // sent as 85.
  if (asleep_)
    props["asleep_s"] = std::chrono::duration_cast<std::chrono::seconds>(*asleep_).count();
  props["result"] = std::move(result);
  props["action"] = std::move(action);
  if (skipped) props["skipped"] = std::move(*skipped);
  props["protocol"] = std::move(protocol);
  props["platform"] = "linux";
  props["check_after_s"] = elapsed;
  props["ne_status_changed"] = statusChanged_;
  return ConnectionEvents::tunnelNetworkCheck(std::move(props));
}

}  // namespace quelvo
