#pragma once
// The controller fields of the home page, one struct per group, with their initial values. Counters
// named ...Serial, ...Operation, ...Revision or ...Generation only grow.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "models/active_service.h"
#include "models/checkout_orders.h"
#include "models/free_vpn_capabilities.h"
#include "models/vpn_protocol_type.h"
#include "pages/home/home_poll_policy.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/data_or_failure.h"
#include "widgets/home/connect_state.h"

namespace quelvo {

// Who a home error belongs to: shown and kept only while this origin is current.
struct HomeErrorOrigin {
  AccountRequestScope scope;
  bool signedIn = false;
  bool silent = false;
  // The notice origin: the account as it was when the origin was taken.
  int64_t accountRevision = 0;
  std::string tokenOwner;

  static std::shared_ptr<const HomeErrorOrigin> capture(bool silent = false);
  bool isCurrent() const;
};
using HomeErrorOriginPtr = std::shared_ptr<const HomeErrorOrigin>;

// Values kept per service object for as long as that object lives (identity, not id).
template <class V>
class WeakServiceTable {
 public:
  const V* find(const ActiveServicePtr& service) const {
    auto it = entries_.find(service.get());
    if (!service || it == entries_.end() || it->second.first.expired()) return nullptr;
    return &it->second.second;
  }
  void set(const ActiveServicePtr& service, V value) {
    if (!service) return;
    // An entry left at this address by a service that is gone belongs to that one: replaced.
    entries_.insert_or_assign(service.get(), std::pair{std::weak_ptr(service), std::move(value)});
    if (entries_.size() > 2 * kept_ + 16) prune();
  }
  size_t liveCount() const {
    size_t n = 0;
    for (const auto& [at, e] : entries_) n += !e.first.expired();
    return n;
  }

