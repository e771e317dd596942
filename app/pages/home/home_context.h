#pragma once
// What every module of the home page holds: the model, the page's life, its rebuild, the engine,
// the seams and the page's operations by their names. Modules never hold each other; they reach
// one another's operations through here, so no module owns another.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/lifetime.h"
#include "foundation/task.h"
#include "models/active_service.h"
#include "pages/home/autofix_owner.h"
#include "pages/home/device_network.h"
#include "pages/home/home_engine.h"
#include "pages/home/home_hook_slots.h"
#include "pages/home/home_model.h"
#include "pages/home/home_operation_args.h"
#include "pages/home/home_seams.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_vpn/disconnect_source.h"
#include "services/my_vpn/stores/vpn_auto_resume.h"
#include "services/my_vpn/watch/tunnel_health_watchdog.h"
#include "widgets/snack_bar.h"

namespace quelvo {

enum class ConnectionCheckAdvice;
enum class LoginAutoStart;
class NopayHomeHooks;

class HomeContext {
 public:
  virtual ~HomeContext() = default;

  virtual HomeModel& model() = 0;
  // False once the page is disposed (or gone): check it before touching anything after a wait.
  virtual Alive alive() const = 0;
  // One state update of the page.
  virtual void rebuild(const std::function<void()>& fn = {}) = 0;
  virtual HomeEngine& engine() = 0;
  // The same controller, for work that may outlive the page.
  virtual std::shared_ptr<HomeEngine> enginePtr() = 0;
  // The page's build context while it is mounted, else none (the tray's provider).
  virtual void* buildContext() = 0;
  HomeSeams& seams() { return homeSeams(); }

  // ---- services (poll and revalidation) ----
  virtual void _servicesPollTick() = 0;
  // The fetch still waiting for its answer fails with "disposed".
  virtual void _failPendingServicesFetch() = 0;
  virtual Task<void> _revalidateActiveServersInBackground(bool force = false) = 0;
  virtual Task<void> _loadActiveServers() = 0;
  virtual void _seedFromPrimedCache() = 0;
  virtual Task<void> _loadSuspendedServices() = 0;
  virtual void _servicesFailedForPurchase() = 0;

  // ---- selection ----
  virtual void _ensureSelectedService() = 0;
  virtual ActiveServiceList _withSavedFreeService(const ActiveServiceList& services) = 0;
  virtual bool _recordOperationSnapshot(const ActiveServiceList& answer,
                                        const ActiveServiceList& listed, int64_t revision,
                                        const std::string& owner,
                                        const AccountRequestScope& scope) = 0;
  virtual Task<void> _resetRuntimeServicesAndReload(bool forceDisconnect = false,
                                                    bool ipFamilyChanged = false) = 0;

  virtual Task<void> _addNewServer(bool initialSharedTab = false) = 0;

  // ---- the control and the home error ----
  virtual void setConnectState(ConnectState state) = 0;
  virtual void _setHomeError(std::optional<std::string> text, HomeErrorOriginPtr origin,
                             bool vpnPermissionDenied = false) = 0;
  virtual Task<void> _waitForDisconnection(DisconnectSource source,
                                           DisconnectionWaitArgs args = {}) = 0;
  virtual Task<void> _pressConnectButton() = 0;
  virtual Task<void> _connect(HomeConnectArgs args) = 0;
  virtual Task<void> _disconect(HomeDisconnectArgs args) = 0;
  virtual Task<void> _waitForConnection(ConnectionWaitArgs args) = 0;
  virtual Task<ActiveServicePtr> _freshServiceForConnect(OwnerCheck isCurrent) = 0;
  virtual ConnectState _displayedTunnelState(TunnelStatus status) = 0;
  virtual Task<void> _resyncButtonWithTunnel(OwnerCheck isCurrent) = 0;
  virtual void _dropStaleSwitchError() = 0;
  virtual void _dropSwitchErrorIfTunnelReplaced() = 0;
  virtual void _reportPowerBlocked(const std::string& reason,
                                   const std::string& action = "power_button_blocked") = 0;
  virtual Task<void> _showVpnStaysConnectedNotice() = 0;
  virtual void _stopTunnelPoll() = 0;

  // ---- protocol choice and switch ----
  virtual Task<void> _switchProtocol(VPNProtocolType target, ProtocolSwitchArgs args = {}) = 0;
  virtual Task<void> _customerPicksProtocol(VPNProtocolType protocol) = 0;
  virtual void _beginSwitchStop(std::optional<VPNProtocolType> protocol,
                                std::optional<std::string> serviceId) = 0;
  virtual void _noteSwitchStopFailed() = 0;

  // ---- neighbours' parts of the page (protocols, free tariff, trial) ----
  virtual void _syncSelectedProtocolWithService() = 0;
  // True when the daemon's protocol list changed.
  virtual Task<bool> _refreshDaemonProtocols() = 0;
  virtual Task<void> _loadFreeAvailable() = 0;
  virtual Task<void> _loadTrialOffer() = 0;
  virtual void _autoResumeTick() = 0;
  virtual Task<void> _syncLiveTunnelStatus() = 0;
  virtual VpnAutoResume& _autoResume() = 0;
  virtual void _followTunnelStartedBySystem(TunnelStatus status) = 0;
  virtual void _startTunnelSessionHealth() = 0;
  virtual void _armConnectingWatchdog(OwnerCheck isCurrent = {}) = 0;
  virtual void _loadProtocolCatalog() = 0;
  virtual void _restoreThenLoad() = 0;
  virtual void _loadAnnouncements() = 0;

