/*
 * Builds a DeviceLinkInfo from a link's JSON: readFacts fills the members a session has too, and
 * the link's own are read here.
 */
#include "models/device_link_info.h"

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "models/device_facts_json.h"
#include "models/lenient_text.h"

namespace quelvo {

DeviceLinkInfo DeviceLinkInfo::fromJson(const nlohmann::json& value) {
  using device_facts_json::textAt;
  DeviceLinkInfo info;
  device_facts_json::readFacts(info, value);
  info.status = textAt(value, "status");
  info.city = trimText(textAt(value, "city"));
  info.country = trimText(textAt(value, "country"));
  // Any other text, or none, becomes "device", for which needsMatch is false.
  info.kind = textAt(value, "kind") == "login" ? "login" : "device";
  if (const nlohmann::json* options = jsonMember(value, "match_options");
      options && options->is_array()) {
    // Blank entries are dropped because needsMatch counts what is left: ["12", " ", null] leaves
    // one, too few to ask.
    for (const auto& option : *options) {
      if (option.is_null()) continue;
      std::string text = trimText(jsonText(option));
      if (!text.empty()) info.matchOptions.push_back(std::move(text));
    }
  }
  const nlohmann::json* required = jsonMember(value, "match_required");
  // A text "true" or a number 1 counts as false.
  info.matchRequired = required && required->is_boolean() && required->get<bool>();
  return info;
}

std::string DeviceLinkInfo::place() const {
  if (city.empty()) return country;
  if (country.empty()) return city;
  return city + ", " + country;
}

}  // namespace quelvo
