// The account's notification settings on the fake backend: GET and PUT
// "/account/notification-settings", one server-form record per bearer token's owner, starting
// from the defaults. A PUT merges the booleans and the frequency it carries.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace quelvo::fakes {

class FakeBackend;

// The server form of the default settings.
nlohmann::json notificationSettingsDefaults();

struct NotificationSettingsFakeData {
  std::mutex mu;
  std::map<std::string, nlohmann::json> byOwner;  // owner -> server form
  nlohmann::json& of(const std::string& owner);   // created with the defaults
  // Applies a PUT body to the owner's record; false when it is not an object.
  bool apply(const std::string& owner, const nlohmann::json& body);
};

// `ownerOf` names the owner of a request's bearer token ("" answers 401).
void installNotificationSettingsRoutes(
    FakeBackend& backend, std::shared_ptr<NotificationSettingsFakeData> data,
    std::function<std::string(const std::string& bearer)> ownerOf);

}  // namespace quelvo::fakes
