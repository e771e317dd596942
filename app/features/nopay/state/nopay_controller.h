#pragma once
// The one controller of a trial session: it starts a trial end to end (base race, start,
// stored credentials, doors, checks, key, pick, confirm, deadline), keeps the running session
// in step with the server and the daemon's tunnel, extends and stops it, handles its end once
// with the post-end check and reports, and takes a stored trial up again after a restart.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/nopay/api/nopay_bases.h"
#include "features/nopay/identity/nopay_identity.h"
#include "features/nopay/models/nopay_error.h"
#include "features/nopay/models/nopay_offer.h"
#include "features/nopay/native/nopay_native.h"
#include "features/nopay/pick/nopay_pick_types.h"
#include "features/nopay/precheck/other_vpn_detector.h"
#include "features/nopay/state/nopay_clock.h"
#include "features/nopay/state/nopay_end_trace.h"
#include "features/nopay/state/nopay_machine.h"
#include "foundation/lifetime.h"
#include "foundation/notifier.h"
#include "foundation/task.h"

namespace quelvo {

class NopayObservedApi;
class NopayPicker;
class NopayEvents;
class NopayTrialStore;
class NopayNative;
class NopayKeyProvider;
class NopayInstallKey;
class NopayChecks;
class NopayDoorList;
class NopayTxtLookup;

enum class NopayBusy { none, starting, picking, stopping };

// What the caller hands to `startTrial`.
struct NopayStartParams {
  NopayOffer offer;
  NopayPriceShown priceShown;
  std::string attemptId;
  // A fresh offer, asked once on "offer_stale".
  std::function<Task<NopayOffer>()> refreshOffer;
  // The user accepted the warning about another VPN.
  bool otherVpnAccepted = false;
  // Handed to the picker as its `onMeasured` (starts from the quiz only).
  std::function<Task<std::optional<NopayPickPlan>>(NopayPickMeasurement)> onMeasured;
};

// `otherVpn` is kept for the callers' switches; `startTrial` never answers it.
enum class NopayStartOutcomeKind { connected, refused, otherVpn, pickFailed, unreachable, busy };

struct NopayStartOutcome {
  NopayStartOutcomeKind kind = NopayStartOutcomeKind::busy;
  std::optional<NopayError> error;      // with `refused`
  std::optional<NopayPickResult> pick;  // with `connected` and `pickFailed`
  std::optional<OtherVpnDetection> otherVpn;
};

// The collaborators; each must outlive the controller.
struct NopayControllerParts {
  NopayObservedApi& api;
  NopayPicker& picker;
  NopayEvents& events;
  NopayTrialStore& store;
  NopayNative& native;
  NopayClock& clock;
  NopayKeyProvider& keys;
  NopayInstallKey& installKey;
  NopayChecks& checks;
  NopayPostEndNet& postEndNet;
  NopayDoorList& doors;
  OtherVpnDetector& otherVpn;
  NopayClientInfo info;
  NopayTxtLookup& txt;
  bool machineIdOn = true;
  // The machine id's digest; by default read from the operating system.
  std::function<std::optional<std::string>()> machineId;
};

class NopayController : public ChangeNotifier {
 public:
  static constexpr std::chrono::seconds cancelStopBudget{5};
  static constexpr std::chrono::seconds stopServerBudget{15};
  static constexpr std::chrono::seconds kHousekeepingPeriod{1};
  static constexpr int kRefreshEveryTicks = 120;
  static constexpr std::chrono::seconds kStatusSyncDelay{5};
  static constexpr std::chrono::seconds kPostEndDelay{3};
  static constexpr int64_t kBonusThresholdS = 600;
  static constexpr int64_t kStoredTrialMaxAgeMs = 691'200'000;  // 8 days
  static constexpr int64_t kNativeEndMaxAgeMs = 30 * 60 * 1000;

  explicit NopayController(NopayControllerParts parts);
  ~NopayController() override;

  // ---- start, restore and resume (nopay_controller.cpp) ----
  Task<NopayStartOutcome> startTrial(NopayStartParams params);
  void cancelPick();
  Task<void> restore();
  void resumeSession(NopayDeadlineResult confirm);
  static std::string startErrCode(NopayErrorCode code);

