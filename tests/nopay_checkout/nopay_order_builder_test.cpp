// What the checkout sells for a tested route: the carry-over matched by package id, the
// carry-over priced from the offer's hint without a catalogue, and the shown exit matched by
// country and city.
#include "features/nopay/checkout/nopay_order_builder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quelvo {
namespace {

// The pricing id is built from the amount, so price("5.00") gets "p5.00" and two different amounts
// never compare equal.
Pricing price(const std::string& amount) {
  Pricing p;
  p.id = "1";
  p.price = amount;
  p.currency = "USD";
  p.term = "1";
  p.period = "month";
  p.pricingId = "p" + amount;
  return p;
}

// Each package has an English and a German name, the latter with " (de)" added, so a test can tell
// which language was used. A null cityId leaves the raw id unset and makes cityId() derive one;
// `priced` false leaves the pricing list empty.
VpnPackage package(const std::string& id, const std::string& name,
                   std::optional<std::string> cityId, bool priced = true) {
  VpnPackage p;
  p.id = id;
  p.names = {{"en", name}, {"de", name + " (de)"}};
  p.rawCityId = std::move(cityId);
  if (priced) p.pricing = {price("5.00")};
  p.ready = 1;
  return p;
}

// Germany: Berlin (raw city id) and Frankfurt 2 (default); Russia: Moscow; France: unpriced.
std::vector<VpnCountry> catalogue() {
  // Flags are in mixed case ("de", "RU", "fr") so that lookups have to ignore case. The German
  // default is the second package, which keeps "the default" apart from "the first".
  VpnCountry de;
  de.id = "g-de";
  de.flag = "de";
  de.defaultPackageId = "102";
  de.packages = {package("101", "Berlin", "berlin"), package("102", "Frankfurt 2", std::nullopt)};
  VpnCountry ru;
  ru.id = "g-ru";
  ru.flag = "RU";
  // No default package is set for Russia. An unknown Russian city can therefore fall back just to
  // the first priced package, Moscow.
  ru.packages = {package("201", "Moscow", "moscow")};
  VpnCountry fr;
  fr.id = "g-fr";
  fr.flag = "fr";
  fr.packages = {package("301", "Paris", "paris", false)};
  return {de, ru, fr};
}

// The place stays Berlin in g-de whatever package id is passed. With a package from elsewhere, a
// test can see whether a plan's ids came from this location or from the catalogue.
CarryoverLocation exitAt(std::optional<int64_t> packageId, const std::string& country = "de") {
  CarryoverLocation l;
  l.role = "exit";
  l.groupId = "g-de";
  l.cityId = "berlin";
  l.packageId = packageId;
  l.country = country;
  l.countryName = "Germany";
  l.cityName = "Berlin";
  return l;
}

CarryoverLocation entryAt(std::optional<int64_t> packageId, const std::string& cityId = "moscow") {
  CarryoverLocation l;
  l.role = "entry";
  // Left empty so that a plan built with the catalogue has to take the group from the country
  // where the package is found.
  l.groupId = "";
  l.cityId = cityId;
  l.packageId = packageId;
  l.country = "ru";
  l.countryName = "Russia";
  l.cityName = "Moscow";
  return l;
}

// Mode and quantity keep their defaults, and the tests expect an order of one from them.
Carryover single(std::optional<int64_t> packageId) {
  Carryover c;
  c.locations = {exitAt(packageId)};
  return c;
}

// The entry comes first and the exit is fixed at package 101, so a broken entry still leaves an
// exit that can be sold.
Carryover pairOf(std::optional<int64_t> entryPackage, const std::string& entryCity = "moscow") {
  Carryover c;
  c.mode = "pair";
  c.quantity = 2;
  c.locations = {entryAt(entryPackage, entryCity), exitAt(101)};
  return c;
}

NopayPriceInputs hint(const std::string& one, const std::string& currency) {
  NopayPriceInputs in;
  in.hint.one = one;
  in.hint.currency = currency;
  return in;
}

// Codes are trimmed and upper-cased before they are judged, so " ru " becomes "RU". Two letters
// are not enough: "ZZ" and "xx" are refused, as are a wrong length and a digit.
TEST(NopayOrderCountry, DirectChoicesAndTheCheckoutSeedTakeOnlyRealCodes) {
  struct Case {
    std::string code;
    std::optional<std::string> direct;
  };
  for (const Case& c : std::vector<Case>{{" ru ", "RU"},
                                         {"de", "DE"},
                                         {"ZZ", {}},
                                         {"xx", {}},
                                         {"RUS", {}},
                                         {"R1", {}},
                                         {"", {}}}) {
    SCOPED_TRACE(c.code);
    const auto valid = nopayValidDirect(CarryoverDirect{c.code, true});
    ASSERT_EQ(valid.has_value(), c.direct.has_value());
    if (valid) {
      EXPECT_EQ(valid->country, *c.direct);
      EXPECT_TRUE(valid->on);
    }
  }
  EXPECT_FALSE(nopayValidDirect(std::nullopt));

  // The first argument wins if it is a real code; otherwise the second is tried under the same
  // rules. "ZZ" is refused here, so " de " gives "DE". With neither usable the seed is an empty
  // string, not a missing value.
  EXPECT_EQ(nopayCheckoutCountrySeed("ZZ", " de "), "DE");
  EXPECT_EQ(nopayCheckoutCountrySeed(" ru", "de"), "RU");
  EXPECT_EQ(nopayCheckoutCountrySeed(std::nullopt, "fr"), "FR");
  EXPECT_EQ(nopayCheckoutCountrySeed("XX", "abc"), "");
  EXPECT_EQ(nopayCheckoutCountrySeed(std::nullopt, std::nullopt), "");
}

TEST(NopayOrderFromCarryover, ASingleExitIsFoundByItsPackageId) {
  auto carry = single(101);
  // The blank and lower case are deliberate: the plan must still report "DE", and the direct
  // country " ru " must come out as "RU".
  carry.locations[0].country = " de";
  carry.direct = CarryoverDirect{" ru ", true};
  const auto plan = buildNopayOrder(carry, catalogue());
  ASSERT_TRUE(plan);
  EXPECT_FALSE(plan->pair);
  EXPECT_EQ(plan->package.id, "101");
  EXPECT_EQ(plan->groupId, "g-de");
  EXPECT_EQ(plan->cityId, "berlin");
  EXPECT_EQ(plan->quantity, 1);
  EXPECT_TRUE(plan->locations.empty());
  EXPECT_EQ(plan->countryCode, "DE");
  EXPECT_EQ(plan->countryName, "Germany");
  EXPECT_EQ(plan->cityName, "Berlin");
  ASSERT_TRUE(plan->direct);
  EXPECT_EQ(plan->direct->country, "RU");
  EXPECT_FALSE(plan->exitOnly);

  // A direct choice of no real country is dropped; the plan stays.
  carry.direct = CarryoverDirect{"ZZ", true};
  const auto noDirect = buildNopayOrder(carry, catalogue());
  ASSERT_TRUE(noDirect);
  EXPECT_FALSE(noDirect->direct);
}

TEST(NopayOrderFromCarryover, TheExitOnlyBlockWinsAndEmptyIdsFallBackToTheCatalogue) {
  // Package 201 is Moscow while the location's names still say Berlin. With group, city and
  // country emptied, the ids expected below can come just from where the catalogue holds the
  // package.
  auto carry = single(201);
  carry.locations[0].groupId = "";
  carry.locations[0].cityId = "";
  carry.locations[0].country = "";
  auto plan = buildNopayOrder(carry, catalogue());
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->groupId, "g-ru");
  EXPECT_EQ(plan->cityId, "moscow");
  EXPECT_EQ(plan->countryCode, "RU");  // the found country's flag

