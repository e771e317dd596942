#include "models/happ_sub_link.h"

#include <stdexcept>

#include "foundation/json_util.h"
#include "localization/text_case.h"
#include "models/lenient_text.h"

namespace quelvo {
namespace {

using json = nlohmann::json;

const json& field(const json& data, std::string_view key) {
  static const json kNull;
  const json* value = jsonMember(data, key);
  return value != nullptr ? *value : kNull;
}

std::string trimmed(const json& data, std::string_view key) {
  return trimText(jsonText(field(data, key)));
}

// A number's integer part, else its text parsed as an integer.
std::optional<int64_t> integer(const json& data, std::string_view key) {
  const json& value = field(data, key);
  if (value.is_number()) return jsonTruncated(value);
  if (value.is_string()) return jsonInteger(value);
  return std::nullopt;
}

bool trueOnly(const json& data, std::string_view key) {
  const json& value = field(data, key);
  return value.is_boolean() && value.get<bool>();
}

std::vector<std::string> codes(const json& data, std::string_view key, bool upper) {
  const json& value = field(data, key);
  if (value.is_null()) return {};
  if (!value.is_array()) throw std::invalid_argument("routes_summary." + std::string(key));
  std::vector<std::string> out;
  for (const json& element : value) {
    std::string code = lowerAscii(trimText(jsonText(element)));
    if (upper) code = upperAscii(std::move(code));
    if (!code.empty()) out.push_back(std::move(code));
  }
  return out;
}

}  // namespace

HappHwidDevice HappHwidDevice::fromJson(const json& data) {
  HappHwidDevice d;
  d.id = integer(data, "id").value_or(0);
  d.deviceOs = trimmed(data, "device_os");
  d.osVersion = trimmed(data, "os_version");
  d.deviceModel = trimmed(data, "device_model");
  if (const auto seen = jsonDate(field(data, "last_seen_at"))) d.lastSeenAt = seen->time;
  return d;
}

json HappHwidDevice::toJson() const {
  json out = {{"id", id},
              {"device_os", deviceOs},
              {"os_version", osVersion},
              {"device_model", deviceModel}};
  if (lastSeenAt) out["last_seen_at"] = isoUtc(*lastSeenAt);
  return out;
}

std::string HappHwidDevice::displayTitle() const {
  if (!deviceModel.empty()) return deviceModel;
  if (!deviceOs.empty()) return deviceOs;
  return "Device #" + std::to_string(id);
}

std::string HappHwidDevice::osLabel() const {
  if (deviceOs.empty()) return "";
  return osVersion.empty() ? deviceOs : deviceOs + " " + osVersion;
}

HappRoutesSummary HappRoutesSummary::fromJson(const json& data) {
  HappRoutesSummary s;
  s.entryCities = codes(data, "entry_cities", false);
  s.exitCountries = codes(data, "exit_countries", true);
  const auto entries = static_cast<int64_t>(s.entryCities.size());
  const auto exits = static_cast<int64_t>(s.exitCountries.size());
  s.totalRoutes =
      integer(data, "total_routes").value_or(entries > 0 && exits > 0 ? entries * exits : exits);
  return s;
}

json HappRoutesSummary::toJson() const {
  return {{"entry_cities", entryCities},
          {"exit_countries", exitCountries},
          {"total_routes", totalRoutes}};
}

HappSubLink HappSubLink::fromJson(const json& data) {
  HappSubLink l;
  l.serviceId = trimmed(data, "service_id");
  l.token = trimmed(data, "token");
  l.tokenVersion = integer(data, "token_version").value_or(1);
  l.subUrl = trimmed(data, "sub_url");
  l.happUrl = trimmed(data, "happ_url");
  l.happDeeplink = trimmed(data, "happ_deeplink");
  if (l.happDeeplink.empty() && !l.happUrl.empty()) l.happDeeplink = "happ://add/" + l.happUrl;
  l.multiRouteX2 = trueOnly(data, "multi_route_x2");
  l.canUpgradeX2 = trueOnly(data, "can_upgrade_x2");
  l.hwidLimit = integer(data, "hwid_limit").value_or(0);
  if (const json& devices = field(data, "devices"); devices.is_array()) {
    for (const json& element : devices) {
      if (element.is_object()) l.devices.push_back(HappHwidDevice::fromJson(element));
    }
  }
  l.hwidUsed = integer(data, "hwid_used").value_or(static_cast<int64_t>(l.devices.size()));
  if (const json& summary = field(data, "routes_summary"); summary.is_object()) {
    l.routesSummary = HappRoutesSummary::fromJson(summary);
  }
  const std::string checkout = trimmed(data, "upgrade_checkout_url");
  if (!checkout.empty()) l.upgradeCheckoutUrl = checkout;
  return l;
}

HappSubLink HappSubLink::copyWith(std::vector<HappHwidDevice> newDevices,
                                  int64_t newHwidUsed) const {
  HappSubLink copy = *this;
  copy.devices = std::move(newDevices);
  copy.hwidUsed = newHwidUsed;
  return copy;
}

}  // namespace quelvo
