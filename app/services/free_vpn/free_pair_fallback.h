#pragma once
// For free accounts at home in Russia or Iran: a free connect that fails in the tunnel is tried
// again as a pair, a domestic entry city in front of the same exit abroad. A pair that connects
// is saved as the account's free route, unless the user chose the single city explicitly.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "models/free_domestic_policy.h"
#include "models/free_vpn_capabilities.h"
#include "models/free_vpn_location.h"

namespace quelvo {

inline constexpr const char* kFreeSingleExplicitPrefix = "free_single_explicit_v1:";

struct FreePairPlan {
  int64_t exitCityId = 0;
  std::vector<int64_t> cityIds;  // entry, exit
  FreeDomesticPolicy policy;
  std::vector<nlohmann::json> splitRules;
  bool explicitSingle = false;
};

class FreePairFallback {
 public:
  using IsCurrent = std::function<bool()>;
  using CityIds = std::vector<int64_t>;

  // None when the fallback does not apply, else whether the reconnect through the pair
  // connected. The route override is cleared when the reconnect ends, also when it throws.
  static Task<std::optional<bool>> retryOnHome(std::optional<std::string> failureText,
                                               IsCurrent isCurrent,
                                               std::function<Task<bool>()> reconnect);
  // The pair for the saved route, or none; never throws.
  static Task<std::optional<FreePairPlan>> planFromSaved(IsCurrent isCurrent);
  static std::optional<CityIds> pairFor(const FreeVpnCapabilities* capabilities,
                                        const CityIds& cityIds, const std::string& countryCode,
                                        const std::vector<FreeVpnLocation>& locations);
  static Task<bool> persist(FreePairPlan plan);
  static Task<void> rememberChoice(CityIds cityIds, bool isExplicit, std::string owner);
  static Task<bool> isExplicitSingle(std::string owner, int64_t cityId);
  static bool isTunnelFailure(const std::optional<std::string>& failureText);
  static std::string reasonCode(const std::optional<std::string>& failureText);
  static void track(const std::string& placement, bool connected, bool explicitSingle,
                    bool persisted, const std::string& after);
};

}  // namespace quelvo
