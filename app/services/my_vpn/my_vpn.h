#pragma once
// MyVPN: the process-wide tunnel controller. Static operations over one replaceable instance of
// state (`MyVPN::resetForTest`), all on the event loop, so there are no locks: every owned
// operation captures the intent revision, the account revision and the token owner before its
// first wait and checks them after every wait.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/scheduler.h"
#include "foundation/serial_chain.h"
#include "foundation/task.h"
#include "models/active_service.h"
#include "models/relay_routing_rule.h"
#include "models/vpn_protocol_type.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_vpn/connect_result.h"
#include "services/my_vpn/daemon_reply.h"
#include "services/my_vpn/disconnect_source.h"
#include "services/my_vpn/kestrix_setting_apply.h"
#include "services/my_vpn/linux_app_routes.h"
#include "services/my_vpn/tunnel_status.h"

namespace quelvo {

class LinuxDaemonVPNProtocol;
using VpnEnginePtr = std::shared_ptr<LinuxDaemonVPNProtocol>;
class VPNConfigurationApplyAttempt;
using ApplyAttemptPtr = std::shared_ptr<VPNConfigurationApplyAttempt>;
class SwitchHold;
using SwitchHoldPtr = std::shared_ptr<SwitchHold>;
struct ServiceSwitchArgs;

// A caller's condition: an absent one, or one that answers none, counts as true where the
// operation says so.
using TunnelTest = std::function<std::optional<bool>()>;
// An absent test, or one that answers none, holds; one that throws does not.
bool tunnelTestHolds(const TunnelTest& test);
// An absent test holds; otherwise only an answer true counts.
bool tunnelTestAnswersTrue(const TunnelTest& test);

constexpr auto kStatusProbeBudget = std::chrono::seconds(6);
constexpr auto kStopConfirmLimit = std::chrono::seconds(15);
constexpr auto kStopPollInterval = std::chrono::milliseconds(300);
constexpr auto kDropAutoRestoreWait = std::chrono::seconds(5);
constexpr auto kReconnectHoldSettle = std::chrono::seconds(15);
constexpr auto kOrphanedHoldIdle = std::chrono::seconds(5);

inline constexpr const char* kActiveServiceIdKey = "vpn.active_service_id";
inline constexpr const char* kActiveProtocolKey = "vpn.active_protocol";
inline constexpr const char* kPreferredProtocolKey = "vpn.preferred_protocol";
inline constexpr const char* kOnDemandServiceIdKey = "vpn.on_demand_service_id";

// Start results that mean an earlier stop is still pending.
inline constexpr const char* kPreferenceMutationNotDrained =
    "Previous VPN preference mutation is not drained";
inline constexpr const char* kShutdownNeedsOwnedStop =
    "Previous VPN shutdown requires a new owned Stop";
inline constexpr const char* kShutdownNotConfirmed = "Previous VPN shutdown is not confirmed";

struct MyVpnState;

// What an owned operation captured before its first wait.
struct TunnelOwnership {
  int64_t intentRevision = 0;
  int64_t accountRevision = 0;
  std::string tokenOwner;
  TunnelTest callerTest;
  std::shared_ptr<MyVpnState> instance;  // a reset of MyVPN supersedes everything

  static TunnelOwnership capture(TunnelTest callerTest = {});
  // The same controller, account revision and token owner.
  bool accountCurrent() const;
  // And the same intent revision.
  bool revisionsCurrent() const;
  // And the caller's test does not answer false.
  bool current() const;
  // And the caller's test answers true.
  bool strictlyCurrent() const;
};

// The queued cleanup of one failed or overtaken start.
struct QueuedNativeCleanupWitness {
  VpnEnginePtr engine;
  AccountRequestScope scope;
  bool confirmed = false;
};

struct OwnedStopRequirement {
  AccountRequestScope scope;
  VpnEnginePtr engine;
};

// A stop function that other platforms record per engine; nothing records one here.
struct PhysicalStop {
  VpnEnginePtr engine;
  std::function<Task<bool>()> stop;
};
struct PhysicalReceipt {
  AccountRequestScope scope;
  int64_t intentRevision = 0;
  std::function<Task<bool>()> stop;
};

// Every field of the controller, with its initial value.
struct MyVpnState {
  // Tunnel identity and intent.
  VPNProtocolType _selectedProtocol = VPNProtocolType::quelvoKestrix;
  VpnEnginePtr _activeEngine;
  std::optional<std::string> activeServiceId;
  int64_t _intentRevision = 0;
  int64_t _lastStopRevision = -1;
  ValueNotifier<int64_t> connectionRevision{0};
  std::optional<ConnectResult> lastConnectResult;
  std::optional<std::string> _pendingConnectedServiceId;
  bool splitTunnelActive = false;
  bool protocolChosenByCustomer = false;
  std::optional<VPNProtocolType> preferredProtocol;

