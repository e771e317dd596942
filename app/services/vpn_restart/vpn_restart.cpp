/*
 * Reads the backend's replies about a server restart into typed results and formats the time left
 * to wait. JSON numbers and numbers in text end in the same flooring and range check, and a
 * missing or unusable value becomes none. The two response parsers pass the body through
 * withinJsonDepth before they read it, and the HTTP status chooses which parts of it count. No
 * state is kept between calls.
 */
#include "services/vpn_restart/vpn_restart.h"

#include <fmt/format.h>
#include <glib.h>

#include <cmath>
#include <cstdlib>

#include "foundation/json_util.h"
#include "localization/ascii_trim.h"
#include "services/my_api/success_envelope.h"

namespace quelvo {
namespace {

using json = nlohmann::json;

// A whole decimal or integer number, nothing else around it.
std::optional<double> numberOfText(const std::string& raw) {
  const std::string text = trimAscii(raw);
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  // Reads the dot as the decimal point in every locale. The end pointer must reach the end of the
  // text: "12.5" passes, while "12s" stops at the s and gives none. "inf" and "nan" parse too;
  // floored drops them later.
  const double value = g_ascii_strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

// Casting a double beyond the int64 range is undefined, so the range is checked first. The lower
// bound itself is allowed, as -2^63 fits exactly. 75.9 gives 75 and -0.5 gives -1.
std::optional<int64_t> floored(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double f = std::floor(value);
  // 2^63: the int64 maximum rounds up to it as a double, and it does not fit.
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (f >= kTwoTo63 || f < -kTwoTo63) return std::nullopt;
  return static_cast<int64_t>(f);
}

// A missing key and an explicit null both give none.
std::optional<std::string> textOrNull(const json& data, const char* key) {
  const json* v = jsonMember(data, key);
  if (!v || v->is_null()) return std::nullopt;
  return jsonText(*v);
}

// A list stands for its first element, and an empty one gives none. Flooring comes before the sign
// test, so 0.5 becomes 0 and is refused, while 30.7 gives 30.
std::optional<int64_t> positiveSeconds(const json& raw) {
  const json* value = &raw;
  if (value->is_array()) {
    if (value->empty()) return std::nullopt;
    value = &(*value)[0];
  }
  if (value->is_null() || value->is_boolean()) return std::nullopt;
  std::optional<double> number;
  if (value->is_number())
    number = value->get<double>();
  else
    number = numberOfText(jsonText(*value));
  if (!number) return std::nullopt;
  const std::optional<int64_t> whole = floored(*number);
  if (!whole || *whole <= 0) return std::nullopt;
  return whole;
}

std::optional<std::string> errorCodeOf(const json& body) {
  if (!body.is_object()) return std::nullopt;
  return textOrNull(body, "error_code");
}

}  // namespace

// Unlike positiveSeconds, this keeps zero and negative numbers and does not unwrap lists.
std::optional<int64_t> restartIntOrNull(const json& value) {
  if (value.is_null() || value.is_boolean()) return std::nullopt;
  if (value.is_number()) return floored(value.get<double>());
  const std::optional<double> number = numberOfText(jsonText(value));
  return number ? floored(*number) : std::nullopt;
}

RestartStatus RestartStatus::fromJson(const json& raw) {
  const json& data = withinJsonDepth(raw);
  RestartStatus out;
  // Anything but an object leaves the state empty, which is neither "done" nor "failed".
  if (!data.is_object()) return out;
  out.state = textOrNull(data, "state").value_or("");
  out.phase = textOrNull(data, "phase");
  out.errorCode = textOrNull(data, "error_code");
  if (const json* v = jsonMember(data, "elapsed_seconds"))
    out.elapsedSeconds = restartIntOrNull(*v);
  if (const json* v = jsonMember(data, "retry_after_seconds"))
    out.retryAfterSeconds = restartIntOrNull(*v);
  return out;
}

RestartStartResult parseRestartStartResponse(int status, const json& raw,
                                             const std::optional<std::string>& retryAfterHeader) {
  using O = RestartStartOutcome;
  const json& body = withinJsonDepth(raw);
  const std::optional<std::string> code = errorCodeOf(body);
  // The status alone is not enough: the envelope must say success as well.
  if (status == 200)
    return RestartStartResult::of(saysSuccess(body) ? O::accepted : O::unavailable);
  if (status == 409) {
    // An absent code equals none of these texts, so a 409 without one ends as unavailable.
    if (code == "vpn_restart_in_progress") return RestartStartResult::of(O::alreadyRunning);
    if (code == "vpn_operation_in_progress") return RestartStartResult::of(O::otherOperation);
    if (code == "vpn_not_ready" || code == "service_not_active")
      return RestartStartResult::of(O::notReady);
    return RestartStartResult::of(O::unavailable);
  }
  if (status == 429) return {O::tooSoon, parseRetryAfterSeconds(&body, retryAfterHeader)};
  // Reached only for statuses other than 200, 409 and 429, which have returned above.
  if (code == "vpn_restart_failed") return RestartStartResult::of(O::restartFailed);
  return RestartStartResult::of(O::unavailable);
}

std::optional<RestartStatus> parseRestartStatusResponse(int status, const json& raw) {
  const json& body = withinJsonDepth(raw);
  if (status != 200 || !saysSuccess(body)) return std::nullopt;
  const json* data = jsonMember(body, "data");
  if (!data || !data->is_object()) return std::nullopt;
  return RestartStatus::fromJson(*data);
}

std::optional<int64_t> parseRetryAfterSeconds(const json* body,
                                              const std::optional<std::string>& header) {
  if (body && body->is_object()) {
    if (const json* v = jsonMember(*body, "retry_after_seconds")) {
      // A zero, negative or unreadable body value does not end the search: 0 in the body with "30"
      // in the header gives 30.
      if (auto seconds = positiveSeconds(*v)) return seconds;
    }
  }
  // Wrapped as a JSON string, so the header follows the same rules as the body's value. A header
  // holding an HTTP date is no number and gives none.
  if (header) return positiveSeconds(json(*header));
  return std::nullopt;
}

// Hours are neither padded nor capped: 3599 gives "59:59", 3600 gives "1:00:00" and 360000 gives
// "100:00:00".
std::string formatChangeIpCountdown(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  const int64_t h = seconds / 3600;
  const int64_t m = (seconds % 3600) / 60;
  const int64_t s = seconds % 60;
  if (h == 0) return fmt::format("{:02}:{:02}", m, s);
  return fmt::format("{}:{:02}:{:02}", h, m, s);
}

}  // namespace quelvo