  // This block replaces the location's package, so 102 is sold instead of 201. Its group and city
  // ids are used as given, although the catalogue has neither of them.
  carry.exitOnly = CarryoverExitOnly{"g-exit", "city-exit", 102};
  plan = buildNopayOrder(carry, catalogue());
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->package.id, "102");
  EXPECT_EQ(plan->groupId, "g-exit");
  EXPECT_EQ(plan->cityId, "city-exit");
}

// In a pair the package sold is the entry's, with quantity 2, while the country and city shown
// remain the exit's.
TEST(NopayOrderFromCarryover, APairNeedsAnEntryWithACityAndAKnownPackage) {
  const auto pair = buildNopayOrder(pairOf(201), catalogue());
  ASSERT_TRUE(pair);
  EXPECT_TRUE(pair->pair);
  EXPECT_EQ(pair->package.id, "201");
  EXPECT_EQ(pair->groupId, "g-ru");  // the entry's own group is empty
  EXPECT_EQ(pair->cityId, "moscow");
  EXPECT_EQ(pair->quantity, 2);
  // Order is part of the result: entry first, then exit.
  const std::vector<NopayOrderLocation> locations = {{"moscow", "g-ru"}, {"berlin", "g-de"}};
  EXPECT_EQ(pair->locations, locations);
  EXPECT_EQ(pair->countryCode, "DE");
  EXPECT_EQ(pair->cityName, "Berlin");
  EXPECT_EQ(pair->entryCityName, "Moscow");
  // The exit is kept as a complete order of its own with quantity 1, so it can be sold without the
  // entry.
  ASSERT_TRUE(pair->exitOnly);
  EXPECT_EQ(pair->exitOnly->package.id, "101");
  EXPECT_EQ(pair->exitOnly->quantity, 1);

  // Three unusable entries: no city, a package not in the catalogue, and no package id. Each gives
  // the plain exit order, and its quantity drops to 1 although the carry-over says 2.
  for (const auto& carry : {pairOf(201, ""), pairOf(999), pairOf(std::nullopt)}) {
    const auto plan = buildNopayOrder(carry, catalogue());
    ASSERT_TRUE(plan);
    EXPECT_FALSE(plan->pair);
    EXPECT_EQ(plan->quantity, 1);
    EXPECT_TRUE(plan->locations.empty());
    EXPECT_EQ(plan->package.id, "101");
  }
}

