#pragma once
// Speed limits a share owner puts on a guest: the limit as the owner sets it (mode and caps), the
// effective limit that reaches a guest, and the limits of one share as the backend reports them.
// Caps are kbps; 1000 kbps are 1 Mbps.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvo {

// In display order; the wire name of a member is its name.
enum class SpeedLimitMode { inherit, unlimited, limit };
// The trimmed, lower-cased text form: "limit", "unlimited", anything else (absent too) inherit.
SpeedLimitMode parseSpeedLimitMode(const nlohmann::json* value);
std::string_view speedLimitModeName(SpeedLimitMode mode);

// The server's report on putting a device limit into force.
enum class SpeedLimitState { applied, pending, unsupported, failed, none };
SpeedLimitState parseSpeedLimitState(const nlohmann::json* value);
std::string_view speedLimitStateName(SpeedLimitState state);

// An effective speed limit as it reaches a guest: download and upload caps in kbps, at least one.
struct SpeedLimitValue {
  std::optional<int64_t> downloadKbps;
  std::optional<int64_t> uploadKbps;

  // Nothing unless the value is an object with a positive "download_kbps" or "upload_kbps".
  static std::optional<SpeedLimitValue> tryParse(const nlohmann::json& value);
  bool operator==(const SpeedLimitValue&) const = default;
};

// A limit as the owner sets it; caps only in mode limit (a limit without caps reads unlimited).
struct SpeedLimit {
  SpeedLimitMode mode = SpeedLimitMode::unlimited;
  std::optional<int64_t> downloadKbps;
  std::optional<int64_t> uploadKbps;

  // Mode from "mode"; the caps are read in mode limit only.
  static SpeedLimit fromJson(const nlohmann::json& object);
  // Nothing unless the value is an object.
  static std::optional<SpeedLimit> tryParse(const nlohmann::json& value);
  // {"mode"} and, in mode limit, both caps (null for a direction without one).
  nlohmann::ordered_json toJson() const;
  bool operator==(const SpeedLimit&) const = default;
};

inline const SpeedLimit kUnlimitedSpeedLimit{SpeedLimitMode::unlimited, std::nullopt, std::nullopt};
inline const SpeedLimit kInheritSpeedLimit{SpeedLimitMode::inherit, std::nullopt, std::nullopt};

// One device of a guest with its own limit.
struct ShareSpeedLimitDevice {
  std::string deviceId;
  std::string serviceName;
  std::string label;
  SpeedLimit speedLimit = kInheritSpeedLimit;
  std::optional<SpeedLimitValue> effective;
  SpeedLimitState state = SpeedLimitState::none;

  static ShareSpeedLimitDevice fromJson(const nlohmann::json& object);
  bool operator==(const ShareSpeedLimitDevice&) const = default;
};

// The limits of one share as the speed-limit endpoints answer them.
struct ShareSpeedLimit {
  bool available = false;
  SpeedLimit guest = kUnlimitedSpeedLimit;
  std::vector<ShareSpeedLimitDevice> devices;

  static ShareSpeedLimit fromJson(const nlohmann::json& object);
  bool operator==(const ShareSpeedLimit&) const = default;
};

// A positive cap: an integer, a number truncated toward zero, or a decimal text; else nothing.
std::optional<int64_t> speedLimitKbps(const nlohmann::json* value);

// kbps as Mbps: whole when a multiple of 1000, else three decimals with "." in every language,
// trailing zeros and point cut (64 -> "0.064", 1500 -> "1.5").
std::string speedLimitKbpsToMbps(int64_t kbps);

// A cap is 64..10,000,000 kbps (0.064..10,000 Mbps).
inline constexpr int64_t kSpeedLimitMinKbps = 64;
inline constexpr int64_t kSpeedLimitMaxKbps = 10'000'000;

enum class SpeedLimitInputError { invalid, range };

// Typed Mbps as kbps: trimmed, "," read as ".", a plain decimal (optional sign, digits, one point)
// times 1000, halves away from zero; blank or not a number: none. A number beyond the int64 range
// saturates, so it reads as out of range rather than as not a number.
std::optional<int64_t> speedLimitMbpsToKbps(std::string_view text);
// Blank: none (a direction may stay uncapped); not a number: invalid; outside the caps: range.
std::optional<SpeedLimitInputError> speedLimitFieldError(std::string_view text);

}  // namespace quelvo
