#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quelvo {

// Outside JSON (backend, daemon, files) is copied, converted and dumped by recursive code, so
// text nested deeper than any record needs is refused while it is parsed, before anything
// copies it.
inline constexpr std::size_t kJsonMaxDepth = 64;
// What a refused text's error says.
inline constexpr std::string_view kJsonTooDeep = "nested too deeply";

// True when arrays and objects in the text nest more than `limit` levels. Strings and comments
// are skipped; one pass, no recursion.
bool jsonTextNestedDeeperThan(std::string_view text, std::size_t limit = kJsonMaxDepth);
// The same for a parsed value (a scalar is level 0), without recursion.
bool jsonNestedDeeperThan(const nlohmann::json& value, std::size_t limit = kJsonMaxDepth);
bool jsonNestedDeeperThan(const nlohmann::ordered_json& value, std::size_t limit = kJsonMaxDepth);
// The value itself, or null when it nests deeper than kJsonMaxDepth (so nothing copies it).
const nlohmann::json& withinJsonDepth(const nlohmann::json& value);

// Parses outside JSON. A syntax error or nesting deeper than kJsonMaxDepth gives a discarded
// value (is_discarded()); `error`, when given, then receives why (kJsonTooDeep for the latter).
nlohmann::json parseJsonBounded(std::string_view text, std::string* error = nullptr);
nlohmann::ordered_json parseOrderedJsonBounded(std::string_view text, std::string* error = nullptr);

// Lenient readers of backend and file JSON. None of them throws; a value they cannot read gives
// nothing and the caller applies its own default.

// The text form of a value: a string as it is, an integral number without ".0" (3.0 -> "3"), other
// numbers in their shortest form, booleans "true"/"false", null the empty text, objects and lists
// as compact JSON.
std::string jsonText(const nlohmann::json& value);

// A JSON number, or a text holding a decimal number (blanks around it allowed). Not NaN or
// infinite.
std::optional<double> jsonNumber(const nlohmann::json& value);
// A JSON integer, or a text holding a decimal integer. A fractional number (3.5, and also 3.0)
// and a text such as "3.5" give nothing.
std::optional<int64_t> jsonInteger(const nlohmann::json& value);
// Any number or numeric text, truncated toward zero (3.9 -> 3, -3.9 -> -3, "12" -> 12).
std::optional<int64_t> jsonTruncated(const nlohmann::json& value);
// true/false, 1/0 and the texts "true"/"false"/"1"/"0"; anything else gives nothing.
std::optional<bool> jsonBool(const nlohmann::json& value);

// The member `key` of an object, or nullptr (not an object, or no such member).
const nlohmann::json* jsonMember(const nlohmann::json& object, std::string_view key);

// A date of this year or later (in the text, in UTC or in local time) means "forever".
constexpr int kForeverYear = 2100;

struct LenientDate {
  std::chrono::system_clock::time_point time;  // the instant
  bool hasZone = false;  // "Z" or an offset was given; without one the text was a local time
  bool forever = false;
};

// ISO 8601 dates and date-times as the backend writes them: "2024-05-01", "2024-05-01T10:20:30Z",
// "2024-05-01 10:20", fractions of seconds ("." or ","), "Z" or offsets (+03:00, +0300, +03),
// basic forms without separators. A text without a zone is local time. Anything else, including
// impossible dates (February 30), gives nothing.
std::optional<LenientDate> parseLenientDate(std::string_view text);
// The value's text form parsed as above; null, missing and empty give nothing.
std::optional<LenientDate> jsonDate(const nlohmann::json& value);

// UTC in the form "2024-05-01T10:20:30.123Z" (always three digits of milliseconds).
std::string isoUtc(std::chrono::system_clock::time_point time);
// The same with microseconds added when there are any, so a time read back is the time written.
std::string isoUtcFine(std::chrono::system_clock::time_point time);

}  // namespace quelvo
