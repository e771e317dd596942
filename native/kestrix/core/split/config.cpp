/*
 * Turns a split configuration from JSON into typed records and back. Decode first bounds the
 * nesting, then builds a Reader for each record; its constructor deals with the unknown keys, and
 * its lookups then fill the known fields. Null or absent fields keep their defaults, while a wrong
 * type throws DecodeError and no partial Config is returned. Encode writes the known keys first,
 * and appendExtra adds the kept ones at each level.
 */
#include "kestrix/core/split/config.h"

#include <set>
#include <utility>
#include <vector>

namespace kestrix::core::split {
namespace {

std::string kind(const Json& j) {
  switch (j.type()) {
    case Json::value_t::string:
      return "string";
    case Json::value_t::boolean:
      return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "number";
    case Json::value_t::array:
      return "array";
    case Json::value_t::object:
      return "object";
    default:
      return "null";
  }
}

// Deeper than any split record nests.
constexpr std::size_t kMaxDepth = 64;

// Walks without recursion (a scalar is level 0).
bool nestedDeeperThan(const Json& value, std::size_t limit) {
  std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    // Copied out rather than referenced, because pop_back destroys the entry.
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (!node->is_structured()) continue;
    // Depth counts the enclosing containers, so with a limit of 64 a scalar inside 64 nested
    // arrays passes, and a 65th array, even an empty one, is too deep.
    if (depth + 1 > limit) return true;
    for (const auto& child : *node) pending.emplace_back(&child, depth + 1);
  }
  return false;
}

// Views one JSON record without copying it, so the JSON must outlive the reader. Null reads as an
// empty record, which makes a null entry in a list of presets or rules a record of defaults.
class Reader {
 public:
  Reader(const Json& j, const char* record, std::set<std::string> known, UnknownKeys unknown,
         Json& extra)
      : j_(j), record_(record) {
    if (j.is_null()) return;
    if (!j.is_object())
      throw DecodeError("cannot unmarshal " + kind(j) + " into a value of type " + record);
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (known.count(it.key())) continue;
      // The constructor runs before any field is read, so in strict mode an unknown key is
      // reported ahead of a wrong type in the same record.
      if (unknown == UnknownKeys::Refuse) throw DecodeError("unknown field \"" + it.key() + "\"");
      extra[it.key()] = it.value();
    }
  }

  // Null and absent look the same to callers: both give nullptr, and the field is left as it was.
  const Json* find(const char* key) const {
    if (!j_.is_object()) return nullptr;
    auto it = j_.find(key);
    return it == j_.end() || it->is_null() ? nullptr : &*it;
  }

  [[noreturn]] void mismatch(const char* key, const Json& v, const char* want) const {
    throw DecodeError("cannot unmarshal " + kind(v) + " into field " + record_ + "." + key +
                      " of type " + want);
  }

  void text(const char* key, std::string& out) const {
    if (auto* v = find(key)) {
      if (!v->is_string()) mismatch(key, *v, "string");
      out = v->get<std::string>();
    }
  }

  void textList(const char* key, std::vector<std::string>& out) const {
    if (auto* v = find(key)) {
      if (!v->is_array()) mismatch(key, *v, "[]string");
      for (const auto& item : *v) {
        // A null item becomes an empty string and keeps its place: ["a", null] gives two entries.
        if (item.is_null()) {
          out.emplace_back();
        } else if (item.is_string()) {
          out.push_back(item.get<std::string>());
        } else {
          mismatch(key, item, "string");
        }
      }
    }
  }

 private:
  const Json& j_;
  std::string record_;
};

