/*
 * Reads catalogue members strictly: an absent or null member gives an empty result, while one of
 * the wrong kind throws an error naming its key.
 */
#include "models/catalog_json.h"

#include <nlohmann/json.hpp>

namespace quelvo::catalog_json {

namespace rj = record_json;

std::string textOnly(const RecordJson& object, std::string_view key) {
  const RecordJson* value = rj::member(object, key);
  if (!rj::given(value)) return {};
  if (!value->is_string()) throw RecordTypeError(std::string(key) + " must be text");
  return value->get<std::string>();
}

int64_t wholeNumber(const RecordJson* value, int64_t fallback) {
  // Unlike its neighbours this reader does not raise an error of its own; whatever yields no
  // integer becomes the fallback.
  return rj::integerWithFallback(value).value_or(fallback);
}

const RecordJson* objectOrNone(const RecordJson& object, std::string_view key) {
  const RecordJson* value = rj::member(object, key);
  if (!rj::given(value)) return nullptr;
  if (!value->is_object()) throw RecordTypeError(std::string(key) + " must be an object");
  return value;
}

// The pointers refer into `object`, so they are valid only while it lives unchanged. One
// non-object item fails the whole list.
std::vector<const RecordJson*> objectList(const RecordJson& object, std::string_view key) {
  std::vector<const RecordJson*> out;
  const RecordJson* value = rj::member(object, key);
  if (!rj::given(value)) return out;
  if (!value->is_array()) throw RecordTypeError(std::string(key) + " must be a list");
  for (const auto& item : *value) {
    if (!item.is_object()) throw RecordTypeError(std::string(key) + " must hold objects");
    out.push_back(&item);
  }
  return out;
}

}  // namespace quelvo::catalog_json
