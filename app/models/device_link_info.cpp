#include "models/device_link_info.h"

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "models/lenient_text.h"

namespace quelvo {
namespace {

std::string textAt(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = jsonMember(object, key);
  return value ? jsonText(*value) : std::string();
}

}  // namespace

DeviceLinkInfo DeviceLinkInfo::fromJson(const nlohmann::json& value) {
  DeviceLinkInfo info;
  info.platform = textAt(value, "platform");
  info.appVersion = textAt(value, "app_version");
  info.install = textAt(value, "install");
  info.deviceName = textAt(value, "device_name");
  info.ip = textAt(value, "ip");
  info.status = textAt(value, "status");
  info.city = trimText(textAt(value, "city"));
  info.country = trimText(textAt(value, "country"));
  if (const nlohmann::json* created = jsonMember(value, "created_at")) {
    if (const auto date = jsonDate(*created)) info.createdAt = date->time;
  }
  info.kind = textAt(value, "kind") == "login" ? "login" : "device";
  if (const nlohmann::json* options = jsonMember(value, "match_options");
      options && options->is_array()) {
    for (const auto& option : *options) {
      if (option.is_null()) continue;
      std::string text = trimText(jsonText(option));
      if (!text.empty()) info.matchOptions.push_back(std::move(text));
    }
  }
  const nlohmann::json* required = jsonMember(value, "match_required");
  info.matchRequired = required && required->is_boolean() && required->get<bool>();
  return info;
}

std::string DeviceLinkInfo::place() const {
  if (city.empty()) return country;
  if (country.empty()) return city;
  return city + ", " + country;
}

}  // namespace quelvo
