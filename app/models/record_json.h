#pragma once
// Readers shared by the records of the backend's account and services answers. They work on
// ordered JSON so that a record written back keeps the member order it was read with.
#include <chrono>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json_util.h"

namespace quelvo {

using RecordJson = nlohmann::ordered_json;

// A member holds a value of a type its record does not accept; the whole answer is unreadable.
class RecordTypeError : public std::runtime_error {
 public:
  explicit RecordTypeError(const std::string& message) : std::runtime_error(message) {}
};

namespace record_json {

// Outside data as a record; one nested past the limit is refused (RecordTypeError "<what> nested
// too deeply") before the conversion copies it.
RecordJson outsideRecord(const nlohmann::json& object, std::string_view what);

// The member of an object, or nullptr (not an object, no such member).
const RecordJson* member(const RecordJson& object, std::string_view key);
// Present and not null.
bool given(const RecordJson* value);
// The value as the lenient readers take it.
nlohmann::json plain(const RecordJson& value);
// The text form (a number as its decimal text); the empty text when absent or null.
std::string text(const RecordJson* value);
std::optional<std::string> textOrNone(const RecordJson* value);
// True only for the JSON literal true.
bool trueOnly(const RecordJson* value);
// False only for the JSON literal false: absent, null and any other value read as true.
bool notFalse(const RecordJson* value);
// A JSON bool, `fallback` when absent or null; any other type throws RecordTypeError.
bool strictBool(const RecordJson* value, std::string_view key, bool fallback);
// A JSON integer as it is, otherwise the text form parsed as a decimal integer.
std::optional<int64_t> integerWithFallback(const RecordJson* value);
// A JSON integer only.
std::optional<int64_t> integerOnly(const RecordJson* value);
// A number truncated, otherwise the text form parsed as an integer.
std::optional<int64_t> truncatedInteger(const RecordJson* value);
// The text form parsed as a lenient ISO 8601 date; none when absent, empty or no date.
std::optional<LenientDate> date(const RecordJson* value);

// The autofix records' lenient readers (their integer reader is truncatedInteger).
// The text form trimmed; empty when absent.
std::string trimmed(const RecordJson* value);
// The trimmed text as an ISO 8601 time; none when empty or unreadable.
std::optional<std::chrono::system_clock::time_point> time(const RecordJson* value);
// The objects of an array, each copied; anything else gives an empty list.
std::vector<RecordJson> objects(const RecordJson* value);

}  // namespace record_json
}  // namespace quelvo
