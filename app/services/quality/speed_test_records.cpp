/*
 * Reads what the backend says about speed tests and turns it into checked values.
 * getMeasurementRequests() fetches the reply for one account scope;
 * MeasurementRequest::parseBody() and AutoSpeedTestConfig::parse() each read their own part of
 * such a reply, after _payload() has found the object that holds it. Malformed input does not
 * throw in these parsers: a bad request entry is skipped and a bad configuration reads as
 * disabled. encode() and decode() carry the configuration as a short text.
 */
#include "services/quality/speed_test_records.h"

#include <glib.h>

#include <cmath>

#include "foundation/log.h"
#include "foundation/saturating.h"
#include "services/my_api/my_api.h"
#include "services/telemetry/telemetry_sampling.h"

namespace quelvo {

namespace {

constexpr Logger kSpeedTestRecordsLog("MeasurementRequests");

// A time without a zone is read as UTC; text that GLib cannot parse gives nothing.
std::optional<WallTime> speedRecordsIsoTime(const std::string& text) {
  GTimeZone* utc = g_time_zone_new_utc();
  GDateTime* parsed = g_date_time_new_from_iso8601(text.c_str(), utc);
  g_time_zone_unref(utc);
  if (!parsed) return std::nullopt;
  // Even the year 9999 is about 2.5e17 microseconds, which fits in int64_t.
  const int64_t micros =
      g_date_time_to_unix(parsed) * 1000000 + g_date_time_get_microsecond(parsed);
  g_date_time_unref(parsed);
  // GLib reads years up to 9999; the wall clock ends in 2262, and a date beyond reads as none.
  return representableTime<WallTime>(std::chrono::microseconds(micros));
}

// The value has to be a JSON integer: 3.0 and "3" both give nothing.
std::optional<int64_t> speedRecordsInteger(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_unsigned() && it->get<uint64_t>() <= INT64_MAX)
    return static_cast<int64_t>(it->get<uint64_t>());
  return std::nullopt;
}

}  // namespace

AutoSpeedTestConfig AutoSpeedTestConfig::parse(const nlohmann::json& reply) {
  const nlohmann::json& payload = MeasurementRequest::_payload(reply);
  if (!payload.is_object()) return {};
  auto it = payload.find("auto_speed_test");
  if (it == payload.end() || !it->is_object()) return {};
  auto enabled = it->find("enabled");
  auto pct = it->find("sample_pct");
  // A missing, non-boolean or false "enabled" ends here, so a disabled configuration has a share
  // of 0 whatever the reply's percentage says.
  if (enabled == it->end() || !enabled->is_boolean() || !enabled->get<bool>()) return {};
  if (pct == it->end() || !pct->is_number()) return {};
  const double value = pct->get<double>();
  if (!std::isfinite(value)) return {};
  const double rounded = std::round(value);
  // Clamped while still a double, because converting an out-of-range double to int is undefined.
  // 12.5 becomes 13, 150 becomes 100 and -4 becomes 0.
  return {true, static_cast<int>(std::clamp(rounded, 0.0, 100.0))};
}

// "1:25" gives an enabled 25 percent, "1:250" is held at 100 and "1:-5" at 0. "0:25", "1:" and
// "1:2:3" give the disabled configuration.
AutoSpeedTestConfig AutoSpeedTestConfig::decode(const std::optional<std::string>& text) {
  if (!text) return {};
  const auto colon = text->find(':');
  if (colon == std::string::npos || text->find(':', colon + 1) != std::string::npos) return {};
  if (text->substr(0, colon) != "1") return {};
  const std::string number = text->substr(colon + 1);
  // Digits only, with an optional minus: strtoll alone would also take blanks and a plus.
  const size_t digits = !number.empty() && number[0] == '-' ? 1 : 0;
  if (number.size() == digits ||
      number.find_first_not_of("0123456789", digits) != std::string::npos)
    return {};
  gchar* end = nullptr;
  // strtoll reports overflow only through errno and does not clear it on success, so an old value
  // would be taken for a failure. A number too large for 64 bits is disabled, not clamped.
  errno = 0;
  const gint64 value = g_ascii_strtoll(number.c_str(), &end, 10);
  if (!end || *end != '\0' || errno != 0) return {};
  return {true, static_cast<int>(std::clamp<gint64>(value, 0, 100))};
}

