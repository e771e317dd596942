#pragma once
// The free page's state, shared by the page's files (load and route, connect, ways out, view).
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "channels/app_lifecycle.h"
#include "foundation/lifetime.h"
#include "foundation/notifier.h"
#include "models/free_domestic_policy.h"
#include "models/free_vpn_capabilities.h"
#include "models/free_vpn_location.h"
#include "models/location_split_config.h"
#include "pages/free_vpn_page/free_vpn_page.h"
#include "services/free_vpn/free_analytics.h"
#include "services/free_vpn/free_vpn_connection.h"
#include "services/free_vpn/free_vpn_error.h"
#include "services/my_api/account_request_scope.h"
#include "widgets/text_field.h"

namespace quelvo {

// A Russian entry mode trimmed and lower-cased when it is one of "auto", "mow", "led", "ovb";
// else the empty text.
std::string freeVpnNormalMode(const std::string& text);

class FreeVpnPageState : public State<FreeVpnPage> {
 public:
  using CityIds = std::vector<int64_t>;
  using Rules = std::vector<nlohmann::json>;

  void initState() override;
  void dispose() override;
  Widget build(BuildContext& context) override;
  // ---- the view (free_vpn_page.cpp, free_vpn_page_form.cpp, free_vpn_page_route_view.cpp) ----
  bool _formState() const;
  Widget _intro() const;
  Widgets _signedOutView();
  Widgets _form();
  Widget _directPanel();
  Widgets _routeChildren();
  Widget _splitSection();
  Widget _bottomBar();
  Widget _problemRegion();
  Widget _primaryButton();

  // ---- route editing (free_vpn_page_editing.cpp) ----
  // Each runs inside a state change, so the page rebuilds at once.
  void _chooseDirectCountry(const std::string& countryCode);
  void _chooseExit(int64_t cityId);
  void _setEntryEnabled(bool on);
  void _chooseEntry(int64_t cityId);
  void _setSplit(bool on);
  void _addPreset(const std::string& presetId);
  void _removeRule(size_t index);
  void _clearSplit();
  // The route's labels joined with " — "; none without any.
  std::optional<std::string> _savedRouteLabel() const;
  // The presets the drop-down offers: not the home country's, none a rule uses.
  std::vector<TrafficPreset> _offeredPresets() const;
  std::string _ruleLabel(const nlohmann::json& rule) const;
  static std::string _presetName(const TrafficPreset& preset);

  // ---- derived values (free_vpn_page_route.cpp) ----
  const std::string& placement() const { return widget().placement; }
  const AccountRequestScope& accountScope();
  bool current();
  std::vector<FreeVpnLocation> _exits() const;
  bool validExit() const;
  bool _noSeats() const;
  bool _validSettings() const;
  static bool _freeActive();
  std::vector<std::string> _domainList() const;
  std::string _settingsFingerprint() const;
  bool _settingsSaved() const;
  bool _citiesAsLoaded() const { return _cityIds == _loadedCityIds; }
  std::vector<FreeDomesticPolicy> _directPolicies() const;
  FreeUpsellPtr _upsell() const;
  const FreeVpnLocation* _location(int64_t cityId) const;
  // The test a coroutine holds: false once the state is gone.
  static std::function<bool()> currentOf(FreeVpnPageState* self, Alive alive);

  // ---- load and route (free_vpn_page_load.cpp, free_vpn_page_route.cpp) ----
  static Task<void> _load(FreeVpnPageState* self, Alive alive);
  static Task<std::string> _loadPreferredRuEntryMode();
  static Task<std::optional<nlohmann::json>> _readSaved(FreeVpnPageState* self, Alive alive);
  void _applySaved(const nlohmann::json& saved);
  void _applyRecommendations();
  void _resolveRoute();
  static Task<bool> _adoptServerConfig(FreeVpnPageState* self, Alive alive, bool revisionOnly);
  void _adoptOwnSave();
  std::optional<Rules> _rulesOrNull() const;
  static Task<void> _selectRuEntryCityMode(FreeVpnPageState* self, Alive alive, std::string mode);
  void _setProblem(std::optional<FreeVpnError> error, std::optional<std::string> text = {},
                   std::optional<std::string> permissionDetail = {});
  void _retryLoad();
  void _lifecycleChanged(AppLifecycleState state);

  // ---- connect, disconnect, delete (free_vpn_page_connect.cpp) ----
  static Task<void> _connect(FreeVpnPageState* self, Alive alive, bool takeover = false);
  static Task<void> _followServer(FreeVpnPageState* self, Alive alive, FreeVpnError error,
                                  bool takeover);
  static Task<void> _release(FreeVpnPageState* self, Alive alive);
  static Task<void> _confirmDeleteVpn(FreeVpnPageState* self, Alive alive);
  static std::string _permissionHeadline(const std::string& detail);

  // ---- conditions and ways out (free_vpn_page_ways.cpp) ----
  static Task<bool> _ensureFreeNotificationsOrPrompt(FreeVpnPageState* self, Alive alive,
                                                     bool forcePrompt = false);
  static Task<void> _enableNotificationsAndConnect(FreeVpnPageState* self, Alive alive);
  static Task<std::optional<bool>> _preConnectOffer(FreeVpnPageState* self, Alive alive);
  void _upgrade(bool shared, const std::string& target);
  void _upgradePersonal(const std::string& target);
  void _upgradePersonalWithPromo(const std::string& code, const std::string& target);
  // Opens the personal purchase from this page with the shared entry's exit and upsell, resuming
  // an unpaid order.
  void _openPersonalEntry(PurchaseEntry entry, const PurchaseEntry& shared,
                          const std::string& target);
  PurchaseEntry _sharedEntry() const;
  static Task<void> _signIn(FreeVpnPageState* self, Alive alive);
  void _track(const std::string& event, TelemetryProps props = TelemetryProps::object()) const;

  // ---- fields ----
  std::optional<AccountRequestScope> scope;
  FreeVpnCapabilitiesPtr _capabilities;
  std::vector<FreeVpnLocation> _locations;
  CityIds _cityIds;
  int64_t _entryCityId = 0;
  std::string _ruEntryMode = "auto";
  bool _splitEnabled = false;
  std::vector<TrafficPreset> _presets;
  Rules _rules;
  std::optional<FreeDomesticPolicy> _policy;
  TextEditingController _domains;
  bool _loading = true;
  bool _busy = false;
  bool _savedLoaded = false;
  bool _signedOut = false;
  std::optional<FreeVpnError> _loadProblem;
  std::optional<FreeVpnError> _problem;
  std::optional<std::string> _problemText;
  std::optional<std::string> _permissionDetail;
  std::optional<std::string> _notice;
  std::optional<std::string> _savedFingerprint;
  FreeUpsellPtr _routingUpsell;
  FreeUpsellPtr _routedUpsell;
  std::optional<std::string> _configRevision;
  bool _followingServer = false;
  CityIds _loadedCityIds;
  bool _notificationsConfirmed = false;
  bool _preOfferShown = false;

  // Every load, connect, release and delete that ended while mounted.
  int _stepsEnded = 0;

 private:
  Subscription lifecycleSub_;
};

// Counts a step as ended on every way out, while the page is there.
struct FreePageStepEnd {
  FreeVpnPageState* self;
  Alive alive;
  ~FreePageStepEnd() {
    if (alive) ++self->_stepsEnded;
  }
};

}  // namespace quelvo
