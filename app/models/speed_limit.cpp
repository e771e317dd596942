/*
 * Reads speed limits from JSON, writes a limit back, and converts between kbps and typed Mbps. The
 * readers nest: ShareSpeedLimit reads the guest's limit and hands each object in the device list
 * to ShareSpeedLimitDevice, and both leave a limit to SpeedLimit, which gets its caps from
 * speedLimitKbps. Absent or malformed parts fall back to defaults and do not fail the whole read.
 * Typed text is checked by speedLimitFieldError, which relies on speedLimitMbpsToKbps for the
 * number.
 */
#include "models/speed_limit.h"

#include <fmt/format.h>

#include <array>
#include <limits>
#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "models/lenient_text.h"
#include "models/wire_name_table.h"

namespace quelvo {
namespace {

// Only its position ties a name to an enumerator, so both tables must keep the order of their
// enums.
constexpr MemberNames<3> kSpeedLimitModeNames{"inherit", "unlimited", "limit"};
constexpr MemberNames<5> kSpeedLimitStateNames{"applied", "pending", "unsupported", "failed",
                                               "none"};

std::string speedLimitWord(const nlohmann::json* value) {
  // An absent value becomes an empty word, which is none of the names, so the parsers take their
  // fallback.
  if (value == nullptr) return {};
  return normalisedName(jsonTextForm(*value));
}

}  // namespace

SpeedLimitMode parseSpeedLimitMode(const nlohmann::json* value) {
  return memberNamed<SpeedLimitMode>(kSpeedLimitModeNames, speedLimitWord(value))
      .value_or(SpeedLimitMode::inherit);
}

std::string_view speedLimitModeName(SpeedLimitMode mode) {
  return memberName(kSpeedLimitModeNames, mode, "inherit");
}

SpeedLimitState parseSpeedLimitState(const nlohmann::json* value) {
  return memberNamed<SpeedLimitState>(kSpeedLimitStateNames, speedLimitWord(value))
      .value_or(SpeedLimitState::none);
}

std::string_view speedLimitStateName(SpeedLimitState state) {
  return memberName(kSpeedLimitStateNames, state, "none");
}

std::optional<int64_t> speedLimitKbps(const nlohmann::json* value) {
  if (value == nullptr || value->is_null() || value->is_boolean()) return std::nullopt;
  std::optional<int64_t> kbps;
  if (value->is_number()) {
    kbps = jsonTruncated(*value);
  } else if (value->is_string()) {
    kbps = jsonInteger(*value);
  }
  // Zero and negative caps count as no cap: 0.5 truncates to 0 and so gives none.
  if (kbps && *kbps > 0) return kbps;
  return std::nullopt;
}

std::optional<SpeedLimitValue> SpeedLimitValue::tryParse(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  SpeedLimitValue limit{speedLimitKbps(jsonMember(value, "download_kbps")),
                        speedLimitKbps(jsonMember(value, "upload_kbps"))};
  if (!limit.downloadKbps && !limit.uploadKbps) return std::nullopt;
  return limit;
}

SpeedLimit SpeedLimit::fromJson(const nlohmann::json& object) {
  // An absent or unknown mode gives inherit here, not the unlimited of a default-made SpeedLimit.
  // Caps sent along with another mode are dropped, so they cannot make two unlimited limits
  // compare unequal.
  SpeedLimit limit{parseSpeedLimitMode(jsonMember(object, "mode")), std::nullopt, std::nullopt};
  if (limit.mode == SpeedLimitMode::limit) {
    limit.downloadKbps = speedLimitKbps(jsonMember(object, "download_kbps"));
    limit.uploadKbps = speedLimitKbps(jsonMember(object, "upload_kbps"));
  }
  return limit;
}

std::optional<SpeedLimit> SpeedLimit::tryParse(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  return fromJson(value);
}

nlohmann::ordered_json SpeedLimit::toJson() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["mode"] = std::string(speedLimitModeName(mode));
  if (mode == SpeedLimitMode::limit) {
    out["download_kbps"] = downloadKbps ? nlohmann::ordered_json(*downloadKbps) : nullptr;
    out["upload_kbps"] = uploadKbps ? nlohmann::ordered_json(*uploadKbps) : nullptr;
  }
  return out;
}

ShareSpeedLimitDevice ShareSpeedLimitDevice::fromJson(const nlohmann::json& object) {
  ShareSpeedLimitDevice device;
  auto text = [&](const char* key) {
    const nlohmann::json* v = jsonMember(object, key);
    return v && !v->is_null() ? jsonTextForm(*v) : std::string();
  };
  device.deviceId = text("device_id");
  device.serviceName = text("service_name");
  device.label = text("label");
  if (const nlohmann::json* limit = jsonMember(object, "speed_limit")) {
    // A speed_limit that is not an object leaves the inherit default in place.
    if (auto parsed = SpeedLimit::tryParse(*limit)) device.speedLimit = *parsed;
  }
  if (const nlohmann::json* effective = jsonMember(object, "effective"))
    device.effective = SpeedLimitValue::tryParse(*effective);
  if (const nlohmann::json* status = jsonMember(object, "status"); status && status->is_object())
    device.state = parseSpeedLimitState(jsonMember(*status, "state"));
  return device;
}

