#include "models/speed_limit.h"

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"

namespace quelvo {

std::optional<int64_t> speedLimitKbps(const nlohmann::json* value) {
  if (value == nullptr || value->is_null() || value->is_boolean()) return std::nullopt;
  std::optional<int64_t> kbps;
  if (value->is_number()) {
    kbps = jsonTruncated(*value);
  } else if (value->is_string()) {
    kbps = jsonInteger(*value);
  }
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

}  // namespace quelvo
