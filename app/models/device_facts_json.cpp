/*
 * Reads device facts by key without failing on a missing one: text falls back to "", a date to
 * none.
 */
#include "models/device_facts_json.h"

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"

namespace quelvo::device_facts_json {

std::string textAt(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = jsonMember(object, key);
  return value ? jsonText(*value) : std::string();
}

std::optional<std::chrono::system_clock::time_point> dateAt(const nlohmann::json& object,
                                                            std::string_view key) {
  const nlohmann::json* value = jsonMember(object, key);
  if (!value) return std::nullopt;
  const auto date = jsonDate(*value);
  // An absent key and a value that is no date give the same result, so callers cannot tell them
  // apart.
  if (!date) return std::nullopt;
  return date->time;
}

}  // namespace quelvo::device_facts_json