  // ---- running, extend, stop and end (nopay_controller_run.cpp) ----
  Task<void> refreshStatus(std::function<void(const TrialStatus&)> onAccepted = {});
  // The extension; a failed deadline push after it was applied is `pushFailure`.
  struct ExtendOutcome {
    NopayExtend answer;
    std::exception_ptr pushFailure;
  };
  Task<std::optional<ExtendOutcome>> extend();
  Task<void> stopTrial(NopayStopReason reason);
  Task<void> endSeen();
  Task<void> closeEnded();
  Task<void> onResume();
  bool keepCardOpen() const;
  std::optional<int64_t> remainingSeconds() const;
  bool bonusWindowOpen() const;
  // A status answered outside the controller's own requests (flow B's heartbeats).
  void applyStatus(const TrialStatus& status) { _apply(status); }
  // Thresholds crossed after the listener subscribed.
  [[nodiscard]] Subscription listenWarnings(std::function<void(int64_t)> listener);
  void dispose();

  const NopayState& state() const { return state_; }
  NopayBusy busy() const { return busy_; }
  const std::vector<int64_t>& thresholds() const { return thresholds_; }
  bool disposed() const { return disposed_; }
  bool endWorkDone() const { return endWorkDone_; }
  bool endClosed() const { return endClosed_; }
  const NopayCountdown& countdown() const { return countdown_; }

 private:
  struct Warnings;

  void _setState(NopayState state);
  void _setBusy(NopayBusy busy);
  void _apply(const TrialStatus& status);
  void _pushDeadline(int64_t deadlineMs);
  void _beginRunning(bool resumed = false);
  void _listenToTunnel();
  Task<void> _onSelfStopped(NopayTunnelSelfStopped event);
  Task<void> _refreshDoorsFromDns();
  Task<NopayStartOutcome> _startRest(const NopayStartParams& params, bool accepted);
  Task<NopayStart> _requestStart(const NopayStartParams& params, const NopayDeviceIdentity& id,
                                 const NopayRaceResult& race, const OtherVpnDetection& other);
  Task<void> _finishConnection(const NopayPickResult& result, const NopayStart& start);
  Task<void> _closeCancelledPick();
  void _dropPostEnd();
  std::optional<std::string> _machineId() const;
  void _log(std::string name, NopayJson props);
  static NopayPickResult cancelledPick();

  void _housekeeping();
  void _fail(const NopayError& error);
  void _onEnded(bool wasRunning);
  Task<void> _endWork(Task<bool> stopping, uint64_t generation, std::optional<int64_t> trialId);
  Task<void> _reportNativeEnd(std::optional<int64_t> trialId);
  Task<void> _postEndFired(uint64_t generation, std::optional<int64_t> trialId);
  Task<void> _postEndMeasurement();
  void _endAttemptWhenDue();
  // Clears the stored trial; a failure is only logged ("<which> trial not cleared").
  Task<void> _clearStoredTrial(const char* which);
  void _stopTimers();
  void _closeWarnings();
  Task<bool> _stopTunnel();

  NopayControllerParts parts_;
  RealNopayScheduler scheduler_;
  NopayEndTraceLedger ledger_;
  std::shared_ptr<Warnings> warnings_;
  NopayCountdown countdown_;

  NopayState state_ = NopayState::initial();
  NopayBusy busy_ = NopayBusy::none;
  std::vector<int64_t> thresholds_{120, 60};
  bool cancelled_ = false;
  uint64_t endGeneration_ = 0;
  int housekeepingCount_ = 0;
  bool disposed_ = false;
  bool endWorkDone_ = false;
  bool endClosed_ = false;
  NopayCancelPtr housekeepingTimer_;
  NopayCancelPtr syncTimer_;
  NopayCancelPtr postEndTimer_;
  NopayCancelPtr nativeEndTimer_;  // the post-end check of a self-stop found later
  Subscription tunnelSubscription_;
  bool listening_ = false;
  LifetimeGuard guard_;
};

}  // namespace quelvo
