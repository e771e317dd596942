/*
 * Gives a fake backend the free tariff's routes: fixed answers for the reads, and handlers that
 * build and sign a profile for the session posts. The read routes and the session routes are
 * installed by separate calls, and the bodies that arrive are read back from the backend's log. A
 * session profile is the kestrix fake's payload with a free policy added before signing.
 */
#include "fakes/free_vpn_routes.h"

#include <memory>

#include "fakes/fake_backend.h"

namespace quelvo::fakes {

using nlohmann::json;

json freeVpnSampleCapabilities() {
  return {
      {"available", true},
      {"allowed_protocols", json::array({"quelvo-kestrix"})},
      {"limits",
       {{"max_clients", 1},
        {"rate_mbps", 10},
        {"period_days", 30},
        {"free_days_left", 21},
        {"free_expires_at", "2030-01-31T00:00:00Z"},
        {"free_unlocked_by_paid", false}}},
      {"domestic_profiles",
       json::array({{{"rules_version", "2026-12-01"},
                     {"country_code", "RU"},
                     {"domains", json::array({"gosuslugi.ru", "yandex.ru"})}}})},
      {"has_free_config", false},
      {"ui_policy", {{"configured_card_position", "after_paid"}, {"upsell_speed_mbps", 400}}},
      {"upsell",
       {{"currency", "USD"},
        {"shared_month", "$1.99"},
        {"personal_month", "$4.99"},
        {"exit_country", "DE"},
        {"exit_city", "Frankfurt"}}},
  };
}

// The third city is unavailable and has no "city_code", so a reader of this list has to cope with
// the member missing.
json freeVpnSampleLocations() {
  return json::array({
      {{"city_id", 101},
       {"label", "Germany · Frankfurt"},
       {"city_code", "fra"},
       {"available", true},
       {"country_code", "DE"}},
      {{"city_id", 102},
       {"label", "Netherlands · Amsterdam"},
       {"city_code", "ams"},
       {"available", true},
       {"country_code", "NL"}},
      {{"city_id", 103}, {"label", "Finland"}, {"available", false}, {"country_code", "FI"}},
  });
}

FreeVpnFakeData freeVpnSampleData() {
  // The null config agrees with "has_free_config" being false in the sample capabilities; change
  // the two together.
  return {freeVpnSampleCapabilities(), json(), freeVpnSampleLocations()};
}

void installFreeVpnRoutes(FakeBackend& backend, const FreeVpnFakeData& data,
                          const FreeVpnAnswers& answers) {
  backend.on("GET", "/free-vpn/capabilities", FakeResponse::success(data.capabilities));
  // Written out in full, the body has a "data" member even for a null config: "data" is then null.
  backend.on("GET", "/free-vpn/config",
             FakeResponse::json(200, {{"status", "success"}, {"data", data.config}}));
  backend.on("GET", "/free-vpn/locations", FakeResponse::success({{"locations", data.locations}}));
  for (const auto& [key, response] : answers) {
    // "PUT config" becomes method "PUT" and path "/free-vpn/config"; a key without a blank is
    // skipped silently.
    const auto space = key.find(' ');
    if (space == std::string::npos) continue;
    backend.on(key.substr(0, space), "/free-vpn/" + key.substr(space + 1), response);
  }
}

std::vector<json> freeVpnBodies(const FakeBackend& backend, std::string_view method,
                                std::string_view action) {
  std::vector<json> bodies;
  // A request without a body still adds a null, so positions in the result match those of the
  // logged requests.
  for (const auto& r : backend.requests(method, "/free-vpn/" + std::string(action)))
    bodies.push_back(r.body.empty() ? json() : r.json());
  return bodies;
}

json freeVpnSessionPayload(const FreeVpnSessionRoutes& routes, const std::string& keyId,
                           const std::string& publicKey, const json& cityIds,
                           const std::string& sessionId) {
  // The "free:" service id does not show in the payload, which takes only the key id and public
  // key from the device.
  json payload = fakeKestrixPayload({"free:" + sessionId, keyId, publicKey});
  payload["profile_type"] = "free";
  payload["free_session_id"] = sessionId;
  // The last city of the route is the default exit: [3, 7] gives 7, and an empty route gives null.
  json policy = {{"mandatory", true},
                 {"rate_kbps", routes.rateKbps},
                 {"max_locations", 2},
                 {"selected_city_ids", cityIds},
                 {"default_exit_city_id", cityIds.empty() ? json() : cityIds.back()}};
  policy.merge_patch(routes.profile);
  // Applied after the profile, so the patch wins. Under merge-patch rules a null removes a member,
  // so {"rate_kbps": null} drops the rate, and arrays are replaced whole.
  policy.merge_patch(routes.patch);
  payload["free_policy"] = policy;
  return payload;
}

void routeFreeVpnSessions(FakeBackend& backend, FreeVpnSessionRoutes routes) {
  // The shared routes are const, so the handlers read them without a lock. No session is
  // remembered either: a refresh is answered whether or not one was opened.
  const auto shared = std::make_shared<const FreeVpnSessionRoutes>(std::move(routes));
  const auto answer = [shared](const FakeRequest& r, bool refresh) {
    const json body = r.json();
    if (!body.is_object()) return FakeResponse::refusal(422, "a JSON body is required");
    // A refresh takes the session id from the body and the cities from the routes; a new session
    // does the reverse.
    const std::string id = refresh ? body.value("session_id", std::string()) : shared->sessionId;
    const json cityIds = refresh ? shared->refreshCityIds : body.value("city_ids", json::array());
    const json payload =
        freeVpnSessionPayload(*shared, body.value("key_id", std::string()),
                              body.value("public_key", std::string()), cityIds, id);
    // The patch reaches only the signed policy; "city_ids" beside it keeps the unpatched route.
    return FakeResponse::success({{"session", {{"session_id", id}, {"city_ids", cityIds}}},
                                  {"profile", shared->signer.envelope(payload)}});
  };
  backend.on("POST", "/free-vpn/session",
             [answer](const FakeRequest& r) { return answer(r, false); });
  backend.on("POST", "/free-vpn/refresh",
             [answer](const FakeRequest& r) { return answer(r, true); });
  backend.on("DELETE", "/free-vpn/session", FakeResponse::success());
}

}  // namespace quelvo::fakes
