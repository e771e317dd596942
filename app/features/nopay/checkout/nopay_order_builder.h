#pragma once
// Turns the route a trial tested into something the purchase page can sell: one catalogue
// package, or an entry and an exit for a pair. Pure functions: a missing or unusable input gives
// no plan, never an error.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "features/nopay/models/trial_status.h"
#include "features/nopay/store/nopay_price.h"
#include "models/pricing_model.h"
#include "models/vpn_package_model.h"

namespace quelvo {

// Pricing ids of the prices a plan takes from the trial's own hint when the catalogue has none;
// the purchase page swaps them for the catalogue's real ones.
inline constexpr std::string_view kNopaySynthPrefix = "nopay_synth_";

// One location of a pair order: the entry first, the exit second.
struct NopayOrderLocation {
  std::optional<std::string> cityId;
  std::string groupId;
  bool operator==(const NopayOrderLocation&) const = default;
};

struct NopayOrderPlan {
  bool cityReplaced = false;
  bool pair = false;
  VpnPackage package;  // a pair: the entry's package
  std::string groupId;
  std::string cityId;
  std::vector<NopayOrderLocation> locations;  // a single: empty
  int64_t quantity = 1;
  std::string countryCode;  // the exit's, upper case
  std::string countryName;
  std::string cityName;
  std::string entryCityName;
  std::optional<CarryoverDirect> direct;
  // A pair: the exit alone, for a downgrade to one location.
  std::shared_ptr<const NopayOrderPlan> exitOnly;

  // The same plan whose package has these prices.
  NopayOrderPlan withPackagePricing(std::vector<Pricing> pricing) const;

  // The first package of the catalogue whose id is the id's decimal text, with its country.
  static std::optional<std::pair<VpnCountry, VpnPackage>> _find(
      const std::vector<VpnCountry>& catalogue, std::optional<int64_t> packageId);

  // Compares `exitOnly` by value.
  bool operator==(const NopayOrderPlan& other) const;
};

// None unless the country is a real two-letter code; else the choice with that code upper-cased.
std::optional<CarryoverDirect> nopayValidDirect(const std::optional<CarryoverDirect>& direct);

// The first of the two that is a real two-letter code, upper-cased; "" when neither is.
std::string nopayCheckoutCountrySeed(const std::optional<std::string>& first,
                                     const std::optional<std::string>& second);

// The server's carry-over matched against the catalogue by package id.
std::optional<NopayOrderPlan> buildNopayOrder(const Carryover& carryover,
                                              const std::vector<VpnCountry>& catalogue);

// The carry-over without a catalogue: a package priced from the offer's hint.
std::optional<NopayOrderPlan> buildNopayOrderFromCarryoverWithoutCatalog(
    const Carryover& carryover, const std::optional<CarryoverDirect>& testDirect,
    const std::optional<NopayPriceInputs>& prices);

// The exit the trial showed, matched by country code and city name.
std::optional<NopayOrderPlan> buildNopayOrderFromExit(
    const std::vector<VpnCountry>& catalogue, std::string_view cityName,
    std::string_view countryCode, std::string_view countryName, std::string_view language,
    const std::optional<CarryoverDirect>& direct = std::nullopt);

// The exit plan with the entry place in front of it; the exit plan itself when no entry matches.
NopayOrderPlan buildNopayPairFromPlaces(const std::vector<VpnCountry>& catalogue,
                                        std::string_view entryCity,
                                        std::string_view entryCountryCode,
                                        std::string_view entryCountryName,
                                        const NopayOrderPlan& exitPlan, std::string_view language);

}  // namespace quelvo
