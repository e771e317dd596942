#include "services/service_place.h"

#include <cctype>

#include "foundation/log.h"
#include "localization/catalog_names.h"
#include "localization/text_case.h"
#include "models/place_text.h"
#include "models/service_location_label.h"
#include "services/my_api/my_api.h"
#include "services/my_api/package_list_api.h"

namespace quelvo {
namespace {

constexpr Logger kServicePlaceLog("Places");

struct CatalogState {
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> bySlug;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> byEnglish;
  std::optional<Task<void>> load;
  uint64_t generation = 0;
  uint64_t failedGeneration = 0;
  ValueNotifier<int> revision{0};
  ServicePlaceCatalog::Fetch fetch;
};

ServicePlaceCatalog::Fetch defaultFetch() {
  return [] { return PackageListApi::getFullPackageList(); };
}

CatalogState& state() {
  static CatalogState* s = [] {
    auto* created = new CatalogState();
    created->fetch = defaultFetch();
    return created;
  }();
  return *s;
}

}  // namespace

ServicePlace ServicePlace::resolve(std::string_view language, std::string_view locationName,
                                   const Hints& hints) {
  using namespace place_text;
  std::optional<std::string> code;
  for (const std::string& source : {trimmed(hints.flag), trimmed(hints.country)}) {
    if (characters(source) == 2) {
      code = lowerAscii(source);
      // "UK" is two letters but no code: its alias names the country.
      if (!countryNameForCode(*code, "en")) {
        if (auto alias = countryCodeForEnglishName(*code)) code = std::move(alias);
      }
      break;
    }
  }
  if (!code) code = countryCodeForEnglishName(trimmed(hints.country));

  std::optional<std::string> countryName;
  if (code) countryName = countryNameForCode(*code, language);
  if (!countryName) {
    std::string country = trimmed(hints.country);
    if (characters(country) >= 3) countryName = std::move(country);
  }

  std::optional<std::string> city;
  const std::string cleaned = cleanLocationName(locationName);
  if (auto localized = ServicePlaceCatalog::cityName(cleaned, language, hints.location)) {
    city = std::move(localized);
  } else if (!cleaned.empty()) {
    city = cleaned;
  }

  ServicePlace place;
  place.countryCode = code;
  if (countryName && !countryName->empty()) {
    place.name = *countryName;
    if (city && !sameIgnoringCase(*city, *countryName)) place.city = std::move(city);
    return place;
  }
  if (city) {
    place.name = *city;
  } else if (code) {
    place.name = *code;
    place.name = upperAscii(place.name);
  } else {
    place.name = "VPN";
  }
  return place;
}

std::string ServicePlace::title() const { return city ? name + " \u00B7 " + *city : name; }

Task<void> ServicePlaceCatalog::warm() {
  auto& s = state();
  if (!MyAPI::auth()) return readyTask();
  if (s.load) return *s.load;
  const uint64_t generation = ++s.generation;
  Task<void> load = _load(s.fetch, generation);
  // A load that failed before it returned must not be remembered.
  if (s.failedGeneration != generation) s.load = load;
  return load;
}

Task<void> ServicePlaceCatalog::_load(Fetch fetch, uint64_t generation) {
  bool loaded = false;
  try {
    auto pending = fetch();
    DataOrFailure<Countries> result = co_await pending;
    if (result.isSuccess() && result.value()) {
      _index(*result.value());
      loaded = true;
    }
  } catch (const std::exception& e) {
    kServicePlaceLog.debug("city index not loaded: {}", e.what());
  }
  auto& s = state();
  if (loaded) {
    s.revision.setValue(s.revision.value() + 1);
    co_return;
  }
  s.failedGeneration = generation;
  if (s.generation == generation) s.load.reset();
}

void ServicePlaceCatalog::_index(const Countries& countries) {
  using namespace place_text;
  auto& s = state();
  for (const auto& country : countries) {
    for (const auto& package : country.packages) {
      Pairs pairs;
      for (const auto& n : package.displayCityNames()) {
        std::string name = trimmed(n.name);
        if (!name.empty()) pairs.emplace_back(n.lang, std::move(name));
      }
      if (pairs.empty()) continue;
      const std::string slug = unicodeLower(trimmed(package.location.value_or("")));
      if (!slug.empty()) s.bySlug[slug] = pairs;
      for (const auto& [lang, name] : pairs) {
        if (lowerAscii(lang).rfind("en", 0) != 0) continue;
        s.byEnglish[unicodeLower(cleanLocationName(name))] = pairs;
      }
    }
  }
}

std::optional<std::string> ServicePlaceCatalog::cityName(std::string_view englishName,
                                                         std::string_view language,
                                                         std::string_view slug) {
  using namespace place_text;
  auto& s = state();
  const Pairs* pairs = nullptr;
  // English names carry accents ("São Paulo"): the keys fold the whole of Unicode.
  if (auto it = s.bySlug.find(unicodeLower(trimmed(slug))); it != s.bySlug.end()) {
    pairs = &it->second;
  } else if (auto e = s.byEnglish.find(unicodeLower(trimmed(englishName)));
             e != s.byEnglish.end()) {
    pairs = &e->second;
  }
  if (pairs == nullptr) return std::nullopt;
  auto name = localizedCatalogName(*pairs, language);
  if (!name) return std::nullopt;
  return cleanLocationName(*name);
}

ValueNotifier<int>& ServicePlaceCatalog::revision() { return state().revision; }

ServicePlaceCatalog::Fetch& ServicePlaceCatalog::fetch() { return state().fetch; }

void ServicePlaceCatalog::resetForTest() {
  auto& s = state();
  s.bySlug.clear();
  s.byEnglish.clear();
  s.load.reset();
  s.generation = 0;
  s.failedGeneration = 0;
  s.revision.setValue(0);
  s.fetch = defaultFetch();
}

}  // namespace quelvo