Preset decodePreset(const Json& j, UnknownKeys unknown) {
  Preset p;
  Reader r(j, "Preset", {"names", "id", "name", "countries", "networks", "domains"}, unknown,
           p.Extra);
  if (auto* names = r.find("names")) {
    if (!names->is_object()) r.mismatch("names", *names, "map[string]string");
    for (auto it = names->begin(); it != names->end(); ++it) {
      // A null name is stored as an empty string, so its key survives and Encode writes it back as
      // "".
      if (it->is_null()) {
        p.Names[it.key()] = "";
      } else if (it->is_string()) {
        p.Names[it.key()] = it->get<std::string>();
      } else {
        r.mismatch("names", *it, "string");
      }
    }
  }
  r.text("id", p.ID);
  r.text("name", p.Name);
  r.textList("countries", p.Countries);
  r.textList("networks", p.Networks);
  r.textList("domains", p.Domains);
  return p;
}

Rule decodeRule(const Json& j, UnknownKeys unknown) {
  Rule rule;
  Reader r(j, "Rule", {"preset_id", "destination"}, unknown, rule.Extra);
  r.text("preset_id", rule.PresetID);
  r.text("destination", rule.Destination);
  return rule;
}

void appendExtra(Json& out, const Json& extra) {
  if (!extra.is_object()) return;
  for (auto it = extra.begin(); it != extra.end(); ++it) {
    // A key already written wins over a kept one.
    if (!out.contains(it.key())) out[it.key()] = it.value();
  }
}

}  // namespace

Config Decode(const Json& j, UnknownKeys unknown) {
  // Unknown keys are kept by copying their values, which recurses once per level.
  if (nestedDeeperThan(j, kMaxDepth)) throw DecodeError("nested too deeply");
  Config c;
  Reader r(j, "Config", {"revision", "entry_service_id", "presets", "rules", "others"}, unknown,
           c.Extra);
  if (auto* v = r.find("revision")) {
    // The library holds parsed non-negative integers as unsigned, so 9223372036854775808 arrives
    // as a valid uint64 and would not fit the int64 below. Floating-point numbers, 1.0 included,
    // do not count as integers here and are refused.
    if (!v->is_number_integer() ||
        (v->is_number_unsigned() &&
         v->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))) {
      r.mismatch("revision", *v, "int64");
    }
    c.Revision = v->get<std::int64_t>();
  }
  r.text("entry_service_id", c.EntryServiceID);
  if (auto* v = r.find("presets")) {
    if (!v->is_array()) r.mismatch("presets", *v, "[]Preset");
    for (const auto& item : *v) c.Presets.push_back(decodePreset(item, unknown));
  }
  if (auto* v = r.find("rules")) {
    if (!v->is_array()) r.mismatch("rules", *v, "[]Rule");
    for (const auto& item : *v) c.Rules.push_back(decodeRule(item, unknown));
  }
  r.text("others", c.Others);
  return c;
}

Json Encode(const Config& c) {
  Json j = Json::object();
  j["revision"] = c.Revision;
  j["entry_service_id"] = c.EntryServiceID;
  Json presets = Json::array();
  for (const auto& p : c.Presets) {
    Json o = Json::object();
    // Empty names and lists are left out, while id and name are written even when empty: a preset
    // read with "countries": [] is written back without that key.
    if (!p.Names.empty()) {
      Json names = Json::object();
      for (const auto& [k, v] : p.Names) names[k] = v;
      o["names"] = std::move(names);
    }
    o["id"] = p.ID;
    o["name"] = p.Name;
    if (!p.Countries.empty()) o["countries"] = p.Countries;
    if (!p.Networks.empty()) o["networks"] = p.Networks;
    if (!p.Domains.empty()) o["domains"] = p.Domains;
    appendExtra(o, p.Extra);
    presets.push_back(std::move(o));
  }
  j["presets"] = std::move(presets);
  Json rules = Json::array();
  for (const auto& r : c.Rules) {
    Json o = Json::object();
    o["preset_id"] = r.PresetID;
    o["destination"] = r.Destination;
    appendExtra(o, r.Extra);
    rules.push_back(std::move(o));
  }
  j["rules"] = std::move(rules);
  j["others"] = c.Others;
  appendExtra(j, c.Extra);
  return j;
}

}  // namespace kestrix::core::split
