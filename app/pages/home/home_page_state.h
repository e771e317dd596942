/*
 * Passes calls that reach the home page on to the module that does the work. Modules are built
 * with a reference to this object, so one that needs another calls back through the overrides here
 * instead of holding its sibling. What they share is the one model and the one engine, which is
 * set in initState and must not be asked for earlier. Calls that return a Task hand back the
 * module's own task, while a few void calls start theirs with spawn and return at once.
 */
#pragma once
// The home page's state: a thin facade that owns the model and one module per concern and answers
// the operations modules ask of each other. Operations of later concerns are here with empty
// bodies until those concerns are built.
#include <memory>
#include <optional>
#include <string>

#include "pages/home/add_server_flow.h"
#include "pages/home/auto_resume_driver.h"
#include "pages/home/autofix_on_home.h"
#include "pages/home/autofix_reconnect_run.h"
#include "pages/home/connect_operation.h"
#include "pages/home/connection_check_opener.h"
#include "pages/home/connection_wait.h"
#include "pages/home/daemon_watch.h"
#include "pages/home/disconnect_operation.h"
#include "pages/home/home_context.h"
#include "pages/home/home_error.h"
#include "pages/home/home_free_offers.h"
#include "pages/home/home_hooks.h"
#include "pages/home/home_lifecycle.h"
#include "pages/home/home_listeners.h"
#include "pages/home/home_notice_bar.h"
#include "pages/home/home_page.h"
#include "pages/home/home_tray.h"
#include "pages/home/launch_restore.h"
#include "pages/home/live_status_sync.h"
#include "pages/home/main_control_state.h"
#include "pages/home/protocol_choice.h"
#include "pages/home/protocol_switch.h"
#include "pages/home/service_selection.h"
#include "pages/home/services_poll.h"
#include "pages/home/suspended_services_loader.h"
#include "pages/home/tunnel_health.h"
#include "pages/home/tunnel_move.h"
#include "pages/home/view/home_navigation.h"
#include "pages/home/view/home_notices.h"
#include "services/my_api/my_api.h"
#include "utils/app_routes.h"

namespace quelvo {

// Seen by the toolkit as a State and by the modules as a HomeContext. The modules hold references
// to this very object, so it must stay at the address where it was built.
class HomePageState : public State<HomePage>, public HomeContext {
 public:
  HomePageState();
  ~HomePageState() override;

  // ---- toolkit ----
  void initState() override;
  // The engine and the modules remain in place afterwards, until the object itself is destroyed.
  void dispose() override;
  Widget build(BuildContext& context) override;
  Task<void> didChangeAppLifecycleState(LifecycleState state) {
    return lifecycle_.didChangeAppLifecycleState(state);
  }

  // ---- context ----
  HomeModel& model() override { return model_; }
  const HomeModel& model() const { return model_; }
  // The qualified name is needed, as a plain alive() would call this override again without end.
  // Coroutines and callbacks keep the returned token and test it before they touch the state
  // again.
  Alive alive() const override { return StateBase::alive(); }
  // Default arguments are chosen by the static type of the caller: a call through HomeContext uses
  // the defaults declared there, not those written here. Keep the two alike, here and in the other
  // overrides with defaults.
  void rebuild(const std::function<void()>& fn = {}) override;
  // Dereferences without a check, which holds from initState on: it stores either the engine from
  // the options or a new MyVpnHomeEngine.
  HomeEngine& engine() override { return *engine_; }
  // Gives the caller a share of the ownership, so the engine can outlast this state while a caller
  // still holds it.
  std::shared_ptr<HomeEngine> enginePtr() override { return engine_; }
  // Null while unmounted, so callers have to test it. HomeNoticeBar::host casts the result back to
  // BuildContext*, which is right only as long as exactly that pointer type goes in here.
  void* buildContext() override { return mounted() ? &context() : nullptr; }
  // Counts calls of rebuild(), including those made while unmounted, so it can be higher than the
  // number of builds.
  int rebuilds() const { return rebuilds_; }
  size_t listenerCount() const { return lifecycle_.listenerCount(); }