// An unknown id, no id and no locations at all. The first two still name Berlin in g-de, yet the
// builder does not fall back to a match by city or to the default package.
TEST(NopayOrderFromCarryover, AnExitPackageOutsideTheCatalogueGivesNoPlan) {
  EXPECT_FALSE(buildNopayOrder(single(999), catalogue()));
  EXPECT_FALSE(buildNopayOrder(single(std::nullopt), catalogue()));
  EXPECT_FALSE(buildNopayOrder(Carryover{}, catalogue()));
}

// Package 999 is not in the catalogue, so the package is put together from the location and the
// hint: its id, city and name come from the carry-over and the amount " 4.99 " is trimmed. "Store"
// is no currency code and becomes USD.
TEST(NopayOrderWithoutCatalog, TheHintPricesASyntheticPackage) {
  const auto plan = buildNopayOrderFromCarryoverWithoutCatalog(single(999), std::nullopt,
                                                               hint(" 4.99 ", "Store"));
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->package.id, "999");
  ASSERT_EQ(plan->package.pricing.size(), 1u);
  const Pricing& p = plan->package.pricing[0];
  EXPECT_EQ(p.id, "1");
  EXPECT_EQ(p.price, "4.99");
  EXPECT_EQ(p.currency, "USD");
  EXPECT_EQ(p.term, "1");
  EXPECT_EQ(p.period, "month");
  EXPECT_EQ(p.pricingId, "nopay_synth_999_1");
  EXPECT_EQ(plan->package.location, "Berlin");
  EXPECT_EQ(plan->package.cityId(), "berlin");
  EXPECT_EQ(plan->package.ready, 1);
  EXPECT_EQ(plan->package.queue, 0);
  EXPECT_EQ(plan->groupId, "g-de");
  EXPECT_EQ(plan->countryCode, "DE");

  // An empty currency and the word "store" in any case or padding all mean USD. A real code such
  // as " eur" below is trimmed and upper-cased instead.
  for (const char* currency : {"", "store", " STORE "}) {
    const auto other =
        buildNopayOrderFromCarryoverWithoutCatalog(single(999), std::nullopt, hint("1", currency));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->package.pricing[0].currency, "USD");
  }
  const auto euro =
      buildNopayOrderFromCarryoverWithoutCatalog(single(999), std::nullopt, hint("3", " eur"));
  ASSERT_TRUE(euro);
  EXPECT_EQ(euro->package.pricing[0].currency, "EUR");
}

TEST(NopayOrderWithoutCatalog, AnAmountThatIsNotAPositiveNumberGivesNoPlan) {
  // The whole text must be one finite number above zero. "4.99 USD" starts with a number but does
  // not end with it, "1e999" is too large for a double, and "inf" and "nan" are numbers to the C
  // library yet cannot be a price.
  for (const char* one : {"0", "-1", "abc", "inf", "nan", "", " ", "4.99 USD", "1e999"}) {
    SCOPED_TRACE(one);
    EXPECT_FALSE(
        buildNopayOrderFromCarryoverWithoutCatalog(single(999), std::nullopt, hint(one, "USD")));
  }
  EXPECT_FALSE(buildNopayOrderFromCarryoverWithoutCatalog(single(999), std::nullopt, std::nullopt));
  auto noCity = single(999);
  // Blanks count as no city. With no catalogue to fill the gap there is no plan, and the same goes
  // for a missing package id.
  noCity.locations[0].cityId = "  ";
  EXPECT_FALSE(buildNopayOrderFromCarryoverWithoutCatalog(noCity, std::nullopt, hint("1", "")));
  EXPECT_FALSE(buildNopayOrderFromCarryoverWithoutCatalog(single(std::nullopt), std::nullopt,
                                                          hint("1", "")));
}

