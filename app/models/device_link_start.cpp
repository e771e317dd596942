/*
 * Reads one duration out of a sign-in link's reply and holds it within 100 years either way.
 */
#include "models/device_link_start.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "foundation/json_util.h"

namespace quelvo {
namespace {

// Far beyond any link's life, and far inside what a timer can take.
constexpr int64_t kLongestSeconds = 100LL * 365 * 24 * 3600;

}  // namespace

std::optional<std::chrono::seconds> deviceLinkSeconds(const nlohmann::json& data, const char* key,
                                                      std::chrono::seconds fallback) {
  const nlohmann::json* v = jsonMember(data, key);
  if (v == nullptr || v->is_null()) return fallback;
  if (!v->is_number()) return std::nullopt;
  int64_t whole = 0;
  // Tested first because is_number_integer also holds for unsigned values, and one above int64_t's
  // maximum would turn negative if read as signed.
  if (v->is_number_unsigned()) {
    const auto u = v->get<uint64_t>();
    whole = u > static_cast<uint64_t>(kLongestSeconds) ? kLongestSeconds : static_cast<int64_t>(u);
  } else if (v->is_number_integer()) {
    whole = v->get<int64_t>();
  } else {
    const double d = v->get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    // The clamp comes before the cast, since converting a double outside int64_t's range is
    // undefined. 2.9 gives 2.
    whole = static_cast<int64_t>(std::trunc(std::clamp(d, -static_cast<double>(kLongestSeconds),
                                                       static_cast<double>(kLongestSeconds))));
  }
  // Zero and negative durations pass; the header's minimums are not applied here.
  return std::chrono::seconds(std::clamp<int64_t>(whole, -kLongestSeconds, kLongestSeconds));
}

}  // namespace quelvo