ShareSpeedLimit ShareSpeedLimit::fromJson(const nlohmann::json& object) {
  ShareSpeedLimit limits;
  const nlohmann::json* available = jsonMember(object, "available");
  // Only a JSON true counts; the type test goes first because get throws on a value of another
  // type.
  limits.available = available && available->is_boolean() && available->get<bool>();
  if (const nlohmann::json* guest = jsonMember(object, "guest"); guest && guest->is_object()) {
    if (const nlohmann::json* limit = jsonMember(*guest, "speed_limit")) {
      if (auto parsed = SpeedLimit::tryParse(*limit)) limits.guest = *parsed;
    }
  }
  if (const nlohmann::json* devices = jsonMember(object, "devices");
      devices && devices->is_array()) {
    for (const nlohmann::json& element : *devices) {
      // Other elements are skipped, so the list can be shorter than the array; the order is kept.
      if (element.is_object()) limits.devices.push_back(ShareSpeedLimitDevice::fromJson(element));
    }
  }
  return limits;
}

std::string speedLimitKbpsToMbps(int64_t kbps) {
  if (kbps % 1000 == 0) return std::to_string(kbps / 1000);
  // Whole and thousandths apart, so the separator is "." in every language and nothing rounds.
  const int64_t whole = kbps / 1000;
  int64_t part = kbps % 1000;
  // Integer division loses the sign when whole is 0: -500 gives whole 0 and needs the "-" added
  // for "-0.5". With -1500 whole is -1 and already carries it, giving "-1.5".
  const bool negative = kbps < 0;
  if (part < 0) part = -part;
  std::string text = fmt::format("{}{}.{:03}", negative && whole == 0 ? "-" : "", whole, part);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

std::optional<int64_t> speedLimitMbpsToKbps(std::string_view raw) {
  std::string text = trimText(raw);
  for (char& ch : text) {
    if (ch == ',') ch = '.';
  }
  if (text.empty()) return std::nullopt;
  size_t at = 0;
  bool negative = false;
  if (text[at] == '+' || text[at] == '-') negative = text[at++] == '-';
  // Exact decimal arithmetic: whole part, three decimals, the fourth decides the rounding.
  constexpr int64_t kSpeedLimitSaturated = std::numeric_limits<int64_t>::max();
  int64_t kbps = 0;
  bool saturated = false;
  int digits = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
    if (saturated) continue;
    // The bound leaves room for one more digit, the later multiplication by 1000, the three
    // decimals and the rounding, so none of them can overflow. Past it the digits are still walked
    // over, so a stray letter further on still makes the text not a number.
    if (kbps > (kSpeedLimitSaturated / 1000 - 9) / 10) {
      saturated = true;
      continue;
    }
    kbps = kbps * 10 + (text[at] - '0');
  }
  if (!saturated) kbps *= 1000;
  if (at < text.size() && text[at] == '.') {
    ++at;
    int place = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++place, ++digits) {
      const int digit = text[at] - '0';
      if (saturated) continue;
      // The first three decimals are hundreds, tens and ones of kbps, the fourth rounds, and later
      // ones only have to be digits. "0.0635" gives 60 + 3 + 1 = 64.
      if (place == 0) kbps += digit * 100;
      if (place == 1) kbps += digit * 10;
      if (place == 2) kbps += digit;
      if (place == 3 && digit >= 5) kbps += 1;
    }
  }
  // digits counts both sides of the point, so ".5" and "5." pass while "." and "-" do not.
  if (at != text.size() || digits == 0) return std::nullopt;
  if (saturated) kbps = kSpeedLimitSaturated;
  return negative ? -kbps : kbps;
}

std::optional<SpeedLimitInputError> speedLimitFieldError(std::string_view text) {
  // Blank is settled first, since speedLimitMbpsToKbps gives none for it too and it would then
  // read as invalid.
  if (trimText(text).empty()) return std::nullopt;
  const auto kbps = speedLimitMbpsToKbps(text);
  if (!kbps) return SpeedLimitInputError::invalid;
  // Both ends are allowed: "0.0635" rounds to 64 and passes, "0.0634" gives 63 and does not. A
  // saturated number lands above the maximum, a negative one below the minimum.
  if (*kbps < kSpeedLimitMinKbps || *kbps > kSpeedLimitMaxKbps) return SpeedLimitInputError::range;
  return std::nullopt;
}

}  // namespace quelvo