 private:
  void prune() {
    std::erase_if(entries_, [](const auto& e) { return e.second.first.expired(); });
    kept_ = entries_.size();
  }
  // By address, so a look-up costs the same for an account of thousands of services.
  std::map<const ActiveService*, std::pair<std::weak_ptr<const ActiveService>, V>> entries_;
  size_t kept_ = 0;
};

struct OperationSnapshot {
  std::string owner;
  int64_t revision = 0;
  bool operator==(const OperationSnapshot&) const = default;
};

using ServicesRead = DataOrFailure<ActiveServiceList>;

struct HomeLifecycleFields {
  bool _wasBackgrounded = false;
  bool _inBackground = false;
  bool _appInactive = false;
  TimerHandle _pollTimer;
};

struct HomeConnectFields {
  ConnectState connectState = ConnectState::disconnect;  // written only through its setter
  std::optional<WallTime> _connectingSince;              // wall time: a sleep counts
  bool _connectPressed = false;
  bool _connectInFlight = false;
  bool _ownConnectPending = false;
  bool _waitingForConnection = false;
  bool _switching = false;
  bool _killSwitchBlocked = false;
  int64_t _connectOperation = 0;
  int64_t _userActionSerial = 0;
  int64_t _tunnelChangeSerial = 0;
  int64_t _connectionWaitSerial = 0;
  std::function<bool()> _connectOwnership;  // the latest admitted connect still owns the screen
  std::function<bool()> _connectionWaitCurrent;  // the running connection wait's test
  std::optional<int64_t> _stuckStopWait;
  bool _watchdogRetried = false;
  bool _freeFallbackRunning = false;
  bool _reconnectAfterDisconnect = false;
  bool _stopDuringSwitch = false;
  bool _reconnectingInPlace = false;
  std::optional<WallTime> _reconnectingSince;  // wall time: a sleep counts
  int _reconnectChecks = 0;
  bool _reconnectWatchArmed = false;
  bool _tunnelDropped = false;
  VPNProtocolType _selectedProtocol = VPNProtocolType::quelvoKestrix;
  TimerHandle _tunnelPollTimer;
  TimerHandle _networkCheckTimer;
  TimerHandle _tunnelNoticeTimer;
};

struct HomeProtocolFields {
  std::optional<std::string> _autoProtocolServiceId;  // the service the last automatic sync saw
  std::set<std::string> _catalogAvailableIds;
  std::set<std::string> _catalogIpv6UnsupportedIds;
};

struct HomeErrorFields {
  std::optional<std::string> _homeError;  // already translated
  HomeErrorOriginPtr _homeErrorOrigin;
  int64_t _homeErrorSerial = 0;
  bool _vpnPermissionDenied = false;
  // A switch or move that could not stop the old tunnel, and what it was about.
  std::optional<std::string> _switchError;  // a translation key
  std::string _switchStopFailedKey = "protocol_switch_stop_failed";
  std::optional<std::string> _switchStopServiceId;
  std::optional<VPNProtocolType> _switchStopTarget;
  std::optional<VPNProtocolType> _switchStopFrom;
  bool _tunnelDownSinceStopFailed = false;
};

struct HomeServicesFields {
  ActiveServiceList _services;
  bool _servicesLoading = true;
  bool _servicesLoadedOnce = false;
  bool _servicesRefreshing = false;
  std::optional<Task<void>> _revalidation;
  bool _revalidateAgain = false;
  std::function<bool()> _revalidateAgainOwnsError;
  std::shared_ptr<std::function<bool()>> _refreshOwnsClearedError;
  TimerHandle _servicesFetchTimeout;
  std::optional<Completer<ServicesRead>> _servicesFetch;
  int64_t _servicesRevision = 0;
  int _fastPollsLeft = 0;
  HomePollPolicy _pollPolicy;
  int _ticksSinceRevalidate = 0;
};

struct HomeSelectionFields {
  ActiveServicePtr _selectedService;
  bool _customerChoseService = false;
  WeakServiceTable<OperationSnapshot> _operationSnapshots;
  WeakServiceTable<AccountRequestScope> _serviceScopes;
  TimerHandle _purchaseHoldTimer;
  bool _purchaseServicesFailed = false;
  bool _ipFamilyChanging = false;
  int64_t _listEpoch = 0;
  int64_t _splitRoutesSerial = 0;  // each opening of the split editor takes the next number
};

struct HomeSuspendedFields {
  std::vector<SuspendedService> _suspendedServices;
  int64_t _suspendedSectionKey = 0;  // a fresh section for each new sign-in
  std::optional<AccountRequestScope> _suspendedScope;
  int64_t _suspendedGeneration = 0;
  bool _suspendedLoading = true;
  bool _suspendedFailed = false;
  bool _suspendedRetrying = false;
  std::optional<int64_t> _suspendedRevision;
  std::optional<std::string> _suspendedOwner;
};

struct HomeTrialFields {
  std::optional<nlohmann::json> _windowTrialOffer;
  bool _trialDismissed = false;
  int64_t _accountLoadGeneration = 0;
  bool _hasSavedFree = false;
  bool _freeReady = false;
  ActiveServicePtr _savedFreeService;
  std::string _vpnSource = "all";
  // The free tariff as the last load read it (none: unread, failed, or another account).
  FreeVpnCapabilitiesPtr _freeCapabilities;
  std::optional<std::string> _domesticCountryCode;  // two capital letters
  // The upsell whose payment route was last asked for, and that answer (compared by identity).
  FreeUpsellPtr _routeUpsellSource;
  FreeUpsellPtr _routeUpsell;
};

class TunnelNetworkCheck;

// Following the engine between home's own operations: the live sync, the resume and the health
// checks.
struct HomeFollowFields {
  bool _liveSyncRunning = false;
  int _liveMismatchCount = 0;
  std::optional<int64_t> _reconnectingSeconds;
  std::optional<WallTime> _resumeOffSince;
  bool _resolvingTunnelMismatch = false;
  bool _tunnelHealthInRecovery = false;
  // The check a network change or wake-up started; the verification it asks for takes it.
  std::shared_ptr<TunnelNetworkCheck> _networkCheck;
};

class NopayHomeHooks;

// The hooks the page publishes (push selection, the assistant's switch, the trial's hooks).
struct HomeHookFields {
  // Replaced by every push selection: only the latest may apply what it read.
  std::shared_ptr<const int> _pushSelectToken;
  // Built the first time it is read.
  std::shared_ptr<NopayHomeHooks> _nopay;
  // The view's sheet motion (open fully, or back to the bottom stop) while the view is built.
  std::function<Task<void>(bool open)> _animateSheet;
};

// The connection check opened from home.
struct HomeCheckFields {
  int64_t _connectionCheckSerial = 0;  // each opening takes the next number
};

// The automatic fixer on home and its reconnect run.
struct AutofixOffWindow;
struct HomeAutofixFields {
  // The check window, at most one.
  std::shared_ptr<AutofixOffWindow> _autofixWindow;
};

struct HomeModel {
  HomeLifecycleFields lifecycle;
  HomeFollowFields follow;
  HomeConnectFields connect;
  HomeProtocolFields protocol;
  HomeErrorFields error;
  HomeServicesFields services;
  HomeSelectionFields selection;
  HomeSuspendedFields suspended;
  HomeTrialFields trial;
  HomeHookFields hooks;
  HomeCheckFields check;
  HomeAutofixFields autofix;
};

}  // namespace quelvo
