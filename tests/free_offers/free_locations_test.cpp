// Free locations: readable labels in English and Russian, the city codes of the Russian entry
// cities, the default exit and the home country's name.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "localization/translations.h"
#include "models/free_vpn_capabilities.h"
#include "models/free_vpn_location.h"

namespace quelvo {
namespace {

using json = nlohmann::json;

// Raw server entries are built as JSON, parsed by FreeVpnLocation::listFromJson and compared by
// label, country and city code. Parsing works on the whole list, because numbering and the
// fallback language depend on the neighbouring entries as well. The later tests use single values
// instead: the city code of a text, the default exit of a list and the name of a country. This
// helper leaves country_code out when it is empty, so the parser has to derive the country from
// the label.
json freeCity(int64_t id, const std::string& label, const std::string& country = "") {
  json c = {{"city_id", id}, {"label", label}, {"available", true}};
  if (!country.empty()) c["country_code"] = country;
  return c;
}

std::vector<std::string> labelsOf(const std::vector<FreeVpnLocation>& list) {
  std::vector<std::string> out;
  for (const auto& l : list) out.push_back(l.label);
  return out;
}

// The number shown is the position among equal pairs, not the suffix sent: "Frankfurt-2" and
// "frankfurt 7" become 1 and 2, while a lone "Frankfurt-2" loses its number. Pairs are compared
// without regard to case, yet each keeps its own spelling.
TEST(FreeLocations, LabelsReadAsCountryAndNumberedCity) {
  struct Case {
    const char* name;
    json list;
    std::optional<std::string> lang;
    std::vector<std::string> labels;
  } cases[] = {
      {"codes without a country",
       json::array({freeCity(1, "ams-1"), freeCity(2, "AMS_2")}),
       "en",
       {"Netherlands · Amsterdam 1", "Netherlands · Amsterdam 2"}},
      {"a trailing number goes",
       json::array({freeCity(1, "Germany · Frankfurt-2")}),
       "en",
       {"Germany · Frankfurt"}},
      {"a repeated pair is numbered",
       json::array({freeCity(1, "Germany · Frankfurt-2"), freeCity(2, "germany · frankfurt 7")}),
       "en",
       {"Germany · Frankfurt 1", "germany · frankfurt 2"}},
      {"a country the table lacks",
       json::array({freeCity(1, "fra", "XX")}),
       "en",
       {"XX · Frankfurt"}},
      {"unknown and undotted stays",
       json::array({freeCity(1, "xyz"), freeCity(2, "Kazan 2")}),
       "en",
       {"xyz", "Kazan 2"}},
      {"a Cyrillic label without a language",
       json::array({freeCity(1, "Москва"), freeCity(2, "ams")}),
       std::nullopt,
       {"Москва", "Нидерланды · Амстердам"}},
      {"English asked for keeps English",
       json::array({freeCity(1, "Москва"), freeCity(2, "ams")}),
       "en-US",
       {"Москва", "Netherlands · Amsterdam"}},
      {"Russian asked for",
       json::array({freeCity(1, "led-1", "RU")}),
       "ru_RU",
       {"Россия · Санкт-Петербург"}},
  };
  // With no language given, one Cyrillic label turns the whole list Russian, so "ams" reads as
  // Нидерланды · Амстердам; with "en-US" the same list keeps its English form.
  for (const auto& c : cases) {
    const auto list = FreeVpnLocation::listFromJson(c.list, c.lang);
    EXPECT_EQ(labelsOf(list), c.labels) << c.name;
  }
  const auto ams = FreeVpnLocation::listFromJson(
      json::array({freeCity(1, "ams-1"), freeCity(2, "AMS_2")}), "en");
  EXPECT_EQ(ams.at(0).countryCode, "NL");
  EXPECT_EQ(ams.at(1).countryCode, "NL");
  // The country is derived from "ams", but no city code is, as those are inferred for Russian
  // cities only.
  EXPECT_EQ(ams.at(0).cityCode, std::nullopt);
}

TEST(FreeLocations, OnlyWellFormedEntriesAreRead) {
  const json list = json::array({
      {{"city_id", 0}, {"label", "zero"}},
      {{"city_id", "2"}, {"label", "text id"}},
      {{"city_id", 3}},
      {{"city_id", 4}, {"label", "x"}, {"country_code", "nl"}, {"available", "yes"}},
      {{"city_id", 5}, {"label", "Russia · Moscow"}, {"city_code", " MOW1 "}, {"available", true}},
  });
  // Three of the five are dropped: an id of 0, an id sent as text and a missing label.
  const auto l = FreeVpnLocation::listFromJson(list, "en");
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].cityId, 4);
  // Faulty optional fields do not drop an entry: the lowercase "nl" becomes an empty country, and
  // "yes" is not a true boolean, so the city counts as unavailable.
  EXPECT_EQ(l[0].countryCode, "");
  EXPECT_FALSE(l[0].available);
  // A city code that was sent is trimmed and lowercased: " MOW1 " becomes "mow1".
  EXPECT_EQ(l[1].cityCode, std::optional<std::string>("mow1"));
  EXPECT_TRUE(l[1].available);
  EXPECT_TRUE(FreeVpnLocation::listFromJson(json::object(), "en").empty());
}

