#pragma once
// Whether the running tunnel carries traffic, and what to do about one that does not: reconnect
// at once (a few times), give up for now, or reconnect after a growing pause. The caller (the home
// screen) asks for a verdict, carries out the action and tells the watchdog when sessions start
// and recoveries begin; the watchdog itself sends nothing and reconnects nothing.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/scheduler.h"
#include "foundation/task.h"

namespace quelvo {

constexpr auto kHealthSettle = std::chrono::seconds(2);
constexpr auto kHealthProbeSpacing = std::chrono::seconds(3);
constexpr int kHealthTrafficProbes = 2;
constexpr int kHealthQuickRetries = 6;
constexpr auto kHealthNetworkChangeInterval = std::chrono::seconds(600);
inline constexpr std::array<std::chrono::seconds, 4> kHealthBackoff{
    std::chrono::seconds(120), std::chrono::seconds(300), std::chrono::seconds(900),
    std::chrono::seconds(1800)};

enum class TunnelHealth { alive, dead, unknown };
enum class TunnelHealthAction { none, reconnect, giveUp };

// "TunnelHealth.dead", "TunnelHealthAction.giveUp".
std::string toString(TunnelHealth health);
std::string toString(TunnelHealthAction action);
// "none", "reconnect", "give_up".
std::string_view wireName(TunnelHealthAction action);
// "alive", "dead", "unknown".
std::string_view wireName(TunnelHealth health);

class TunnelHealthWatchdog {
 public:
  // Answers whether traffic flows through the tunnel / whether the device has a network at all.
  using Probe = std::function<Task<bool>()>;
  using Test = std::function<bool()>;

  // `connected`: the caller is alive and shows the tunnel as connected; `busy`: a tunnel
  // operation is in flight.
  TunnelHealthWatchdog(Probe trafficProbe, Probe networkProbe, Test connected, Test busy);

  // At most one inspection per session; one that outlives its session, or finds the caller
  // busy or not connected, answers unknown.
  Task<TunnelHealth> inspect(bool settle = true);
  TunnelHealthAction decide(TunnelHealth health);
  void sessionStarted();
  void userConnected();
  bool beginRecovery();
  // "network_change" or "wake"; true when taken as the reason of the next dead verdict.
  bool networkChanged(std::string reason);

  // Why the last reconnect was ordered: "dead", "backoff" or a network change's reason.
  const std::string& reason() const;
  std::optional<MonoTime> nextRetryAt() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace quelvo
