/*
 * Reads one alternative location from a JSON record and builds the text it is shown by. Parsing
 * insists on two string ids and tolerates gaps everywhere else, so a record is either rejected
 * whole or kept with fields left empty or unset. Both name lists pass through one reader, and the
 * label later picks from them by language.
 */
#include "models/ru_closed_alternative.h"

#include <cctype>
#include <nlohmann/json.hpp>

#include "localization/catalog_names.h"
#include "localization/text_case.h"

namespace quelvo {
namespace {

RuClosedAlternative::Names readNames(const RecordJson& object, const char* key) {
  RuClosedAlternative::Names out;
  const RecordJson* list = record_json::member(object, key);
  if (list == nullptr || !list->is_array()) return out;
  for (const auto& item : *list) {
    const RecordJson* lang = record_json::member(item, "lang");
    const RecordJson* name = record_json::member(item, "name");
    // An entry lacking either string is skipped on its own; the others keep their order,
    // duplicates included.
    if (lang != nullptr && lang->is_string() && name != nullptr && name->is_string()) {
      out.emplace_back(lang->get<std::string>(), name->get<std::string>());
    }
  }
  return out;
}

}  // namespace

std::optional<RuClosedAlternative> RuClosedAlternative::tryParse(const RecordJson& value) {
  const RecordJson* group = record_json::member(value, "group_id");
  const RecordJson* package = record_json::member(value, "package_id");
  if (group == nullptr || !group->is_string() || package == nullptr || !package->is_string())
    return std::nullopt;
  RuClosedAlternative a;
  a.groupId = group->get<std::string>();
  a.packageId = package->get<std::string>();
  if (const RecordJson* city = record_json::member(value, "city_id");
      city != nullptr && city->is_string()) {
    a.cityId = city->get<std::string>();
  }
  if (const RecordJson* flag = record_json::member(value, "flag");
      flag != nullptr && flag->is_string()) {
    a.flag = flag->get<std::string>();
  }
  a.names = readNames(value, "names");
  a.cityNames = readNames(value, "city_names");
  return a;
}

std::string RuClosedAlternative::label(std::string_view language) const {
  std::string country;
  if (auto found = localizedCatalogName(names, language, std::string_view(flag))) {
    country = *found;
  } else {
    country = flag;
    country = upperAscii(country);
  }
  const auto city = localizedCatalogName(cityNames, language);
  // A city spelled exactly like the country is left out, so a city-state shows "Singapore" and not
  // "Singapore · Singapore". An empty city name would otherwise leave a dangling separator.
  if (city && !city->empty() && *city != country) return country + " \u00B7 " + *city;
  return country;
}

}  // namespace quelvo
