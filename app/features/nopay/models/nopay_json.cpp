/*
 * Looks members up in parsed JSON and lets a value through only when its JSON type fits. The
 * optional readers report an absent member and one of the wrong type alike, as nullopt; the
 * required readers sit on top of them and turn that nullopt into a NopayFormatException naming the
 * key. List readers drop unfit elements instead of failing. Times pass through the system clock's
 * type on their way between ISO text and ServerTime. The envelope checks its two texts once, on
 * creation, and otherwise keeps its object as it came.
 */
#include "features/nopay/models/nopay_json.h"

#include <cmath>
#include <limits>

#include "foundation/json_util.h"
#include "foundation/saturating.h"

namespace quelvo {

namespace {

const NopayJson* nopayJsonMember(const NopayJson& map, std::string_view key) {
  return jsonMember(map, key);
}

// The array at `key`, or an empty one when the member is missing or not an array.
const NopayJson& nopayJsonArray(const NopayJson& map, std::string_view key) {
  // Static because the function returns a reference: an array built per call would be gone before
  // the caller's loop reads it.
  static const NopayJson kNopayNoItems = NopayJson::array();
  const NopayJson* v = nopayJsonMember(map, key);
  return v != nullptr && v->is_array() ? *v : kNopayNoItems;
}

}  // namespace

const NopayJson& nopayMember(const NopayJson& map, std::string_view key) {
  // Absent and explicit null look the same to the caller. A found member is a reference into
  // `map`, so it must not outlive that map.
  static const NopayJson kNopayNull;
  const NopayJson* v = nopayJsonMember(map, key);
  return v ? *v : kNopayNull;
}

std::optional<int64_t> nopayTruncated(const NopayJson& value) {
  if (!value.is_number()) return std::nullopt;
  return jsonTruncated(value);
}

std::optional<std::string> jString(const NopayJson& map, std::string_view key) {
  const NopayJson* v = nopayJsonMember(map, key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::string jReqString(const NopayJson& map, std::string_view key) {
  auto v = jString(map, key);
  // An empty text fails like a missing one, whereas jString hands "" back as a value.
  if (!v || v->empty()) {
    throw NopayFormatException(std::string(key) + ": non-empty string expected");
  }
  return std::move(*v);
}

std::optional<int64_t> jInt(const NopayJson& map, std::string_view key) {
  const NopayJson* v = nopayJsonMember(map, key);
  if (v == nullptr) return std::nullopt;
  return nopayTruncated(*v);
}

int64_t jReqInt(const NopayJson& map, std::string_view key) {
  const auto v = jInt(map, key);
  // Zero and negative numbers pass; a caller that needs a range has to check it.
  if (!v) throw NopayFormatException(std::string(key) + ": integer expected");
  return *v;
}

std::optional<bool> jBool(const NopayJson& map, std::string_view key) {
  const NopayJson* v = nopayJsonMember(map, key);
  if (v == nullptr || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

bool jBoolOr(const NopayJson& map, std::string_view key, bool fallback) {
  return jBool(map, key).value_or(fallback);
}

std::optional<NopayJson> jObject(const NopayJson& map, std::string_view key) {
  const NopayJson* v = nopayJsonMember(map, key);
  if (v == nullptr || !v->is_object()) return std::nullopt;
  // Returns a copy, so the result stays valid after `map` is gone.
  return *v;
}

NopayJson nopayObject(const NopayJson& value, std::string_view name) {
  if (!value.is_object()) throw NopayFormatException(std::string(name) + ": object expected");
  return value;
}

std::vector<NopayJson> jObjects(const NopayJson& map, std::string_view key) {
  std::vector<NopayJson> out;
  for (const auto& item : nopayJsonArray(map, key)) {
    // Skipped elements leave no gap: [{…}, 3, {…}] gives two objects, so an index here may differ
    // from the index in the array.
    if (item.is_object()) out.push_back(item);
  }
  return out;
}

std::vector<std::string> jStrings(const NopayJson& map, std::string_view key) {
  std::vector<std::string> out;
  for (const auto& item : nopayJsonArray(map, key)) {
    if (item.is_string()) out.push_back(item.get<std::string>());
  }
  return out;
}

std::vector<int64_t> jInts(const NopayJson& map, std::string_view key) {
  std::vector<int64_t> out;
  for (const auto& item : nopayJsonArray(map, key)) {
    if (auto n = nopayTruncated(item)) out.push_back(*n);
  }
  return out;
}

std::optional<NopayTime> jTime(const NopayJson& map, std::string_view key) {
  const NopayJson* v = nopayJsonMember(map, key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  // Text that gives no date reads as absent, without an error.
  const auto date = jsonDate(*v);
  if (!date) return std::nullopt;
  return nopayServerTimeOfUtc(date->time);
}

ServerTime nopayServerTimeOfUtc(std::chrono::system_clock::time_point utc) {
  return ServerTime(std::chrono::duration_cast<std::chrono::microseconds>(utc.time_since_epoch()));
}

std::chrono::system_clock::time_point nopayUtcOfServerTime(ServerTime time) {
  // 64-bit microseconds span about 292,000 years either way, 64-bit nanoseconds only about 292, so
  // on a nanosecond system clock a plain cast of a far-off time could overflow.
  return std::chrono::system_clock::time_point(
      saturatingDuration<std::chrono::system_clock::duration>(time.time_since_epoch()));
}

int64_t nopayEpochMsOfServerTime(ServerTime time) {
  // The cast drops the part below a millisecond: 1,500,999 µs gives 1500.
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             nopayUtcOfServerTime(time).time_since_epoch())
      .count();
}

std::string nopayTimeString(NopayTime time) { return isoUtc(nopayUtcOfServerTime(time)); }

NopayOrderedJson nopayTimeOrNull(const std::optional<NopayTime>& time) {
  return time ? NopayOrderedJson(nopayTimeString(*time)) : NopayOrderedJson(nullptr);
}

NopayEnvelope NopayEnvelope::fromJson(const NopayJson& object) {
  // Only the type is checked, so empty texts pass here.
  if (!jString(object, "payload") || !jString(object, "signature")) {
    throw NopayFormatException("envelope: payload and signature");
  }
  return NopayEnvelope(object);
}

// The fallback is not reached after fromJson's check, except on a moved-from envelope, whose
// object is null.
std::string NopayEnvelope::payload() const { return jString(object_, "payload").value_or(""); }

std::string NopayEnvelope::signature() const { return jString(object_, "signature").value_or(""); }

// NopayJson sorts its keys, so the text can differ from the received one in key order and spacing.
std::string NopayEnvelope::toJsonString() const { return object_.dump(); }

}  // namespace quelvo
