#pragma once
// The lenient readers every trial record is read with: a value counts only when its JSON type is
// the expected one (no text read as a number or a boolean), a required value that is missing
// fails with the trial's format error. Also the trial's UTC time text and the signed tunnel
// profile, which is carried unread from the connect answer to the tunnel.
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/wire_name_table.h"
#include "utils/coded_error.h"

namespace quelvo {

// An instant on the trial backend's clock (UTC, microseconds since the epoch). It is a type of
// its own, apart from the device's wall clock (`WallTime`) and the process's monotonic clock
// (`MonoTime`), so a decision on one clock cannot silently read another.
struct NopayServerClock {
  using rep = int64_t;
  using period = std::micro;
  using duration = std::chrono::microseconds;
  using time_point = std::chrono::time_point<NopayServerClock>;
  static constexpr bool is_steady = false;
};
using ServerTime = NopayServerClock::time_point;
// The instants the backend's records carry are server time.
using NopayTime = ServerTime;

// Conversions at the edges: the date parser and the UTC text work on the system clock's type.
ServerTime nopayServerTimeOfUtc(std::chrono::system_clock::time_point utc);
std::chrono::system_clock::time_point nopayUtcOfServerTime(ServerTime time);
// Milliseconds since the epoch, as the daemon takes a deadline.
int64_t nopayEpochMsOfServerTime(ServerTime time);
// Answers are read from plain JSON; bodies and records are written in a fixed key order.
using NopayJson = nlohmann::json;
using NopayOrderedJson = nlohmann::ordered_json;

// A record that cannot be read; `text` says which key failed ("trial_id: integer expected").
class NopayFormatException : public CodedError {
 public:
  explicit NopayFormatException(std::string text)
      : CodedError("NopayFormatException", std::move(text)) {}
  const std::string& text() const { return code(); }
};

// Each reader takes the map that holds the key; a map that is not an object holds nothing.
std::optional<std::string> jString(const NopayJson& map, std::string_view key);
std::string jReqString(const NopayJson& map, std::string_view key);
std::optional<int64_t> jInt(const NopayJson& map, std::string_view key);
int64_t jReqInt(const NopayJson& map, std::string_view key);
std::optional<bool> jBool(const NopayJson& map, std::string_view key);
bool jBoolOr(const NopayJson& map, std::string_view key, bool fallback);
std::optional<NopayJson> jObject(const NopayJson& map, std::string_view key);
NopayJson nopayObject(const NopayJson& value, std::string_view name);
std::vector<NopayJson> jObjects(const NopayJson& map, std::string_view key);
std::vector<std::string> jStrings(const NopayJson& map, std::string_view key);
std::vector<int64_t> jInts(const NopayJson& map, std::string_view key);
std::optional<NopayTime> jTime(const NopayJson& map, std::string_view key);

// The member itself, or a null value (absent, or `map` is not an object).
const NopayJson& nopayMember(const NopayJson& map, std::string_view key);

// A number truncated toward zero; no other type. (Shared by the readers above and the list
// readers of the records.)
std::optional<int64_t> nopayTruncated(const NopayJson& value);

// "2024-05-01T10:20:30.123Z": UTC, always three digits of milliseconds.
std::string nopayTimeString(NopayTime time);

// A place as the trial's records spell it: the country code, the country's and the city's names,
// each empty when missing. For any record with the members country, countryName and cityName.
template <class Place>
void nopayReadPlace(Place& place, const NopayJson& map) {
  place.country = jString(map, "country").value_or("");
  place.countryName = jString(map, "country_name").value_or("");
  place.cityName = jString(map, "city_name").value_or("");
}

template <class Place>
void nopayWritePlace(const Place& place, NopayOrderedJson& out) {
  out["country"] = place.country;
  out["country_name"] = place.countryName;
  out["city_name"] = place.cityName;
}

// Writers of optional values: JSON null when absent.
template <class T>
NopayOrderedJson nopayOrNull(const std::optional<T>& value) {
  return value ? NopayOrderedJson(*value) : NopayOrderedJson(nullptr);
}
NopayOrderedJson nopayTimeOrNull(const std::optional<NopayTime>& time);
// A record's own form (its `toJson()`), or null when absent.
template <class R>
NopayOrderedJson nopayRecordOrNull(const std::optional<R>& record) {
  return record ? record->toJson() : NopayOrderedJson(nullptr);
}

// The signed tunnel profile of a connect answer. The object is kept with every member it came
// with; only "payload" and "signature" are required (both strings).
class NopayEnvelope {
 public:
  static NopayEnvelope fromJson(const NopayJson& object);
  const NopayJson& object() const { return object_; }
  std::string payload() const;
  std::string signature() const;
  std::string toJsonString() const;
  bool operator==(const NopayEnvelope& other) const { return object_ == other.object_; }

 private:
  explicit NopayEnvelope(NopayJson object) : object_(std::move(object)) {}
  NopayJson object_;
};

// The table of wire names of a trial enumeration: specialised beside each enumeration as
// `static constexpr WireNameTable<E, N> kNames`.
template <class E>
struct NopayWire;

template <class E>
std::string_view nopayWire(E value) {
  return wireNameIn(NopayWire<E>::kNames, value).value_or(std::string_view());
}

// The wire name, or null when absent.
template <class E>
NopayOrderedJson nopayWireOrNull(const std::optional<E>& value) {
  return value ? NopayOrderedJson(nopayWire(*value)) : NopayOrderedJson(nullptr);
}

// The first member whose wire name equals the text exactly.
template <class E>
std::optional<E> nopayMatchWire(std::string_view text) {
  return wireMemberIn(NopayWire<E>::kNames, text);
}

template <class E>
std::optional<E> nopayMatchWire(const char* text) {
  return nopayMatchWire<E>(std::string_view(text));
}

template <class E>
std::optional<E> nopayMatchWire(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return nopayMatchWire<E>(std::string_view(*text));
}

}  // namespace quelvo
