#include "models/record_json.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "models/lenient_text.h"

namespace quelvo::record_json {

const RecordJson* member(const RecordJson& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

bool given(const RecordJson* value) { return value != nullptr && !value->is_null(); }

nlohmann::json plain(const RecordJson& value) { return nlohmann::json(value); }

std::string text(const RecordJson* value) {
  if (!given(value)) return {};
  if (value->is_string()) return value->get<std::string>();
  return jsonText(plain(*value));
}

std::optional<std::string> textOrNone(const RecordJson* value) {
  if (!given(value)) return std::nullopt;
  return text(value);
}

bool trueOnly(const RecordJson* value) {
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

bool notFalse(const RecordJson* value) {
  return !(value != nullptr && value->is_boolean() && !value->get<bool>());
}

bool strictBool(const RecordJson* value, std::string_view key, bool fallback) {
  if (!given(value)) return fallback;
  if (!value->is_boolean()) {
    throw RecordTypeError("\"" + std::string(key) + "\" is not a bool but " + value->type_name());
  }
  return value->get<bool>();
}

std::optional<int64_t> integerOnly(const RecordJson* value) {
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned()) {
    const auto u = value->get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  return value->get<int64_t>();
}

std::optional<int64_t> integerWithFallback(const RecordJson* value) {
  if (!given(value)) return std::nullopt;
  if (value->is_number_integer()) return integerOnly(value);
  return jsonInteger(nlohmann::json(text(value)));
}

std::optional<int64_t> truncatedInteger(const RecordJson* value) {
  if (!given(value)) return std::nullopt;
  if (value->is_number()) return jsonTruncated(plain(*value));
  return jsonInteger(nlohmann::json(text(value)));
}

std::optional<LenientDate> date(const RecordJson* value) {
  const std::string t = text(value);
  if (t.empty()) return std::nullopt;
  return parseLenientDate(t);
}

std::string trimmed(const RecordJson* value) { return trimText(text(value)); }

std::optional<std::chrono::system_clock::time_point> time(const RecordJson* value) {
  const std::string t = trimmed(value);
  if (t.empty()) return std::nullopt;
  const auto parsed = parseLenientDate(t);
  if (!parsed) return std::nullopt;
  return parsed->time;
}

std::vector<RecordJson> objects(const RecordJson* value) {
  std::vector<RecordJson> out;
  if (value == nullptr || !value->is_array()) return out;
  for (const auto& item : *value) {
    if (item.is_object()) out.push_back(item);
  }
  return out;
}

RecordJson outsideRecord(const nlohmann::json& object, std::string_view what) {
  if (jsonNestedDeeperThan(object)) throw RecordTypeError(std::string(what) + " nested too deeply");
  return RecordJson(object);
}

}  // namespace quelvo::record_json