  // ---- services ----
  void _servicesPollTick() override { poll_._servicesPollTick(); }
  void _failPendingServicesFetch() override { poll_.failPendingFetch(); }
  Task<void> _revalidateActiveServersInBackground(bool force = false) override {
    return poll_._revalidateActiveServersInBackground(force);
  }
  Task<void> _loadActiveServers() override { return poll_._loadActiveServers(); }
  void _seedFromPrimedCache() override { poll_._seedFromPrimedCache(); }
  // Not marked override like its neighbours: it is reached through the page state itself, which
  // build() hands to the view.
  Task<void> _refreshActiveServers() { return poll_._refreshActiveServers(); }
  Task<void> _loadSuspendedServices() override { return suspended_._loadSuspendedServices(); }
  Task<void> _retrySuspendedServices() { return suspended_._retrySuspendedServices(); }
  void _servicesFailedForPurchase() override { poll_._servicesFailedForPurchase(); }

  // ---- selection ----
  void _ensureSelectedService() override { selection_._ensureSelectedService(); }
  ActiveServiceList _withSavedFreeService(const ActiveServiceList& services) override {
    return selection_._withSavedFreeService(services);
  }
  bool _recordOperationSnapshot(const ActiveServiceList& answer, const ActiveServiceList& listed,
                                int64_t revision, const std::string& owner,
                                const AccountRequestScope& scope) override {
    return selection_._recordOperationSnapshot(answer, listed, revision, owner, scope);
  }
  Task<void> _resetRuntimeServicesAndReload(bool forceDisconnect = false,
                                            bool ipFamilyChanged = false) override {
    return selection_._resetRuntimeServicesAndReload(forceDisconnect, ipFamilyChanged);
  }
  std::optional<std::string> _operationCardKey(const ActiveService& service) {
    return selection_._operationCardKey(service);
  }
  Task<void> _addNewServer(bool initialSharedTab = false) override {
    return addServer_._addNewServer(initialSharedTab);
  }

  // ---- the control and the home error ----
  void setConnectState(ConnectState state) override { control_.setConnectState(state); }
  void _setHomeError(std::optional<std::string> text, HomeErrorOriginPtr origin,
                     bool vpnPermissionDenied = false) override {
    error_._setHomeError(std::move(text), std::move(origin), vpnPermissionDenied);
  }
  // Called without args, the wait carries no isCurrent check, which holds() counts as passing, and
  // keepReconnectHold, stopped and throwOnUnconfirmed are all off.
  Task<void> _waitForDisconnection(DisconnectSource source,
                                   DisconnectionWaitArgs args = {}) override {
    return disconnect_._waitForDisconnection(source, std::move(args));
  }
  Task<void> _pressConnectButton() override { return connect_._pressConnectButton(); }
  // This forwarder is a plain function, not a coroutine, so args is gone once it has returned the
  // task. The module's coroutine therefore has to take it by value; a reference would dangle after
  // the first suspension. The same goes for the other forwarders that move a parameter into a
  // Task.
  Task<void> _connect(HomeConnectArgs args) override { return connect_._connect(std::move(args)); }
  // Args left as built count as a stop by the user, because source defaults to
  // DisconnectSource::user; a caller stopping for another reason has to set it.
  Task<void> _disconect(HomeDisconnectArgs args) override {
    return disconnect_._disconect(std::move(args));
  }
  Task<void> _waitForConnection(ConnectionWaitArgs args) override {
    return wait_._waitForConnection(std::move(args));
  }
  Task<ActiveServicePtr> _freshServiceForConnect(OwnerCheck isCurrent) override {
    return connect_._freshServiceForConnect(std::move(isCurrent));
  }
  Task<bool> _nopayConnectOwn() override { return connect_._nopayConnectOwn(); }
  ConnectState _displayedTunnelState(TunnelStatus status) override {
    return control_._displayedTunnelState(status);
  }
  Task<void> _resyncButtonWithTunnel(OwnerCheck isCurrent) override {
    return control_._resyncButtonWithTunnel(std::move(isCurrent));
  }
  void _armConnectingWatchdog(OwnerCheck isCurrent = {}) override {
    control_._armConnectingWatchdog(std::move(isCurrent));
  }
  void _dropStaleSwitchError() override { error_._dropStaleSwitchError(); }
  void _dropSwitchErrorIfTunnelReplaced() override { error_._dropSwitchErrorIfTunnelReplaced(); }
  bool _stopFailedTargetReached() const { return error_._stopFailedTargetReached(); }
  // The default action is a temporary string that lives only until this call ends, so it has to be
  // copied if it is needed longer.
  void _reportPowerBlocked(const std::string& reason,
                           const std::string& action = "power_button_blocked") override {
    control_._reportPowerBlocked(reason, action);
  }
  Task<void> _showVpnStaysConnectedNotice() override {
    return control_._showVpnStaysConnectedNotice();
  }
  // Stopping the poll belongs to disconnect_, while _startTunnelPoll goes to health_; a change to
  // how the poll runs concerns both modules.
  void _stopTunnelPoll() override { disconnect_._stopTunnelPoll(); }

