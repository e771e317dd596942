#pragma once
// The change-location page's state, shared by the page's files (one per concern).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/best_location/best_location_page.h"
#include "features/best_location/https_location_probe.h"
#include "pages/change_location/change_location_page.h"
#include "widgets/scroll.h"

namespace quelvo {

struct PlaceChoice {
  VpnCity city;
  VpnCountry country;
};

// A planned route of several locations still to be ordered.
struct LocationPlan {
  bool direct = false;
  std::optional<std::string> entry;  // the owned entry package preceding the picks
  std::vector<CustomExit> exits;
};

// Home-direct to send once that package is ordered.
struct PendingHomeDirect {
  bool direct = false;
  std::optional<std::string> entry;
};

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
  bool _consumerCurrent() const;
  std::optional<PlaceChoice> _findCity(const std::string& countryId,
                                       const std::optional<std::string>& cityId,
                                       const std::optional<std::string>& packageId) const;
  std::optional<PlaceChoice> _locate(const std::string& packageId) const;
  bool _freeEntryShown() const;
  void _select(const VpnCountry& country, const VpnCity& city);
  void _selectRecommended();

  // ---- catalogue load ----
  Task<void> loadPackages();
  void _scheduleFollowUps();

  // ---- actions ----
  Task<void> _submitChangeLocation();
  bool _selectRuAlternative(const RuClosedAlternative& alternative);
  Task<void> _applyNopayLocation();
  void _selectLocationIntent();
  void _onSelectForNewOrder(std::optional<int> quantity);
  void _openSubscriptionPage(const VpnPackage& package, bool initialFreeTab);
  void _openFree();
  void _onPickerSelected(const VpnCountry& country, const VpnCity& city);

  // ---- best location (change_location_best.cpp) ----
  void _applyMeasuredSelection();
  bool _canFindBest() const;
  std::optional<LocationLatency> _keptBest() const;
  void _dropBest();
  bool _isHomeCountry(const VpnCountry& country) const;
  bool _planning() const { return _plan.has_value() && !_picks.empty(); }
  Task<void> _openBestLocation();
  Task<std::vector<RuleCountry>> _loadRuleCountries(std::string language);
  // ---- plan of picks (change_location_plan_card.cpp) ----
  Widget _withPlan(Widget picker);
  Widget _planBody(BuildContext& context, const Constraints& box, Widget picker);
  double _planPickerMin(BuildContext& context) const;
  Widget _planCard();
  void _removePick(int index);
  int _pickCity(const VpnCountry& country, const VpnCity& city);
  // Package id -> service id of the account's own services; raises "Owned VPNs unavailable".
  Task<std::map<std::string, std::string>> _ownedPackages(std::function<bool()> isCurrent);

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
  std::optional<std::vector<std::string>> _pendingCityIds;
  bool _pendingResumed = false;
  bool _packagePicked = false;
  bool _autoProceeded = false;
  bool _bestStarted = false;
  std::vector<PlaceChoice> _picks;
  int _pickIndex = 0;
  bool _addingPick = false;
  std::optional<LocationPlan> _plan;
  std::optional<PendingHomeDirect> _pendingHomeDirect;
  std::shared_ptr<BestLocationController> _best;
  std::shared_ptr<HttpsLocationProbe> _probe;
  std::shared_ptr<int> _bestToken;
  bool _bestOpening = false;
  std::optional<std::vector<RuleCountry>> _ruleCountries;
  GlobalKey _planKey{"order-plan"};
  ScrollController _scroll;
  double _planCardHeight = 270;
  Subscription _rttChanges;
};

}  // namespace quelvo
