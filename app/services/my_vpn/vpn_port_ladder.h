#pragma once
// The endpoint port of a WireGuard-style profile, the ports to try for the service's own WireGuard
// variant, and the port that last worked for each service.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/task.h"

namespace quelvo {

// Tried in this order after the remembered and the profile's own port.
inline constexpr std::array<int, 4> kPortLadderFallbacks{443, 3478, 585, 123};
inline constexpr std::size_t kPortLadderRungs = 3;

class VpnPortLadder {
 public:
  // The port of the first "Endpoint" line whose port part is a number.
  static std::optional<int64_t> endpointPortOf(std::string_view profile);
  // The profile with the port of every "Endpoint" line replaced, spacing kept.
  static std::string withEndpointPort(std::string_view profile, int64_t port);
  // At most three ports to try, in order.
  static std::vector<int> order(std::optional<int64_t> endpointPort,
                                std::optional<int64_t> rememberedPort);

  static std::string preferenceKey(std::string_view serviceId);
  static Task<std::optional<int>> rememberedPort(std::string serviceId);
  // Stores without waiting; a failure is only logged.
  static void remember(std::string serviceId, int port);

  // The process-wide generator of the pauses between rungs.
  static std::mt19937& random();
};

}  // namespace quelvo
