/*
 * Checks and normalises route presets on their way in from JSON and writes them back. fromJson
 * rejects wrongly typed members by throwing, but quietly empties a destination it does not
 * recognise. It then goes through the constructor, so parsed and hand-built presets get the same
 * package cleaning.
 */
#include "models/app_route_preset.h"

#include <nlohmann/json.hpp>
#include <unordered_set>

#include "models/lenient_text.h"

namespace quelvo {
namespace {

std::vector<std::string> cleanPackages(std::vector<std::string> packages) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (auto& package : packages) {
    std::string trimmed = trimText(package);
    // The set decides on repeats by trimmed text while the vector keeps the order: "a ", "a", ""
    // and "b" give "a", "b".
    if (trimmed.empty() || !seen.insert(trimmed).second) continue;
    out.push_back(std::move(trimmed));
  }
  return out;
}

// A key that is not given yields empty text; only a value of another type throws.
std::string requiredText(const RecordJson& object, std::string_view key) {
  const RecordJson* value = record_json::member(object, key);
  if (!record_json::given(value)) return {};
  if (!value->is_string())
    throw RecordTypeError("app preset \"" + std::string(key) + "\" is not text");
  return value->get<std::string>();
}

}  // namespace

AppRoutePreset::AppRoutePreset(std::string id, std::string name, std::vector<std::string> packages,
                               std::string destination,
                               std::vector<std::pair<std::string, std::string>> labels)
    : id(std::move(id)),
      name(std::move(name)),
      packages(cleanPackages(std::move(packages))),
      destination(std::move(destination)),
      labels(std::move(labels)) {}

bool AppRoutePreset::isServiceId(std::string_view text) {
  // Eighteen digits stay below INT64_MAX (about 9.22e18), so an accepted id fits a signed 64-bit
  // integer. The leading zero rule also refuses "0" itself.
  if (text.empty() || text.size() > 18 || text.front() == '0') return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::optional<std::string> AppRoutePreset::exitServiceId() const {
  if (isServiceId(destination)) return destination;
  return std::nullopt;
}

AppRoutePreset AppRoutePreset::fromJson(const RecordJson& object) {
  using namespace record_json;
  std::vector<std::string> packages;
  if (const RecordJson* list = member(object, "packages"); given(list)) {
    if (!list->is_array()) throw RecordTypeError("app preset \"packages\" is not a list");
    for (const auto& entry : *list) packages.push_back(text(&entry));
  }
  std::string destination;
  if (const RecordJson* value = member(object, "destination");
      value != nullptr && value->is_string()) {
    const auto& d = value->get_ref<const std::string&>();
    // Other text leaves the destination empty, so an unknown value routes nothing instead of being
    // passed on. A numeric id counts only when sent as a string.
    if (d == "direct" || d == "vpn" || isServiceId(d)) destination = d;
  }
  std::vector<std::pair<std::string, std::string>> labels;
  if (const RecordJson* map = member(object, "labels"); given(map)) {
    if (!map->is_object()) throw RecordTypeError("app preset \"labels\" is not an object");
    for (const auto& [key, value] : map->items()) labels.emplace_back(key, text(&value));
  }
  return AppRoutePreset(requiredText(object, "id"), requiredText(object, "name"),
                        std::move(packages), std::move(destination), std::move(labels));
}

RecordJson AppRoutePreset::toJson() const {
  RecordJson out = RecordJson::object();
  out["id"] = id;
  out["name"] = name;
  out["packages"] = packages;
  out["destination"] = destination;
  RecordJson map = RecordJson::object();
  // If a package appears twice in the labels, the later label replaces the earlier one.
  for (const auto& [package, label] : labels) map[package] = label;
  out["labels"] = std::move(map);
  return out;
}

}  // namespace quelvo