  // Serialisation of starts, stops and preference writes.
  std::optional<Task<void>> _nativeStartTail;
  std::map<uint64_t, Task<void>> _nativeStops;
  uint64_t lastStopTracker = 0;
  bool _shutdownUnconfirmed = false;
  std::optional<PhysicalStop> _pendingPhysicalStop;
  std::map<const LinuxDaemonVPNProtocol*, PhysicalReceipt> _physicalReceipts;
  std::shared_ptr<QueuedNativeCleanupWitness> _queuedCleanupWitness;
  std::optional<OwnedStopRequirement> _ownedStopRequired;
  SerialChain _preferenceTail;
  bool onDemandArmed = false;
  int configurationApplyLeases = 0;

  // Companions and hooks. The watches are the neighbours' own objects, opaque here.
  std::shared_ptr<void> _corporatePolicyWatch;
  std::shared_ptr<void> _corporateWatchTarget;
  std::shared_ptr<void> _serverFamilyWatch;
  std::shared_ptr<void> _serverNodeWatch;
  std::function<ActiveServicePtr()> homeSelectionHook;
  bool _onDemandConnectInFlight = false;

  // The last connect attempt.
  std::optional<std::string> _lastAttemptFailureCode;
  std::optional<std::string> _lastAttemptId;
  std::optional<std::string> _lastAttemptServiceId;
  std::optional<VPNProtocolType> _lastAttemptProtocol;
  std::optional<int64_t> _lastAttemptAccountRevision;
  std::optional<WallTime> _lastAttemptAt;
  std::optional<ConnectResult> _lastAttemptResult;
  std::optional<AccountRequestScope> _lastAttemptScope;
  std::optional<int64_t> _lastAttemptIntentRevision;
};

struct StatusArgs {
  TunnelTest isCurrent;
  bool preserveUnknown = false;
};

struct DisconnectArgs {
  TunnelTest beforeNativeStop;
  bool keepReconnectHold = false;
  DisconnectSource source = DisconnectSource::app;
};

struct BeginDisconnectArgs {
  TunnelTest beforeNativeStop;
  VpnEnginePtr capturedHandler;
  std::optional<PhysicalStop> capturedPhysicalStop;
  TunnelTest ownsCompletion;
  TunnelTest ownsSession;
};

struct SelectionArgs {
  std::optional<std::string> activeServiceId;
  bool avoidFree = false;
  std::optional<std::string> lastConnectedServiceId;
  std::optional<std::string> purchasedServiceId;
};

using ConditionalStop = std::function<Task<bool>()>;

// A connect's options (all optional).
struct ConnectArgs {
  std::optional<VPNProtocolType> protocol;
  std::optional<std::string> kestrixMode;
  bool userInitiated = false;
  ApplyAttemptPtr configurationApply;
  bool freeAllocationPrepared = false;
};

struct LoadConfigurationArgs {
  std::optional<AccountRequestScope> accountScope;
  std::function<bool()> isCurrent;
};

// The premium start text of a service whose list carried only a summary: the daemon enrols itself.
inline constexpr const char* kSummaryOnlyKestrixProfile =
    R"({"protocol":"quelvo-kestrix","profile_schema_version":1,"enrollment_required":true})";
// Between two rungs of the port ladder: this plus 0-599 ms.
constexpr auto kPortLadderPause = std::chrono::milliseconds(400);
// How long a remembered attempt answers the connection check.
constexpr auto kConnectionCheckWindow = std::chrono::seconds(600);

struct KestrixStartSettingArgs {
  // Default: MyVPN::status with preserveUnknown.
  std::function<Task<TunnelStatus>()> readStatus;
  // Default: MyVPN::reconnectIfActive.
  std::function<Task<bool>(std::string serviceId)> reconnect;
  bool kestrixActive = false;
};

// How a switch hold is taken. Only `appGateFallback` acts on this desktop; the others would shape
// a native hold's plan.
struct SwitchHoldArgs {
  bool userInitiated = false;
  bool needsApiInWindow = false;
  bool preEnrolled = false;
  bool appGateFallback = true;
};

constexpr auto kHoldConnectedPoll = std::chrono::milliseconds(250);

// A reconnect's options (all optional).
struct ReconnectArgs {
  ApplyAttemptPtr configurationApply;
  std::optional<int64_t> expectedIntentRevision;
  bool forceReconnect = false;  // accepted; changes nothing
  // Replaces the services fetch; an answer of none falls back to the backend.
  std::function<Task<std::optional<DataOrFailure<ActiveServiceList>>>()> getActiveServices;
  // Replaces the configuration load; an answer of none falls back to loadServiceConfiguration.
  std::function<Task<std::optional<DataOrFailure<ActiveService>>>(ActiveService, VPNProtocolType)>
      loadConfiguration;
  int maxAttempts = 3;
  std::function<void()> onSuperseded;
  bool preserveLiveKestrix = false;  // accepted; changes nothing on this desktop
  std::optional<std::string> replacementServiceId;
  // Picks the protocol of the target service; none falls back to the preferred one.
  std::function<std::optional<VPNProtocolType>(const ActiveService&)> resolveProtocol;
  Duration retryDelay = std::chrono::seconds(2);
  bool userInitiated = false;
  bool wasActiveBeforeSave = false;
};

using ApplyStopHook =
    std::function<Task<bool>(DisconnectSource, std::function<void(int64_t)> onRevision)>;

class MyVPN {
 public:
  MyVPN() = delete;

