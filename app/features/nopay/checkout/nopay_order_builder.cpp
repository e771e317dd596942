/*
 * Turns a tested route or a named place into an order plan: the package to buy with its group,
 * city and price, plus an entry in front when the route is a pair. One builder looks package ids
 * up in a catalogue, one makes packages up from a price hint when there is no catalogue, and one
 * matches a city by name. The two that read a carryover first build the plan of the exit alone and
 * return it when the entry is unusable, so a bad entry shortens the order instead of losing it. A
 * missing exit package yields no plan. Nothing is kept between calls, and plans hold copies, so
 * they outlive the catalogue.
 */
#include "features/nopay/checkout/nopay_order_builder.h"

#include <charconv>
#include <cmath>

#include "features/nopay/events/nopay_last_test.h"
#include "localization/catalog_names.h"
#include "localization/text_case.h"
#include "models/place_text.h"

namespace quelvo {
namespace {

using place_text::trimmed;

std::string nopayOrderUpper(std::string_view text) { return upperAscii(trimmed(text)); }

bool nopayOrderBlank(std::string_view text) { return trimmed(text).empty(); }

// `cleanCityName`, trimmed, one blank per run of white space, lower case.
std::string nopayOrderNormalized(std::string_view name) {
  const std::string clean = trimmed(cleanCityName(name));
  std::string spaced;
  spaced.reserve(clean.size());
  // Tracks whether the last character was blank, so a run adds one space: "New \t York" becomes
  // "new york". Only ASCII white space counts here.
  bool inBlank = false;
  for (char c : clean) {
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    if (blank) {
      if (!inBlank) spaced.push_back(' ');
      inBlank = true;
      continue;
    }
    inBlank = false;
    spaced.push_back(c);
  }
  // Case folds any script: a tested "Москва" meets a catalogue "москва".
  return unicodeLower(spaced);
}

// `wanted` must already be normalised, since only the package's side is normalised here. It must
// not be empty either, or a package with an empty city id would match; the caller checks that
// first.
bool nopayOrderNamed(const VpnPackage& package, const std::string& wanted) {
  if (nopayOrderNormalized(package.cityId()) == wanted) return true;
  for (const auto& n : package.displayCityNames()) {
    if (nopayOrderNormalized(n.name) == wanted) return true;
  }
  for (const auto& n : package.names) {
    if (nopayOrderNormalized(n.name) == wanted) return true;
  }
  return false;
}

// Empty when the catalogue has no usable name for the language lookup, so callers must accept a
// blank label.
std::string nopayOrderCityLabel(const VpnPackage& package, std::string_view language) {
  CatalogNameEntries entries;
  for (const auto& n : package.displayCityNames()) entries.emplace_back(n.lang, n.name);
  const auto name = localizedCatalogName(entries, language);
  return name ? cleanCityName(*name) : std::string();
}

// A decimal amount above zero: "4.99" yes; "0", "-1", "abc", "inf", "4.99x" no.
bool nopayOrderPositiveAmount(const std::string& text) {
  if (text.empty()) return false;
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The whole text must be consumed, so "4.99x" stops at the x and fails; an out-of-range number
  // fails through `ec`.
  if (ec != std::errc() || ptr != end) return false;
  // `from_chars` accepts "inf" and "nan" as numbers, so the finite check is what rejects them.
  return std::isfinite(value) && value > 0;
}

Pricing nopayOrderSynthPricing(const std::string& packageId, const std::string& amount,
                               const std::string& currency) {
  Pricing p;
  p.id = "1";
  p.price = amount;
  p.currency = currency;
  p.term = "1";
  p.period = "month";
  // The prefix marks a price that did not come from a catalogue; package 42 gets the prefix
  // followed by "42_1".
  p.pricingId = std::string(kNopaySynthPrefix) + packageId + "_1";
  return p;
}

VpnPackage nopayOrderBuildPkg(const std::string& packageId, const std::string& cityId,
                              const std::string& cityName, const Pricing& pricing) {
  // A package without a city name shows its city id, so its names are blank only when both are.
  const std::string name = cityName.empty() ? cityId : cityName;
  VpnPackage p;
  p.id = packageId;
  p.names = {{"en", name}};
  p.cityNames = {{"en", name}};
  p.location = name;
  p.rawCityId = cityId;
  p.pricing = {pricing};
  p.ready = 1;
  p.queue = 0;
  return p;
}

bool nopayOrderPlansEqual(const std::shared_ptr<const NopayOrderPlan>& a,
                          const std::shared_ptr<const NopayOrderPlan>& b) {
  // Two absent plans are equal, one absent plan differs from any present one. Present plans are
  // compared by content, because comparing the pointers would make equal plans built separately
  // look different.
  if (!a || !b) return a == b;
  return *a == *b;
}

// The package the order is for: the exit-alone choice's when it names one, else the exit's.
std::optional<int64_t> nopayOrderPackageId(const Carryover& carryover) {
  const auto& exitOnly = carryover.exitOnly;
  if (exitOnly && exitOnly->packageId) return exitOnly->packageId;
  if (const auto exit = carryover.exit()) return exit->packageId;
  return std::nullopt;
}

// The exit's plan with an entry in front: the entry's package, group and city, both locations,
// and the exit alone to fall back to.
NopayOrderPlan nopayOrderPairOf(const NopayOrderPlan& exitPlan, VpnPackage package,
                                std::string groupId, std::string cityId,
                                std::string entryCityName) {
  // Starting from a copy keeps the exit's country, city name and direct choice on the pair; only
  // what the entry decides is overwritten below.
  NopayOrderPlan pair = exitPlan;
  pair.pair = true;
  pair.package = std::move(package);
  pair.groupId = std::move(groupId);
  pair.cityId = std::move(cityId);
  // Entry first, exit second. The entry's ids are read back from `pair`, so this has to follow the
  // two moves above, which leave the parameters emptied.
  pair.locations = {{pair.cityId, pair.groupId}, {exitPlan.cityId, exitPlan.groupId}};
  pair.quantity = 2;
  pair.entryCityName = std::move(entryCityName);
  pair.exitOnly = std::make_shared<const NopayOrderPlan>(exitPlan);
  return pair;
}

}  // namespace

bool NopayOrderPlan::operator==(const NopayOrderPlan& o) const {
  return cityReplaced == o.cityReplaced && pair == o.pair && package == o.package &&
         groupId == o.groupId && cityId == o.cityId && locations == o.locations &&
         quantity == o.quantity && countryCode == o.countryCode && countryName == o.countryName &&
         cityName == o.cityName && entryCityName == o.entryCityName && direct == o.direct &&
         nopayOrderPlansEqual(exitOnly, o.exitOnly);
}

NopayOrderPlan NopayOrderPlan::withPackagePricing(std::vector<Pricing> pricing) const {
  NopayOrderPlan out = *this;
  // Only the outer package is repriced; an `exitOnly` plan is shared with the original and keeps
  // its own prices.
  out.package.pricing = std::move(pricing);
  return out;
}

std::optional<std::pair<VpnCountry, VpnPackage>> NopayOrderPlan::_find(
    const std::vector<VpnCountry>& catalogue, std::optional<int64_t> packageId) {
  if (!packageId) return std::nullopt;
  // Catalogue ids are text, so the number is compared in decimal form: 7 matches "7" but not "07".
  // The first match in catalogue order wins.
  const std::string id = std::to_string(*packageId);
  for (const auto& country : catalogue) {
    for (const auto& package : country.packages) {
      if (package.id == id) return std::make_pair(country, package);
    }
  }
  return std::nullopt;
}

// A direct choice survives only with a recognised country, stored as the normalised code; `on`
// passes through unchanged.
std::optional<CarryoverDirect> nopayValidDirect(const std::optional<CarryoverDirect>& direct) {
  if (!direct) return std::nullopt;
  const auto code = nopayIsoCountry(direct->country);
  if (!code) return std::nullopt;
  return CarryoverDirect{*code, direct->on};
}

std::string nopayCheckoutCountrySeed(const std::optional<std::string>& first,
                                     const std::optional<std::string>& second) {
  for (const auto* text : {&first, &second}) {
    // A present but unrecognised first text does not end the search; the second is still tried.
    if (!*text) continue;
    if (auto code = nopayIsoCountry(**text)) return *code;
  }
  return "";
}

std::optional<NopayOrderPlan> buildNopayOrder(const Carryover& carryover,
                                              const std::vector<VpnCountry>& catalogue) {
  const auto exit = carryover.exit();
  const auto& exitOnly = carryover.exitOnly;
  const auto found = NopayOrderPlan::_find(catalogue, nopayOrderPackageId(carryover));
  if (!found) return std::nullopt;
  // These names refer into `found`, which must stay alive as long as they are used.
  const auto& [country, package] = *found;

  // The exit-alone choice goes before the exit, and the catalogue's own id fills in when both are
  // empty. Group and city are decided separately, so they may come from different sources.
  std::string groupId = country.id;
  if (exitOnly && !exitOnly->groupId.empty()) {
    groupId = exitOnly->groupId;
  } else if (exit && !exit->groupId.empty()) {
    groupId = exit->groupId;
  }
  std::string cityId = package.cityId();
  if (exitOnly && !exitOnly->cityId.empty()) {
    cityId = exitOnly->cityId;
  } else if (exit && !exit->cityId.empty()) {
    cityId = exit->cityId;
  }

  NopayOrderPlan single;
  single.package = package;
  single.groupId = groupId;
  single.cityId = cityId;
  single.countryCode =
      nopayOrderUpper(exit && !exit->country.empty() ? exit->country : country.flag);
  single.countryName = exit ? exit->countryName : "";
  single.cityName = exit ? exit->cityName : "";
  single.direct = nopayValidDirect(carryover.direct);

  const auto entry = carryover.entry();
  if (carryover.mode != "pair" || !entry || entry->cityId.empty()) return single;
  const auto entryFound = NopayOrderPlan::_find(catalogue, entry->packageId);
  // An entry package that has left the catalogue still leaves the exit to be sold alone.
  if (!entryFound) return single;

  return nopayOrderPairOf(single, entryFound->second,
                          entry->groupId.empty() ? entryFound->first.id : entry->groupId,
                          entry->cityId, entry->cityName);
}

std::optional<NopayOrderPlan> buildNopayOrderFromCarryoverWithoutCatalog(
    const Carryover& carryover, const std::optional<CarryoverDirect>& testDirect,
    const std::optional<NopayPriceInputs>& prices) {
  const auto exit = carryover.exit();
  const auto& exitOnly = carryover.exitOnly;
  // Blank counts as missing here, not just empty: an exit-alone group of "  " gives way to an exit
  // group of " 12 ", which is stored as "12".
  const std::string groupId = trimmed(exitOnly && !nopayOrderBlank(exitOnly->groupId)
                                          ? exitOnly->groupId
                                          : (exit ? exit->groupId : std::string()));
  const std::string cityId = trimmed(exitOnly && !nopayOrderBlank(exitOnly->cityId)
                                         ? exitOnly->cityId
                                         : (exit ? exit->cityId : std::string()));
  const std::optional<int64_t> packageId = nopayOrderPackageId(carryover);
  // Without a catalogue nothing can fill in a missing id, so each of these is required.
  if (groupId.empty() || cityId.empty() || !packageId || !prices) return std::nullopt;

  const std::string amount = trimmed(prices->hint.one);
  if (!nopayOrderPositiveAmount(amount)) return std::nullopt;
  std::string currency = nopayOrderUpper(prices->hint.currency);
  // The currency is upper case by now, so "store" becomes "USD" while "eur" stays "EUR".
  if (currency.empty() || currency == "STORE") currency = "USD";
  // Exit and entry packages both go through here and so carry the same amount and currency.
  auto pkg = [&](int64_t id, const std::string& city, const std::string& name) {
    const std::string text = std::to_string(id);
    return nopayOrderBuildPkg(text, city, name, nopayOrderSynthPricing(text, amount, currency));
  };

  NopayOrderPlan single;
  single.package = pkg(*packageId, cityId, exit ? exit->cityName : "");
  single.groupId = groupId;
  single.cityId = cityId;
  single.countryCode = exit ? nopayOrderUpper(exit->country) : "";
  single.countryName = exit ? exit->countryName : "";
  single.cityName = exit ? exit->cityName : "";
  // `testDirect` counts only when the carryover has no direct choice at all; one with an
  // unrecognised country gives none and does not fall through to it.
  single.direct =
      carryover.direct ? nopayValidDirect(carryover.direct) : nopayValidDirect(testDirect);

  const auto entry = carryover.entry();
  if (carryover.mode != "pair" || !entry || nopayOrderBlank(entry->groupId) ||
      nopayOrderBlank(entry->cityId) || !entry->packageId) {
    return single;
  }
  const std::string entryCityId = trimmed(entry->cityId);
  return nopayOrderPairOf(single, pkg(*entry->packageId, entryCityId, entry->cityName),
                          trimmed(entry->groupId), entryCityId, entry->cityName);
}

std::optional<NopayOrderPlan> buildNopayOrderFromExit(
    const std::vector<VpnCountry>& catalogue, std::string_view cityName,
    std::string_view countryCode, std::string_view countryName, std::string_view language,
    const std::optional<CarryoverDirect>& direct) {
  const auto code = nopayIsoCountry(std::string(countryCode));
  if (!code) return std::nullopt;
  const VpnCountry* country = nullptr;
  for (const auto& c : catalogue) {
    if (nopayOrderUpper(c.flag) == *code) {
      country = &c;
      break;
    }
  }
  if (country == nullptr) return std::nullopt;
  // Packages without a price are left out first, so whichever is chosen below can be priced.
  std::vector<const VpnPackage*> priced;
  for (const auto& p : country->packages) {
    if (!p.pricing.empty()) priced.push_back(&p);
  }
  if (priced.empty()) return std::nullopt;

  const std::string wanted = nopayOrderNormalized(cityName);
  const VpnPackage* match = nullptr;
  if (!wanted.empty()) {
    for (const VpnPackage* p : priced) {
      if (nopayOrderNamed(*p, wanted)) {
        match = p;
        break;
      }
    }
  }
  std::optional<VpnPackage> chosen;
  if (match != nullptr) {
    // The country's default package is checked again, since it need not be among the priced ones;
    // the first priced package is the last resort.
    chosen = *match;
  } else if (auto fallback = country->defaultPackage(); fallback && !fallback->pricing.empty()) {
    chosen = std::move(fallback);
  } else {
    chosen = *priced.front();
  }

  NopayOrderPlan plan;
  // A blank request replaces nothing. Asking for "Lyon" where only Paris is priced sets the flag
  // and shows the catalogue's label for Paris instead of the requested name.
  plan.cityReplaced = !wanted.empty() && match == nullptr;
  plan.cityName =
      plan.cityReplaced ? nopayOrderCityLabel(*chosen, language) : std::string(cityName);
  plan.package = *chosen;
  plan.groupId = country->id;
  plan.cityId = chosen->cityId();
  plan.countryCode = *code;
  plan.countryName = std::string(countryName);
  plan.direct = nopayValidDirect(direct);
  return plan;
}

NopayOrderPlan buildNopayPairFromPlaces(const std::vector<VpnCountry>& catalogue,
                                        std::string_view entryCity,
                                        std::string_view entryCountryCode,
                                        std::string_view entryCountryName,
                                        const NopayOrderPlan& exitPlan, std::string_view language) {
  const auto entry =
      buildNopayOrderFromExit(catalogue, entryCity, entryCountryCode, entryCountryName, language);
  // Without a usable entry the exit plan comes back unchanged, so the caller can tell by `pair`.
  if (!entry || entry->cityId.empty()) return exitPlan;
  NopayOrderPlan pair =
      nopayOrderPairOf(exitPlan, entry->package, entry->groupId, entry->cityId, entry->cityName);
  // The copied flag covers the exit only; a replaced entry city must also mark the pair.
  pair.cityReplaced = entry->cityReplaced || exitPlan.cityReplaced;
  return pair;
}

}  // namespace quelvo
