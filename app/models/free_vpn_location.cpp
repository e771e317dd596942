#include "models/free_vpn_location.h"

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "models/free_domestic_policy.h"

namespace quelvo {

namespace {

std::string freeVpnLocationTrimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

std::string textMember(const nlohmann::json& object, const char* key) {
  const nlohmann::json* m = jsonMember(object, key);
  return m && m->is_string() ? freeVpnLocationTrimmed(m->get<std::string>()) : std::string();
}

}  // namespace

std::vector<FreeVpnLocation> FreeVpnLocation::listFromJson(const nlohmann::json& input,
                                                           const std::string& langCode) {
  (void)langCode;
  const nlohmann::json& list = withinJsonDepth(input);
  std::vector<FreeVpnLocation> out;
  if (!list.is_array()) return out;
  for (const auto& entry : list) {
    if (!entry.is_object()) continue;
    const nlohmann::json* id = jsonMember(entry, "city_id");
    if (!id || !id->is_number_integer()) continue;
    if (id->is_number_unsigned()
            ? id->get<uint64_t>() > uint64_t(INT64_MAX) || id->get<uint64_t>() == 0
            : id->get<int64_t>() <= 0)
      continue;
    FreeVpnLocation l;
    l.cityId = id->get<int64_t>();
    l.label = textMember(entry, "label");
    const std::string country = textMember(entry, "country_code");
    if (isIsoCountry(country)) l.countryCode = country;
    const nlohmann::json* available = jsonMember(entry, "available");
    l.available = !(available && available->is_boolean() && !available->get<bool>());
    std::string code = textMember(entry, "city_code");
    for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!code.empty()) l.cityCode = code;
    out.push_back(std::move(l));
  }
  return out;
}

}  // namespace quelvo
