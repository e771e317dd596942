/*
 * Converts the location split configuration, its presets and its rules between JSON and records.
 * LocationSplitConfig::fromJson drives the reading: it checks each list and hands the elements to
 * TrafficPreset and TrafficRule, and a type error in any of these leaves as an exception, so no
 * half-read configuration is returned. The small helpers at the top hold the shared rules for
 * missing and mistyped members. Writing goes the same way down, with presets in their short form.
 */
#include "models/location_split_config.h"

#include <nlohmann/json.hpp>

namespace quelvo {
namespace {

using record_json::given;
using record_json::member;

// Never returns, so callers can use the value right after their type check. The message names
// record and key, as in: rule "destination" is not text.
[[noreturn]] void wrongType(std::string_view record, std::string_view key, std::string_view want) {
  throw RecordTypeError(std::string(record) + " \"" + std::string(key) + "\" is not " +
                        std::string(want));
}

void requireObject(const RecordJson& value, std::string_view record) {
  if (!value.is_object()) throw RecordTypeError(std::string(record) + " is not an object");
}

// The fallback covers only a value that is not given; one of the wrong type still throws.
std::string textOr(const RecordJson& object, std::string_view record, std::string_view key,
                   std::string fallback) {
  const RecordJson* value = member(object, key);
  if (!given(value)) return fallback;
  if (!value->is_string()) wrongType(record, key, "text");
  return value->get<std::string>();
}

// Unlike textOr, a missing value is an error with its own message. Empty text is accepted.
std::string requiredText(const RecordJson& object, std::string_view record, std::string_view key) {
  const RecordJson* value = member(object, key);
  if (!given(value))
    throw RecordTypeError(std::string(record) + " has no \"" + std::string(key) + "\"");
  if (!value->is_string()) wrongType(record, key, "text");
  return value->get<std::string>();
}

// Keeps order and duplicates. One entry that is not text rejects the whole record, not just that
// entry.
std::vector<std::string> textList(const RecordJson& object, std::string_view record,
                                  std::string_view key) {
  std::vector<std::string> out;
  const RecordJson* list = member(object, key);
  if (!given(list)) return out;
  if (!list->is_array()) wrongType(record, key, "a list");
  for (const auto& entry : *list) {
    if (!entry.is_string()) wrongType(record, key, "a list of text");
    out.push_back(entry.get<std::string>());
  }
  return out;
}

// A list whose elements must all be objects; absent gives no elements.
const RecordJson* objectList(const RecordJson& object, std::string_view key) {
  const RecordJson* list = member(object, key);
  if (!given(list)) return nullptr;
  if (!list->is_array()) wrongType("configuration", key, "a list");
  // All elements are checked before the caller parses the first, so a stray number at the end of
  // "presets" is reported before any error inside an earlier preset.
  for (const auto& entry : *list) {
    if (!entry.is_object()) wrongType("configuration", key, "a list of objects");
  }
  return list;
}

// A value that is not given reads as 0; a given one that integerOnly does not accept throws.
int64_t locationSplitConfigIntegerOr(const RecordJson& object, std::string_view record,
                                     std::string_view key) {
  const RecordJson* value = member(object, key);
  if (!given(value)) return 0;
  const auto n = record_json::integerOnly(value);
  if (!n) wrongType(record, key, "an integer");
  return *n;
}

}  // namespace

TrafficPreset TrafficPreset::fromJson(const RecordJson& object) {
  constexpr std::string_view kRecord = "preset";
  requireObject(object, kRecord);
  TrafficPreset p;
  p.id = requiredText(object, kRecord, "id");
  p.name = requiredText(object, kRecord, "name");
  // The translations are optional, but once given, each must be text.
  if (const RecordJson* names = member(object, "names"); given(names)) {
    if (!names->is_object()) wrongType(kRecord, "names", "an object");
    for (const auto& [code, name] : names->items()) {
      if (!name.is_string()) wrongType(kRecord, "names", "an object of text");
      p.names[code] = name.get<std::string>();
    }
  }
  p.networks = textList(object, kRecord, "networks");
  p.domains = textList(object, kRecord, "domains");
  p.networkCount = locationSplitConfigIntegerOr(object, kRecord, "network_count");
  return p;
}

RecordJson TrafficPreset::toJson() const {
  RecordJson out = RecordJson::object();
  out["id"] = id;
  out["name"] = name;
  // Written even when there are no translations, so the key is present as an empty object.
  RecordJson map = RecordJson::object();
  for (const auto& [code, text] : names) map[code] = text;
  out["names"] = std::move(map);
  out["networks"] = networks;
  out["domains"] = domains;
  out["network_count"] = networkCount;
  return out;
}

// Leaves out the translations and the prefix count, so a preset read back from this form has empty
// names and a networkCount of 0.
RecordJson TrafficPreset::toShortJson() const {
  RecordJson out = RecordJson::object();
  out["id"] = id;
  out["name"] = name;
  out["networks"] = networks;
  out["domains"] = domains;
  return out;
}

// The code must match a key exactly: "en-US" does not find "en" and falls back to the plain name.
std::string TrafficPreset::localizedName(std::string_view languageCode) const {
  const auto it = names.find(std::string(languageCode));
  return it == names.end() ? name : it->second;
}

TrafficRule TrafficRule::fromJson(const RecordJson& object) {
  constexpr std::string_view kRecord = "rule";
  requireObject(object, kRecord);
  // The braces follow the member order of TrafficRule and are evaluated left to right, so with
  // both members missing the error names "preset_id".
  return TrafficRule{requiredText(object, kRecord, "preset_id"),
                     requiredText(object, kRecord, "destination")};
}

RecordJson TrafficRule::toJson() const {
  RecordJson out = RecordJson::object();
  out["preset_id"] = presetId;
  out["destination"] = destination;
  return out;
}

LocationSplitConfig LocationSplitConfig::fromJson(const RecordJson& object) {
  constexpr std::string_view kRecord = "configuration";
  requireObject(object, kRecord);
  LocationSplitConfig c;
  c.revision = locationSplitConfigIntegerOr(object, kRecord, "revision");
  c.entryServiceId = textOr(object, kRecord, "entry_service_id", "");
  // The same default as the field's initialiser in the header; keep the two in step.
  c.others = textOr(object, kRecord, "others", "direct");
  if (const RecordJson* list = objectList(object, "presets")) {
    for (const auto& entry : *list) c.presets.push_back(TrafficPreset::fromJson(entry));
  }
  if (const RecordJson* list = objectList(object, "rules")) {
    for (const auto& entry : *list) c.rules.push_back(TrafficRule::fromJson(entry));
  }
  // Present keys only; null reads as an empty list.
  if (const RecordJson* list = member(object, "app_destinations")) {
    // Created before the null test, so a null key gives an empty list that toJson writes back as
    // [], while an absent key stays absent.
    c.appDestinations.emplace();
    if (!list->is_null()) {
      if (!list->is_array()) wrongType(kRecord, "app_destinations", "a list");
      // Entries go through the text reader with no type check here, unlike the strict textList.
      for (const auto& entry : *list) c.appDestinations->push_back(record_json::text(&entry));
    }
  }
  if (const RecordJson* list = member(object, "app_presets")) {
    c.appPresets.emplace();
    if (!list->is_null()) {
      if (!list->is_array()) wrongType(kRecord, "app_presets", "a list");
      for (const auto& entry : *list) {
        // Entries that are not objects are skipped, whereas "presets" and "rules" reject them: [1,
        // {...}] yields one group here.
        if (entry.is_object()) c.appPresets->push_back(AppRoutePreset::fromJson(entry));
      }
    }
  }
  return c;
}

RecordJson LocationSplitConfig::toJson() const {
  RecordJson out = RecordJson::object();
  // The keys are set in the fixed order that the save comparison relies on, so moving these lines
  // can make an unchanged record look changed.
  out["revision"] = revision;
  out["entry_service_id"] = entryServiceId;
  out["others"] = others;
  RecordJson presetList = RecordJson::array();
  for (const auto& p : presets) presetList.push_back(p.toShortJson());
  out["presets"] = std::move(presetList);
  RecordJson ruleList = RecordJson::array();
  for (const auto& r : rules) ruleList.push_back(r.toJson());
  out["rules"] = std::move(ruleList);
  // Tests for presence, not content: an empty list that was read is written again.
  if (appDestinations) out["app_destinations"] = *appDestinations;
  if (appPresets) {
    RecordJson list = RecordJson::array();
    for (const auto& p : *appPresets) list.push_back(p.toJson());
    out["app_presets"] = std::move(list);
  }
  return out;
}

}  // namespace quelvo
