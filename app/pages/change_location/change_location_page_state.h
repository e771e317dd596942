#pragma once
// The change-location page's state, shared by the page's files (one per concern).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/best_location/screens/best_location_page.h"
#include "pages/change_location/best_location_run.h"
#include "pages/change_location/change_location_page.h"
#include "pages/change_location/rule_countries_cache.h"
#include "widgets/scroll.h"

namespace quelvo {

struct PlaceChoice {
  VpnCity city;
  VpnCountry country;
};

// The named arguments of `_openSubscriptionPage` after the package.
struct OpenSubscriptionArgs {
  bool initialFreeTab = false;
  bool initialSharedTab = false;
  std::optional<bool> initialHomeDirect;
  std::optional<int64_t> initialUpgradeFromQuantity;
  int quantity = 1;
  std::vector<OrderLocation> locations;
  std::optional<std::string> selectedLocationLabel;
  std::optional<std::vector<RouteLeg>> selectedRoute;
  std::function<Task<bool>(bool homeDirect)> onHomeDirectCommit;
};

// Catalogue countries keeping only their packages on sale for the shared tariff.
std::vector<VpnCountry> sharedSlotCountries(const std::vector<VpnCountry>& countries);
// The place preselected for a shared or exit-bound order.
std::optional<PlaceChoice> pickSharedLocation(const std::vector<VpnCountry>& countries,
                                              const std::optional<std::string>& cityText,
                                              const std::optional<std::string>& countryCode,
                                              bool onSaleOnly);

class ChangeLocationPageState : public State<ChangeLocationPage> {
 public:
  void initState() override;
  void dispose() override;
  Widget build(BuildContext& context) override;

  // ---- shared operations ----
  bool _isChangeLocationMode() const { return widget().args.service != nullptr; }
  bool _isNopayMode() const { return widget().args.nopaySource != nullptr; }
  bool _isNewOrderMode() const { return !_isChangeLocationMode() && !_isNopayMode(); }
  bool _sharedSlotMode() const {
    const auto& a = widget().args;
    return !_isChangeLocationMode() && (a.sharedSlotOnly || a.addSharedSlot);
  }
  // A new shared order lists only the places that sell a shared VPN: any other would end on a
  // checkout with no term to pay.
  bool _sharedCatalogue() const {
    const auto& a = widget().args;
    return _sharedSlotMode() || (_isNewOrderMode() && a.shared && !a.pendingOrder);
  }
  // The catalogue as this page lists it; a shared one that sells nowhere says so.
  void _takeCatalogue(const std::vector<VpnCountry>& countries);
  bool _consumerCurrent() const;
  std::optional<PlaceChoice> _findCity(const std::string& countryId,
                                       const std::optional<std::string>& cityId,
                                       const std::optional<std::string>& packageId) const;
  std::optional<PlaceChoice> _locate(const std::string& packageId) const;
  bool _freeEntryShown() const;
  void _select(const VpnCountry& country, const VpnCity& city);
  void _selectRecommended();
  void _preselectShared();

  // ---- catalogue load ----
  Task<void> loadPackages();
  void _scheduleFollowUps();

  // ---- actions ----
  Task<void> _submitChangeLocation();
  bool _selectRuAlternative(const RuClosedAlternative& alternative);
  Task<void> _applyNopayLocation();
  void _selectLocationIntent();
  void _openFree();
  Task<void> _openFreePage();
  Task<std::optional<bool>> _confirmDialog(std::string title, std::string message,
                                           std::string confirmLabel, bool showCancel = true);
  std::string _countryLabel(const VpnCountry& country) const;
  std::string _cityLabel(const VpnCity& city) const;
  bool _keepServerSplit() const;

