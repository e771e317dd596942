// Handing a choice to the purchase page, and ordering a plan of several picks into free slots.
#include <algorithm>

#include "features/best_location/best_location_plan.h"
#include "localization/catalog_names.h"
#include "localization/translations.h"
#include "models/place_text.h"
#include "models/vpn_name_entries.h"
#include "pages/change_location/change_location_page_state.h"
#include "services/my_api/state_error.h"
#include "services/my_api/subscription_slot_api.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "utils/my_navigator.h"

namespace quelvo {

namespace {

OwnerTest ownerTest(std::function<bool()> test) {
  return [test = std::move(test)] { return std::optional<bool>(test()); };
}

std::optional<std::string> changeLocationHandoffOwnedService(
    const std::map<std::string, std::string>& owned, const std::string& packageId) {
  auto it = owned.find(packageId);
  if (it == owned.end()) return std::nullopt;
  return it->second;
}

// Sends the split intent for a home-direct choice; a plain function so that nothing it needs
// lives in a lambda's captures while it runs.
Task<bool> sendIntent(AccountRequestScope scope, SplitIntentRequest intent,
                      std::function<bool()> isCurrent, bool homeDirect) {
  intent.homeDirect = homeDirect;
  auto sending = changeLocationSeams().setSplitIntent(scope, std::move(intent), isCurrent);
  const bool saved = co_await sending;
  co_return saved;
}

std::function<Task<bool>(bool)> intentCommit(AccountRequestScope scope, SplitIntentRequest intent,
                                             std::function<bool()> isCurrent) {
  return [scope, intent, isCurrent](bool homeDirect) {
    return sendIntent(scope, intent, isCurrent, homeDirect);
  };
}

std::vector<PlannedLocation> plannedOf(const std::vector<PlaceChoice>& picks, size_t from) {
  std::vector<PlannedLocation> out;
  for (size_t i = from; i < picks.size(); ++i)
    out.push_back({picks[i].country.id, picks[i].city.cityId});
  return out;
}

}  // namespace

void ChangeLocationPageState::_closeWithTrue() { MyNavigator::pop(context(), std::any(true)); }

RouteLeg ChangeLocationPageState::_routeLeg(const VpnCountry& country, const VpnCity& city) const {
  return {_cityLabel(city), _countryLabel(country), lowerAscii(country.flag)};
}

std::optional<LocationLatency> ChangeLocationPageState::_exitByPackage(
    const std::string& packageId) const {
  for (const auto& country : _countries)
    for (const auto& package : country.packages)
      if (package.id == packageId) return LocationLatency{.country = country, .package = package};
  return std::nullopt;
}

bool ChangeLocationPageState::_kitUnchanged() const {
  if (!_pendingCityIds) return false;
  std::vector<std::string> now;
  if (_planning()) {
    for (const auto& pick : _picks) now.push_back(pick.city.cityId);
  } else if (_city) {
    now.push_back(_city->cityId);
  }
  return *_pendingCityIds == now;
}

bool ChangeLocationPageState::_keepServerSplit() const {
  const auto& order = widget().args.pendingOrder;
  if (!order) return false;
  if (!order->split) return true;
  return _kitUnchanged();
}

std::optional<PendingOrderSummary> ChangeLocationPageState::_pendingSummary() const {
  const auto& order = widget().args.pendingOrder;
  if (!order || !_pendingCityIds) return std::nullopt;
  PendingOrderSummary summary;
  summary.invoiceId = order->invoiceId;
  std::vector<PlaceChoice> places;
  if (_planning()) {
    places = _picks;
  } else if (_country && _city) {
    places.push_back({*_city, *_country});
  }
  for (const auto& place : places)
    summary.locations.push_back(
        {place.country.flag, _countryLabel(place.country) + " · " + _cityLabel(place.city)});
  if (order->split && _kitUnchanged()) {
    const PendingOrderSplit& split = *order->split;
    if (split.homeDirect && !split.homeCountryName.empty())
      summary.splitLines.push_back(trArgs("pending_order_split_direct", {split.homeCountryName}));
    for (const auto& rule : split.rules) {
      const std::string country = rule.countryName.empty() ? rule.country : rule.countryName;
      if (auto exit = _exitByPackage(rule.exitPackageId)) {
        const std::string label =
            localizedCatalogName(vpnNameEntries(exit->package.cityNames), Translations::language())
                .value_or(_countryLabel(exit->country));
        summary.splitLines.push_back(trArgs("pending_order_split_rule", {country, label}));
      } else {
        summary.splitLines.push_back(trArgs("pending_order_split_rule_own", {country}));
      }
    }
  }
  return summary;
}

Task<void> ChangeLocationPageState::_openSubscriptionPage(VpnPackage package,
                                                          OpenSubscriptionArgs args) {
  if (!_country || !_city) co_return;
  const Currency current = _actionCurrency(_actionToken);
  if (!current()) co_return;
  const auto& a = widget().args;
  SubscriptionPageInputs in;
  in.selectedLocationLabel =
      args.selectedLocationLabel.value_or(_countryLabel(*_country) + " · " + _cityLabel(*_city));
  in.selectedRoute =
      args.selectedRoute.value_or(std::vector<RouteLeg>{_routeLeg(*_country, *_city)});
  in.initialHomeDirect =
      args.initialHomeDirect.value_or(_pendingHomeDirect ? _pendingHomeDirect->direct : false);
  if (!_keepServerSplit()) {
    if (args.onHomeDirectCommit) {
      in.onHomeDirectCommit = args.onHomeDirectCommit;
    } else {
      SplitIntentRequest intent;
      intent.entryPackageId = package.id;
      in.onHomeDirectCommit = intentCommit(*_consumerAccount, intent, current);
    }
  }
  in.termMonths = (a.pendingOrder && a.pendingOrder->termMonths >= 1)
                      ? std::optional<int>(static_cast<int>(a.pendingOrder->termMonths))
                      : a.termMonths;
  // The alternative lives beside the page's wait; the page's callback may outlive this frame.
  auto offered = std::make_shared<std::optional<RuClosedAlternative>>();
  in.accountScope = *_consumerAccount;
  in.isCurrent = current;
  in.package = package;
  in.onRuClosedAlternative = [offered](RuClosedAlternative alternative) {
    *offered = std::move(alternative);
  };
  in.countryId = _country->id;
  in.cityId = _city->cityId;
  in.trialOffer = a.trialOffer;
  in.initialUpgradeFromQuantity = args.initialUpgradeFromQuantity;
  if (args.quantity >= 2) in.quantity = args.quantity;
  in.locations = args.locations;
  if (!_isChangeLocationMode()) in.countries = _countries;
  if (_pendingCityIds) in.pendingOrder = a.pendingOrder;
  in.routeUnchanged = _kitUnchanged();
  in.pendingSummary = _pendingSummary();
  in.useReferralBonus = a.useReferralBonus;
  // A resumed shared order is paid on the shared tab, at its shared prices.
  in.initialSharedTab = args.initialSharedTab || a.shared ||
                        (in.pendingOrder && in.pendingOrder->vpnTier == "shared");
  in.initialFreeTab = args.initialFreeTab || a.freeTab;
  in.showFreeEntry = a.showFreeEntry;
  const size_t locations = args.locations.size();
  const int quantity = args.quantity;

  auto pushed = subscriptionPageSeams().open(&context(), std::move(in));
  const bool ordered = co_await pushed;
  if (!current()) co_return;
  if (*offered && mounted() && !ordered) {
    if (_selectRuAlternative(**offered) && !_planning())
      spawn(_onSelectForNewOrder(quantity), "new order");
    co_return;
  }
  if (ordered) {
    auto taking = _markPlannedTaken();
    co_await taking;
  }
  if (!current()) co_return;
  if (ordered && locations > 1) {
    auto issuing = _issuePlannedSlots();
    co_await issuing;
  }
  if (ordered && current() && mounted()) _closeWithTrue();
}

Task<void> ChangeLocationPageState::_markPlannedTaken() {
  const Currency current = _actionCurrency(_actionToken);
  if (!current() || !_country || !_city) co_return;
  auto taking = BestLocationPlan::taken(_country->id, _city->cityId, current);
  co_await taking;
}

Task<int> ChangeLocationPageState::_issuePlannedSlots() {
  const Currency current = _actionCurrency(_actionToken);
  if (!current()) co_return 0;
  auto loading = BestLocationPlan::load(current);
  const std::vector<PlannedLocation> planned = co_await loading;
  int count = 0;
  for (const auto& place : planned) {
    if (!current()) co_return count;
    std::optional<VpnPackage> package;
    for (const auto& country : _countries) {
      if (country.id != place.country) continue;
      for (const auto& city : country.cities())
        if (city.cityId == place.city) package = city.defaultPackage();
      break;
    }
    const std::optional<Pricing> price =
        package ? _defaultPricingForSlotOrder(*package) : std::nullopt;
    if (!price) continue;
    auto ordering = SubscriptionSlotApi::createSubscriptionSlotOrder(
        *_consumerAccount, place.city, place.country, ownerTest(current), price->id);
    const SlotOrderResult result = co_await ordering;
    if (!current()) co_return count;
    if (result.noFreeSlot) break;
    if (result.invoiceId.empty() || result.serviceId.empty()) continue;
    auto starting = changeLocationSeams().saveConfigStartTime(result.serviceId);
    co_await starting;
    ++count;
    if (!current()) co_return count;
    auto taking = BestLocationPlan::taken(place.country, place.city, current);
    co_await taking;
  }
  if (count > 0 && current()) spawn(ActiveServicesCacheService::requestRefresh(), "services");
  co_return count;
}

Task<void> ChangeLocationPageState::_orderPicks() {
  auto token = std::make_shared<int>(0);
  _actionToken = token;
  const Currency current = _actionCurrency(token);
  if (!current() || !_plan) co_return;
  const OrderPlan plan = *_plan;
  std::vector<PlaceChoice> picks;
  for (const auto& pick : _picks)
    if (pick.city.defaultPackage()) picks.push_back(pick);
  if (picks.empty()) co_return;
  setState([this] { _error.reset(); });
  _recordLocationSelected();

  std::map<std::string, std::string> owned;
  try {
    auto owning = _ownedPackages(current);
    owned = co_await owning;
  } catch (const StateError&) {
    if (current()) setState([this] { _error = tr("unexpected_error"); });
    co_return;
  }
  if (!current()) co_return;
  std::vector<std::string> pickIds;
  for (const auto& pick : picks) pickIds.push_back(pick.city.defaultPackage()->id);
  std::vector<std::string> routeIds;
  if (plan.entry) routeIds.push_back(*plan.entry);
  routeIds.insert(routeIds.end(), pickIds.begin(), pickIds.end());

  SplitIntentRequest intent;
  intent.entryServiceId = changeLocationHandoffOwnedService(owned, routeIds[0]);
  if (!intent.entryServiceId) intent.entryPackageId = routeIds[0];
  if (routeIds.size() >= 2) {
    intent.exitServiceId = changeLocationHandoffOwnedService(owned, routeIds[1]);
    if (!intent.exitServiceId) intent.exitPackageId = routeIds[1];
  }
  for (const auto& custom : plan.exits) {
    const std::string& id = custom.exit.package.id;
    const auto service = changeLocationHandoffOwnedService(owned, id);
    if (!service && std::find(pickIds.begin(), pickIds.end(), id) == pickIds.end()) continue;
    intent.rules.push_back({custom.country, service ? std::nullopt : std::optional(id), service});
  }
  const auto commitPairDirect = intentCommit(*_consumerAccount, intent, current);
  if (!_keepServerSplit()) {
    auto committing = commitPairDirect(plan.direct);
    const bool saved = co_await committing;
    if (!current()) co_return;
    if (!saved) {
      setState([this] { _error = tr("unexpected_error"); });
      co_return;
    }
  }
  if (!current()) co_return;
  auto saving = BestLocationPlan::save(plannedOf(picks, 1), current);
  co_await saving;
  if (!current()) co_return;
  setState([&] { _select(picks[0].country, picks[0].city); });
  auto asking =
      SubscriptionSlotApi::getSubscriptionSlots(*_consumerAccount, ownerTest(current), "personal");
  const SubscriptionSlots slots = co_await asking;
  if (!current()) co_return;
  const int64_t count = static_cast<int64_t>(picks.size());
  if (slots.available >= count) {
    auto confirming =
        _confirmDialog(trPlural("order_several_slots_title", static_cast<double>(count)),
                       trPlural("order_several_slots_body", static_cast<double>(slots.available),
                                {{"available", std::to_string(slots.available)}}),
                       tr("order_several_slots_confirm"));
    const std::optional<bool> confirmed = co_await confirming;
    if (!current()) co_return;
    if (confirmed == true) {
      auto all = BestLocationPlan::save(plannedOf(picks, 0), current);
      co_await all;
      if (!current()) co_return;
      auto issuing = _issuePlannedSlots();
      const int created = co_await issuing;
      if (!current()) co_return;
      if (created >= 1 && mounted()) {
        _closeWithTrue();
        co_return;
      }
    }
    if (!current()) co_return;
  }
  OpenSubscriptionArgs open;
  if (slots.quantity >= 1 && slots.available <= 0 && slots.quantity + count <= 20)
    open.initialUpgradeFromQuantity = slots.quantity;
  open.quantity = static_cast<int>(count);
  for (const auto& pick : picks)
    open.locations.push_back({.groupId = pick.country.id, .cityId = pick.city.cityId});
  std::string label;
  std::vector<RouteLeg> route;
  for (const auto& id : routeIds) {
    const auto place = _locate(id);
    if (!place) continue;
    if (!label.empty()) label += " → ";
    label += _countryLabel(place->country) + " · " + _cityLabel(place->city);
    route.push_back(_routeLeg(place->country, place->city));
  }
  open.selectedLocationLabel = label;
  open.selectedRoute = route;
  open.initialHomeDirect = plan.direct;
  open.onHomeDirectCommit = commitPairDirect;
  auto opening = _openSubscriptionPage(*picks[0].city.defaultPackage(), std::move(open));
  co_await opening;
}

}  // namespace quelvo
