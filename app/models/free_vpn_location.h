#pragma once
// One city the free tariff offers, as the "locations" answer lists it.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quelvo {

struct FreeVpnLocation {
  int64_t cityId = 0;  // above 0
  std::string label;
  std::string countryCode;  // two capital letters, or empty
  bool available = true;
  std::optional<std::string> cityCode;  // lower case

  // The entries of a "locations" list that carry a city id above 0, in order;
  // anything that is not a list gives none. The backend formats labels for the language it was
  // asked in, so `langCode` only names that language here.
  static std::vector<FreeVpnLocation> listFromJson(const nlohmann::json& list,
                                                   const std::string& langCode);
};

}  // namespace quelvo
