#pragma once
// The saved free configuration as the pseudo service "free:saved" that the list and the connect
// treat like any other service.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "models/active_service.h"

namespace quelvo {

inline constexpr const char* kSavedFreeServiceId = "free:saved";

// A free location as the pseudo service needs it.
struct SavedFreeLocation {
  int64_t cityId = 0;
  std::string label;        // "Country · City"
  std::string countryCode;  // may be empty
};

struct SavedFreeInputs {
  // The configuration's data ("city_ids", "domestic_country_code"); none: the request failed.
  std::optional<nlohmann::json> config;
  std::vector<SavedFreeLocation> locations;
  bool unlockedByPaid = false;  // the limits' "free_unlocked_by_paid"
  std::string expiresAt;        // the limits' "free_expires_at"
};

// Whether the configuration names one or two distinct cities (integers above 0) and a domestic
// country of two capital letters; the city ids in order when it does.
std::optional<std::vector<int64_t>> savedFreeCityIds(const nlohmann::json& config);
// The pseudo service, or none when the configuration does not qualify.
std::optional<ActiveService> buildSavedFreeService(const SavedFreeInputs& in);

}  // namespace quelvo