TEST(NopayOrderWithoutCatalog, APairKeepsTheExitAloneAndTheTestsDirectFillsIn) {
  auto carry = pairOf(777);
  // The entry's group is empty in the helper and there is no catalogue to supply it, so the test
  // sets one. The padding has to be gone from the plan.
  carry.locations[0].groupId = " g-ru ";
  // The carry-over has no direct block of its own here, so the one passed as the second argument
  // is used.
  const auto plan = buildNopayOrderFromCarryoverWithoutCatalog(carry, CarryoverDirect{"ru", true},
                                                               hint("2.50", "usd"));
  ASSERT_TRUE(plan);
  EXPECT_TRUE(plan->pair);
  EXPECT_EQ(plan->package.id, "777");
  EXPECT_EQ(plan->package.pricing[0].pricingId, "nopay_synth_777_1");
  EXPECT_EQ(plan->groupId, "g-ru");
  const std::vector<NopayOrderLocation> locations = {{"moscow", "g-ru"}, {"berlin", "g-de"}};
  EXPECT_EQ(plan->locations, locations);
  ASSERT_TRUE(plan->exitOnly);
  EXPECT_EQ(plan->exitOnly->package.id, "101");
  ASSERT_TRUE(plan->direct);
  EXPECT_EQ(plan->direct->country, "RU");

  // The carry-over's own direct block wins, even when it names no real country.
  carry.direct = CarryoverDirect{"ZZ", false};
  const auto own = buildNopayOrderFromCarryoverWithoutCatalog(carry, CarryoverDirect{"ru", true},
                                                              hint("2.50", "usd"));
  ASSERT_TRUE(own);
  // The block is chosen before its country is checked. "ZZ" is then dropped, and the builder does
  // not go back to the "ru" that was passed in.
  EXPECT_FALSE(own->direct);
}

TEST(NopayOrderFromExit, CitiesMatchByIdDisplayNameOrNameElseTheDefaultPackage) {
  struct Case {
    const char* city;
    const char* code;
    std::optional<std::string> packageId;
    // True if the plan sells another city than the one asked for. An empty city also gets the
    // default package but does not count as replaced.
    bool replaced;
    std::string cityName;
  };
  // Matching ignores case, outer blanks and a trailing number, so "Berlin_2" finds Berlin. On a
  // match the plan keeps the city text exactly as it was passed, blanks included. If the city is
  // replaced, the name comes from the package, with the trailing number removed: "Frankfurt 2"
  // becomes "Frankfurt".
  const std::vector<Case> cases = {
      {"Berlin_2", " de ", "101", false, "Berlin_2"},
      {"  BERLIN  ", "DE", "101", false, "  BERLIN  "},
      {"frankfurt", "de", "102", false, "frankfurt"},      // the derived city id
      {"Frankfurt 2", "de", "102", false, "Frankfurt 2"},  // a name
      {"Frankfurt 2 (de)", "de", "102", false, "Frankfurt 2 (de)"},
      {"Munich", "de", "102", true, "Frankfurt"},  // the default package, renamed
      {"", "de", "102", false, ""},
      {"Moscow", "ru", "201", false, "Moscow"},
      {"Paris", "fr", std::nullopt, false, ""},  // nothing priced
      {"Rome", "it", std::nullopt, false, ""},   // not in the catalogue
      {"Berlin", "ZZ", std::nullopt, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.city) + "/" + c.code);
    const auto plan = buildNopayOrderFromExit(catalogue(), c.city, c.code, "Shown", "en",
                                              CarryoverDirect{"ru", true});
    ASSERT_EQ(plan.has_value(), c.packageId.has_value());
    if (!plan) continue;
    EXPECT_EQ(plan->package.id, *c.packageId);
    EXPECT_EQ(plan->cityReplaced, c.replaced);
    EXPECT_EQ(plan->cityName, c.cityName);
    // The id comes from the package found, not from the text asked for, so "Munich" carries
    // Frankfurt's city id.
    EXPECT_EQ(plan->cityId, plan->package.cityId());
    EXPECT_EQ(plan->countryName, "Shown");
    EXPECT_FALSE(plan->pair);
    ASSERT_TRUE(plan->direct);
    EXPECT_EQ(plan->direct->country, "RU");
  }
  const auto german = buildNopayOrderFromExit(catalogue(), "Munich", "de", "", "de");
  ASSERT_TRUE(german);
  // The German name ends in "(de)", so its 2 is not a trailing number and stays.
  EXPECT_EQ(german->cityName, "Frankfurt 2 (de)");
  EXPECT_EQ(german->groupId, "g-de");
  EXPECT_EQ(german->countryCode, "DE");
}