  // ---- protocol choice and switch ----
  std::vector<VPNProtocolType> _availableProtocols() { return choice_._availableProtocols(); }
  // Asks without naming a service. The overload that takes a const ActiveService* is the one
  // modules reach through HomeContext.
  bool _splitPinsKestrix() { return choice_._splitPinsKestrix(); }
  std::optional<VPNProtocolType> _automaticProtocol(const std::vector<VPNProtocolType>& list) {
    return choice_._automaticProtocol(list);
  }
  // Without args this counts as the customer's own switch: customerChoice is true and by is empty,
  // which stands for "user". An automatic switch must set customerChoice to false for an empty by
  // to stand for "auto".
  Task<void> _switchProtocol(VPNProtocolType target, ProtocolSwitchArgs args = {}) override {
    return switch_._switchProtocol(target, std::move(args));
  }
  Task<void> _customerPicksProtocol(VPNProtocolType protocol) override {
    return choice_._customerPicksProtocol(protocol);
  }
  void _beginSwitchStop(std::optional<VPNProtocolType> protocol,
                        std::optional<std::string> serviceId) override {
    switch_._beginSwitchStop(protocol, std::move(serviceId));
  }
  void _noteSwitchStopFailed() override { switch_._noteSwitchStopFailed(); }
  Task<void> _selectService(ActiveServicePtr service) {
    return move_._selectService(std::move(service));
  }
  Task<void> _moveTunnelTo(ActiveServicePtr target) {
    return move_._moveTunnelTo(std::move(target));
  }

  // ---- following the engine ----
  Task<void> _restoreThenLoadNow() { return launch_.restoreThenLoad(); }
  Task<void> _checkInitialVpnStatusNow() { return launch_.checkInitialVpnStatus(); }
  void _checkLongReconnectInPlace() { live_._checkLongReconnectInPlace(); }
  Task<ResumeOutcome> _autoResumeAttempt() { return resume_._autoResumeAttempt(); }
  Task<bool> _resumeUnexplainedOff() override { return resume_._resumeUnexplainedOff(); }
  TunnelHealthWatchdog& _tunnelHealth() override { return health_._tunnelHealth(); }
  void _startTunnelPoll() override { health_._startTunnelPoll(); }
  Task<void> _verifyTunnelHealth(std::shared_ptr<TunnelNetworkCheck> networkCheck = nullptr,
                                 bool settle = true) override {
    return health_._verifyTunnelHealth(std::move(networkCheck), settle);
  }
  Task<bool> _tunnelStillCarriesTraffic(OwnerCheck isCurrent) override {
    return health_._tunnelStillCarriesTraffic(std::move(isCurrent));
  }
  Task<bool> _deviceHasNetwork(std::string by) override {
    return health_._deviceHasNetwork(std::move(by));
  }
  Task<DeviceNetworkReading> _readDeviceNetwork() override { return health_._readDeviceNetwork(); }
  // Read straight from the shared model without asking health_. It is the value of this moment and
  // may differ after a co_await.
  bool _tunnelHealthInRecovery() const { return model_.follow._tunnelHealthInRecovery; }
  // Has no effect while the page is unmounted, since the notice bar then finds no host and returns
  // before it touches the timer.
  void _showTunnelHealthNotice(std::string text,
                               std::optional<SnackBarAction> action = std::nullopt) override {
    notice_._showTunnelHealthNotice(std::move(text), std::move(action));
  }
  void _clearTunnelHealthSnackBar() override { notice_._clearTunnelHealthSnackBar(); }

