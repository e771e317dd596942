// Reading, writing and the derived operations of the location catalogue records.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "models/service_entry_cities.h"
#include "models/vpn_package_model.h"

namespace quelvo {
namespace {

// Throws on malformed text, so a typo in a test's JSON stops that test instead of reading as an
// empty record.
RecordJson parse(const char* text) { return RecordJson::parse(text); }

VpnPackage package(const char* text) { return VpnPackage::fromJson(parse(text)); }

// Scalar members are read leniently: a value of the wrong kind falls back to the member's default,
// and the rest of the record still loads.
TEST(CatalogueRecords, ReadingRules) {
  struct Case {
    const char* json;
    int64_t ready;
  };
  // Digits in a string count as a number, so "5" gives 5. A fraction is not rounded or cut: 2.5
  // gives 0, the same as a missing or unreadable value.
  for (const Case& c : {Case{R"({"ready":"5"})", 5}, Case{R"({"ready":2.5})", 0}, Case{R"({})", 0},
                        Case{R"({"ready":"x"})", 0}, Case{R"({"ready":7})", 7}}) {
    EXPECT_EQ(package(c.json).ready, c.ready) << c.json;
  }
  struct QuoteCase {
    const char* json;
    int64_t maxClients;
    int64_t maxQuantity;
  };
  // max_quantity is held within 1 to 20: 50 comes down to 20, while 0 and -3 come up to 1. When
  // missing it is 1, whereas a missing max_clients is 10.
  for (const QuoteCase& c :
       {QuoteCase{R"({})", 10, 1}, QuoteCase{R"({"max_quantity":50})", 10, 20},
        QuoteCase{R"({"max_quantity":0})", 10, 1}, QuoteCase{R"({"max_quantity":-3})", 10, 1},
        QuoteCase{R"({"max_clients":"4","max_quantity":"7"})", 4, 7}}) {
    const auto q = SharedVpnQuote::fromJson(parse(c.json));
    EXPECT_EQ(q.maxClients, c.maxClients) << c.json;
    EXPECT_EQ(q.maxQuantity, c.maxQuantity) << c.json;
  }
  // ru_reach has to be a string and recommended a JSON boolean. With the two kinds swapped, as
  // here, ru_reach stays unset and recommended stays false, without an error.
  const auto country =
      VpnCountry::fromJson(parse(R"({"flag":"de","ru_reach":true,"recommended":"true"})"));
  EXPECT_FALSE(country.ruReach.has_value());
  EXPECT_FALSE(country.recommended);
  EXPECT_TRUE(
      VpnCountry::fromJson(parse(R"({"recommended":true,"client_country":1})")).recommended);
  EXPECT_FALSE(VpnCountry::fromJson(parse(R"({"client_country":1})")).clientCountry);
  // Ids may arrive as numbers and are kept as text, so 12 and "12" name the same record.
  EXPECT_EQ(VpnCountry::fromJson(parse(R"({"id":12})")).id, "12");

  // A price with a shared quote that is not an object has none.
  EXPECT_FALSE(Pricing::fromJson(parse(R"({"shared_vpn":"x"})")).sharedVpn.has_value());
  // forSharedVpn lays the shared quote over the price: 4.99 becomes 3 and the currency EUR, while
  // the id p stays. The number 3 is turned into text on the way.
  const auto price = Pricing::fromJson(
      parse(R"({"id":"p","price":"4.99","shared_vpn":{"price":3,"currency":"EUR"}})"));
  ASSERT_TRUE(price.sharedVpn.has_value());
  EXPECT_EQ(price.forSharedVpn().price, "3");
  EXPECT_EQ(price.forSharedVpn().currency, "EUR");
  EXPECT_EQ(price.forSharedVpn().id, "p");
}

// Structural mistakes are strict, unlike the scalars above. One bad row rejects the list, and the
// message has to name the member at fault.
TEST(CatalogueRecords, FormatErrorsFailTheWholeListWithTheMemberNamed) {
  // The first row is valid, so the throw shows that a bad row is not simply skipped.
  const auto list = parse(R"([{"flag":"de"},{"flag":7}])");
  try {
    readVpnCountries(list);
    FAIL() << "a number in flag must fail";
  } catch (const RecordTypeError& e) {
    EXPECT_NE(std::string(e.what()).find("flag"), std::string::npos) << e.what();
  }
  // The mistakes sit at different depths, from the country down to a price inside a package. A
  // numeric price is refused in a pricing row, although the shared quote accepts one.
  for (const char* bad :
       {R"({"names":"x"})", R"({"packages":[3]})", R"({"packages":[{"pricing":[{"price":4}]}]})",
        R"({"packages":[{"city_names":"x"}]})", R"({"names":[{"lang":1}]})",
        R"({"mobile_price_group":2})"}) {
    EXPECT_THROW(VpnCountry::fromJson(parse(bad)), RecordTypeError) << bad;
  }
  // An empty list stands for an empty map in this member. store_available_by_platform refuses the
  // same list, so the two cannot share one reader.
  EXPECT_TRUE(SharedVpnQuote::fromJson(parse(R"({"store_subscription_available_by_platform":[]})"))
                  .storeSubscriptionAvailableByPlatform.empty());
  EXPECT_THROW(SharedVpnQuote::fromJson(parse(R"({"store_available_by_platform":[]})")),
               RecordTypeError);
  EXPECT_THROW(SharedVpnQuote::fromJson(parse(R"({"store_product_ids":"x"})")), RecordTypeError);
  // A flag that is the string "true" reads as false, but its platform stays in the map; at() would
  // throw if the entry had been dropped. The numeric product id 5 becomes "5".
  const auto flags = SharedVpnQuote::fromJson(parse(
      R"({"store_quantity_available_by_platform":{"ios":true,"android":"true"},"store_product_ids":{"ios":5}})"));
  EXPECT_TRUE(flags.storeQuantityAvailableByPlatform.at("ios"));
  EXPECT_FALSE(flags.storeQuantityAvailableByPlatform.at("android"));
  EXPECT_EQ(flags.storeProductIds.at("ios"), "5");
}

TEST(CatalogueRecords, CitiesAndDefaults) {
  // A trailing number goes only if a space, hyphen or underscore separates it from the name, so
  // "Berlin2" stays whole. In "Oslo_ 12 " the outer space, the number and the mixed separators all
  // go.
  for (const auto& [in, out] :
       std::vector<std::pair<std::string, std::string>>{{"Frankfurt 2", "Frankfurt"},
                                                        {"Amsterdam-03", "Amsterdam"},
                                                        {"Berlin2", "Berlin2"},
                                                        {" Tokyo ", "Tokyo"},
                                                        {"Oslo_ 12 ", "Oslo"}}) {
    EXPECT_EQ(cleanCityName(in), out) << in;
  }
  // The English name wins although the Russian one comes first. It is cleaned of its number, its
  // double space is collapsed, and it is put in lower case.
  EXPECT_EQ(
      package(
          R"({"names":[{"lang":"ru","name":"Франкфурт"},{"lang":"en","name":"Frankfurt  am Main 2"}]})")
          .cityId(),
      "frankfurt am main");
  // An explicit city_id beats the names and keeps its capitals, unlike the derived ids.
  EXPECT_EQ(package(R"({"city_id":"FRA","names":[{"lang":"en","name":"Frankfurt"}]})").cityId(),
            "FRA");
  // Without a city_id or names the location is used, and the record's id is the last resort.
  EXPECT_EQ(package(R"({"id":"9","location":"DE-Fra"})").cityId(), "de-fra");
  EXPECT_EQ(package(R"({"id":"Nine"})").cityId(), "nine");
  // Lower-casing has to cover Cyrillic as well, or the same city written in capitals would form a
  // second group.
  EXPECT_EQ(package(R"({"names":[{"lang":"ru","name":"ФРАНКФУРТ-НА-МАЙНЕ 2"}]})").cityId(),
            "франкфурт-на-майне");

  // Packages 1 and 2 merge into one city once their numbers are cleaned off. Packages 4 and 5 have
  // the most ready, 50 each, but drop out: 4 for its empty location, 5 for having no pricing. A
  // missing location, as in 1 to 3, does not exclude a package.
  const auto country = VpnCountry::fromJson(parse(R"({
    "flag":"de","default_package_id":"3",
    "packages":[
      {"id":"1","names":[{"lang":"en","name":"Frankfurt 1"}],"pricing":[{"id":"a"}],"ready":9},
      {"id":"2","names":[{"lang":"en","name":"Frankfurt 2"}],"pricing":[{"id":"a"}],"ready":9},
      {"id":"3","city_id":"BER","pricing":[{"id":"a"}],"ready":1},
      {"id":"4","names":[{"lang":"en","name":"Hidden"}],"pricing":[{"id":"a"}],"location":"","ready":50},
      {"id":"5","names":[{"lang":"en","name":"Unpriced"}],"ready":50}
    ]})"));
  const auto cities = country.cities();
  ASSERT_EQ(cities.size(), 2u);
  EXPECT_EQ(cities[0].cityId, "frankfurt");
  EXPECT_EQ(cities[0].packages.size(), 2u);
  EXPECT_EQ(cities[1].cityId, "BER");
  EXPECT_TRUE(country.hasCityChoice());
  ASSERT_TRUE(country.defaultPackage().has_value());
  EXPECT_EQ(country.defaultPackage()->id, "3") << "the default id beats a larger ready count";
  EXPECT_EQ(country.defaultCity()->cityId, "BER");
  EXPECT_EQ(cities[0].defaultPackage()->id, "1") << "equal ready and queue: the smaller numeric id";

  VpnCountry ranked = country;
  ranked.defaultPackageId = "4";  // names a package with an empty location: ignored
  // This is package 2. With the default id ignored, packages 1 and 2 tie at 9 ready, and the
  // smaller queue, -1 against 0, decides for 2.
  ranked.packages[1].queue = -1;
  EXPECT_EQ(ranked.defaultPackage()->id, "2");

  // A country without packages answers with empty results, so callers have to check the optionals
  // before using them.
  const VpnCountry empty = VpnCountry::fromJson(parse(R"({"flag":"fr"})"));
  EXPECT_TRUE(empty.cities().empty());
  EXPECT_FALSE(empty.hasCityChoice());
  EXPECT_FALSE(empty.defaultPackage().has_value());
  EXPECT_FALSE(empty.defaultCity().has_value());

  // Written back, a package carries its derived city id and cleaned names.
  const auto written = package(R"({"id":"7","names":[{"lang":"en","name":"Paris 3"}]})").toJson();
  // names keeps "Paris 3" as read, while city_names holds the cleaned "Paris". The comparison is
  // on text, so the order of the members counts too.
  EXPECT_EQ(written.dump(),
            R"({"id":"7","names":[{"lang":"en","name":"Paris 3"}],"pricing":[],"city_id":"paris",)"
            R"("city_names":[{"lang":"en","name":"Paris"}],"ready":0,"queue":0})");
}

TEST(CatalogueRecords, RussiaReachAndWriters) {
  // "partial" is enough for a country but not for a single package, which needs "ok".
  const auto partial = VpnCountry::fromJson(parse(R"({"flag":"fi","ru_reach":"partial"})"));
  EXPECT_TRUE(partial.worksFromRussia());
  EXPECT_FALSE(package(R"({"ru_reach":"partial"})").worksFromRussia());
  EXPECT_TRUE(package(R"({"ru_reach":"ok"})").worksFromRussia());
  // The flag is trimmed and compared without case. Russia itself does not count as working from
  // Russia, even with "ok".
  const auto russia = VpnCountry::fromJson(parse(R"({"flag":" RU ","ru_reach":"ok"})"));
  EXPECT_TRUE(russia.isRussia());
  EXPECT_FALSE(russia.worksFromRussia());
  // Under a partial country the package decides: no package means no, and a warning cancels an
  // "ok".
  EXPECT_FALSE(partial.cityWorksFromRussia(std::nullopt));
  EXPECT_FALSE(partial.cityWorksFromRussia(package(R"({"ru_reach":"ok","ru_warning":true})")));
  EXPECT_TRUE(partial.cityWorksFromRussia(package(R"({"ru_reach":"ok"})")));

  // The input order is mixed on purpose of the comparison: the output follows the writer's order,
  // turns id 5 into text and writes the missing mobile_price_group as an empty string.
  const auto country = VpnCountry::fromJson(parse(
      R"({"names":[],"flag":"nl","id":5,"recommended":true,"ru_reach":"ok","default_package_id":"x"})"));
  EXPECT_EQ(
      country.toJson().dump(),
      R"({"id":"5","flag":"nl","mobile_price_group":"","default_package_id":"x","recommended":true,)"
      R"("ru_reach":"ok","names":[],"packages":[]})");
  // Defaults are written out rather than left off, so max_clients appears as 10 and max_quantity
  // as 1.
  const auto quote = SharedVpnQuote::fromJson(parse(R"({"price":"1"})"));
  EXPECT_EQ(
      quote.toJson().dump(),
      R"({"price":"1","currency":"","available":false,"auto_renew_available":false,"max_clients":10,)"
      R"("store_product_ids":{},"store_available_by_platform":{},"trial_available":false,"max_quantity":1,)"
      R"("store_subscription_available_by_platform":{},"store_quantity_available_by_platform":{}})");
}

TEST(EntryCities, ReadingAndAvailability) {
  // The bare 3 among the cities is skipped, which leaves three of four entries and makes kaz index
  // 1. Codes are trimmed and lower-cased, and 12.7 seconds are cut to 12.
  const auto state = ServiceEntryCitiesState::fromJson(parse(R"({
    "selected_mode":" MOW ","current_city":"LED","cooldown_remaining_seconds":12.7,
    "cities":[{"code":" OVB ","available":false},3,{"code":"kaz","available":"false","ready_count":"3"},
              {"code":"mow","available":false}]})"));
  EXPECT_FALSE(state.paired);
  EXPECT_EQ(state.selectedMode, "mow");
  EXPECT_EQ(state.currentCity, "led");
  EXPECT_EQ(state.cooldownRemainingSeconds, 12);
  ASSERT_EQ(state.cities.size(), 3u);
  EXPECT_EQ(state.cities[0].code, "ovb");
  // Here the string "false" leaves the city available: a city is open unless a JSON false closes
  // it.
  EXPECT_TRUE(state.cities[1].available);
  EXPECT_EQ(state.cities[1].readyCount, 3);
  EXPECT_FALSE(state.isCityAvailable("ovb"));
  EXPECT_TRUE(state.isCityAvailable("MOW")) << "the selected mode stays available";
  EXPECT_TRUE(state.isCityAvailable("AUTO"));
  // A code that is not listed counts as available, so an incomplete list blocks nothing.
  EXPECT_TRUE(state.isCityAvailable("xyz"));

  for (const auto& [json, seconds] : std::vector<std::pair<const char*, int64_t>>{
           {R"({"cooldown_remaining_seconds":"30"})", 30},
           {R"({"cooldown_remaining_seconds":"soon"})", 0}}) {
    EXPECT_EQ(ServiceEntryCitiesState::fromJson(parse(json)).cooldownRemainingSeconds, seconds)
        << json;
  }
  // A cities member of the wrong shape reads as an empty list; it does not throw as the catalogue
  // records do.
  for (const char* cities :
       {R"({"cities":{"a":1}})", R"({"cities":"mow"})", R"({"cities":null})"}) {
    EXPECT_TRUE(ServiceEntryCitiesState::fromJson(parse(cities)).cities.empty()) << cities;
  }
  EXPECT_EQ(ServiceEntryCitiesState::fromJson(parse(R"({"selected_mode":"  "})")).selectedMode,
            "auto");
  EXPECT_TRUE(ServiceEntryCitiesState::fromJson(parse(R"({})")).isCityAvailable("ovb"));
  // A missing paired means true in the result of a change but false in the state above.
  EXPECT_TRUE(ChangeEntryCityResult::fromJson(parse(R"({})")).paired);
  EXPECT_FALSE(ChangeEntryCityResult::fromJson(parse(R"({"paired":false})")).paired);
  EXPECT_EQ(ChangeEntryCityResult::fromJson(parse(R"({"selected_mode":""})")).selectedMode, "auto");

  // SPB and msk are aliases for led and mow. kzn is not an alias of kaz: like an empty code, it
  // falls back to the automatic label.
  for (const auto& [code, key] :
       std::vector<std::pair<const char*, const char*>>{{"SPB", "entry_city_led"},
                                                        {"kzn", "entry_city_auto"},
                                                        {" msk", "entry_city_mow"},
                                                        {"ovb", "entry_city_ovb"},
                                                        {"KAZ", "entry_city_kaz"},
                                                        {"", "entry_city_auto"}}) {
    EXPECT_EQ(entryCityLabelKey(code), key) << code;
  }
  const auto option = EntryCityOption::fromJson(parse(R"({})"));
  EXPECT_EQ(option.toJson().dump(), R"({"code":"","available":true})");
}

}  // namespace
}  // namespace quelvo
