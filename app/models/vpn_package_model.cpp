/*
 * Reads the location catalogue from JSON, writes it back, and derives cities, default choices and
 * display names from it. Cities are not stored: each call groups a country's packages by a city id
 * that is either sent with the package or worked out from its names. One ranking picks the default
 * package for a country and for a single city alike, and the default city is the one that holds
 * the country's default package.
 */
#include "models/vpn_package_model.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "foundation/regex.h"
#include "localization/catalog_names.h"
#include "localization/translations.h"
#include "models/catalog_json.h"
#include "models/place_text.h"
#include "models/vpn_name_entries.h"

namespace quelvo {
namespace {

namespace vpnPackageModelRj = record_json;
namespace cj = catalog_json;

using place_text::trimmed;

std::string lower(std::string text) { return lowerAscii(std::move(text)); }

// A ruReach value is kept only when the backend sent text.
std::optional<std::string> textKept(const RecordJson& object, std::string_view key) {
  const RecordJson* value = vpnPackageModelRj::member(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

const Regex& variantSuffix() {
  // At least one blank, underscore or hyphen must stand before the digits, so "Frankfurt-2" loses
  // its number and "Paris2" keeps it. The pattern is compiled on first use and then shared.
  static const Regex regex = *Regex::compile("[\\s_-]+[0-9]+$");
  return regex;
}

const Regex& blankRuns() {
  static const Regex regex = *Regex::compile("\\s+");
  return regex;
}

RecordJson namesJson(const std::vector<VpnNameModel>& names) {
  RecordJson out = RecordJson::array();
  for (const auto& n : names) out.push_back(n.toJson());
  return out;
}

// The id as a whole number for ordering; 0 when it is not one.
int64_t numericId(const std::string& id) {
  // Wrapping the id as a JSON string lets it go through the same number reader as the ready and
  // queue counts.
  const RecordJson asText = id;
  return cj::wholeNumber(&asText, 0);
}

// An absent location is accepted, an empty one is not. cities() applies the same test in its own
// words; if the two drift apart, the default package may belong to no city and defaultCity() would
// return none.
bool candidate(const VpnPackage& p) {
  return !p.pricing.empty() && (!p.location || !p.location->empty());
}

std::optional<VpnPackage> pickDefault(const std::vector<VpnPackage>& packages,
                                      const std::optional<std::string>& defaultId) {
  std::vector<const VpnPackage*> candidates;
  for (const auto& p : packages) {
    if (candidate(p)) candidates.push_back(&p);
  }
  // The named default wins only when it is itself a candidate; otherwise the ranking below decides
  // as if no default had been named.
  if (defaultId) {
    for (const VpnPackage* p : candidates) {
      if (p->id == *defaultId) return *p;
    }
  }
  if (candidates.empty()) return std::nullopt;
  // Ranks by ready minus queue, highest first, then by the lower numeric id: ready 5 with queue 1
  // scores 4 and beats ready 9 with queue 7, which scores 2. The sort is stable, so packages equal
  // in both, such as two whose ids read as 0, keep their catalogue order.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const VpnPackage* a, const VpnPackage* b) {
                     const int64_t sa = a->ready - a->queue;
                     const int64_t sb = b->ready - b->queue;
                     if (sa != sb) return sa > sb;
                     return numericId(a->id) < numericId(b->id);
                   });
  return *candidates.front();
}

}  // namespace

VpnNameModel VpnNameModel::fromJson(const RecordJson& object) {
  return VpnNameModel{cj::textOnly(object, "lang"), cj::textOnly(object, "name")};
}

RecordJson VpnNameModel::toJson() const {
  RecordJson out = RecordJson::object();
  out["lang"] = lang;
  out["name"] = name;
  return out;
}

std::string cleanCityName(std::string_view text) {
  const std::string t = trimmed(text);
  const auto match = variantSuffix().match(t);
  if (!match) return t;
  // Only the last number goes: "Frankfurt 2 3" becomes "Frankfurt 2".
  return trimmed(std::string_view(t).substr(0, match->start()));
}

VpnPackage VpnPackage::fromJson(const RecordJson& object) {
  VpnPackage p;
  p.id = vpnPackageModelRj::text(vpnPackageModelRj::member(object, "id"));
  p.names = cj::readList<VpnNameModel>(object, "names", VpnNameModel::fromJson);
  p.pricing = cj::readList<Pricing>(object, "pricing", Pricing::fromJson);
  p.location = vpnPackageModelRj::textOrNone(vpnPackageModelRj::member(object, "location"));
  p.rawCityId = vpnPackageModelRj::textOrNone(vpnPackageModelRj::member(object, "city_id"));
  p.cityNames = cj::readList<VpnNameModel>(object, "city_names", VpnNameModel::fromJson);
  p.ready = cj::wholeNumber(vpnPackageModelRj::member(object, "ready"), 0);
  p.queue = cj::wholeNumber(vpnPackageModelRj::member(object, "queue"), 0);
  p.ruWarning = vpnPackageModelRj::trueOnly(vpnPackageModelRj::member(object, "ru_warning"));
  p.ruReach = textKept(object, "ru_reach");
  p.probeUrl = vpnPackageModelRj::textOrNone(vpnPackageModelRj::member(object, "probe_url"));
  return p;
}

RecordJson VpnPackage::toJson() const {
  RecordJson out = RecordJson::object();
  out["id"] = id;
  out["names"] = namesJson(names);
  RecordJson prices = RecordJson::array();
  for (const auto& price : pricing) prices.push_back(price.toJson());
  out["pricing"] = std::move(prices);
  if (location) out["location"] = *location;
  // Read back, these derived values look as if the backend had sent them, so a package may compare
  // unequal to itself after a round trip.
  out["city_id"] = cityId();
  out["city_names"] = namesJson(displayCityNames());
  out["ready"] = ready;
  out["queue"] = queue;
  // False flags and unset texts leave their key out, while empty lists and zero counts are still
  // written.
  if (ruWarning) out["ru_warning"] = true;
  if (ruReach) out["ru_reach"] = *ruReach;
  if (probeUrl) out["probe_url"] = *probeUrl;
  return out;
}

// A non-empty id from the backend is returned untouched, without folding its case. Otherwise the
// source is the first name whose language begins with "en" (so "en-US" counts), then the first
// name in whatever language, then the location, then the package id. A source of "New York 2"
// gives "new york".
std::string VpnPackage::cityId() const {
  if (rawCityId && !rawCityId->empty()) return *rawCityId;
  std::string source;
  const auto english = std::find_if(names.begin(), names.end(), [](const VpnNameModel& n) {
    return lower(n.lang).rfind("en", 0) == 0;
  });
  if (english != names.end()) {
    source = english->name;
  } else if (!names.empty()) {
    source = names.front().name;
  } else if (location) {
    source = *location;
  } else {
    source = id;
  }
  // Localized names reach here too ("Франкфурт"), so the case folds beyond ASCII.
  return unicodeLower(blankRuns().replace(cleanCityName(source), " "));
}

// Names sent for the city win as they stand; the package names are only a substitute, with the
// variant number cut from each.
std::vector<VpnNameModel> VpnPackage::displayCityNames() const {
  if (!cityNames.empty()) return cityNames;
  std::vector<VpnNameModel> out;
  out.reserve(names.size());
  for (const auto& n : names) out.push_back({n.lang, cleanCityName(n.name)});
  return out;
}

bool VpnPackage::worksFromRussia() const { return ruReach && *ruReach == "ok"; }

// Fills a temporary country with just the two fields the ranking reads. A default id that belongs
// to another city matches nothing here, so the ranking chooses within this city.
std::optional<VpnPackage> VpnCity::defaultPackage() const {
  VpnCountry temporary;
  temporary.packages = packages;
  temporary.defaultPackageId = defaultPackageId;
  return temporary.defaultPackage();
}

std::string VpnCity::displayName(std::string_view language) const {
  // The last resort is the grouping key, which is lower-case when it was derived from a name.
  return localizedCatalogName(vpnNameEntries(names), language).value_or(cityId);
}

VpnCountry VpnCountry::fromJson(const RecordJson& object) {
  VpnCountry c;
  c.id = vpnPackageModelRj::text(vpnPackageModelRj::member(object, "id"));
  c.flag = cj::textOnly(object, "flag");
  c.mobilePriceGroup = cj::textOnly(object, "mobile_price_group");
  c.defaultPackageId =
      vpnPackageModelRj::textOrNone(vpnPackageModelRj::member(object, "default_package_id"));
  c.names = cj::readList<VpnNameModel>(object, "names", VpnNameModel::fromJson);
  c.packages = cj::readList<VpnPackage>(object, "packages", VpnPackage::fromJson);
  c.recommended = vpnPackageModelRj::trueOnly(vpnPackageModelRj::member(object, "recommended"));
  c.ruWarning = vpnPackageModelRj::trueOnly(vpnPackageModelRj::member(object, "ru_warning"));
  c.ruReach = textKept(object, "ru_reach");
  c.clientCountry =
      vpnPackageModelRj::trueOnly(vpnPackageModelRj::member(object, "client_country"));
  return c;
}

RecordJson VpnCountry::toJson() const {
  RecordJson out = RecordJson::object();
  out["id"] = id;
  out["flag"] = flag;
  out["mobile_price_group"] = mobilePriceGroup;
  if (defaultPackageId) out["default_package_id"] = *defaultPackageId;
  if (recommended) out["recommended"] = true;
  if (ruWarning) out["ru_warning"] = true;
  if (ruReach) out["ru_reach"] = *ruReach;
  if (clientCountry) out["client_country"] = true;
  out["names"] = namesJson(names);
  RecordJson list = RecordJson::array();
  for (const auto& p : packages) list.push_back(p.toJson());
  out["packages"] = std::move(list);
  return out;
}

// Cities appear in the order of their first package, which also settles the city's names; later
// packages are only appended. "Frankfurt" and "Frankfurt 2" without ids of their own both give the
// key "frankfurt" and form one city with two packages.
std::vector<VpnCity> VpnCountry::cities() const {
  std::vector<VpnCity> out;
  for (const auto& p : packages) {
    if (p.pricing.empty() || (p.location && p.location->empty())) continue;
    const std::string key = p.cityId();
    auto it =
        std::find_if(out.begin(), out.end(), [&](const VpnCity& c) { return c.cityId == key; });
    if (it == out.end()) {
      out.push_back(VpnCity{key, p.displayCityNames(), {p}, defaultPackageId});
    } else {
      it->packages.push_back(p);
    }
  }
  return out;
}

bool VpnCountry::hasCityChoice() const { return cities().size() > 1; }

std::optional<VpnPackage> VpnCountry::defaultPackage() const {
  return pickDefault(packages, defaultPackageId);
}

std::optional<VpnCity> VpnCountry::defaultCity() const {
  const auto chosen = defaultPackage();
  if (!chosen) return std::nullopt;
  // The list returned by cities() lives until the loop ends, so the match is copied out. If
  // several packages share the chosen id, the first city holding one is returned.
  for (auto& city : cities()) {
    for (const auto& p : city.packages) {
      if (p.id == chosen->id) return city;
    }
  }
  return std::nullopt;
}

// Goes by the flag and not by the country id.
bool VpnCountry::isRussia() const { return lower(trimmed(flag)) == "ru"; }

bool VpnCountry::worksFromRussia() const {
  if (isRussia()) return false;
  // "partial" is enough for a country, whereas a single package needs "ok".
  return ruReach && (*ruReach == "ok" || *ruReach == "partial");
}

bool VpnCountry::cityWorksFromRussia(const std::optional<VpnPackage>& package) const {
  // The package's own warning outweighs its "ok"; the country's warning is not consulted.
  if (isRussia() || !package || package->ruWarning) return false;
  return package->worksFromRussia();
}

std::string VpnCountry::displayName(std::string_view language) const {
  if (auto name = localizedCatalogName(vpnNameEntries(names), language, std::string_view(flag)))
    return *name;
  return tr("no_name");
}

std::vector<VpnCountry> readVpnCountries(const RecordJson& list) {
  std::vector<VpnCountry> out;
  if (!list.is_array()) throw RecordTypeError("data must be a list");
  for (const auto& item : list) {
    // One element of the wrong kind discards the whole list, since the exception leaves before
    // anything is returned.
    if (!item.is_object()) throw RecordTypeError("data must hold objects");
    out.push_back(VpnCountry::fromJson(item));
  }
  return out;
}

}  // namespace quelvo
