#include "models/account_session.h"

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"

namespace quelvo {
namespace {

std::string textAt(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = jsonMember(object, key);
  return value ? jsonText(*value) : std::string();
}

std::optional<std::chrono::system_clock::time_point> dateAt(const nlohmann::json& object,
                                                            std::string_view key) {
  const nlohmann::json* value = jsonMember(object, key);
  if (!value) return std::nullopt;
  const auto date = jsonDate(*value);
  if (!date) return std::nullopt;
  return date->time;
}

}  // namespace

AccountSession AccountSession::fromJson(const nlohmann::json& value) {
  AccountSession s;
  if (const nlohmann::json* id = jsonMember(value, "id")) {
    if (id->is_number_integer()) {
      s.id = id->get<int64_t>();
    } else if (const auto parsed = jsonInteger(nlohmann::json(jsonText(*id)))) {
      s.id = *parsed;
    }
  }
  const nlohmann::json* current = jsonMember(value, "current");
  s.current = current && current->is_boolean() && current->get<bool>();
  s.loginMethod = textAt(value, "login_method");
  s.platform = textAt(value, "platform");
  s.appVersion = textAt(value, "app_version");
  s.install = textAt(value, "install");
  s.deviceName = textAt(value, "device_name");
  s.ip = textAt(value, "ip");
  s.createdAt = dateAt(value, "created_at");
  s.lastSeenAt = dateAt(value, "last_seen_at");
  return s;
}

}  // namespace quelvo
