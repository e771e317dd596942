#pragma once
// The reading kinds of the location catalogue beside the shared record readers: text only, whole
// numbers with defaults, lists of objects and required objects. Format errors throw
// RecordTypeError with a text that names the member.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "models/record_json.h"

namespace quelvo::catalog_json {

// A JSON string; "" when absent or null; any other kind throws ("flag must be text").
std::string textOnly(const RecordJson& object, std::string_view key);
// The text form parsed as a whole number; `fallback` when absent, null, fractional or not a number.
int64_t wholeNumber(const RecordJson* value, int64_t fallback);
// The member when it is an object, nullptr when absent or null; any other kind throws.
const RecordJson* objectOrNone(const RecordJson& object, std::string_view key);
// The items of a list of objects (absent or null: none); a non-list or a non-object item throws.
std::vector<const RecordJson*> objectList(const RecordJson& object, std::string_view key);

template <class T>
std::vector<T> readList(const RecordJson& object, std::string_view key,
                        const std::function<T(const RecordJson&)>& read) {
  std::vector<T> out;
  for (const RecordJson* item : objectList(object, key)) out.push_back(read(*item));
  return out;
}

}  // namespace quelvo::catalog_json
