#pragma once
// The change-location page's state, shared by the page's files (one per concern).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pages/change_location/change_location_page.h"

namespace quelvo {

struct PlaceChoice {
  VpnCity city;
  VpnCountry country;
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
  // Inert until the measured choice is built in.
  void _applyMeasuredSelection() {}
  bool _canFindBest() const { return false; }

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
  Subscription _rttChanges;
};

}  // namespace quelvo
