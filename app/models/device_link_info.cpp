#include "models/device_link_info.h"

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "models/lenient_text.h"

namespace quelvo {
namespace {

std::string textAtDeviceLinkInfo(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = jsonMember(object, key);
  return value ? jsonText(*value) : std::string();
}

}  // namespace

DeviceLinkInfo DeviceLinkInfo::fromJson(const nlohmann::json& value) {
  DeviceLinkInfo info;
  info.platform = textAtDeviceLinkInfo(value, "platform");
  info.appVersion = textAtDeviceLinkInfo(value, "app_version");
  info.install = textAtDeviceLinkInfo(value, "install");
  info.deviceName = textAtDeviceLinkInfo(value, "device_name");
  info.ip = textAtDeviceLinkInfo(value, "ip");
  info.status = textAtDeviceLinkInfo(value, "status");
  info.city = trimText(textAtDeviceLinkInfo(value, "city"));
  info.country = trimText(textAtDeviceLinkInfo(value, "country"));
  if (const nlohmann::json* created = jsonMember(value, "created_at")) {
    if (const auto date = jsonDate(*created)) info.createdAt = date->time;
  }
  info.kind = textAtDeviceLinkInfo(value, "kind") == "login" ? "login" : "device";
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
