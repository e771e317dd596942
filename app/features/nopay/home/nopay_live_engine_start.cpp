// The live engine's start and its tunnel turned off and on while the server keeps counting: the
// controller does the start; the engine turns its outcome into a result and the home stage.
#include "features/nopay/checks/nopay_checks.h"
#include "features/nopay/events/nopay_events.h"
#include "features/nopay/home/nopay_live_engine.h"
#include "features/nopay/home/nopay_memories.h"
#include "features/nopay/home/nopay_quiet_calls.h"
#include "features/nopay/identity/nopay_trial_store.h"
#include "features/nopay/native/nopay_native.h"
#include "features/nopay/native/nopay_tunnel_starter.h"
#include "features/nopay/state/nopay_clock.h"
#include "foundation/cancellation.h"
#include "foundation/exception_text.h"

namespace quelvo {

namespace {

NopayStartResult liveResultOf(NopayStartResultKind kind) {
  return NopayStartResult{kind, std::nullopt, std::nullopt, false};
}

}  // namespace

// Runs one attempt in order: settle the offer and price, clear what the last attempt left, let the
// controller do the start, then map its outcome to a result and, for some failures, a pinned stage
// or flag. After each wait the alive token is checked before a member is touched again; a false
// token answers busy.
Task<NopayStartResult> NopayLiveEngine::start(std::string attemptId, bool otherVpnAccepted) {
  const Alive alive = guard.token();
  Task<std::optional<NopayStartResult>> checking = ensureOffer();
  const std::optional<NopayStartResult> refusal = co_await checking;
  if (!alive) co_return liveResultOf(NopayStartResultKind::busy);
  if (refusal) co_return *refusal;

  const auto& held = _offer();
  const std::optional<NopayPriceShown> shown = priceShown();
  if (!held || !held->offer || !shown) {
    uiEvents.error("start", "offer_unavailable", "no_price");
    co_return NopayStartResult{NopayStartResultKind::refused,
                               NopayError(NopayErrorCode::serverError), std::nullopt, false};
  }
  // A copy, because the attempt runs across waits in which _refreshOffer may hand a newer state to
  // _adopt; it also serves as that call's fallback.
  const NopayOffer offer = *held->offer;

  pinnedStage.reset();
  permissionDenied = false;
  sysextIssue.reset();
  tunnelDown = false;
  // _keepProfile takes the feed's connect and the failure branch counts its probes, so what an
  // earlier attempt left there must be gone before the controller starts.
  feed.reset();
  _changed();

  NopayStartParams params;
  params.offer = offer;
  params.priceShown = *shown;
  params.attemptId = std::move(attemptId);
  params.otherVpnAccepted = otherVpnAccepted;
  params.onMeasured = pickHook;
  params.refreshOffer = [this, offer] { return _refreshOffer(offer); };

  NopayStartOutcome outcome;
  try {
    Task<NopayStartOutcome> starting = controller.startTrial(std::move(params));
    outcome = co_await starting;
  } catch (...) {
    rethrowIfCancelled();
    if (!alive) co_return liveResultOf(NopayStartResultKind::busy);
    // Just the exception's type is recorded, and the caller gets the same answer as for an
    // unreachable outcome: apiDown pinned and no error object.
    uiEvents.error("start", "exception", describeCurrentException().type);
    pinnedStage = NopayHomeStage::apiDown;
    _changed();
    co_return liveResultOf(NopayStartResultKind::unreachable);
  }
  if (!alive) co_return liveResultOf(NopayStartResultKind::busy);

  switch (outcome.kind) {
    case NopayStartOutcomeKind::connected: {
      // The saves are spawned, not awaited, so the connected answer does not wait for the
      // preferences or the store.
      if (feed.start()) spawn(NopayStartMemory::save(*feed.start()), "nopay start memory");
      if (feed.connect()) _keepProfile(*feed.connect());
      offerTrial = controller.state().trialId;
      spawn(offers.forgetOffer(), "nopay forget offer");
      _changed();
      NopayStartResult result = liveResultOf(NopayStartResultKind::connected);
      result.pair = outcome.pick && outcome.pick->mode == NopayMode::pair;
      co_return result;
    }
    case NopayStartOutcomeKind::refused: {
      if (outcome.error) {
        // Two actions matter here: showOffline pins a stage, and hideCard waits for refresh before
        // answering. With another action, or no error, nothing is pinned and the result alone goes
        // back.
        const NopayErrorAction action = outcome.error->action();
        if (action == NopayErrorAction::showOffline) pinnedStage = NopayHomeStage::offline;
        if (action == NopayErrorAction::hideCard) {
          Task<void> refreshing = refresh(signedIn);
          co_await refreshing;
          if (!alive) co_return liveResultOf(NopayStartResultKind::busy);
        }
      }
      _changed();
      co_return NopayStartResult{NopayStartResultKind::refused, outcome.error, std::nullopt, false};
    }
    case NopayStartOutcomeKind::otherVpn:
      co_return NopayStartResult{NopayStartResultKind::otherVpn, std::nullopt, outcome.otherVpn,
                                 false};
    case NopayStartOutcomeKind::pickFailed: {
      // A failed pick without a failure record counts as error and so lands in the default branch
      // below.
      const NopayPickFailureKind kind = outcome.pick && outcome.pick->failure
                                            ? outcome.pick->failure->kind
                                            : NopayPickFailureKind::error;
      NopayStartResultKind answer = NopayStartResultKind::pickFailed;
      switch (kind) {
        case NopayPickFailureKind::cancelled:
          answer = NopayStartResultKind::cancelled;
          break;
        case NopayPickFailureKind::permissionDenied:
          permissionDenied = true;
          answer = NopayStartResultKind::permissionDenied;
          break;
        case NopayPickFailureKind::sysextApproval:
          sysextIssue = NopaySysextIssue::approval;
          answer = NopayStartResultKind::sysextApproval;
          break;
        case NopayPickFailureKind::sysextLocation:
          sysextIssue = NopaySysextIssue::location;
          answer = NopayStartResultKind::sysextLocation;
          break;
        default: {
          pinnedStage = NopayHomeStage::failed;
          // One working entry is enough to say that pair was tried: with entriesOk at 2 this is
          // true whatever the feed says, with 0 the feed decides.
          pairTried = outcome.pick && outcome.pick->entriesOk > 0 ? true : feed.pair();
          int64_t singles = 0;
          for (const NopayProbeRow& row : feed.probes()) {
            // Rows of other kinds are left out: three rows of which two are "single" give
            // singlesTried 2.
            if (row.kind == "single") ++singles;
          }
          singlesTried = singles;
          break;
        }
      }
      _changed();
      co_return liveResultOf(answer);
    }
    case NopayStartOutcomeKind::busy:
      co_return liveResultOf(NopayStartResultKind::busy);
    case NopayStartOutcomeKind::unreachable:
    default:
      pinnedStage = NopayHomeStage::apiDown;
      _changed();
      co_return liveResultOf(NopayStartResultKind::unreachable);
  }
}

// Handed to the controller as params.refreshOffer. The loaded state is adopted even when it holds
// no offer, but then the start goes on with the fallback; a throw from the load is not caught
// here.
Task<NopayOffer> NopayLiveEngine::_refreshOffer(NopayOffer fallback) {
  const Alive alive = guard.token();
  Task<NopayOfferState> loading = offers.load(true);
  NopayOfferState state = co_await loading;
  if (!alive) co_return fallback;
  // Copied out before the move below, after which state.offer can no longer be relied on.
  const std::optional<NopayOffer> fresh = state.offer;
  _adopt(std::move(state));
  co_return fresh ? *fresh : fallback;
}

// Answers whether the tunnel came up, not whether every later step worked: up is set right after a
// good start, so an ordinary failure in a later step still answers true. A lost alive token
// answers false at any point.
Task<bool> NopayLiveEngine::turnOn() {
  const NopayPhase phase = controller.state().phase;
  // Refused after a hand-over, without a status, or when the trial is neither active nor paused;
  // no flag is changed and nothing is announced then.
  if (handedOver || !controller.state().status ||
      (phase != NopayPhase::active && phase != NopayPhase::paused)) {
    co_return false;
  }
  const Alive alive = guard.token();
  turningOn = true;
  _changed();

  bool up = false;
  try {
    Task<std::optional<Profile>> loading = _profile();
    const std::optional<Profile> profile = co_await loading;
    if (!alive) co_return false;
    if (!profile) {
      uiEvents.error("turn_on", "no_profile");
    } else {
      Task<NopayTunnelOutcome> starting =
          starter.start(profile->envelope, profile->mode, kNopayTurnOnLimit);
      const NopayTunnelOutcome outcome = co_await starting;
      if (!alive) co_return false;
      // Assigned whatever the outcome, so the value reflects this try and not an earlier one.
      sysextIssue = nopaySysextOfCode(outcome.errCode);
      if (!outcome.ok) {
        uiEvents.error("turn_on", outcome.errCode.value_or("tunnel_start"), outcome.errStage);
      } else {
        tunnelDown = false;
        up = true;
        // Pushed before the checks, so the daemon is not left with its earlier deadline while they
        // run.
        Task<void> deadlining = _pushDeadline();
        co_await deadlining;
        if (!alive) co_return false;
        checks.markConnected();
        feed.clearChecks();
        Task<NopayCheckRun> checking =
            checks.run(NopayCheckRunKind::change, kNopayChangeCheckLimit, true);
        co_await checking;
        if (!alive) co_return false;
        Task<void> refreshing = controller.refreshStatus();
        co_await refreshing;
      }
    }
  } catch (const NopayError& error) {
    if (!alive) co_return false;
    uiEvents.error("turn_on", std::string(nopayWire(error.code())));
  } catch (...) {
    rethrowIfCancelled();
    if (!alive) co_return false;
    uiEvents.error("turn_on", "exception", describeCurrentException().type);
  }
  if (!alive) co_return false;
  // A failure after the tunnel came up leaves it up.
  turningOn = false;
  _changed();
  co_return up;
}

Task<void> NopayLiveEngine::turnOff() {
  // A tunnel already down or handed over is left alone, and no change is announced.
  if (tunnelDown || handedOver) co_return;
  const Alive alive = guard.token();
  turningOff = true;
  _changed();
  // Only the local tunnel: the server session keeps running. A tunnel that would not stop is
  // read again by the next status.
  Task<void> stopping = nopayQuietly([this] { return native.stopTrial(); });
  co_await stopping;
  if (!alive) co_return;
  tunnelDown = true;
  turningOff = false;
  _changed();
}

// Unlike _keepProfile this waits for the store, so the change is announced after the profile is
// saved. Without a trial id the profile is held in memory only.
Task<void> NopayLiveEngine::tunnelUpOn(NopayConnect connect) {
  const Alive alive = guard.token();
  tunnelDown = false;
  envelope = connect.envelope;
  mode = connect.mode;
  if (const auto trialId = controller.state().trialId) {
    Task<void> saving = store.saveProfile(*trialId, std::string(nopayWire(connect.mode)),
                                          connect.envelope.object());
    co_await saving;
    if (!alive) co_return;
  }
  _changed();
}

// The members are set first, so _profile can answer from memory while the spawned save is still
// running.
void NopayLiveEngine::_keepProfile(const NopayConnect& connect) {
  envelope = connect.envelope;
  mode = connect.mode;
  if (const auto trialId = controller.state().trialId) {
    spawn(store.saveProfile(*trialId, std::string(nopayWire(connect.mode)),
                            connect.envelope.object()),
          "nopay profile");
  }
}

// Answers from memory when an envelope is held; otherwise it loads the profile stored for the
// current trial and keeps it for the next call.
Task<std::optional<NopayLiveEngine::Profile>> NopayLiveEngine::_profile() {
  if (envelope) co_return Profile{*envelope, mode};
  const auto trialId = controller.state().trialId;
  if (!trialId) co_return std::nullopt;
  const Alive alive = guard.token();
  Task<std::optional<NopayStoredProfile>> loading = store.loadProfile(*trialId);
  const std::optional<NopayStoredProfile> stored = co_await loading;
  if (!alive || !stored) co_return std::nullopt;
  // A stored profile that does not parse counts as none.
  try {
    NopayEnvelope parsed = NopayEnvelope::fromJson(stored->envelope);
    // Set once parsing has succeeded, so a stored envelope that does not parse leaves the members
    // untouched.
    envelope = parsed;
    // A mode text that matches no wire name reads as single.
    mode = nopayMatchWire<NopayMode>(std::string_view(stored->mode)).value_or(NopayMode::single);
    co_return Profile{std::move(parsed), mode};
  } catch (...) {
    co_return std::nullopt;
  }
}

Task<void> NopayLiveEngine::_pushDeadline() {
  const auto deadline = controller.state().expiresAt;
  if (!deadline) co_return;
  const Alive alive = guard.token();
  // The daemon keeps the deadline it had.
  Task<void> pushing = nopayQuietly(
      [this, at = *deadline] { return native.setTrialDeadline(nopayEpochMsOfServerTime(at)); });
  co_await pushing;
  // Notices are planned even when the push failed, since nopayQuietly swallows that error.
  if (alive) _planNotices();
}

Task<void> NopayLiveEngine::_syncTunnel() {
  const Alive alive = guard.token();
  Task<std::optional<NopayTunnelState>> asking = nopayTrialStateOrNone(native);
  const std::optional<NopayTunnelState> state = co_await asking;
  // Unknown: the tunnel keeps the state last known.
  if (alive && state) tunnelDown = !state->connected;
}

Task<void> NopayLiveEngine::handOverTunnel() {
  // Set before the stop is awaited, so turnOn and turnOff already refuse while it runs.
  handedOver = true;
  _changed();
  // The paid service's connect replaces the tunnel either way.
  Task<void> stopping = nopayQuietly([this] { return native.stopTrial(); });
  // No member is used after this wait, so no alive token is needed.
  co_await stopping;
}

// Does nothing while a trial is active or paused or the controller is busy. The id check keeps a
// late call from ending a newer attempt.
void NopayLiveEngine::dropAttempt(std::string attemptId) {
  const NopayPhase phase = controller.state().phase;
  if (phase == NopayPhase::active || phase == NopayPhase::paused ||
      controller.busy() != NopayBusy::none) {
    return;
  }
  if (events.attemptId() == attemptId) events.endAttempt();
}

// Clears what start pinned or flagged for a failure; tunnelDown, pairTried and singlesTried keep
// their values.
void NopayLiveEngine::clearFailure() {
  pinnedStage.reset();
  permissionDenied = false;
  sysextIssue.reset();
  _changed();
}

}  // namespace quelvo
