// What loading prepares for a new order: the shared-slot catalogue, the place preselected for a
// shared or exit-bound order, the resumed unpaid order, and the packages the account owns.
#include <algorithm>
#include <set>

#include "localization/catalog_names.h"
#include "localization/translations.h"
#include "models/place_text.h"
#include "models/vpn_name_entries.h"
#include "pages/change_location/change_location_page_state.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/order_api.h"
#include "services/my_api/state_error.h"

namespace quelvo {

namespace {

// The optional returned here always holds a value, so the API gets a plain true or false and never
// an empty answer.
OwnerTest changeLocationRestoreOwnerTest(std::function<bool()> test) {
  return [test = std::move(test)] { return std::optional<bool>(test()); };
}

bool sharedOnSale(const VpnPackage& package) {
  return std::any_of(package.pricing.begin(), package.pricing.end(),
                     [](const Pricing& p) { return p.sharedVpn && p.sharedVpn->available; });
}

// Trimmed, lower-cased, every run of whitespace one blank.
std::string normalised(const std::optional<std::string>& text) {
  std::string out;
  bool gap = false;
  for (char c : lowerAscii(place_text::trimmed(text.value_or("")))) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      gap = true;
      continue;
    }
    // A blank is written only when a visible character follows and something already stands before
    // it, so none can lead or trail: "New \t York" becomes "new york".
    if (gap && !out.empty()) out += ' ';
    gap = false;
    out += c;
  }
  return out;
}

}  // namespace

// Filters copies, so the catalogue passed in keeps its packages. Countries and packages stay in
// their order, and a country left without a shared package is dropped instead of being returned
// empty.
std::vector<VpnCountry> sharedSlotCountries(const std::vector<VpnCountry>& countries) {
  std::vector<VpnCountry> out;
  for (const auto& country : countries) {
    VpnCountry kept = country;
    kept.packages.clear();
    for (const auto& package : country.packages)
      if (sharedOnSale(package)) kept.packages.push_back(package);
    if (!kept.packages.empty()) out.push_back(std::move(kept));
  }
  return out;
}

// Widens the search step by step. With code "de" and city "Berlin", Berlin wins if sold; otherwise
// a sold city of that country, then the first recommended country that has one, then the first
// other country. Without a country code the city text is not used at all, and nullopt means that
// no city qualifies.
std::optional<PlaceChoice> pickSharedLocation(const std::vector<VpnCountry>& countries,
                                              const std::optional<std::string>& cityText,
                                              const std::optional<std::string>& countryCode,
                                              bool onSaleOnly) {
  // A city is judged by its default package alone; with onSaleOnly set, a shared offer on another
  // of its packages does not count.
  auto sold = [onSaleOnly](const VpnCity& city) {
    const auto package = city.defaultPackage();
    return package && (!onSaleOnly || sharedOnSale(*package));
  };
  auto soldCityOf = [&](const VpnCountry& country) -> std::optional<VpnCity> {
    if (auto city = country.defaultCity(); city && sold(*city)) return city;
    for (const auto& city : country.cities())
      if (sold(city)) return city;
    return std::nullopt;
  };
  const std::string code = normalised(countryCode);
  const std::string wanted = normalised(cityText);
  if (!code.empty()) {
    for (const auto& country : countries) {
      if (normalised(country.flag) != code) continue;
      if (!wanted.empty()) {
        for (const auto& city : country.cities()) {
          if (!sold(city)) continue;
          bool named = normalised(city.cityId) == wanted;
          for (const auto& n : city.names) named = named || normalised(n.name) == wanted;
          if (named) return PlaceChoice{city, country};
        }
      }
      // Reached when no city was named, or when the named one is unknown or unsold. If this
      // country sells nothing either, the loop goes on to a further entry with the same flag.
      if (auto city = soldCityOf(country)) return PlaceChoice{*city, country};
    }
  }
  for (bool recommended : {true, false})
    for (const auto& country : countries)
      if (country.recommended == recommended)
        if (auto city = soldCityOf(country)) return PlaceChoice{*city, country};
  return std::nullopt;
}

std::string ChangeLocationPageState::_countryLabel(const VpnCountry& country) const {
  const std::string flag = lowerAscii(country.flag);
  return localizedCatalogName(vpnNameEntries(country.names), Translations::language(), flag)
      .value_or(country.id);
}

std::string ChangeLocationPageState::_cityLabel(const VpnCity& city) const {
  return localizedCatalogName(vpnNameEntries(city.names), Translations::language())
      .value_or(city.cityId);
}

