#pragma once
// The location split page's state, shared by the page's files (one per concern): the fields, the
// start and its two loads, and the values the screen derives (destinations, the default VPN
// destination for other traffic, missing destinations and choices, preset names).
#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/app_route_platform.h"
#include "models/app_route_preset.h"
#include "models/location_split_config.h"
#include "models/split_tunnel_preset.h"
#include "models/vpn_protocol_type.h"
#include "pages/split/location_split_apps_cards.h"
#include "pages/split/location_split_destination.h"
#include "pages/split/location_split_page.h"
#include "services/my_api/split_routing_calls.h"
#include "services/split_routing/app_route_preset_store.h"

namespace quelvo {

class LocationSplitPageState : public State<LocationSplitPage> {
 public:
  void initState() override;
  Widget build(BuildContext& context) override;

  // ---- start and loads (location_split_state.cpp) ----
  Task<void> _loadAppPresets();
  Task<void> _loadPerDeviceConfig();
  // Takes X's entry, others, presets (id, name, networks, domains) and rules; keeps the revision
  // and both application lists.
  void _adoptConfig(const LocationSplitConfig& x);
  // Mounted, the editor's scope is the current native session, and the opener says yes.
  bool _originCurrent() const;

  // ---- derived values (location_split_destinations.cpp) ----
  ActiveServiceList owned() const;
  ActiveServiceList reachable() const;
  struct DestinationsArgs {
    bool allowBlock = false;
    bool apps = false;
    bool entry = false;
  };
  std::vector<Destination> destinations(const std::optional<std::string>& current,
                                        DestinationsArgs args) const;
  std::string defaultVpnOthersDestination() const;
  std::vector<std::string> missingDestinations() const;
  int missingChoices() const;
  void chooseInsteadOfMissing();
  void followEntry(const std::string& previousEntry);
  std::string name(const std::string& presetId) const;
  std::vector<TrafficPreset> presets() const;
  Widget destination(const std::string& value, std::function<void(const std::string&)> onChanged,
                     Key key, bool allowBlock = false);
  bool hasBlockRule() const;
  Task<void> _openServiceSettings(ActiveServicePtr service);
  AppRoutePlatform _activeAppRoutePlatform() const;
  AppRoutePresetStore& _appStore() const { return AppRoutePresetStore::instance(); }
  // Records "destination_picked" for a target ("apps", "others", "rule").
  void trackPick(const std::string& targetType, const std::string& destination,
                 const std::optional<std::string>& presetId = std::nullopt);
  bool appRoutes() const { return AppRoutePresetStore::_linuxApp(); }

  // ---- the screen's edits (location_split_view.cpp) ----
  void _pickEntry(const std::string& value);
  void _pickOthers(const std::string& value);
  void _pickRule(size_t index, const std::string& value);
  void _moveRule(size_t from, size_t to);
  void _removeRule(size_t index);
  bool _iranChipShown() const;
  bool _errorNoticeShown() const;
  // A handler that does nothing once the page is gone (pickers and pages may outlive it).
  template <class F>
  auto guarded(F fn) {
    return [alive = this->alive(), fn = std::move(fn)](auto&&... a) {
      if (alive) fn(std::forward<decltype(a)>(a)...);
    };
  }

  // ---- sections (location_split_view.cpp, location_split_rules_view.cpp) ----
  Widget _bottomBar();
  Widget _ruDirectCard();
  Widget _perDeviceCard();
  Widget _othersCard();
  Widget _emptyNotice();
  Widget _ruleCard(size_t index);
  Widget _actionButtons();
  Widget _quickPresets();
  Widget _customLibrary();

  // ---- saving and reconnecting (location_split_save.cpp) ----
  Task<void> save();
  // True when the fallback restart ended connected.
  Task<bool> _reconnectAfterSave();
  static Task<bool> restartTunnelAfterSave(std::string serviceId, VPNProtocolType protocol,
                                           ActiveServiceList services, bool forceSplit);
  void _popSelf(const LocationSplitConfig& config);
  void _setError(const std::string& message, const std::string& code);
  // The first domain of that preset that touches one of the service's own domains.
  std::optional<std::string> protectedTarget(const std::string& presetId) const;
  struct SaveRun;
  Task<bool> _saveBody(std::shared_ptr<SaveRun> run);
  bool _ownsSave(const SaveRun& run) const;

  // ---- preset operations (location_split_presets.cpp, add in location_split_later.cpp) ----
  Task<void> add();
  Task<void> custom(std::optional<TrafficPreset> preset = std::nullopt);
  Task<void> _deleteCustomPreset(std::string id);
  Task<void> _applyOneClickRoutingPreset(SplitTunnelPreset preset);
  Task<void> _toggleRuDirectPreset();
  Task<void> _togglePerDeviceOnly(bool on);
  bool _hasCountryRuCatalogPreset() const;

  // ---- operations of the application issue, inert until it lands (location_split_later.cpp) ----
  Task<void> editApps(std::optional<AppRoutePreset> group = std::nullopt,
                      std::optional<std::string> mode = std::nullopt);
  bool _isRuDirectPresetActive() const;
  Widgets _appPresetCards();
  void _openBlockedSites();

  // ---- the application section (location_split_apps.cpp) ----
  Widget _buildAppModeCard(bool selected, IconData icon, Key key, std::function<void()> action,
                           const std::string& subtitle, const std::string& title);
  std::string appAllowlistDestination() const;
  bool linuxKestrixForApps() const;
  bool otherVpnForApps() const;
  AppIconLoader _loadIcon() const;
  bool _appModeSelected(const std::string& mode) const;
  void _tapAppMode(const std::string& mode);
  Widget _appDestinationField(const AppRoutePreset& group);
  void _deleteAppPreset(const std::string& id);

  // ---- fields, in the order of the page's model ----
  std::shared_ptr<LocationSplitConfig> c;
  std::optional<AccountRequestScope> _editorScope;
  bool saving = false;
  std::optional<std::string> errorText;
  int64_t saveGeneration = 0;
  int64_t errorGeneration = 0;
  int64_t errorAccountRevision = -1;
  std::string errorCode = "location_split_save_failed";
  std::optional<std::string> pendingReconnectServiceId;
  std::optional<VPNProtocolType> pendingReconnectProtocol;
  std::optional<LocationSplitConfig> savedConfig;
  bool reconnecting = false;
  bool othersExplicit = false;
  bool perDeviceOnly = false;
  LocationSplitConfig _syncedConfig;
  std::string openedConfigJson;
  std::vector<AppRoutePreset> appPresets;
  std::vector<AppRoutePreset> otherPlatformAppPresets;
  Completer<void> appPresetsLoaded;
  bool showMissingChoices = false;

 private:
  const LocationSplitPageArgs& args() const { return widget().args; }
};

// The JSON text of a configuration with an empty others written as "direct".
std::string locationSplitConfigText(const LocationSplitConfig& config);
// A service id as the split events carry it (none for "direct", "block" or empty).
std::optional<int64_t> splitServiceIdNumber(const std::string& id);
// The translated text of a backend refusal of a save.
std::string splitSaveErrorText(const SplitRequestRejected& rejection);

}  // namespace quelvo
