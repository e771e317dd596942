#pragma once
// The live probes a connection check and the fixer's measurement run, the device-link test and
// the fast offline test home runs beside a connect from off. Every probe is bounded by 6 s and
// answers "no answer" instead of failing (only `resolves` raises).
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "services/connection_check/connection_trace.h"
#include "services/my_vpn/tunnel_adapter_state.h"
#include "services/my_vpn/tunnel_status.h"

namespace quelvo {

inline constexpr auto kConnectionProbeLimit = std::chrono::seconds(6);

struct ConnectionProbes {
  std::function<TunnelAdapterState()> tunnelAdapter;  // optional
  std::function<Task<std::optional<bool>>()> tunnelUp;
  std::function<Task<bool>()> deviceLinkUp;
  std::function<Task<bool>(std::string host)> resolves;
  std::function<Task<std::optional<std::string>>()> apiReachable;
  std::function<Task<std::optional<ConnectionTrace>>()> trace;
  std::function<Task<std::optional<bool>>()> routesCaptured;  // optional
  std::function<Task<bool>()> splitOthersDirect;              // optional
};

struct ConnectionCheckRunResult;
struct ConnectionCheckRunArgs;

struct LiveProbeArgs {
  std::function<Task<std::optional<bool>>()> routesCaptured;
  std::function<Task<bool>()> splitOthersDirect;
  std::function<TunnelAdapterState()> tunnelAdapter;
};

class ConnectionCheck {
 public:
  using StatusReader = Task<TunnelStatus> (*)();
  using InterfaceNames = std::function<Task<std::optional<std::vector<std::string>>>()>;

  // Builds the set; no I/O.
  static ConnectionProbes liveProbes(StatusReader status, LiveProbeArgs args = {});
  static Task<std::optional<bool>> deviceLinkStatus(InterfaceNames interfaceNames = nullptr);
  static Task<bool> deviceLinkUp();
  static bool hasDeviceLink(const std::vector<std::string>& names);
  // True only when the device is certainly without internet.
  static Task<bool> definitelyOffline();
  // The trace endpoints raced, primary and secondary at once; the first trace wins.
  static Task<std::optional<ConnectionTrace>> traceRace();
  // The API base candidate that answers; none on any failure.
  static Task<std::optional<std::string>> apiReachable();

  // ---- the check's run (connection_check.h) ----
  static Task<ConnectionCheckRunResult> run(ConnectionProbes probes, std::string protocol,
                                            std::string serviceId, ConnectionCheckRunArgs args);
  // The distinct, non-empty hosts of the API base candidates, in candidate order.
  static std::vector<std::string> dnsHosts();
  // The public address last seen while the tunnel was down; outlives every check.
  static std::string& _lastDirectIp();
  // The client identity's install kind, loaded once while it is still empty.
  static Task<std::string> installChannel();
};

}  // namespace quelvo
