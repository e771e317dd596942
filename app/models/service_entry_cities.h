#pragma once
// The entry-city state of a paired service and the answer to changing it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "models/entry_city_option.h"
#include "models/record_json.h"

namespace quelvo {

struct ServiceEntryCitiesState {
  bool paired = false;
  std::string entryServiceId;
  std::string exitServiceId;
  std::string currentCity;
  std::string selectedMode = "auto";
  int64_t cooldownRemainingSeconds = 0;
  std::vector<EntryCityOption> cities;

  // Lenient: wrong kinds fall back to the defaults.
  static ServiceEntryCitiesState fromJson(const RecordJson& object);
  bool isCityAvailable(std::string_view code) const;
};

struct ChangeEntryCityResult {
  bool paired = true;
  std::string entryServiceId;
  std::string exitServiceId;
  std::string currentCity;
  std::string selectedMode = "auto";

  static ChangeEntryCityResult fromJson(const RecordJson& object);
};

// The translation key of an entry-city code's label ("entry_city_auto" for unknown codes).
std::string entryCityLabelKey(std::string_view code);

}  // namespace quelvo