  // ---- following the engine (continued) ----
  void _syncSelectedProtocolWithService() override { choice_._syncSelectedProtocolWithService(); }
  Task<bool> _refreshDaemonProtocols() override { return choice_._refreshDaemonProtocols(); }
  void _autoResumeTick() override { resume_._autoResumeTick(); }
  Task<void> _syncLiveTunnelStatus() override { return live_._syncLiveTunnelStatus(); }
  VpnAutoResume& _autoResume() override;
  void _followTunnelStartedBySystem(TunnelStatus status) override {
    live_._followTunnelStartedBySystem(status);
  }
  void _startTunnelSessionHealth() override { health_._startTunnelSessionHealth(); }
  // Returns before the catalogue is there. The loader is handed to choice_ in initState, before
  // the lifecycle starts, so a load begun from there on finds it set.
  void _loadProtocolCatalog() override {
    spawn(choice_._loadProtocolCatalog(), "home protocol catalogue");
  }
  void _restoreThenLoad() override { launch_._restoreThenLoad(); }
  void _checkInitialVpnStatus() override { launch_._checkInitialVpnStatus(); }
  void _showSplitExitNotice() override { notices_._showSplitExitNotice(); }
  HomeNotices& notices() { return notices_; }

  // ---- free tariff, trial offer and announcements ----
  Task<void> _loadFreeAvailable() override { return freeOffers_._loadFreeAvailable(); }
  Task<void> _loadTrialOffer() override { return freeOffers_._loadTrialOffer(); }
  void _loadAnnouncements() override {
    spawn(freeOffers_._loadAnnouncements(), "home announcements");
  }
  // The same work as _loadAnnouncements, but the caller gets the task and can await its end.
  Task<void> _loadAnnouncementsNow() { return freeOffers_._loadAnnouncements(); }
  void _resolveHomeRoute(FreeUpsellPtr upsell) { freeOffers_._resolveHomeRoute(std::move(upsell)); }
  // (end of free tariff)

  // ---- hooks the page publishes ----
  Task<void> _trayAction(std::string key) override { return tray_._trayAction(std::move(key)); }
  void _syncDesktopTray(const std::string& languageCode) override {
    tray_._syncDesktopTray(languageCode);
  }
  Task<bool> _selectVpnFromPush(std::string serviceId) override {
    return hooks_._selectVpnFromPush(std::move(serviceId));
  }
  // stillWanted is a callback and not a bool, so the question can be asked afresh after a wait.
  Task<bool> _selectOwnedVpnFromPush(std::string serviceId, AccountRequestScope scope,
                                     std::function<bool()> stillWanted) override {
    return hooks_._selectOwnedVpnFromPush(std::move(serviceId), std::move(scope),
                                          std::move(stillWanted));
  }
  Task<bool> _switchProtocolForOskel(ActiveService service, VPNProtocolType protocol,
                                     OskelSwitchArgs args = {}) override {
    return hooks_._switchProtocolForOskel(std::move(service), protocol, std::move(args));
  }
  std::optional<std::string> _selectedServiceIdForOskel() override {
    return hooks_._selectedServiceIdForOskel();
  }
  NopayHomeHooks& _nopay() override { return hooks_._nopay(); }
  bool _storeReviewMoment() override { return hooks_._storeReviewMoment(); }
  // The store's restore offer after the next frame, while still signed in (none on this desktop).
  void _offerStoreRestore() override {
    // Signed out already: no callback is queued at all.
    if (!MyAPI::auth()) return;
    // The user may sign out or the page may go before the frame ends, so everything is tested
    // again inside. The order matters: alive is a captured copy and can be read when this is gone,
    // whereas mounted() needs the object.
    addPostFrameCallback([this, alive = alive()] {
      if (alive && mounted() && MyAPI::auth()) seams().offerStoreRestore();
    });
  }
  Task<void> _openAuthPage(bool signUp = false,
                           std::optional<LoginAutoStart> autoStart = std::nullopt) override {
    return openAuthPage(this, signUp, autoStart);
  }
  bool _splitPinsKestrix(const ActiveService* service) override {
    return choice_._splitPinsKestrix(service);
  }
  // (end of hooks)

