// End, notices and restore of the live engine: which end the user still has to see and which is
// closed because the account has its own service, what was seen across restarts, and bringing
// the engine back after a restart or a return to the foreground.
#include "features/nopay/checks/nopay_checks.h"
#include "features/nopay/home/nopay_live_engine.h"
#include "features/nopay/home/nopay_memories.h"
#include "features/nopay/home/nopay_quiet_calls.h"
#include "features/nopay/native/nopay_native.h"
#include "features/nopay/state/nopay_clock.h"
#include "features/nopay/ui/nopay_tr.h"
#include "foundation/cancellation.h"
#include "foundation/exception_text.h"

namespace quelvo {

namespace {

// Paused counts as live here, so a paused trial gets no spent end from spentEnd and no new offer
// from refresh; both stop on this test.
bool endLive(const NopayState& state) {
  return state.phase == NopayPhase::active || state.phase == NopayPhase::paused;
}

// The key joins trial id, session number and bonus flag: trial 42 in session 1 without a bonus
// gives "42:1:false". A new session or a granted bonus changes the key, so an end seen earlier no
// longer matches. endRecallEndShown relies on the trial id and its colon coming first.
std::string endKeyOf(const NopayState& state) {
  const bool bonus = state.status && state.status->bonusGranted;
  return std::to_string(state.trialId.value_or(0)) + ":" + std::to_string(state.sessionNo) + ":" +
         (bonus ? "true" : "false");
}

// The offer of a trial is not reused for the next one; a superseded load ends without a change.
Task<bool> endReloadOffer(NopayLiveEngine& e, std::optional<int64_t> trialId, bool force) {
  const Alive alive = e.guard.token();
  try {
    // The id is noted before the wait, so a second call for the same trial goes straight to the
    // load instead of forgetting the offer again. Without a trial id nothing is forgotten.
    if (trialId && trialId != e.offerTrial) {
      e.offerTrial = trialId;
      Task<void> forgetting = e.offers.forgetOffer();
      co_await forgetting;
      if (!alive) co_return false;
    }
    Task<NopayOfferState> loading = e.offers.load(force);
    NopayOfferState state = co_await loading;
    if (!alive) co_return false;
    // False tells the callers to skip their own _changed, because this result was not adopted.
    if (!e.offers.isCurrent(state)) co_return false;
    e._adopt(std::move(state));
  } catch (...) {
    rethrowIfCancelled();
    // The held offer stays.
    if (!alive) co_return false;
  }
  // A failed load gets here too, so true does not promise a new offer. It lets refresh still
  // announce the other things it has changed.
  co_return true;
}

Task<void> endLoadWindow(NopayLiveEngine& e, int64_t trialId) {
  const Alive alive = e.guard.token();
  Task<bool> loading = endReloadOffer(e, trialId, true);
  const bool current = co_await loading;
  if (alive && current) e._changed();
}

// This runs each time notices are planned, and the load it spawns ends in _changed, which plans
// notices again. The mark in windowAskedTrial breaks that circle: without it, a window that stays
// closed would be loaded over and over.
void endAskWindowOnce(NopayLiveEngine& e) {
  const NopayState& state = e.controller.state();
  if (e.handedOver || e.signedIn || state.phase != NopayPhase::ended || !state.trialId) return;
  // An end whose reason is not set also returns here, and does so before the trial is marked, so a
  // later call can still ask once the reason is known.
  if (state.endReason != NopayEndReason::expired && state.endReason != NopayEndReason::stopped) {
    return;
  }
  if (e.windowAskedTrial == state.trialId) return;
  const auto& held = e._offer();
  if (held && held->offer && held->offer->returnWindow.open) return;
  // Marked before the spawn, so calls that arrive while the load is running start no second one. A
  // failed load is not repeated for this trial either.
  e.windowAskedTrial = state.trialId;
  spawn(endLoadWindow(e, *state.trialId), "nopay return window");
}

Task<void> endCloseSuppressed(NopayLiveEngine& e) {
  const std::optional<NopayLiveEngine::Suppression> suppression = e._suppression();
  const NopayState state = e.controller.state();
  if (!suppression || !state.trialId || e.controller.busy() != NopayBusy::none) co_return;
  const Alive alive = e.guard.token();
  // The log entry is written once per trial id, while the clearing and closing below run on each
  // refresh that still finds a suppression.
  if (e.suppressionLoggedTrial != state.trialId) {
    e.suppressionLoggedTrial = state.trialId;
    e.feed.log(
        "nopay_end_suppressed",
        {{"reason", suppression->first},
         {"source", suppression->second},
         {"end_reason", state.endReason ? std::string(nopayEndReasonName(*state.endReason)) : ""},
         {"session_no", state.sessionNo}});
  }
  // A stale memory is dropped with the next trial's.
  Task<void> clearing = nopayQuietly(NopayStartMemory::clear);
  co_await clearing;
  if (!alive) co_return;
  // The next refresh tries again.
  Task<void> closing = nopayQuietly([&e] { return e.controller.closeEnded(); });
  co_await closing;
}

// Callers spawn this without waiting for it, so a failure is caught and reported here by its type.
// Cancellation is rethrown first and never shows up as a failed check. The view is refreshed
// whether the checks succeeded or not.
Task<void> endRecheck(NopayLiveEngine& e) {
  const Alive alive = e.guard.token();
  try {
    Task<NopayCheckRun> checking = e.checks.run(NopayCheckRunKind::change, kNopayChangeCheckLimit);
    co_await checking;
  } catch (...) {
    rethrowIfCancelled();
    if (!alive) co_return;
    e.uiEvents.error("checks", "exception", describeCurrentException().type);
  }
  if (alive) e._changed();
}

Task<void> endAfterRestore(NopayLiveEngine& e) {
  const Alive alive = e.guard.token();
  const std::optional<NopayStart>& start = e.feed.start();
  // The URL has to be in place before endRecheck is spawned below. The start may have just come
  // from memory, which is why refresh runs endRecallStart first; without a start or a direct
  // country the URL is cleared.
  e.checks.setCheckUrl(start && start->directCountry ? start->directCountry->checkUrl
                                                     : std::nullopt);
  Task<std::optional<NopayTunnelState>> asking = nopayTrialStateOrNone(e.native);
  const std::optional<NopayTunnelState> tunnel = co_await asking;
  // No answer from the native side counts as not connected, and so does a tunnel that is active
  // but not yet connected. Both end in tunnelDown.
  const bool connected = tunnel && tunnel->active && tunnel->connected;
  if (!alive) co_return;
  if (connected) {
    spawn(endRecheck(e), "nopay restored checks");
    co_return;
  }
  // The trial runs on the server; its tunnel does not.
  e.tunnelDown = true;
  e._changed();
}

Task<void> endRecallStart(NopayLiveEngine& e) {
  const NopayState& state = e.controller.state();
  if (!state.trialId || state.phase == NopayPhase::none) co_return;
  // Copied because state is a reference into the controller and may name another trial after the
  // wait.
  const int64_t trialId = *state.trialId;
  if (e.feed.start() && e.feed.start()->trialId == trialId) co_return;
  const Alive alive = e.guard.token();
  Task<std::optional<NopayStart>> loading = nopayMemoryOrNone(NopayStartMemory::load(trialId));
  std::optional<NopayStart> stored = co_await loading;
  if (!alive || !stored) co_return;
  // Tested again because a start may have reached the feed during the load; one that already
  // belongs to this trial is fresher than the stored one and stays.
  if (!e.feed.start() || e.feed.start()->trialId != trialId) e.feed.onStart(std::move(*stored));
}

Task<void> endRecallEndShown(NopayLiveEngine& e) {
  const NopayState& state = e.controller.state();
  if (!state.trialId || endLive(state) || e.endShownKey) co_return;
  const int64_t trialId = *state.trialId;
  const NopayPhase phase = state.phase;
  const Alive alive = e.guard.token();
  Task<std::optional<std::string>> loading = nopayMemoryOrNone(NopayStartMemory::loadEndShownFor());
  std::optional<std::string> stored = co_await loading;
  // A key set during the load, for instance by endSeen, wins over the stored one.
  if (!alive || !stored || e.endShownKey) co_return;
  const NopayState& now = e.controller.state();
  // The stored key is dropped if the trial or its phase moved on while it was loading, such as
  // when the ended trial became live again.
  if (now.trialId != trialId || now.phase != phase) co_return;
  // Only a key of this trial counts; another trial's end says nothing about this one.
  if (!stored->starts_with(std::to_string(trialId) + ":")) co_return;
  // The colon in the prefix test keeps trial 4 from accepting "42:1:false". Session and bonus are
  // not compared, so the key kept here may name an earlier session of the same trial.
  e.endShownKey = std::move(stored);
}

Task<void> endRecallIpv6(NopayLiveEngine& e) {
  const NopayState& state = e.controller.state();
  if (!state.trialId || !endLive(state)) co_return;
  const int64_t trialId = *state.trialId;
  const Alive alive = e.guard.token();
  Task<std::optional<NopayIpv6Recall>> loading = nopayMemoryOrNone(NopayIpv6Memory::load(trialId));
  const std::optional<NopayIpv6Recall> recall = co_await loading;
  if (!alive || e.controller.state().trialId != trialId) co_return;
  // Set even when nothing was recalled, since the memory for this trial has now been consulted.
  e.ipv6SavedTrial = trialId;
  if (recall) {
    // Each value is filled only where the engine has none, so what was learned since the restart
    // beats the memory. The merged pair is then written back below.
    if (!e.ipv6State) e.ipv6State = recall->state;
    if (!e.profileIpv6) e.profileIpv6 = recall->profile;
  }
  if (e.ipv6State) {
    spawn(NopayIpv6Memory::save(trialId, NopayIpv6Recall{*e.ipv6State, e.profileIpv6}),
          "nopay ipv6 memory");
  }
  e._changed();
}

}  // namespace

// The user's side comes first: the key is set and the view changes before the server is told, so a
// slow or failing call does not keep the end on screen. Without a trial id no key is stored, but
// the server call and the refresh still run.
Task<void> NopayLiveEngine::endSeen() {
  const Alive alive = guard.token();
  if (controller.state().trialId) {
    endShownKey = endKeyOf(controller.state());
    spawn(NopayStartMemory::saveEndShownFor(endShownKey), "nopay end shown");
  }
  _changed();
  // The server shows the end as unseen once more; the key here keeps it seen.
  Task<void> telling = nopayQuietly([this] { return controller.endSeen(); });
  co_await telling;
  if (!alive) co_return;
  Task<void> refreshing = refresh(signedIn);
  co_await refreshing;
}

std::optional<NopayEndInfo> NopayLiveEngine::spentEnd() const {
  // Reading the held offer may drop one of another account; the engine itself is never const.
  auto& self = const_cast<NopayLiveEngine&>(*this);
  const NopayState& state = controller.state();
  // A spent end is shown only when nothing else can happen: no startable offer, no live trial, no
  // operation under way and no suppression by an own service.
  if (self._startable() || endLive(state) || controller.busy() != NopayBusy::none ||
      _suppression()) {
    return std::nullopt;
  }
  // The trial's own state answers first, but only if it once connected. A trial that ended without
  // a connection, or for a reason not listed below, falls through to the held offer.
  if (state.phase == NopayPhase::ended && state.trialId && state.status &&
      state.status->connectedAt && state.endReason) {
    const NopayEndReason reason = *state.endReason;
    if (reason == NopayEndReason::expired || reason == NopayEndReason::stopped ||
        reason == NopayEndReason::trafficCap || reason == NopayEndReason::revoked) {
      std::optional<WallTime> endedAt;
      if (state.endedAt) endedAt = nopayUtcOfServerTime(*state.endedAt);
      return NopayEndInfo{std::string(nopayWire(reason)), false, endedAt, state.status->usedS};
    }
  }
  const auto& held = self._offer();
  // Second source, for when the state cannot tell: the offer says the trial was used and its
  // return window can still be acted on. The reason is then given as "expired", with the end time
  // and usage taken from the window.
  if (held && held->offer && held->offer->reason == NopayOfferReason::used &&
      held->offer->returnWindow.actionable()) {
    const NopayReturnWindow& window = held->offer->returnWindow;
    std::optional<WallTime> endedAt;
    if (window.endedAt) endedAt = nopayUtcOfServerTime(*window.endedAt);
    return NopayEndInfo{"expired", false, endedAt, window.usedS};
  }
  return std::nullopt;
}

// The steps build on each other: restore or resume settles the trial, the recalls fill in what
// memory knows about it, the tunnel check needs the recalled start, and the offer comes last
// because it is loaded only without a live trial. Each wait is followed by an alive check, since
// the engine may be gone by then.
Task<void> NopayLiveEngine::refresh(bool nowSignedIn) {
  const Alive alive = guard.token();
  const bool justSignedIn = nowSignedIn && refreshedOnce && !signedIn;
  signedIn = nowSignedIn;
  refreshedOnce = true;

  bool live = false;
  if (!restored) {
    // Set before the wait, so a refresh that overlaps this one takes the resume branch instead of
    // restoring twice. It stays set after a failed restore as well, and later refreshes then go
    // through onResume.
    restored = true;
    try {
      Task<void> restoring = controller.restore();
      co_await restoring;
      if (!alive) co_return;
      live = endLive(controller.state());
    } catch (...) {
      rethrowIfCancelled();
      if (!alive) co_return;
      live = false;
    }
    restoredLive = live;
  } else {
    // The next tick or resume reads the server again.
    Task<void> resuming = nopayQuietly([this] { return controller.onResume(); });
    co_await resuming;
    if (!alive) co_return;
  }

  Task<void> recallingStart = endRecallStart(*this);
  co_await recallingStart;
  if (!alive) co_return;
  Task<void> recallingEnd = endRecallEndShown(*this);
  co_await recallingEnd;
  if (!alive) co_return;
  Task<void> recallingIpv6 = endRecallIpv6(*this);
  co_await recallingIpv6;
  if (!alive) co_return;
  // live can be true only in the call that restored, so the tunnel is examined at most once per
  // engine; a later resume skips it.
  if (live) {
    Task<void> rechecking = endAfterRestore(*this);
    co_await rechecking;
    if (!alive) co_return;
  }

  _noteExistingCustomer();
  Task<void> closing = endCloseSuppressed(*this);
  co_await closing;
  if (!alive) co_return;

  // Flow C's sign-in resumes the second stage itself and tells a resume from a running stage 1
  // by the stage it finds after the sign-in, so the engine does not resume it here.
  (void)justSignedIn;

  const NopayState& state = controller.state();
  // Guests get an offer only if offersForGuests allows it. The state is read here, after all the
  // waits, because closing a suppressed end may have changed it.
  if (!endLive(state) && controller.busy() == NopayBusy::none && (signedIn || offersForGuests)) {
    Task<bool> loading = endReloadOffer(*this, state.trialId, false);
    const bool current = co_await loading;
    if (!alive || !current) co_return;
  }
  _changed();
}

// Reports how long after its due time a notice was tapped. With a trial ending at 12:00:00, "warn"
// was due at 11:59:00, so a tap at 12:00:30 gives 90 seconds. Reminders count from the end of the
// return window's trial instead, and an unknown due time gives zero.
Task<void> NopayLiveEngine::noticeTapped(std::string kind) {
  std::optional<WallTime> due;
  if (kind == "remind_2h" || kind == "remind_1d") {
    const auto& held = _offer();
    if (held && held->offer && held->offer->returnWindow.endedAt) {
      due = nopayReminderDue(kind, nopayUtcOfServerTime(*held->offer->returnWindow.endedAt));
    }
  } else {
    due = _endsAt(controller.state().expiresAt);
    if (due && kind == "warn") *due -= std::chrono::seconds(60);
  }
  const Duration delay =
      due ? std::chrono::duration_cast<Duration>(endNotices.clock() - *due) : Duration::zero();
  uiEvents.notificationTapped(std::move(kind), delay);
  return readyTask();
}

bool NopayLiveEngine::endSuppressed() { return _suppression().has_value(); }

bool NopayLiveEngine::secondSessionDue() {
  if (handedOver) return false;
  const NopayState& state = controller.state();
  // Only an ended first session qualifies: with sessionNo 2 the answer is false even if the bonus
  // window is still open.
  if (state.phase != NopayPhase::ended || !state.trialId || state.sessionNo > 1 ||
      controller.busy() != NopayBusy::none) {
    return false;
  }
  return controller.bonusWindowOpen() && !_suppression();
}

Task<void> NopayLiveEngine::noticesAnswered(bool granted) {
  Task<bool> answering = endNotices.answered(controller.state().trialId, granted);
  co_await answering;
}

// The end notices never ask for the notification permission on this desktop.
Task<bool> NopayLiveEngine::shouldAskNotices() { return readyTask(false); }

// Hooks that are already set stay as they are, so repeated calls are harmless. The callbacks
// capture this, which holds because endNotices is a member of the engine.
void NopayLiveEngine::_giveNotices() {
  if (!endNotices.texts) {
    endNotices.texts = [this] {
      // The view is read when the texts are asked for, not when the hook is set, so price and
      // bonus match that moment. Without prices the texts are built with no keep price.
      const NopayHomeView& v = view();
      std::optional<std::string> keepPrice;
      if (v.prices) keepPrice = npPrice(v.isPair() ? v.prices->keepPair() : v.prices->keepOne());
      return nopayEndNoticeTexts(v.bonusAvailable && !v.bonusGranted && !v.signedIn, keepPrice);
    };
  }
  if (!endNotices.onShown) {
    endNotices.onShown = [this](const std::string& kind, Duration delay) {
      // A shown "warn" is reported twice, as a timer warning and as a notification; other kinds
      // only as a notification.
      if (kind == "warn") uiEvents.timerWarning("notification");
      uiEvents.notificationShown(kind, delay);
    };
  }
}

void NopayLiveEngine::_planNotices() {
  _endsAt(controller.state().expiresAt);
  endAskWindowOnce(*this);
}

}  // namespace quelvo
