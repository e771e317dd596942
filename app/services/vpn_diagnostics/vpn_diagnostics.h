#pragma once
// Each finished connect attempt the engine reports, classified and reported: the telemetry event
// "tunnel_verified" or "tunnel_dead" and a report at POST "/vpn/diagnostics". Also the device's
// network type and fresh attempt ids, which other events share.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_vpn/connect_result.h"

namespace quelvo {

inline constexpr auto kVpnDiagnosticsTimeout = std::chrono::seconds(10);

enum class VpnConnectOutcome { ok, noHandshake, handshakeNoRx, error };
std::string_view wireName(VpnConnectOutcome outcome);

// One reading of the tunnel's counters; the desktop takes none.
struct VpnCounterSample {
  int64_t sinceStartMs = 0;
  int64_t rxBytes = 0;
  int64_t txBytes = 0;
  int64_t handshakes = 0;
  bool first = true;
};

struct VpnDiagnosticsReport {
  std::string serviceId;
  std::string protocol;
  std::string attemptId;
  VpnConnectOutcome outcome = VpnConnectOutcome::error;
  int64_t endpointPort = 0;
  std::optional<int64_t> secondsToHandshake;
  int64_t rxBytes = 0;
  int64_t txBytes = 0;
  int64_t durationSec = 0;
  std::string networkType;
  std::string clientVersion;
  std::optional<std::string> errorText;

  nlohmann::ordered_json toJson() const;
};

struct VpnAttemptArgs {
  // Callers always give theirs; the default is never current.
  AccountRequestScope scope{-1, "", std::nullopt, -1};
  std::string attemptId;
  VpnBridgeOutcome outcome = VpnBridgeOutcome::errored;
  std::optional<std::string> owner;
  int64_t port = 0;
  std::optional<std::string> message;
  std::function<bool()> isCurrent;
  std::string protocol;
  std::string serviceId;
  // Given only for a started tunnel: it still belongs to this attempt.
  std::function<bool()> stillRelevant;
};

class VpnDiagnostics {
 public:
  // Returns at once; the observation runs detached and drops its own failures.
  static void reportAttempt(VpnAttemptArgs args);
  static Task<void> observeAttempt(VpnAttemptArgs args);
  static std::optional<VpnConnectOutcome> classify(VpnBridgeOutcome outcome,
                                                   const std::vector<VpnCounterSample>& samples);
  static std::optional<VpnDiagnosticsReport> buildReport(
      const VpnAttemptArgs& args, const std::string& clientVersion, int64_t durationSec,
      const std::string& networkType, const std::vector<VpnCounterSample>& samples);
  // A version 4 UUID from the secure source.
  static std::string newAttemptId();

  // Never fails: an unreadable listing is "unknown".
  static Task<std::string> detectNetworkType();
  static std::string classifyNetworkType(const std::vector<std::string>& names);

  // ---- replaceable hooks ----
  struct Hooks {
    std::function<bool()> isAuthenticated;
    Task<std::string> (*networkType)() = nullptr;
  };
  static Hooks& hooks();
  // Puts reportAttempt and detectNetworkType into the engine's neighbours.
  static void install();
  static void resetForTest();
};

class VpnDiagnosticsApi {
 public:
  // POST "/vpn/diagnostics"; the answer is not read and a failure is only logged.
  static Task<void> postVpnDiagnostics(nlohmann::ordered_json report,
                                       std::optional<AccountRequestScope> scope = std::nullopt,
                                       std::function<bool()> isCurrent = nullptr);
};

}  // namespace quelvo
