// The pseudo service of the saved free configuration: which configurations qualify, which
// location it takes, how its label splits, and its fixed fields.
#include <gtest/gtest.h>

#include "pages/home/free_offers_on_home.h"

namespace quelvo::testing {
namespace {

using nlohmann::json;

// The ids match the city_ids used below. The second label has stray spaces, and the third has no
// city and a lower-case code, so that splitting and trimming have something to work on.
SavedFreeInputs inputs(json config) {
  SavedFreeInputs in;
  in.config = std::move(config);
  in.locations = {
      {11, "Germany · Frankfurt", "DE"}, {22, " Poland ·  Warsaw ", "PL"}, {33, "Finland", "fi"}};
  return in;
}

TEST(SavedFreeService, OnlyOneOrTwoDistinctCitiesAndACapitalCodeQualify) {
  // One-element and empty lists are spelled with json::array, because bare braces are ambiguous to
  // nlohmann::json: an empty pair, for instance, gives null. The row with 22 twice fails although
  // that location exists, since the ids must be distinct.
  const std::pair<json, bool> cases[] = {
      {{{"city_ids", json::array({11})}, {"domestic_country_code", "RU"}}, true},
      {{{"city_ids", {11, 22}}, {"domestic_country_code", "RU"}}, true},
      {{{"city_ids", {22, 22}}, {"domestic_country_code", "RU"}}, false},
      {{{"city_ids", json::array({0})}, {"domestic_country_code", "RU"}}, false},
      {{{"city_ids", {11, 22, 33}}, {"domestic_country_code", "RU"}}, false},
      {{{"city_ids", json::array()}, {"domestic_country_code", "RU"}}, false},
      {{{"city_ids", json::array({11})}, {"domestic_country_code", "ru"}}, false},
      {{{"city_ids", json::array({11})}, {"domestic_country_code", "RUS"}}, false},
      {{{"city_ids", json::array({1.5})}, {"domestic_country_code", "RU"}}, false},
      {{{"city_ids", json::array({"11"})}, {"domestic_country_code", "RU"}}, false},
      {{{"city_ids", json::array({11})}}, false},
  };
  for (const auto& [config, qualifies] : cases) {
    EXPECT_EQ(buildSavedFreeService(inputs(config)).has_value(), qualifies) << config.dump();
  }
  SavedFreeInputs failed = inputs(json::object());
  // A configuration that is absent altogether, as opposed to an object without the needed fields.
  failed.config.reset();
  EXPECT_FALSE(buildSavedFreeService(failed));
}

TEST(SavedFreeService, TheLastCityIsUsedAndItsLabelSplits) {
  // The last id, 22, finds " Poland ·  Warsaw ". Split at the dot and trimmed, it gives the
  // country Poland and the city Warsaw, and PL becomes the flag pl.
  const auto s =
      buildSavedFreeService(inputs({{"city_ids", {11, 22}}, {"domestic_country_code", "RU"}}));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->id, kSavedFreeServiceId);
  EXPECT_EQ(s->location, "Warsaw");
  EXPECT_EQ(s->flag, "pl");
  ASSERT_FALSE(s->countryNames.empty());
  EXPECT_EQ(s->countryNames.back().name, "Poland");
  ASSERT_FALSE(s->cityNames.empty());
  EXPECT_EQ(s->cityNames.back().name, "Warsaw");
  EXPECT_EQ(s->label, "FREE");
  EXPECT_TRUE(s->splitTunneling);
  EXPECT_EQ(s->dateRenews, "");
  ASSERT_EQ(s->protocols.size(), 1u);
  EXPECT_EQ(s->protocols[0].name, "quelvo-kestrix");

  // A label without a dot is all country, so the location falls back to the country name and no
  // city names are set.
  const auto countryOnly = buildSavedFreeService(
      inputs({{"city_ids", json::array({33})}, {"domestic_country_code", "RU"}}));
  ASSERT_TRUE(countryOnly);
  EXPECT_EQ(countryOnly->location, "Finland");
  EXPECT_TRUE(countryOnly->cityNames.empty());
}

TEST(SavedFreeService, WithoutItsLocationItIsFreeAndUnlockedByPaidNeverEnds) {
  // No location has the id 44; the service is still built, with FREE in place of a city.
  SavedFreeInputs in = inputs({{"city_ids", json::array({44})}, {"domestic_country_code", "RU"}});
  in.unlockedByPaid = true;
  in.expiresAt = "2027-01-01";
  const auto s = buildSavedFreeService(in);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->location, "FREE");
  EXPECT_EQ(s->flag, "");
  EXPECT_TRUE(s->cityNames.empty());
  EXPECT_EQ(s->dateRenews, "2100-01-01");
  // The paid unlock overrides expiresAt; once it is off, the given date shows through.
  in.unlockedByPaid = false;
  EXPECT_EQ(buildSavedFreeService(in)->dateRenews, "2027-01-01");
}

}  // namespace
}  // namespace quelvo::testing
