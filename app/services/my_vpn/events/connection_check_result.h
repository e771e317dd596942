#pragma once
// What the connection events read of a finished connection check. Enumerated facts travel by
// their wire names, so the check's own types stay with the check.
#include <cstdint>
#include <optional>
#include <string>

#include "services/my_vpn/tunnel_adapter_state.h"

namespace quelvo {

enum class CheckStep { passed, failed, skipped };
enum class CheckLeak { detected, none, unknown };

struct ConnectionCheckResult {
  std::optional<std::string> serviceId;
  std::string protocol;
  std::string verdict;  // the names of the outcome's verdict and advice
  std::string advice;
  int64_t tookMs = 0;
  CheckStep withoutVpn = CheckStep::skipped;
  CheckStep tunnel = CheckStep::skipped;
  CheckStep dns = CheckStep::skipped;
  CheckStep egress = CheckStep::skipped;
  std::optional<std::string> failedStep;
  std::string dnsScope = "unknown";  // "full", "none", "ownOnly", "publicOnly" or "unknown"
  TunnelAdapterState adapter = TunnelAdapterState::unknown;
  std::optional<std::string> exitCountry;
  std::optional<std::string> exitIp;
  CheckLeak leak = CheckLeak::unknown;
  std::optional<std::string> leakReason;
  bool splitOthersDirect = false;
  std::optional<std::string> relay;
};

}  // namespace quelvo