std::string AutoSpeedTestConfig::encode() const {
  return std::string(enabled ? "1" : "0") + ":" + std::to_string(samplePct);
}

bool AutoSpeedTestConfig::includes(std::string_view deviceHash) const {
  return enabled && TelemetrySampling::includes(deviceHash, samplePct);
}

// Looks inside "data" only if neither known key is at the top level, so both {"requests": []} and
// {"data": {"requests": []}} work. The result refers into the reply, which has to outlive it.
const nlohmann::json& MeasurementRequest::_payload(const nlohmann::json& reply) {
  if (reply.is_object() && !reply.contains("requests") && !reply.contains("auto_speed_test")) {
    auto data = reply.find("data");
    if (data != reply.end() && data->is_object()) return *data;
  }
  return reply;
}

std::vector<MeasurementRequest> MeasurementRequest::parseBody(const nlohmann::json& reply) {
  std::vector<MeasurementRequest> out;
  const nlohmann::json& payload = _payload(reply);
  if (!payload.is_object()) return out;
  auto list = payload.find("requests");
  if (list == payload.end() || !list->is_array()) return out;
  for (const auto& item : *list) {
    // Counts accepted entries only: malformed ones or those of another kind do not use up a place.
    if (out.size() >= kMeasurementRequestsKept) break;
    if (!item.is_object()) continue;
    auto kind = item.find("kind");
    if (kind == item.end() || !kind->is_string() || kind->get<std::string>() != "speed_test")
      continue;
    const auto id = speedRecordsInteger(item, "id");
    auto expires = item.find("expires_at");
    // Without a positive id or a readable expiry the entry is dropped. Whether the expiry has
    // already passed is not checked here.
    if (!id || *id <= 0 || expires == item.end() || !expires->is_string()) continue;
    const auto at = speedRecordsIsoTime(expires->get<std::string>());
    if (!at) continue;
    MeasurementRequest request{*id, *at, std::nullopt};
    // The service is optional: a missing, malformed or non-positive one leaves the field empty and
    // keeps the request.
    if (const auto service = speedRecordsInteger(item, "service_id"); service && *service >= 1)
      request.serviceId = service;
    out.push_back(request);
  }
  return out;
}

Task<std::optional<nlohmann::json>> MeasurementRequestsApi::getMeasurementRequests(
    MeasurementRequestsArgs args) {
  if (!MyAPI::_accessToken()) co_return std::nullopt;
  // Captured before the request goes out, so that a change of account during the wait can be
  // noticed.
  const AccountRequestScope scope =
      args.accountScope ? *args.accountScope : MyAPI::captureAccountRequestScope();
  auto holds = [scope, guard = args.isCurrent] { return scope.isCurrent() && (!guard || guard()); };
  try {
    AccountOptionsArgs options;
    if (args.isCurrent)
      options.isCurrent = [guard = args.isCurrent] { return std::optional<bool>(guard()); };
    options.sendTimeout = std::chrono::duration_cast<HttpDuration>(kMeasurementRequestTimeout);
    options.receiveTimeout = std::chrono::duration_cast<HttpDuration>(kMeasurementRequestTimeout);
    auto sending = MyAPI::_client().get(MyAPI::currentBase() + "/measurement-requests",
                                        MyAPI::_accountOptions(scope, std::move(options)));
    const HttpResponse response = co_await sending;
    // The account or the caller's guard may have changed while the reply was on its way; its body
    // is then dropped.
    if (!holds()) co_return std::nullopt;
    if (!response.hasJson()) co_return std::nullopt;
    co_return response.data();
  } catch (const std::exception& e) {
    // A failure that no longer concerns the current account is not logged.
    if (holds()) kSpeedTestRecordsLog.debug("measurement requests not read: {}", e.what());
  }
  co_return std::nullopt;
}

}  // namespace quelvo
