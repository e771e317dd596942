// The controller's data, status application, the start of a trial, its restoration at launch and
// the resumption of a session; the running session and its end are in nopay_controller_run.cpp.
#include "features/nopay/state/nopay_controller.h"

#include <algorithm>
#include <map>

#include "features/nopay/api/nopay_observed_api.h"
#include "features/nopay/checks/nopay_checks.h"
#include "features/nopay/doors/nopay_door_list.h"
#include "features/nopay/events/nopay_events.h"
#include "features/nopay/identity/nopay_trial_store.h"
#include "features/nopay/models/nopay_answer.h"
#include "features/nopay/native/nopay_keys.h"
#include "features/nopay/pick/nopay_picker.h"
#include "features/nopay/state/nopay_logged_try.h"
#include "foundation/log.h"
#include "foundation/saturating.h"
#include "utils/wall_clock_ms.h"

namespace quelvo {
namespace {

constexpr Logger kNopayControllerLog("nopay");

}  // namespace

// The listeners live in a shared object: the countdown's callback holds it strongly and
// subscriptions hold it weakly, so ending a subscription after the object is gone does nothing.
struct NopayController::Warnings {
  bool closed = false;
  int nextId = 0;
  std::map<int, std::function<void(int64_t)>> listeners;
  void emit(int64_t threshold) {
    if (closed) return;
    // Runs over a copy because a listener may add or remove listeners while it is called. One
    // removed during the round is skipped by the lookup below, and one added waits for the next
    // threshold.
    const auto now = listeners;
    for (const auto& [id, fn] : now) {
      if (listeners.count(id) != 0) fn(threshold);
    }
  }
};

// The countdown takes the clock from parts_ and the hub from warnings_, so both members must be
// declared before countdown_; members are initialised in declaration order.
NopayController::NopayController(NopayControllerParts parts)
    : parts_(std::move(parts)),
      warnings_(std::make_shared<Warnings>()),
      countdown_(parts_.clock, [w = warnings_](int64_t threshold) { w->emit(threshold); }) {}

NopayController::~NopayController() {
  if (!disposed_) dispose();
}

// After disposal neither the state nor the listeners are touched, so late callers need no check of
// their own for this call.
void NopayController::_setState(NopayState state) {
  if (disposed_) return;
  state_ = std::move(state);
  notifyListeners();
}

void NopayController::_setBusy(NopayBusy busy) {
  if (disposed_) return;
  busy_ = busy;
  notifyListeners();
}

void NopayController::_log(std::string name, NopayJson props) {
  parts_.events.log(std::move(name), std::move(props));
}

// Clearing the map also ends a round of emit() in progress, since its lookup then finds none of
// the remaining ids.
void NopayController::_closeWarnings() {
  warnings_->closed = true;
  warnings_->listeners.clear();
}

Subscription NopayController::listenWarnings(std::function<void(int64_t)> listener) {
  const int id = warnings_->nextId++;
  warnings_->listeners[id] = std::move(listener);
  return Subscription([w = std::weak_ptr<Warnings>(warnings_), id] {
    if (auto hub = w.lock()) hub->listeners.erase(id);
  });
}

// Folds the detailed codes into a few coarse ones for the start event: hosting and minBuild both
// become "denied". _requestStart logs the exact code beside it as the reason, so a code falling to
// "other" can still be told apart there.
std::string NopayController::startErrCode(NopayErrorCode code) {
  using C = NopayErrorCode;
  switch (code) {
    case C::disabled:
    case C::country:
    case C::platform:
    case C::minBuild:
    case C::hasService:
    case C::hosting:
    case C::contractMismatch:
      return "denied";
    case C::busy:
      return "busy";
    case C::used:
      return "used";
    case C::ipLimit:
    case C::attemptsExhausted:
      return "ip_limit";
    case C::serverError:
      return "server_5xx";
    case C::timeout:
    case C::network:
      return "timeout";
    case C::offerStale:
      return "offer_stale";
    default:
      return "other";
  }
}

NopayPickResult NopayController::cancelledPick() {
  return NopayPickResult::refused(NopayPickFailure{NopayPickFailureKind::cancelled, std::nullopt});
}

// Does not wait for the push, so it can be called from plain methods; _finishConnection awaits its
// own push instead, because there the deadline goes out before the session is shown as running.
void NopayController::_pushDeadline(int64_t deadlineMs) {
  spawn(nopayTryLogged("deadline push",
                       [this, deadlineMs] { return parts_.native.setTrialDeadline(deadlineMs); }),
        "nopay deadline push");
}

// Called when a trial start begins and again when a session starts running, so a timer left from
// an earlier end is cancelled before it can act on the new one.
void NopayController::_dropPostEnd() {
  ++endGeneration_;
  if (postEndTimer_) postEndTimer_->cancel();
  postEndTimer_.reset();
}

// Takes a server status through the state machine, publishes the result, then brings the
// countdown, the tunnel's deadline and the end handling into line with it. The old state is copied
// first because the later steps depend on what changed.
void NopayController::_apply(const TrialStatus& status) {
  if (disposed_) return;
  const NopayState old = state_;
  NopayState next = NopayMachine::onStatus(old, status, parts_.clock.now());
  // Only a later expiry on an already active session is held back. If 12:00 is held and an
  // unsynced status says 12:30, the state keeps 12:00 for now; an earlier expiry is taken at once.
  if (old.phase == NopayPhase::active && next.phase == NopayPhase::active && old.expiresAt &&
      next.expiresAt && *next.expiresAt > *old.expiresAt && !status.leaseSynced) {
    // The server may still take the longer lease back: adopt it only once it holds.
    NopayStateUpdate keep;
    keep.expiresAt = old.expiresAt;
    next = next.copyWith(keep);
    if (syncTimer_) syncTimer_->cancel();
    TrialStatus synced = status;
    // Marking the copy as synced makes the delayed call skip this branch and adopt the longer
    // expiry, instead of postponing it again.
    synced.leaseSynced = true;
    syncTimer_ = scheduler_.once(kStatusSyncDelay, [this, synced, alive = guard_.token()] {
      if (!alive || disposed_) return;
      _apply(synced);
    });
  }
  _setState(next);
  // A session that comes back from its end needs its end work done again at the next end, so the
  // marks of the previous one are cleared.
  if (next.phase == NopayPhase::active && old.phase == NopayPhase::ended) {
    endWorkDone_ = false;
    endClosed_ = false;
  }
  bool added = false;
  // The bonus threshold is added once; later statuses that still carry the bonus find it in the
  // list and leave it alone.
  if (status.bonusGranted &&
      std::find(thresholds_.begin(), thresholds_.end(), kBonusThresholdS) == thresholds_.end()) {
    thresholds_.insert(thresholds_.begin(), kBonusThresholdS);
    added = true;
  }
  // An unchanged expiry normally leaves the countdown alone. It is still updated when the
  // countdown is not running or the bonus threshold has just been added, as the countdown holds
  // its own copy of the list.
  if (next.phase == NopayPhase::active && next.expiresAt &&
      (next.expiresAt != old.expiresAt || !countdown_.running() || added)) {
    countdown_.update(*next.expiresAt, thresholds_);
    _pushDeadline(nopayEpochMsOfServerTime(*next.expiresAt));
  }
  // The end is handled on the change into ended, not on repeated ended statuses. The argument is
  // false when there was no phase before, as when a launch finds a trial that is already over.
  if (next.phase == NopayPhase::ended && old.phase != NopayPhase::ended) {
    _onEnded(old.phase != NopayPhase::none);
  }
}

// Sets a flag and tells the picker to cancel; it closes nothing itself. The start coroutine reads
// the flag at its next checkpoint and does the cleaning up there.
void NopayController::cancelPick() {
  if (busy_ != NopayBusy::starting && busy_ != NopayBusy::picking) return;
  cancelled_ = true;
  parts_.picker.cancel();
}

// An unreadable id counts as no id, so the start request goes out without one rather than failing.
std::optional<std::string> NopayController::_machineId() const {
  if (!parts_.machineIdOn) return std::nullopt;
  try {
    return parts_.machineId ? parts_.machineId() : NopayMachineId::current();
  } catch (const std::exception& e) {
    kNopayControllerLog.debug("machine id unreadable: {}", e.what());
    return std::nullopt;
  }
}

// Wraps the steps of _startRest so that the busy mark, the event mode and the correlation are put
// back if they throw. The busy mark is set before the first wait, so a second call made meanwhile
// returns busy.
Task<NopayStartOutcome> NopayController::startTrial(NopayStartParams params) {
  if (busy_ != NopayBusy::none) co_return NopayStartOutcome{NopayStartOutcomeKind::busy};
  const Alive alive = guard_.token();
  _dropPostEnd();
  _setBusy(NopayBusy::starting);
  cancelled_ = false;
  // Acceptance of another VPN counts only for the attempt the events already carry, so this
  // comparison has to come before beginAttempt is given the new id.
  const bool accepted = params.otherVpnAccepted && parts_.events.attemptId() == params.attemptId;
  endWorkDone_ = false;
  endClosed_ = false;
  parts_.events.beginAttempt(params.attemptId);
  parts_.events.setGroup(params.offer.arm, params.offer.flow);
  parts_.events.mode = NopayEventMode::picking;
  NopayCorrelation::set(params.attemptId, std::nullopt, true);

  NopayStartOutcome outcome;
  std::exception_ptr failure;
  try {
    Task<NopayStartOutcome> rest = _startRest(params, accepted);
    outcome = co_await rest;
  } catch (...) {
    failure = std::current_exception();
  }
  // The correlation is cleared through a static call and needs no controller; the members are
  // touched only if the controller outlived the wait.
  if (failure) {
    NopayCorrelation::clear();
    if (alive) {
      parts_.events.mode = NopayEventMode::idle;
      _setBusy(NopayBusy::none);
    }
    std::rethrow_exception(failure);
  }
  // A connected session keeps its correlation; a start that ended any other way must not leave its
  // ids behind.
  if (outcome.kind != NopayStartOutcomeKind::connected) NopayCorrelation::clear();
  co_return outcome;
}

// The parameters are references into startTrial's frame, which stays in place because it awaits
// this coroutine. After a wait the controller may be gone, so the token is checked before members
// are used again, and the prepared answer is returned without touching them.
Task<NopayStartOutcome> NopayController::_startRest(const NopayStartParams& params, bool accepted) {
  const Alive alive = guard_.token();
  const NopayStartOutcome gone{NopayStartOutcomeKind::pickFailed, std::nullopt, cancelledPick()};
  // For exits before a trial exists: there is nothing stored or running on the server side to
  // close, so resetting the mode and the busy mark is enough.
  const auto giveUp = [this](NopayStartOutcome out) {
    parts_.events.mode = NopayEventMode::idle;
    _setBusy(NopayBusy::none);
    return out;
  };

  Task<NopayRaceResult> racing = parts_.api.raceBases();
  const NopayRaceResult race = co_await racing;
  if (!alive || disposed_) co_return gone;
  _log("nopay_api_race", NopayJson(race.eventProps()));
  if (!race.winner) co_return giveUp({NopayStartOutcomeKind::unreachable});

  Task<OtherVpnDetection> detecting = parts_.otherVpn.detect();
  const OtherVpnDetection other = co_await detecting;
  if (!alive || disposed_) co_return gone;
  // Another VPN does not stop the start here. It is logged unless already accepted for this
  // attempt, and the detection goes into the start request either way.
  if (other.detected && !accepted) {
    _log("nopay_other_vpn_detected", {{"kind", other.kind.value_or("")}});
  }
  if (cancelled_) {
    co_return giveUp({NopayStartOutcomeKind::pickFailed, std::nullopt, cancelledPick()});
  }

  std::optional<std::string> issue;
  // A preflight that throws leaves the issue empty and the start goes on; only the two system
  // extension issues below turn it away.
  try {
    Task<std::optional<std::string>> preflight = parts_.native.preflightTrial();
    issue = co_await preflight;
  } catch (const std::exception& e) {
    kNopayControllerLog.debug("preflight failed: {}", e.what());
  }
  if (!alive || disposed_) co_return gone;
  if (issue == "sysext_location" || issue == "sysext_approval") {
    _log("nopay_start_result", {{"ok", false}, {"err_code", *issue}});
    const auto kind = *issue == "sysext_location" ? NopayPickFailureKind::sysextLocation
                                                  : NopayPickFailureKind::sysextApproval;
    co_return giveUp({NopayStartOutcomeKind::pickFailed, std::nullopt,
                      NopayPickResult::refused(NopayPickFailure{kind, std::nullopt})});
  }

  Task<NopayDeviceIdentity> identifying = parts_.installKey.identity();
  const NopayDeviceIdentity identity = co_await identifying;
  if (!alive || disposed_) co_return gone;

  // The lambda borrows locals of this frame, so the task must be awaited here and not handed on to
  // outlive it.
  Task<NopayAnswer<NopayStart>> asking =
      nopayAnswerOf<NopayStart>([&] { return _requestStart(params, identity, race, other); });
  NopayAnswer<NopayStart> started = co_await asking;
  if (!alive || disposed_) co_return gone;
  if (started.error) co_return giveUp({NopayStartOutcomeKind::refused, started.error});
  const NopayStart start = std::move(*started.value);
  // Read as soon as the answer is in, before the store and door steps, so the time those take
  // counts as elapsed for the picker, which is given this instant.
  const auto startedAt = parts_.clock.monotonic();

  NopayStoredTrial stored;
  stored.trialId = start.trialId;
  stored.trialSecret = start.trialSecret;
  stored.attemptId = params.attemptId;
  stored.flow = start.flow;
  stored.arm = start.arm;
  stored.savedAtMs = wallNowMs();
  // A failed save is logged and the start continues with the answer in hand.
  try {
    Task<void> saving = parts_.store.save(stored);
    co_await saving;
  } catch (const std::exception& e) {
    kNopayControllerLog.warn("trial not stored: {}", e.what());
  }
  if (!alive || disposed_) co_return gone;
  parts_.events.setTrial(start.trialId, start.flow, start.arm);
  NopayCorrelation::set(params.attemptId, start.trialId, true);

  Task<void> doors = parts_.doors.update(start.doors, start.doorsScope);
  co_await doors;
  if (!alive || disposed_) co_return gone;
  _setState(NopayMachine::onStarted(start));
  _setBusy(NopayBusy::picking);

  parts_.checks.setCheckUrl(start.directCountry ? start.directCountry->checkUrl : std::nullopt);
  parts_.checks.configure(
      start.directCountry ? std::optional<std::string>(start.directCountry->code) : std::nullopt,
      start.directCountry.has_value());

  Task<NopayTestKey> keying = parts_.keys.current();
  const NopayTestKey key = co_await keying;
  if (!alive || disposed_) co_return gone;
  const std::string network = NopayNetwork::forStart(std::nullopt);
  // From here on a trial has been granted and its credentials may be stored, so a cancel goes
  // through _closeCancelledPick instead of giveUp. This also catches a cancel that arrived while
  // the start request was under way.
  if (cancelled_) {
    Task<void> closing = _closeCancelledPick();
    co_await closing;
    co_return NopayStartOutcome{NopayStartOutcomeKind::pickFailed, std::nullopt, cancelledPick()};
  }

  NopayPickInput input{start,
                       key,
                       startedAt,
                       network,
                       start.flow ? start.flow : params.offer.flow,
                       params.onMeasured,
                       {}};
  // The picker may report after the controller is gone, so the callback carries its own copy of
  // the token.
  input.onProgress = [this, alive](const NopayPickProgress&) {
    if (alive && !disposed_) notifyListeners();
  };
  Task<NopayPickResult> picking = parts_.picker.run(std::move(input));
  NopayPickResult result = co_await picking;
  if (!alive || disposed_) co_return gone;

  // Without a confirmation there are two ways out. A pick that failed by itself leaves the stored
  // trial and the state in place, while a cancelled one closes the trial and returns to the
  // initial state.
  if (!result.confirm) {
    const bool pickCancelled =
        result.failure && result.failure->kind == NopayPickFailureKind::cancelled;
    if (!cancelled_ && !pickCancelled) {
      parts_.events.mode = NopayEventMode::idle;
      _setBusy(NopayBusy::none);
      spawn(parts_.events.flushNow(), "nopay flush");
      co_return NopayStartOutcome{NopayStartOutcomeKind::pickFailed, std::nullopt,
                                  std::move(result)};
    }
    Task<void> closing = _closeCancelledPick();
    co_await closing;
    // If the user cancelled but the picker failed for some other reason, the outcome still says
    // cancelled.
    co_return NopayStartOutcome{NopayStartOutcomeKind::pickFailed, std::nullopt,
                                pickCancelled ? std::move(result) : cancelledPick()};
  }
  Task<void> finishing = _finishConnection(result, start);
  co_await finishing;
  co_return NopayStartOutcome{NopayStartOutcomeKind::connected, std::nullopt, std::move(result)};
}

// Sends the start request at most twice. A first offerStale refusal fetches a fresh offer and
// tries again; a second one, or any other error, is thrown to the caller. An offer without an id,
// given or refreshed, sends nothing and ends in offerStale.
Task<NopayStart> NopayController::_requestStart(const NopayStartParams& params,
                                                const NopayDeviceIdentity& identity,
                                                const NopayRaceResult& race,
                                                const OtherVpnDetection& other) {
  const Alive alive = guard_.token();
  NopayOffer offer = params.offer;
  int refreshes = 0;
  while (offer.offerId) {
    NopayStartRequest request;
    request.attemptId = params.attemptId;
    request.offerId = *offer.offerId;
    request.platform = "linux";
    request.installChannel = parts_.info.install;
    request.osVersion = parts_.info.osVersion;
    request.lang = parts_.info.lang;
    // Cuts the build suffix: "1.4.2+310" gives "1.4.2". Without a plus sign find returns npos and
    // the whole version is kept.
    request.appVersion = parts_.info.version.substr(0, parts_.info.version.find('+'));
    request.build = NopayClientInfo::parseBuild(parts_.info.version);
    request.networkType = NopayNetwork::forStart(std::nullopt);
    request.analyticsDeviceId = identity.deviceId;
    request.apiVia = std::string(nopayWire(race.winner ? race.winner->via : NopayVia::primary));
    request.otherVpn = NopayOtherVpn{other.detected, other.kind};
    request.flow = offer.flow;
    request.priceShown = params.priceShown;
    request.machineId = _machineId();

    const auto sent = parts_.clock.monotonic();
    std::optional<NopayError> error;
    try {
      Task<NopayStart> sending = parts_.api.start(std::move(request), identity);
      NopayStart answer = co_await sending;
      if (alive) {
        _log("nopay_start_result", {{"ok", true},
                                    {"ms", std::chrono::duration_cast<std::chrono::milliseconds>(
                                               parts_.clock.monotonic() - sent)
                                               .count()},
                                    {"http_status", 200}});
      }
      co_return answer;
    } catch (const NopayError& e) {
      // The error is copied out because a coroutine may not await inside a catch handler, and the
      // refresh below has to wait.
      error = e;
    }
    // With the controller gone there is nothing to log through, so the error goes straight up.
    if (!alive) throw *error;
    NopayJson props = {{"ok", false},
                       {"ms", std::chrono::duration_cast<std::chrono::milliseconds>(
                                  parts_.clock.monotonic() - sent)
                                  .count()}};
    if (error->httpStatus()) props["http_status"] = *error->httpStatus();
    props["err_code"] = startErrCode(error->code());
    props["reason"] = std::string(nopayWire(error->code()));
    _log("nopay_start_result", std::move(props));
    if (error->code() != NopayErrorCode::offerStale || refreshes != 0 || !params.refreshOffer) {
      throw *error;
    }
    refreshes = 1;
    Task<NopayOffer> refreshing = params.refreshOffer();
    offer = co_await refreshing;
    // If the controller went away during the refresh, the first refusal is thrown and the new
    // offer is not used.
    if (!alive) throw *error;
  }
  throw NopayError(NopayErrorCode::offerStale);
}

// Turns a confirmed pick into a running session. The connect and confirm transitions are applied
// to a local copy and published once, after the deadline push, so listeners do not see the steps
// between.
Task<void> NopayController::_finishConnection(const NopayPickResult& result,
                                              const NopayStart& start) {
  const Alive alive = guard_.token();
  const NopayConfirm& confirm = *result.confirm;
  const ServerTime now = parts_.clock.now();
  NopayState s = state_;
  if (result.connect) s = NopayMachine::onConnectIssued(s, *result.connect, now);
  s = NopayMachine::onConfirmed(s, confirm, now);
  // Set before _beginRunning, which starts the countdown with this list.
  thresholds_ = confirm.warnAtS;
  if (confirm.deadlineMs) {
    Task<bool> pushing = nopayTryLogged("deadline push", [this, ms = *confirm.deadlineMs] {
      return parts_.native.setTrialDeadline(ms);
    });
    co_await pushing;
    if (!alive) co_return;
  }
  const auto flow = start.flow.value_or(NopayFlow::a);
  // The confirmation's direct country wins over the one from the start answer; if neither names
  // one, the checks get none.
  parts_.checks.configure(
      confirm.status.directCountry
          ? confirm.status.directCountry
          : (start.directCountry ? std::optional<std::string>(start.directCountry->code)
                                 : std::nullopt),
      result.connect ? result.connect->ruDirect : false, flow == NopayFlow::c);
  _setState(s);
  _beginRunning();
  NopayJson props = NopayJson::object();
  if (state_.expiresAt) props["expires_at"] = nopayTimeString(*state_.expiresAt);
  props["minutes"] = divideRoundingUp(confirm.status.allowedS, 60);
  _log("nopay_timer_started", std::move(props));
  // Dropped last, so by the time listeners see the controller idle the session is already
  // published and its timers run.
  _setBusy(NopayBusy::none);
}

Task<void> NopayController::_closeCancelledPick() {
  const Alive alive = guard_.token();
  parts_.events.mode = NopayEventMode::idle;
  _setBusy(NopayBusy::none);
  // The stop request depends on stored credentials, so it has to come before the stored trial is
  // cleared. It is bounded by a time budget and its result is not used: a failed or slow stop does
  // not prevent the clearing.
  if (parts_.store.credentials()) {
    Task<bool> stopping = nopayTryLogged("cancel stop", [this] {
      return withTimeout(parts_.api.stop(NopayStopReason::cancelPick),
                         std::chrono::duration_cast<Duration>(cancelStopBudget));
    });
    co_await stopping;
    if (!alive) co_return;
  }
  Task<void> clearing = _clearStoredTrial("stored");
  co_await clearing;
  if (!alive) co_return;
  _setState(NopayState::initial());
  spawn(parts_.events.flushNow(), "nopay flush");
}

// Starts what accompanies a session: countdown, housekeeping, background checks and the active
// event mode. A paused session gets everything but the countdown, and a housekeeping timer from an
// earlier run is replaced rather than doubled.
void NopayController::_beginRunning(bool resumed) {
  if (disposed_) return;
  _dropPostEnd();
  if (state_.phase == NopayPhase::active && state_.expiresAt) {
    countdown_.start(*state_.expiresAt, thresholds_);
  }
  if (housekeepingTimer_) housekeepingTimer_->cancel();
  housekeepingCount_ = 0;
  housekeepingTimer_ = scheduler_.periodic(kHousekeepingPeriod, [this] { _housekeeping(); });
  parts_.checks.startBackground();
  parts_.events.mode = NopayEventMode::active;
  // A restored session has no start or confirm answer to configure the checks from, so the held
  // status supplies the country and the direct setting; without a status both take their empty
  // values.
  if (resumed) {
    const auto& status = state_.status;
    parts_.checks.configure(status ? status->directCountry : std::nullopt,
                            status ? status->ruDirect : false);
  }
}

// Picks a session up from a fresh confirmation, without a new start or pick. Thresholds are
// settled before the state is published and before the countdown starts with them, including the
// bonus one, because this path does not go through _apply.
void NopayController::resumeSession(NopayDeadlineResult confirm) {
  if (disposed_) return;
  if (const auto& stored = parts_.store.cached()) {
    parts_.events.beginAttempt(stored->attemptId);
    parts_.events.setTrial(stored->trialId, stored->flow, stored->arm);
    NopayCorrelation::set(stored->attemptId, stored->trialId, true);
  }
  endWorkDone_ = false;
  endClosed_ = false;
  thresholds_ = confirm.warnAtS;
  if (confirm.status.bonusGranted &&
      std::find(thresholds_.begin(), thresholds_.end(), kBonusThresholdS) == thresholds_.end()) {
    thresholds_.insert(thresholds_.begin(), kBonusThresholdS);
  }
  _setState(NopayMachine::onConfirmed(state_, confirm, parts_.clock.now()));
  if (confirm.deadlineMs) _pushDeadline(*confirm.deadlineMs);
  _beginRunning();
}

// Can be called repeatedly; the flag keeps one subscription, so a self-stop is not handled twice.
void NopayController::_listenToTunnel() {
  if (listening_) return;
  listening_ = true;
  tunnelSubscription_ =
      parts_.native.events().listen([this, alive = guard_.token()](const NopayTunnelEvent& e) {
        if (!alive || disposed_) return;
        if (const auto* stop = std::get_if<NopayTunnelSelfStopped>(&e)) {
          spawn(_onSelfStopped(*stop), "nopay self-stop");
        }
      });
}

// The ledger claim decides who reports the self-stop of a stored trial: if it is refused, the
// event is not logged again and only the status is refreshed. With no cached trial there is no id
// to claim, and the event is logged directly.
Task<void> NopayController::_onSelfStopped(NopayTunnelSelfStopped event) {
  const Alive alive = guard_.token();
  if (const auto& stored = parts_.store.cached()) {
    Task<bool> claiming = ledger_.claim(stored->trialId, NopayEndMark::selfStopped);
    const bool claimed = co_await claiming;
    if (!alive || disposed_) co_return;
    if (!claimed) {
      Task<void> refreshing = refreshStatus();
      co_await refreshing;
      co_return;
    }
  }
  NopayJson props = {{"left_sec", event.leftSec}};
  if (!event.by.empty()) props["by"] = event.by;
  _log("nopay_tunnel_self_stopped", std::move(props));
  Task<void> refreshing = refreshStatus();
  co_await refreshing;
}

Task<void> NopayController::_refreshDoorsFromDns() {
  Task<void> refreshing = parts_.doors.refreshFromDns(parts_.txt);
  co_await refreshing;
}

// Brings a stored trial back at launch. The server's status decides what follows: an active or
// paused trial runs on, while for other phases the native end is reported and a finished trial may
// be cleared. Listening to the tunnel starts before the first wait, so events during loading are
// not missed.
Task<void> NopayController::restore() {
  const Alive alive = guard_.token();
  _listenToTunnel();
  spawn(_refreshDoorsFromDns(), "nopay door refresh");
  std::optional<NopayStoredTrial> stored;
  if (parts_.store.loaded()) {
    stored = parts_.store.cached();
  } else {
    Task<std::optional<NopayStoredTrial>> loading = parts_.store.load();
    stored = co_await loading;
    if (!alive) co_return;
  }
  if (!stored) co_return;
  const int64_t wallMs = wallNowMs();
  // A trial without a saved time is not treated as old, and one exactly at the limit is still
  // kept.
  if (stored->savedAtMs && wallMs - *stored->savedAtMs > kStoredTrialMaxAgeMs) {
    Task<void> clearing = _clearStoredTrial("old");
    co_await clearing;
    NopayCorrelation::clear();
    co_return;
  }
  parts_.events.setTrial(stored->trialId, stored->flow, stored->arm);
  NopayCorrelation::set(stored->attemptId, stored->trialId, true);
  Task<void> refreshing = refreshStatus();
  co_await refreshing;
  if (!alive || disposed_) co_return;
  if (state_.phase == NopayPhase::active || state_.phase == NopayPhase::paused) {
    _beginRunning(true);
    try {
      Task<NopayTunnelState> asking = parts_.native.trialState();
      const NopayTunnelState tunnel = co_await asking;
      // The event is logged only when the tunnel really is up, but the session was set running
      // above whatever the tunnel answers; a failed question is just logged.
      if (alive && !disposed_ && tunnel.active) {
        _log("nopay_restored", {{"left_sec", remainingSeconds().value_or(0)}});
      }
    } catch (const std::exception& e) {
      kNopayControllerLog.debug("tunnel state unknown: {}", e.what());
    }
    co_return;
  }
  Task<void> reporting = _reportNativeEnd(stored->trialId);
  co_await reporting;
  if (!alive || disposed_) co_return;
  // An ended trial stays stored while its bonus window or its keep card is open, as both still
  // need it; otherwise it is cleared and the state returns to the initial one.
  if (state_.phase == NopayPhase::ended && !bonusWindowOpen() && !keepCardOpen()) {
    Task<void> clearing = _clearStoredTrial("ended");
    co_await clearing;
    if (!alive) co_return;
    NopayCorrelation::clear();
    _setState(NopayState::initial());
  }
}

}  // namespace quelvo