// Maps package ids to the account's active service in the same country and city. An empty map may
// mean that nothing is owned or that the request went stale, so the caller must test currency
// again before using it. A failed request throws StateError.
Task<std::map<std::string, std::string>> ChangeLocationPageState::_ownedPackages(
    Currency isCurrent) {
  const Currency action = _actionCurrency(_actionToken);
  // Joins the page's action with the caller's own test; the API receives the joined test as well.
  const Currency current = [action, isCurrent] { return action() && isCurrent(); };
  std::map<std::string, std::string> owned;
  if (!current()) co_return owned;
  ActiveServicesArgs args;
  args.accountScope = *_consumerAccount;
  args.isCurrent = changeLocationRestoreOwnerTest(current);
  auto asking = ActiveServicesApi::getActiveServices(args);
  const DataOrFailure<ActiveServiceList> answer = co_await asking;
  if (!current()) co_return owned;
  if (!answer.isSuccess()) throw StateError("Owned VPNs unavailable");
  for (const auto& service : answer.value() ? *answer.value() : ActiveServiceList{}) {
    if (!service || service->access == "guest") continue;
    const std::string region = lowerAscii(place_text::trimmed(service->flag));
    std::set<std::string> keys;
    for (const auto& name : service->cityNames) {
      const std::string key = lowerAscii(cleanCityName(name.name));
      if (!key.empty()) keys.insert(key);
    }
    if (region.empty() || keys.empty()) continue;
    for (const auto& country : _countries) {
      if (lowerAscii(country.flag) != region) continue;
      for (const auto& package : country.packages) {
        // One common name is enough, compared cleaned and lower-cased on both sides. The flags
        // were matched before, which keeps equally named cities of two countries apart.
        const bool here = std::any_of(
            package.cityNames.begin(), package.cityNames.end(),
            [&](const auto& n) { return keys.count(lowerAscii(cleanCityName(n.name))) > 0; });
        // emplace keeps an existing entry: when two services match one package, the service
        // earlier in the answer holds it.
        if (here) owned.emplace(package.id, service->id);
      }
    }
  }
  co_return owned;
}

// The wait for owned services comes before the first change to picks or plan, so a stale or failed
// request leaves them, and the replaced invoice, as they were. A first place that is gone from the
// catalogue ends the restore with an error text.
Task<void> ChangeLocationPageState::_restorePendingOrder(PendingOrder order, Currency isCurrent) {
  const Currency action = _actionCurrency(_actionToken);
  const Currency current = [action, isCurrent] { return action() && isCurrent(); };
  if (!current()) co_return;
  const auto first = _findCity(order.groupId, std::nullopt, order.packageId);
  if (!first) {
    setState([this] { _error = tr("pending_order_location_gone"); });
    co_return;
  }
  std::vector<PlaceChoice> places{*first};
  std::vector<std::string> cityIds{first->city.cityId};
  // A further place that is gone is left out of places, yet its city id is still recorded. An
  // order for three places with the last one gone gives two places and three ids.
  for (const auto& location : order.locations) {
    if (auto found = _findCity(location.groupId, location.cityId.value_or(""), std::nullopt))
      places.push_back(*found);
    cityIds.push_back(location.cityId.value_or(""));
  }
  if (places.size() >= 2) {
    std::map<std::string, std::string> owned;
    const auto& split = order.split;
    const bool namesServices =
        split && (!split->entryServiceId.empty() ||
                  std::any_of(split->rules.begin(), split->rules.end(),
                              [](const auto& rule) { return !rule.exitServiceId.empty(); }));
    if (namesServices) {
      auto owning = _ownedPackages(current);
      owned = co_await owning;
      if (!current()) co_return;
    }
    // The first package in catalogue order, as the services were matched to it.
    auto ownedPackage = [this, &owned](const std::string& serviceId) -> std::optional<std::string> {
      if (serviceId.empty()) return std::nullopt;
      for (const auto& country : _countries)
        for (const auto& package : country.packages)
          if (auto it = owned.find(package.id); it != owned.end() && it->second == serviceId)
            return package.id;
      return std::nullopt;
    };
    OrderPlan plan;
    if (split) {
      plan.direct = split->homeDirect;
      plan.entry = ownedPackage(split->entryServiceId);
      for (const auto& rule : split->rules) {
        // A package id in the rule wins and the service id is the fallback. A rule that leads to
        // no exit is left out of the plan.
        const std::string exitId = !rule.exitPackageId.empty()
                                       ? rule.exitPackageId
                                       : ownedPackage(rule.exitServiceId).value_or("");
        if (auto exit = _exitByPackage(exitId)) plan.exits.push_back({rule.country, *exit});
      }
    }
    _picks = places;
    _pickIndex = 0;
    _addingPick = false;
    _plan = std::move(plan);
  } else if (order.split && order.split->homeDirect && !order.split->entryPackageId.empty()) {
    _pendingHomeDirect = PendingHomeDirect{true, order.split->entryPackageId};
  }
  if (!current()) co_return;
  // The invoice is registered only past the last currency test, so an abandoned restore does not
  // mark an order as being replaced.
  OrderApi::setReplacingInvoiceId(order.invoiceId);
  _pendingCityIds = cityIds;
  _select(first->country, first->city);
}

}  // namespace quelvo
