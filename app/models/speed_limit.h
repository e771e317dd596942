#pragma once
// An effective speed limit as it reaches a guest: download and upload caps in kbps, at least one.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace quelvo {

struct SpeedLimitValue {
  std::optional<int64_t> downloadKbps;
  std::optional<int64_t> uploadKbps;

  // Nothing unless the value is an object with a positive "download_kbps" or "upload_kbps".
  static std::optional<SpeedLimitValue> tryParse(const nlohmann::json& value);
  bool operator==(const SpeedLimitValue&) const = default;
};

// A positive cap: an integer, a number truncated toward zero, or a decimal text; else nothing.
std::optional<int64_t> speedLimitKbps(const nlohmann::json* value);

}  // namespace quelvo
