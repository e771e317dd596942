#pragma once
// Everything the location sheet carries around its list: the home error notice, the suspended
// services, the source filter, the free tariff's cards and strips, each row's notice and footer
// and the selected service's controls. The builders run on every home build and read only the
// home state; the taps start the work (the trial, a promo purchase, the share-load settings).
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "foundation/lifetime.h"
#include "foundation/task.h"
#include "services/my_api/account_request_scope.h"
#include "widgets/home/sheet/vpn_sheet_data.h"
#include "widgets/key.h"

namespace quelvo {

class HomePageState;

class HomeSheetContents {
 public:
  explicit HomeSheetContents(HomePageState* home) : home_(home) {}

  // Fills the sheet's record for this build.
  void fill(VpnSheetData& data);

  Widgets _sheetNotices();
  Widgets _sheetActiveExtras();
  Widgets _sheetActiveControls();
  Widgets _sheetListHeader();
  Widgets _sheetListFooter();
  Widgets _sheetFreeCards();
  Widget _sheetRowNotice(const ActiveServicePtr& service);
  Widget _sheetRowFooter(const ActiveServicePtr& service);
  Widget _buildHomeErrorNotice();
  ActiveServiceList sourceServices() const;

  // One run at a time; the location-list fallback opens the trial's location page at once.
  Task<void> _openTrial(std::string source = "trial_banner");
  Task<void> _openFreePersonalWithPromo(std::string code, std::string source);
  Task<void> _openShareLoadSettings(ActiveServicePtr service);
  // The location page for moving a shared service; a move reloads the services.
  Task<void> _openChangeLocation(ActiveServicePtr service);

  // The home error's close: only for the error of that serial and origin while it is current.
  void _dismissHomeError(int64_t serial, const void* origin);

  bool trialOpening() const { return _trialOpening; }
  bool speedCapDismissed() const { return _speedCapDismissed; }
  const GlobalKey& suspendedSectionKey() const { return _suspendedSectionKey; }
  // The suspended services' section under that key; none when there is nothing to show.
  Widget suspendedSection();
  // The notice of suspended services above the list (none when there are none).
  Widget suspendedServices(bool hasActive);

 private:
  void trackFree(const std::string& placement, const std::string& target,
                 const std::optional<std::string>& promo = std::nullopt);
  static Task<void> openTrialRun(HomeSheetContents* self, Alive alive, std::string source);
  static Task<void> openTrialLocations(HomeSheetContents* self, Alive alive, nlohmann::json offer,
                                       AccountRequestScope scope);

  HomePageState* home_;
  bool _trialOpening = false;
  bool _speedCapDismissed = false;
  GlobalKey _suspendedSectionKey{"suspended section"};
  LifetimeGuard guard_;
};

}  // namespace quelvo
