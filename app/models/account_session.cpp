/*
 * Builds one AccountSession from a JSON object, leaving the shared device facts to a helper.
 */
#include "models/account_session.h"

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "models/device_facts_json.h"

namespace quelvo {

AccountSession AccountSession::fromJson(const nlohmann::json& value) {
  AccountSession s;
  if (const nlohmann::json* id = jsonMember(value, "id")) {
    // An integer is taken directly; any other id goes through its text form and an integer parse.
    // If that fails, id stays 0.
    if (id->is_number_integer()) {
      s.id = id->get<int64_t>();
    } else if (const auto parsed = jsonInteger(nlohmann::json(jsonText(*id)))) {
      s.id = *parsed;
    }
  }
  const nlohmann::json* current = jsonMember(value, "current");
  // Only a real boolean true marks the current session.
  s.current = current && current->is_boolean() && current->get<bool>();
  s.loginMethod = device_facts_json::textAt(value, "login_method");
  device_facts_json::readFacts(s, value);
  s.lastSeenAt = device_facts_json::dateAt(value, "last_seen_at");
  return s;
}

}  // namespace quelvo