  // ---- new orders (change_location_orders.cpp, change_location_handoff.cpp) ----
  using Currency = std::function<bool()>;
  // `_consumerCurrent` and `_actionToken` still being the given token.
  Currency _actionCurrency(std::shared_ptr<int> token);
  Task<void> _onSelectForNewOrder(int quantity = 1);
  Task<void> _runNewOrder(std::shared_ptr<int> token, int quantity);
  Task<bool> _offerFreeSlotOrder(VpnPackage package, SubscriptionSlots slots);
  Task<void> _orderSharedSlot(VpnPackage package, Currency isCurrent);
  std::optional<Pricing> _sharedPricingForSlotOrder(const VpnPackage& package) const;
  std::optional<Pricing> _defaultPricingForSlotOrder(const VpnPackage& package) const;
  void _recordLocationSelected();
  // Package id -> service id of the account's own services; raises "Owned VPNs unavailable".
  Task<std::map<std::string, std::string>> _ownedPackages(Currency isCurrent);
  Task<void> _restorePendingOrder(PendingOrder order, Currency isCurrent);
  bool _planning() const { return _plan.has_value() && !_picks.empty(); }
  RouteLeg _routeLeg(const VpnCountry& country, const VpnCity& city) const;
  std::optional<LocationLatency> _exitByPackage(const std::string& packageId) const;
  bool _kitUnchanged() const;
  std::optional<PendingOrderSummary> _pendingSummary() const;
  Task<void> _openSubscriptionPage(VpnPackage package, OpenSubscriptionArgs args = {});
  Task<void> _checkoutNewOrder(VpnPackage package, int quantity,
                               std::optional<int64_t> upgradeFrom = std::nullopt);
  Task<void> _markPlannedTaken();
  Task<int> _issuePlannedSlots();
  Task<void> _orderPicks();
  void _closeWithTrue();
  void _onPickerSelected(const VpnCountry& country, const VpnCity& city);

  // ---- best location (change_location_best.cpp; the run in best_location_run.h, the measured
  // preselection in measured_location_pick.h) ----
  void _applyMeasuredSelection();
  bool _canFindBest() const;
  Task<void> _openBestLocation();
  Task<std::vector<RuleCountry>> _loadRuleCountries(std::string language);
  // ---- plan of picks (change_location_plan_card.cpp) ----
  Widget _withPlan(Widget picker);
  Widget _planBody(BuildContext& context, const Constraints& box, Widget picker);
  double _planPickerMin(BuildContext& context) const;
  Widget _planCard();
  void _removePick(int index);
  int _pickCity(const VpnCountry& country, const VpnCity& city);
  // The first stored planned location still in the catalogue becomes the selection.
  Task<void> _selectPlannedLocation(Currency isCurrent);

  // ---- fields ----
  std::optional<AccountRequestScope> _consumerAccount;
  std::shared_ptr<int> _loadToken;
  std::shared_ptr<int> _actionToken;
  std::optional<VpnCountry> _country;
  std::optional<VpnCity> _city;
  bool _loading = false;
  bool _busy = false;
  std::optional<std::string> _error;
  std::vector<VpnCountry> _countries;
  bool _userPicked = false;
  std::vector<PlaceChoice> _picks;
  int _pickIndex = 0;
  bool _addingPick = false;
  std::optional<OrderPlan> _plan;
  std::optional<Task<SubscriptionSlots>> _personalSlots;
  // A shared order's slots, asked for at the start as the personal ones are.
  std::optional<Task<SubscriptionSlots>> _sharedSlots;
  std::optional<PendingHomeDirect> _pendingHomeDirect;
  std::optional<std::vector<std::string>> _pendingCityIds;
  bool _pendingResumed = false;
  bool _packagePicked = false;
  bool _autoProceeded = false;
  bool _bestStarted = false;
  BestLocationRun _bestRun;
  bool _bestOpening = false;
  RuleCountriesCache _ruleCountries;
  GlobalKey _planKey{"order-plan"};
  ScrollController _scroll;
  double _planCardHeight = 270;
  Subscription _rttChanges;
};

}  // namespace quelvo