  // ---- following the engine: launch, live sync, resume, tunnel health and the notice ----
  virtual Task<bool> _resumeUnexplainedOff() = 0;
  virtual TunnelHealthWatchdog& _tunnelHealth() = 0;
  virtual void _startTunnelPoll() = 0;
  virtual Task<void> _verifyTunnelHealth(std::shared_ptr<TunnelNetworkCheck> networkCheck = nullptr,
                                         bool settle = true) = 0;
  virtual Task<bool> _tunnelStillCarriesTraffic(OwnerCheck isCurrent) = 0;
  virtual Task<bool> _deviceHasNetwork(std::string by) = 0;
  virtual Task<DeviceNetworkReading> _readDeviceNetwork() = 0;
  // The text is already translated.
  virtual void _showTunnelHealthNotice(std::string text,
                                       std::optional<SnackBarAction> action = std::nullopt) = 0;
  virtual void _clearTunnelHealthSnackBar() = 0;

  // ---- hooks the page publishes ----
  virtual Task<void> _trayAction(std::string key) = 0;
  // The language code is the interface language's.
  virtual void _syncDesktopTray(const std::string& languageCode) = 0;
  virtual Task<bool> _selectVpnFromPush(std::string serviceId) = 0;
  virtual Task<bool> _selectOwnedVpnFromPush(std::string serviceId, AccountRequestScope scope,
                                             std::function<bool()> stillWanted) = 0;
  virtual Task<bool> _switchProtocolForOskel(ActiveService service, VPNProtocolType protocol,
                                             OskelSwitchArgs args = {}) = 0;
  virtual std::optional<std::string> _selectedServiceIdForOskel() = 0;
  virtual NopayHomeHooks& _nopay() = 0;
  virtual bool _storeReviewMoment() = 0;
  virtual void _offerStoreRestore() = 0;
  // What the hooks use of the page's other parts.
  virtual Task<void> _openAuthPage(bool signUp = false,
                                   std::optional<LoginAutoStart> autoStart = std::nullopt) = 0;
  virtual Task<bool> _nopayConnectOwn() = 0;
  virtual bool _splitPinsKestrix(const ActiveService* service) = 0;
  // (end of hooks)

  // ---- listeners ----
  virtual void _onStatusDesign() = 0;
  virtual void _onServicesChanged() = 0;
  virtual void _onAccountChanged() = 0;
  virtual void _onNetworkBack() = 0;
  virtual void _onNetworkOrWake() = 0;
  virtual void _onUpdaterReconnect() = 0;
  virtual void _onBusinessChanged() = 0;
  virtual void _checkInitialVpnStatus() = 0;
  virtual void _onCorporateDeviceRevoked() = 0;
  virtual void _showSplitExitNotice() = 0;
  virtual void _onConnectionHistoryChanged() = 0;
  virtual void _onPurchasedServiceIntentChanged() = 0;
  virtual void _onAutofixTriggerChanged() = 0;
  virtual void _onSplitDismissChanged() = 0;
  // (end of listeners)

  // ---- connection check from home ----
  // Opens the check for the selected service; completes when its page is closed.
  virtual Task<void> _openConnectionCheck() = 0;
  virtual Task<void> _applyConnectionCheckAdvice(ConnectionCheckAdvice advice) = 0;
  // (end of connection check)

  // ---- automatic fixer ----
  // Opens the fixer page for the selected service; entry is "card", "snackbar" or
  // "connection_check".
  virtual Task<void> _openAutofix(std::string entry) = 0;
  // Brings the tunnel back for the owner's service: true traffic flows, false it does not, none
  // when the run stopped without a verdict (the reason went to onUnknown).
  virtual Task<std::optional<bool>> _autofixReconnect(HomeAutofixOwnerPtr owner,
                                                      AutofixReconnectArgs args = {}) = 0;
  // True when the tunnel is down; refuses another service's tunnel.
  virtual Task<bool> _autofixForceStop(HomeAutofixOwnerPtr owner,
                                       DisconnectSource source = DisconnectSource::autofix) = 0;
  // The window's one closing; every later request answers the same closing.
  virtual Task<void> _autofixCloseWindow(std::shared_ptr<AutofixOffWindow> window, bool restore,
                                         bool respectDeadTunnel = true) = 0;
  // (end of automatic fixer)
};

// What an owned home operation captured before its first wait: the page's life, the account,
// the selection and both operation counters.
struct HomeOwnership {
  Alive alive;
  int64_t connectOperation = 0;
  int64_t connectGeneration = 0;
  int64_t accountRevision = 0;
  std::string owner;
  bool signedIn = false;
  std::optional<std::string> selectedServiceId;
  VPNProtocolType selectedProtocol = VPNProtocolType::quelvoKestrix;
  int64_t tunnelChangeSerial = 0;

  static HomeOwnership capture(HomeContext& context);
  // The page lives and the account (revision, owner, signed-in flag) is the one captured.
  bool accountCurrent() const;
  // And the selection and both counters are unmoved.
  bool current(HomeContext& context) const;
};

// A generation seen after a wait may be the captured one or one above (the operation's own start);
// an owner that counts each of its own steps takes only the one above.
enum class IntentStep { sameOrNext, nextOnly };
bool adoptIntent(int64_t& own, int64_t seen, IntentStep rule = IntentStep::sameOrNext);
// An operation number seen after a wait counts only exactly one above (the operation's own).
bool adoptOperation(int64_t& own, int64_t seen);

// The access-token owner, empty when signed out.
std::string homeTokenOwner();

}  // namespace quelvo
