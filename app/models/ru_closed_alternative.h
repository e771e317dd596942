#pragma once
// An alternative location offered when the requested one is closed from Russia.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/record_json.h"

namespace quelvo {

struct RuClosedAlternative {
  using Names = std::vector<std::pair<std::string, std::string>>;

  std::string groupId;
  std::string packageId;
  std::optional<std::string> cityId;
  std::string flag;
  Names names;
  Names cityNames;

  static std::optional<RuClosedAlternative> tryParse(const RecordJson& value);
  // The country, " · " and the city when it differs; the upper-cased flag without names.
  std::string label(std::string_view language) const;
};

}  // namespace quelvo
