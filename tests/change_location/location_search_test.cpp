// The picker's search: folding of the typed text and of every catalogue name, and which cities
// a query finds.
#include "utils/location_search.h"

#include <gtest/gtest.h>

namespace quelvo {
namespace {

VpnPackage cityPackage(std::string id, std::string cityId,
                       std::vector<std::pair<std::string, std::string>> names) {
  VpnPackage p;
  p.id = std::move(id);
  p.rawCityId = std::move(cityId);
  p.pricing.push_back(Pricing{});
  for (auto& [lang, name] : names) p.cityNames.push_back({lang, name});
  // Both name lists hold the same entries, so a match in a city's name cannot show which of the
  // two was read.
  p.names = p.cityNames;
  return p;
}

// Writes hits as country/city in the order searchLocations returns them, so the expectations fix
// the order of results as well as their number.
std::vector<std::string> found(const std::vector<VpnCountry>& countries, const std::string& q) {
  std::vector<std::string> out;
  for (const auto& r : searchLocations(countries, q, "en"))
    out.push_back(r.country.id + "/" + r.city.cityId);
  return out;
}

TEST(LocationSearch, NormalizesCaseAccentsAndSeparators) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {" São-Paulo ", "sao paulo"},
      {"Straße", "strasse"},
      {"Zürich_Nord", "zurich nord"},
      {"Ёлки", "елки"},
      {"New  –  York", "new york"},
      {"Łódź", "lodz"},
      {"A\u0301B\u0308", "ab"},
      {"---", ""},
      {"  ", ""},
      {"Kraków—Nowa Huta", "krakow nowa huta"},
  };
  // The expected forms also settle how letters fold: "ü" loses its mark and gives one "u", while
  // "ß" becomes two letters. A run of spaces and dashes shrinks to one space, and none is left at
  // either end.
  for (const auto& [text, normal] : cases) EXPECT_EQ(normalizeLocationSearch(text), normal) << text;
  // Not UTF-8: still one answer, never a crash.
  EXPECT_EQ(normalizeLocationSearch(std::string("ab\xff\xfe"
                                                "c",
                                                5))
                .substr(0, 2),
            "ab");
}

TEST(LocationSearch, EveryWordMustAppearInSomeNameOfAnyLanguage) {
  VpnCountry us;
  us.id = "us";
  us.names = {{"en", "United States"}, {"ru", "США"}};
  us.packages = {cityPackage("us-1", "nyc", {{"en", "New-York"}, {"ru", "Нью-Йорк"}}),
                 cityPackage("us-2", "sfo", {{"en", "San Francisco"}})};
  VpnCountry de;
  de.id = "de";
  de.names = {{"en", "Germany"}, {"de", "Deutschland"}};
  de.packages = {cityPackage("de-1", "muc", {{"en", "Munich"}, {"de", "München"}})};
  const std::vector<VpnCountry> catalogue = {de, us};

  EXPECT_EQ(found(catalogue, "new york"), std::vector<std::string>{"us/nyc"});
  // "york" is found, but "usa" is part of no name given here, and one unmatched word is enough to
  // drop the city.
  EXPECT_EQ(found(catalogue, "york usa"), std::vector<std::string>{});
  // The two words come from different names and languages: "york" from the English city name and
  // "сша" from the Russian country name.
  EXPECT_EQ(found(catalogue, "york сша"), std::vector<std::string>{"us/nyc"});
  // "deutsch" is just the start of "Deutschland", so a word need not match a whole word of the
  // name.
  EXPECT_EQ(found(catalogue, "MUNCHEN deutsch"), std::vector<std::string>{"de/muc"});
  EXPECT_EQ(found(catalogue, "states"), (std::vector<std::string>{"us/nyc", "us/sfo"}));
  // Separators only: a search without words lists every city with a default package.
  EXPECT_EQ(found(catalogue, "---"), (std::vector<std::string>{"de/muc", "us/nyc", "us/sfo"}));
}

}  // namespace
}  // namespace quelvo
