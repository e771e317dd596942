#pragma once
// The texts of speed limits, in Mbps, resolved in the interface language when called.
#include <cstdint>
#include <optional>
#include <string>

#include "models/speed_limit.h"

namespace quelvo {

// "↓ 2.5 · ↑ 1 Mbit/s" (each part only with its cap); no cap at all: the unlimited text.
std::string speedLimitValueText(std::optional<int64_t> downloadKbps,
                                std::optional<int64_t> uploadKbps);
inline std::string speedLimitValueText(const SpeedLimitValue& value) {
  return speedLimitValueText(value.downloadKbps, value.uploadKbps);
}
// A limit's caps, the unlimited text, or for inherit the given label (else the unlimited text).
std::string speedLimitSummary(const SpeedLimit& limit,
                              const std::optional<std::string>& inheritLabel = std::nullopt);
// "speed_limit_state_<name>".
std::string speedLimitStateText(SpeedLimitState state);
// The telemetry code of a speed-limit failure text, by the texts of the current language:
// "unknown" for none, "speed_limit_unavailable", "not_found", "invalid", else "request_failed".
std::string speedLimitErrorCode(const std::optional<std::string>& failureText);

}  // namespace quelvo