TEST(NopayOrderFromExit, AnUnpricedDefaultGivesWayToTheFirstPricedPackage) {
  auto cat = catalogue();
  // Index 1 is package 102. Without a price it cannot be sold, so the search moves on to 101, and
  // Berlin still counts as a replacement for Munich.
  cat[0].packages[1].pricing.clear();  // the default, Frankfurt
  const auto plan = buildNopayOrderFromExit(cat, "Munich", "de", "Germany", "en");
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->package.id, "101");
  EXPECT_TRUE(plan->cityReplaced);
  EXPECT_EQ(plan->cityName, "Berlin");
}

TEST(NopayOrderPair, TheEntryPlaceGoesInFrontOfTheExitPlan) {
  // The direct choice has `on` false. It is a valid choice and must reach the pair unchanged, not
  // be taken for a missing one.
  const auto exit = buildNopayOrderFromExit(catalogue(), "Berlin", "de", "Germany", "en",
                                            CarryoverDirect{"RU", false});
  ASSERT_TRUE(exit);
  const auto pair = buildNopayPairFromPlaces(catalogue(), "Moscow", "ru", "Russia", *exit, "en");
  EXPECT_TRUE(pair.pair);
  EXPECT_EQ(pair.package.id, "201");
  EXPECT_EQ(pair.groupId, "g-ru");
  EXPECT_EQ(pair.quantity, 2);
  const std::vector<NopayOrderLocation> locations = {{"moscow", "g-ru"}, {"berlin", "g-de"}};
  EXPECT_EQ(pair.locations, locations);
  EXPECT_EQ(pair.countryCode, "DE");
  EXPECT_EQ(pair.cityName, "Berlin");
  EXPECT_EQ(pair.entryCityName, "Moscow");
  EXPECT_EQ(pair.direct, exit->direct);
  ASSERT_TRUE(pair.exitOnly);
  // The whole exit plan is stored, not just its package, so leaving out the entry gives back
  // exactly the order it started from.
  EXPECT_EQ(*pair.exitOnly, *exit);
  EXPECT_FALSE(pair.cityReplaced);

  // Kazan is not in the catalogue, so Moscow takes its place. The pair's flag reports this
  // although the exit itself was matched exactly.
  const auto replaced = buildNopayPairFromPlaces(catalogue(), "Kazan", "ru", "Russia", *exit, "en");
  EXPECT_TRUE(replaced.cityReplaced);
  EXPECT_EQ(replaced.entryCityName, "Moscow");

  // An entry country the catalogue lacks does not fail: the exit plan comes back as it was, still
  // a single order.
  EXPECT_EQ(buildNopayPairFromPlaces(catalogue(), "Rome", "it", "Italy", *exit, "en"), *exit);
}

TEST(NopayOrderPair, NewPricesKeepTheExitAloneAndTheLocations) {
  const auto pair = buildNopayOrder(pairOf(201), catalogue());
  ASSERT_TRUE(pair);
  // Works on a const plan and returns a new one, so `pair` can serve as the reference below. Just
  // the pair's own package gets the two new prices.
  const auto priced = pair->withPackagePricing({price("9.00"), price("90.00")});
  ASSERT_EQ(priced.package.pricing.size(), 2u);
  EXPECT_EQ(priced.package.pricing[1].price, "90.00");
  EXPECT_EQ(priced.package.id, "201");
  EXPECT_EQ(priced.locations, pair->locations);
  ASSERT_TRUE(priced.exitOnly);
  EXPECT_EQ(*priced.exitOnly, *pair->exitOnly);
  // The exit alone keeps its old price of 5.00, because the new prices belong to the entry's
  // package 201.
  EXPECT_EQ(priced.exitOnly->package.pricing, pair->exitOnly->package.pricing);
}

}  // namespace
}  // namespace quelvo
