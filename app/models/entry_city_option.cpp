/*
 * Reads one city option from JSON and writes it back, leaving out a ready count that is not known.
 */
#include "models/entry_city_option.h"

#include <nlohmann/json.hpp>

#include "models/place_text.h"

namespace quelvo {

namespace rj = record_json;

EntryCityOption EntryCityOption::fromJson(const RecordJson& object) {
  EntryCityOption o;
  // Lower case matches the keys of the built-in city table, so "AMS" is kept as "ams".
  o.code = lowerAscii(place_text::trimmed(rj::text(rj::member(object, "code"))));
  o.available = rj::notFalse(rj::member(object, "available"));
  o.readyCount = rj::truncatedInteger(rj::member(object, "ready_count"));
  return o;
}

RecordJson EntryCityOption::toJson() const {
  RecordJson out = RecordJson::object();
  out["code"] = code;
  out["available"] = available;
  if (readyCount) out["ready_count"] = *readyCount;
  return out;
}

}  // namespace quelvo