TEST(FreeLocations, RussianEntryCitiesGetTheirCode) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"SPB-3", "led"},      {"Kazan 2", "kaz"},     {"Moscow South", "mow"},
      {"msk", "mow"},        {"Новосибирск", "ovb"}, {"САНКТ-ПЕТЕРБУРГ", "led"},
      {"ams", std::nullopt}, {"  ", std::nullopt},
  };
  // Matching ignores case in both alphabets and tolerates additions such as "-3" or " South"; a
  // foreign or blank text gives no code.
  for (const auto& [text, code] : cases)
    EXPECT_EQ(FreeVpnLocation::inferRuCityCode(text), code) << text;
  // Formatting keeps the code a raw label named.
  const auto l = FreeVpnLocation::listFromJson(json::array({freeCity(1, "spb-2")}), "en");
  EXPECT_EQ(l.at(0).cityCode, std::optional<std::string>("led"));
}

TEST(FreeLocations, TheDefaultExitFollowsTheRecommendationThenThePreferredCountries) {
  auto at = [](int64_t id, const char* country) {
    FreeVpnLocation l;
    l.cityId = id;
    l.countryCode = country;
    return l;
  };
  const std::vector<FreeVpnLocation> exits = {at(1, "US"), at(2, "DE"), at(3, "JP")};
  // Without capabilities a preferred country beats list order: DE is chosen although US comes
  // first.
  EXPECT_EQ(pickDefaultFreeExit(nullptr, 0, exits)->cityId, 2);
  FreeVpnCapabilities caps;
  caps.recommendedSingleCityId = 3;
  caps.recommendedExitCityId = 1;
  // The second argument picks the recommendation: 0 takes the single-city one, 3, and a non-zero
  // id such as 9 takes the exit one, 1.
  EXPECT_EQ(pickDefaultFreeExit(&caps, 0, exits)->cityId, 3);
  EXPECT_EQ(pickDefaultFreeExit(&caps, 9, exits)->cityId, 1);
  caps.recommendedSingleCityId = 42;  // not among the exits
  // An unusable single-city recommendation falls back to the preferred countries, giving 2, and
  // not to the recommended exit 1.
  EXPECT_EQ(pickDefaultFreeExit(&caps, 0, exits)->cityId, 2);
  // Neither JP nor BR is preferred, so the first entry is taken; an empty list gives no exit.
  EXPECT_EQ(pickDefaultFreeExit(nullptr, 0, {at(7, "JP"), at(8, "BR")})->cityId, 7);
  EXPECT_FALSE(pickDefaultFreeExit(nullptr, 0, {}));
}

TEST(FreeLocations, AHomeCountryIsNamedByItsPresetItsTextOrItsCode) {
  TrafficPreset preset;
  preset.id = "country:RU";
  preset.name = "Russia (catalogue)";
  preset.names = {{"en", "Russian Federation"}};
  // The preset's English entry in names goes before its plain name.
  EXPECT_EQ(freeCountryName("RU", {preset}), "Russian Federation");
  EXPECT_EQ(freeCountryName("RU"), tr("free_country_RU"));
  // With neither a preset nor a translated text, the code itself is returned.
  EXPECT_EQ(freeCountryName("ZZ"), "ZZ");
}

}  // namespace
}  // namespace quelvo