  static MyVpnState& state();
  static std::shared_ptr<MyVpnState> _instance();
  // A fresh controller: every field at its initial value. Operations still running keep the old
  // one and change nothing of the new.
  static void resetForTest();

  static const ValueNotifier<int64_t>& connectionRevision() { return state().connectionRevision; }

  // ---- state and service selection ----
  static bool canConnect(const ActiveService& service,
                         std::optional<VPNProtocolType> protocol = std::nullopt);
  static std::optional<VPNProtocolType> _resolveExactProtocol(const ActiveService& service,
                                                              VPNProtocolType protocol);
  // The protocol a service would run: forced to the premium one for split tunnelling.
  static std::optional<VPNProtocolType> protocolForService(const ActiveService& service,
                                                           std::optional<VPNProtocolType> protocol);
  static std::vector<VPNProtocolType> availableProtocolsForService(const ActiveService* service);
  static bool corporateConnectUsesKestrix(const ActiveService& service, VPNProtocolType selected,
                                          std::optional<VPNProtocolType> protocol = std::nullopt);
  static std::optional<std::string> connectBlockedReasonKey(
      const ActiveService& service, std::optional<VPNProtocolType> protocol);
  static std::optional<std::string> unsupportedProtocolsReasonKey(const ActiveService& service);
  static std::string _kestrixUnavailableReasonKey();
  static ActiveServicePtr resolveSelectedService(std::optional<VPNProtocolType> protocol,
                                                 const ActiveServicePtr& current,
                                                 const ActiveServiceList& services,
                                                 const SelectionArgs& args = {});
  static std::optional<std::string> pinnedServiceId(const std::optional<std::string>& id,
                                                    const ActiveServiceList& services, bool pin);
  static std::optional<std::string> kestrixExclusionServiceId();
  static std::optional<VPNProtocolType> activeProtocolType();
  static Task<void> loadPreferredProtocol();
  static void rememberPreferredProtocol(VPNProtocolType protocol);
  static void clearPreferredProtocol();
  static bool connectNeedsApiInWindow(const ActiveService& service,
                                      std::optional<VPNProtocolType> protocol, bool preEnrolled,
                                      bool userInitiated);
  static bool shouldSwitchKestrixNodeInPlace(const VpnEnginePtr& engine,
                                             const std::string& nodeAddress);
  static void trace(const std::string& text);
  static bool _credentialsCurrent(const AccountRequestScope& scope, bool hadCredentials);

