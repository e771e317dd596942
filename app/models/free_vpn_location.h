#pragma once
// One city the free tariff offers, as the "locations" answer lists it, with the readable label
// the client gives it ("Netherlands · Amsterdam 2"), and the choices made over such lists.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "models/location_split_config.h"

namespace quelvo {

struct FreeVpnCapabilities;

struct FreeVpnLocation {
  int64_t cityId = 0;  // above 0
  std::string label;
  std::string countryCode;  // two capital letters, or empty
  bool available = false;
  std::optional<std::string> cityCode;  // lower case

  // None unless an object with a "city_id" integer above 0 and a text "label".
  static std::optional<FreeVpnLocation> fromJson(const nlohmann::json& value);
  // Every valid entry of a list in order, then formatted; anything but a list gives none.
  // Without a language (none or empty) a Cyrillic label selects the Russian names.
  static std::vector<FreeVpnLocation> listFromJson(const nlohmann::json& list,
                                                   const std::optional<std::string>& langCode);
  static std::vector<FreeVpnLocation> formatLocations(std::vector<FreeVpnLocation> locations,
                                                      const std::optional<std::string>& langCode);
  // "mow", "led", "ovb" or "kaz" for a label naming one of the Russian entry cities.
  static std::optional<std::string> inferRuCityCode(const std::string& text);
};

// The name of a home country: a preset "country:<code>" in the interface language, else the
// "free_country_<code>" text, else the code itself.
std::string freeCountryName(const std::string& countryCode,
                            const std::vector<TrafficPreset>& presets = {});

// The exit a new route starts with: the recommendation (the exit city of a pair when an entry is
// chosen, else the single city), else the first exit in the preferred countries, else the first.
std::optional<FreeVpnLocation> pickDefaultFreeExit(const FreeVpnCapabilities* capabilities,
                                                   int64_t entryCityId,
                                                   const std::vector<FreeVpnLocation>& exits);

}  // namespace quelvo