  // ---- listeners ----
  void _onStatusDesign() override { listeners_._onStatusDesign(); }
  void _onServicesChanged() override { listeners_._onServicesChanged(); }
  void _onAccountChanged() override { listeners_._onAccountChanged(); }
  void _onNetworkBack() override { listeners_._onNetworkBack(); }
  void _onNetworkOrWake() override { listeners_._onNetworkOrWake(); }
  void _onUpdaterReconnect() override { listeners_._onUpdaterReconnect(); }
  void _onBusinessChanged() override { listeners_._onBusinessChanged(); }
  void _onCorporateDeviceRevoked() override { listeners_._onCorporateDeviceRevoked(); }
  void _onConnectionHistoryChanged() override { listeners_._onConnectionHistoryChanged(); }
  void _onPurchasedServiceIntentChanged() override {
    listeners_._onPurchasedServiceIntentChanged();
  }
  void _onAutofixTriggerChanged() override { listeners_._onAutofixTriggerChanged(); }
  void _onSplitDismissChanged() override { listeners_._onSplitDismissChanged(); }
  // (end of listeners)

  // ---- connection check from home ----
  Task<void> _openConnectionCheck() override {
    // The protocol list is worked out at the call and passed along, so check_ gets it as it stands
    // now.
    return check_._openConnectionCheck(choice_._availableProtocols());
  }
  Task<void> _applyConnectionCheckAdvice(ConnectionCheckAdvice advice) override {
    return check_._applyConnectionCheckAdvice(advice);
  }
  // (end of connection check)

  // ---- automatic fixer ----
  Task<void> _openAutofix(std::string entry) override {
    return autofix_._openAutofix(std::move(entry));
  }
  // The result has three states: empty, false and true. A bare if (result) only tells whether
  // there is a value and passes for a contained false too, so look at the value separately.
  Task<std::optional<bool>> _autofixReconnect(HomeAutofixOwnerPtr owner,
                                              AutofixReconnectArgs args = {}) override {
    return reconnectRun_._autofixReconnect(std::move(owner), std::move(args));
  }
  Task<bool> _autofixForceStop(HomeAutofixOwnerPtr owner,
                               DisconnectSource source = DisconnectSource::autofix) override {
    return autofix_._autofixForceStop(std::move(owner), source);
  }
  // restore has no default, so the caller has to decide it each time; respectDeadTunnel is on
  // unless switched off.
  Task<void> _autofixCloseWindow(std::shared_ptr<AutofixOffWindow> window, bool restore,
                                 bool respectDeadTunnel = true) override {
    return autofix_._autofixCloseWindow(std::move(window), restore, respectDeadTunnel);
  }
  AutofixOnHome& autofix() { return autofix_; }
  // (end of automatic fixer)

 private:
  // Members are built from top to bottom and destroyed in reverse. With the model and the engine
  // pointer above the modules, both exist before the first module and outlive the last, so keep
  // them here.
  HomeModel model_;
  // Null until initState, so no module constructor may call engine().
  std::shared_ptr<HomeEngine> engine_;
  // The modules receive *this while the page state is still under construction. Their constructors
  // may store the reference but must not call operations that end in a module declared further
  // down, which does not exist yet.
  HomeLifecycle lifecycle_{*this};
  ServicesPoll poll_{*this};
  SuspendedServicesLoader suspended_{*this};
  ServiceSelection selection_{*this};
  AddServerFlow addServer_{*this};
  HomeError error_{*this};
  MainControlState control_{*this};
  ConnectionWait wait_{*this};
  DisconnectOperation disconnect_{*this};
  ConnectOperation connect_{*this};
  ProtocolChoice choice_{*this};
  ProtocolSwitch switch_{*this};
  TunnelMove move_{*this};
  HomeTunnelHealth health_{*this};
  HomeNoticeBar notice_{*this};
  LiveStatusSync live_{*this};
  AutoResumeDriver resume_{*this};
  HomeDaemonWatch daemon_{*this};
  LaunchRestore launch_{*this};
  HomeNotices notices_{*this};
  // free tariff modules
  HomeFreeOffers freeOffers_{*this, *this};

  // hooks modules
  HomeTray tray_{*this};
  HomeHooks hooks_{*this};

  // listeners modules
  HomeListeners listeners_{*this};

  // connection check modules
  ConnectionCheckOpener check_{*this};

  // automatic fixer modules
  AutofixOnHome autofix_{*this};
  // The last module declared and so the first destroyed: no destructor of a module above may end
  // up in _autofixReconnect.
  AutofixReconnectRun reconnectRun_{*this};

  int rebuilds_ = 0;
};

}  // namespace quelvo