  // ---- status and live probe ----
  static const std::vector<VPNProtocolType>& _statusProbeOrder();
  static Task<TunnelStatus> status(StatusArgs args = {});
  // The app's one way to the daemon beyond the tunnel: a method call answered by its reply (never
  // throws). Without a time-out the method's own applies.
  static Task<DaemonReply> callDaemon(std::string method,
                                      std::optional<nlohmann::ordered_json> params = std::nullopt,
                                      std::optional<Duration> timeout = std::nullopt);
  static Task<std::string> liveProbe(TunnelTest isCurrent);
  static Task<bool> waitUntilDisconnected(Duration limit, TunnelTest isCurrent,
                                          VpnEnginePtr stoppedHandler = nullptr);
  // The daemon's own tunnel state, whatever protocol it runs; unknown after 6 s.
  static Task<TunnelStatus> _ownedDisconnectStatus(VpnEnginePtr engine);
  static bool isKillSwitchBlocked() { return false; }

  // ---- stopping ----
  static Task<bool> disconnect(DisconnectArgs args = {});
  static Task<bool> _beginDisconnect(DisconnectSource source, BeginDisconnectArgs args = {});
  static Task<bool> stopProtocolHandler(VpnEnginePtr engine, DisconnectSource source);
  static ConditionalStop captureConditionalStop(VpnEnginePtr engine, TunnelTest condition,
                                                std::string serviceId,
                                                DisconnectSource source = DisconnectSource::app);
  static ConditionalStop captureCurrentConditionalStop(
      TunnelTest condition, std::string serviceId, DisconnectSource source = DisconnectSource::app);
  static Task<void> _rememberActive(std::optional<std::string> serviceId,
                                    std::optional<VPNProtocolType> protocol);
  static Task<bool> _mutatePreferences(std::function<bool()> mayMutate,
                                       std::function<Task<void>()> mutation);
  static Task<void> _writeOnDemandService(std::optional<std::string> serviceId);
  static std::string _ms(MonoTime start);

  // ---- unconfirmed stops and the queued cleanup ----
  static void _confirmedNativeStop(const VpnEnginePtr& engine, const AccountRequestScope& scope);
  static Task<bool> _confirmQueuedNativeStop(VpnEnginePtr engine, AccountRequestScope scope);
  static Task<bool> _stopExpiredNativeAttempt(VpnEnginePtr engine);
  static Task<bool> _everyEngineDisconnected(TunnelTest isCurrent);
  static bool isPreviousStopPending(const std::optional<std::string>& message);

  // ---- connecting (my_vpn_connect.cpp) ----
  // True when the tunnel started; why not is left in lastConnectResult.
  static Task<bool> connectService(ActiveService service, ConnectArgs args = {});
  static Task<bool> connectServiceHeld(ActiveService service, ApplyAttemptPtr attempt);
  static ApplyAttemptPtr beginOwnedConfigurationApply(TunnelTest isCurrent = {});
  static Task<DataOrFailure<ActiveService>> loadServiceConfiguration(
      ActiveService service, VPNProtocolType protocol, LoadConfigurationArgs args = {});
  static Task<AppRoutes> appRouteExitsFor(ActiveService service);
  static ApplyStopHook _captureConfigurationAttemptStop(
      ApplyAttemptPtr attempt, int64_t accountRevision, VpnEnginePtr engine, int64_t intentRevision,
      std::optional<std::string> previousServiceId, std::string serviceId);

  // ---- native start and port ladder (my_vpn_native_start.cpp) ----
  static Task<ConnectResult> _runNativeStart(VpnEnginePtr engine, std::function<bool()> isCurrent,
                                             std::function<bool()> ownsCompletion,
                                             std::function<Task<ConnectResult>()> start);
  static Task<ConnectResult> _connectWithPortLadder(
      AccountRequestScope scope, std::optional<std::string> owner, std::string text,
      VpnEnginePtr engine, std::function<bool()> isCurrent, std::function<void()> tryMarker,
      VPNProtocolType protocol, std::string serviceId);

