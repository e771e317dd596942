/*
 * Keeps one JSON settings record per owner in memory and serves it over GET and PUT. Both handlers
 * first turn the bearer token into an owner, then lock the shared data and work on that owner's
 * record. The record functions take no lock themselves, so any other caller has to hold the mutex
 * too.
 */
#include "fakes/notification_settings_routes.h"

#include <functional>
#include <utility>

#include "fakes/fake_backend.h"

namespace quelvo::fakes {

nlohmann::json notificationSettingsDefaults() {
  return {{"enabled", true},     {"onboarding", true},   {"checkout", true},
          {"renewal", true},     {"reengagement", true}, {"frequency", "normal"},
          {"quiet_hours", true}, {"email_enabled", true}};
}

nlohmann::json& NotificationSettingsFakeData::of(const std::string& owner) {
  auto it = byOwner.find(owner);
  // The first access stores the defaults, so even a GET creates a record. References into a
  // std::map survive later inserts.
  if (it == byOwner.end()) it = byOwner.emplace(owner, notificationSettingsDefaults()).first;
  return it->second;
}

bool NotificationSettingsFakeData::apply(const std::string& owner, const nlohmann::json& body) {
  // Checked before of(), so a refused body creates no record.
  if (!body.is_object()) return false;
  nlohmann::json& record = of(owner);
  for (const char* key : {"enabled", "onboarding", "checkout", "renewal", "reengagement",
                          "quiet_hours", "email_enabled"}) {
    // Keys that are unknown or hold another type are skipped, and the PUT still succeeds with the
    // rest.
    if (body.contains(key) && body[key].is_boolean()) record[key] = body[key];
  }
  // Any string is stored; the value is not compared with a list.
  if (body.contains("frequency") && body["frequency"].is_string())
    record["frequency"] = body["frequency"];
  return true;
}

void installNotificationSettingsRoutes(FakeBackend& backend,
                                       std::shared_ptr<NotificationSettingsFakeData> data,
                                       std::function<std::string(const std::string&)> ownerOf) {
  const auto owner = [ownerOf](const FakeRequest& r) {
    const auto bearer = r.bearer();
    // A missing token and one without an owner both end up as the empty name, which the handlers
    // answer with 401.
    return bearer ? ownerOf(*bearer) : std::string();
  };
  backend.on("GET", "/account/notification-settings", [data, owner](const FakeRequest& r) {
    const std::string who = owner(r);
    if (who.empty()) return FakeResponse::refusal(401, "Unauthorized", "unauthorized");
    std::lock_guard lock(data->mu);
    return FakeResponse::success(data->of(who));
  });
  backend.on("PUT", "/account/notification-settings", [data, owner](const FakeRequest& r) {
    const std::string who = owner(r);
    if (who.empty()) return FakeResponse::refusal(401, "Unauthorized", "unauthorized");
    std::lock_guard lock(data->mu);
    if (!data->apply(who, r.json()))
      return FakeResponse::refusal(400, "Invalid settings", "invalid_request");
    return FakeResponse::success(data->of(who));
  });
}

}  // namespace quelvo::fakes
