/*
 * Posts telemetry events to the backend and reports which of them it has consumed. The batch call
 * returns a set of event ids, while the two single-event calls return a yes or no taken from the
 * counts in the answer. All three build a body and send it through the same helper, and a failed
 * request or an unusable answer comes back as nothing consumed. A batch answer can also carry new
 * limits, which go straight to TelemetryCaps.
 */
#include "services/telemetry/telemetry_delivery.h"

#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_api/my_api.h"
#include "services/my_api/trial_analytics_owner.h"
#include "services/telemetry/telemetry_caps.h"

namespace quelvo {

namespace {

constexpr auto kEventsTimeout = std::chrono::seconds(5);

Task<HttpResponse> postEvents(const nlohmann::ordered_json& body,
                              const std::optional<std::string>& token) {
  const std::string base = MyAPI::currentBase();
  // The callers catch this and report the events as not consumed.
  if (base.empty()) throw std::runtime_error("no API base");
  Options options = MyAPI::_options();
  options.sendTimeout = kEventsTimeout;
  options.receiveTimeout = kEventsTimeout;
  options.validateStatus = acceptEveryStatus;
  if (token) options.headers.set("Authorization", "Bearer " + *token);
  // The replace handler swaps invalid UTF-8 for a substitute character; with the default handler
  // one bad byte in a property would make dump throw and the whole request fail.
  auto sent = MyAPI::_client().post(
      base + "/events",
      RequestBody::ofRaw(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                         "application/json"),
      options);
  co_return co_await sent;
}

void addTexts(const nlohmann::json& list, std::set<std::string>& out) {
  if (!list.is_array()) return;
  for (const auto& e : list) {
    if (e.is_string()) out.insert(e.get<std::string>());
  }
}

}  // namespace

Task<std::set<std::string>> TelemetryDelivery::sendDiagnosticBatch(
    std::optional<std::string> owner, std::string deviceId,
    std::vector<nlohmann::ordered_json> events) {
  std::set<std::string> out;
  try {
    std::optional<std::string> token;
    if (owner) {
      if (trialAnalyticsOwner() != owner) co_return out;  // the account changed since the read
      token = MyAPI::_accessToken();
      // Account events are not sent without a token; the empty set tells the caller that none was
      // consumed.
      if (!token) co_return out;
    }
    nlohmann::ordered_json body;
    body["device_id"] = deviceId;
    body["events"] = nlohmann::ordered_json::array();
    for (auto& e : events) body["events"].push_back(e);
    auto sent_ = postEvents(body, token);
    const HttpResponse response = co_await sent_;
    const nlohmann::json& json = response.data();
    if (response.status != 200 || !json.is_object()) co_return out;
    auto data = json.find("data");
    if (data == json.end() || !data->is_object()) co_return out;
    // Limits are applied before the ids are read, so they take effect even when the answer lists
    // no consumed events.
    if (auto limits = data->find("client_limits"); limits != data->end()) {
      TelemetryCaps::applyServerLimits(*limits);
    }
    auto dropped = data->find("dropped_event_ids");
    if (dropped != data->end() && dropped->is_array() && !dropped->empty()) {
      // Stops a loop: if the backend dropped a batch made up only of rejection reports, recording
      // another report would produce the next dropped batch. A single event of another name in the
      // batch is enough for a report.
      bool onlyReports = true;
      for (const auto& e : events) {
        if (!e.contains("name") || e["name"] != "diagnostic_event_rejected") onlyReports = false;
      }
      if (!onlyReports) {
        nlohmann::ordered_json props;
        props["reason"] = "server_event_not_supported";
        props["occurrence_count"] = dropped->size();
        props["ok"] = false;
        ClientDiagnostics::record("diagnostic_event_rejected", props);
      }
    }
    if (auto acked = data->find("acknowledged_event_ids"); acked != data->end())
      addTexts(*acked, out);
    // Dropped ids count as consumed as well, because the backend has decided on them and sending
    // them again would not help.
    if (dropped != data->end()) addTexts(*dropped, out);
  } catch (...) {
    rethrowIfCancelled();
    // Returns a fresh empty set, so ids collected before the exception are not reported.
    co_return std::set<std::string>{};
  }
  co_return out;
}

// Accepts the counts either inside a "data" object or at the top level; when "data" is an object,
// only its counts are read. For example {"data":{"accepted":0,"dropped":1}} is consumed, since a
// dropped event is settled too, while two zeros or missing counts are not.
bool TelemetryDelivery::eventsConsumed(const nlohmann::json& body) {
  if (!body.is_object()) return false;
  const nlohmann::json* read = &body;
  if (auto data = body.find("data"); data != body.end() && data->is_object()) read = &*data;
  auto atLeastOne = [&](const char* key) {
    auto it = read->find(key);
    return it != read->end() && it->is_number() && it->get<double>() >= 1;
  };
  return atLeastOne("accepted") || atLeastOne("dropped");
}

Task<bool> TelemetryDelivery::sendTrialOfferEvent(std::string owner, nlohmann::ordered_json event,
                                                  std::optional<std::string> deviceId) {
  try {
    // The event belongs to the given owner, so it is not sent once another account, or none, is
    // current.
    if (trialAnalyticsOwner() != owner || !MyAPI::_accessToken()) co_return false;
    nlohmann::ordered_json body;
    // The key is left out altogether when no device id is given.
    if (deviceId) body["device_id"] = *deviceId;
    body["events"] = nlohmann::ordered_json::array({event});
    auto sent_ = postEvents(body, MyAPI::_accessToken());
    const HttpResponse response = co_await sent_;
    co_return response.status == 200 && eventsConsumed(response.data());
  } catch (...) {
    rethrowIfCancelled();
    co_return false;
  }
}

Task<bool> TelemetryDelivery::sendAnonymousEvent(std::string deviceId,
                                                 nlohmann::ordered_json event) {
  try {
    nlohmann::ordered_json body;
    body["device_id"] = deviceId;
    body["events"] = nlohmann::ordered_json::array({event});
    // No token goes along, so the request carries only the device id to say where the event came
    // from.
    auto sent_ = postEvents(body, std::nullopt);
    const HttpResponse response = co_await sent_;
    co_return response.status == 200 && eventsConsumed(response.data());
  } catch (...) {
    rethrowIfCancelled();
    co_return false;
  }
}

}  // namespace quelvo