  // ---- attempt report and last attempt (my_vpn_attempt_report.cpp) ----
  static void _reportConnectAttempt(const AccountRequestScope& scope,
                                    const std::optional<std::string>& owner, int64_t port,
                                    std::function<bool()> current,
                                    std::function<bool()> tryOwnership, VPNProtocolType protocol,
                                    const ConnectResult& result, const std::string& serviceId,
                                    WallTime startedAt);
  static std::optional<ConnectResult> connectionCheckResultFor(const std::string& serviceId,
                                                               VPNProtocolType protocol);
  static VPNProtocolType connectionCheckProtocol(const ActiveService* service,
                                                 VPNProtocolType protocol);
  // An attempt id that was never taken (an early failure came first) stays as none.
  static std::map<std::string, std::optional<std::string>> oskelLocalFailureContext(
      const std::string& state);
  static std::optional<std::string> latestFreeSessionId();

  // ---- switch and check holds (my_vpn_holds.cpp) ----
  // Never fails: a hold without a gate when the tunnel is down or the status cannot be read.
  static Task<SwitchHoldPtr> holdForSwitch(const ActiveService& service,
                                           std::optional<VPNProtocolType> protocol,
                                           SwitchHoldArgs args = {});
  // The switch of a live tunnel to a service, with this controller's holds (service_switch.cpp).
  static Task<void> switchToService(ServiceSwitchArgs args);
  // A connection check's hold: never an app gate.
  static Task<SwitchHoldPtr> holdForCheck(const ActiveService& service,
                                          std::optional<VPNProtocolType> protocol);
  static Task<void> endCheckHold(SwitchHoldPtr hold);
  static Task<void> _finishSwitchHold(SwitchHold& hold, bool owned);
  // True when the tunnel reads connected within kReconnectHoldSettle.
  static Task<bool> _awaitConnectedForHold();

  // ---- reconnecting an active tunnel (my_vpn_reconnect.cpp) ----
  // True when this run connected the target; a tunnel of another service, a split tunnel or a
  // superseded run answer false.
  static Task<bool> reconnectIfActive(std::string serviceId, ReconnectArgs args = {});

  // ---- premium start setting and recovery hooks (my_vpn_kestrix_hooks.cpp) ----
  static Task<KestrixSettingApply> applyKestrixStartSetting(KestrixStartSettingArgs args = {});
  // True when a replacement profile was enrolled; otherwise the cached one is dropped.
  static Task<bool> prepareKestrixRecovery(std::string serviceId, std::function<bool()> isCurrent);
  static Task<bool> resumeKestrixRenewal();

  // ---- restore at launch and server change follow-up (my_vpn_restore.cpp) ----
  // Takes over the tunnel the daemon kept running for the stored service, or forgets it.
  static Task<void> restoreActiveService();
  static Task<bool> reconcileAutoRestoreOnLaunch();
  static Task<void> dropAutoRestoreBounded(std::string serviceId);
  static Task<bool> followNodeChange(std::string serviceId,
                                     std::optional<bool> kestrixActive = std::nullopt);
  static Task<bool> _nodeWatchLive(std::string serviceId);
  // Builds the server node and family watches once and feeds them every services list.
  static void installServerFamilyWatch();

  // ---- free service leases (my_vpn_free_lease.cpp) ----
  static bool isFreeServiceLeaseExpired(const ActiveService& service);
  static bool _isFreeLeaseEnrollmentExpired(const std::optional<std::string>& message,
                                            ConnectResultReason reason);

  // ---- company watch, split tunnel, on-demand (my_vpn_policy_gate.cpp, split/, on_demand) ----
  // Cancels the company watch and, for a company service, watches it under these revisions.
  static Task<bool> _watchCorporatePolicy(ActiveService service, int64_t accountRevision,
                                          int64_t version, int64_t intentRevision,
                                          VpnEnginePtr engine, bool checkImmediately = false);
  // One xray tunnel that routes the rules' domains and addresses through their exit services.
  static Task<bool> connectSplitTunnel(ActiveServiceList services,
                                       std::vector<RelayRoutingRule> rules);
  // After the kill switch was turned on: makes sure the tunnel runs. One run at a time.
  static Task<bool> connectForOnDemand();
  static ActiveServicePtr onDemandTarget(const ActiveServiceList& services,
                                         const std::optional<std::string>& firstId,
                                         const std::optional<std::string>& secondId);

 private:
  struct StopContext;
  static Task<bool> _disconnectOwned(std::shared_ptr<StopContext> context);
};

}  // namespace quelvo
