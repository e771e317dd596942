/*
 * Runs the parts of a trial that flows B and C add to the live engine. The constructor listens to
 * the controller, which triggers flow C's speed measurement, and `view` gathers controller, feed
 * and local state into one snapshot for the screens. Longer work runs as coroutines that take a
 * lifetime token first and test it after a wait, before touching the object again. The second
 * stage goes in a fixed order: refresh, extend, connect, tunnel, checks, confirm. A start beside
 * the quiz hooks into the engine's pick step and removes the hook afterwards.
 */
#include "features/nopay/flow_bc/nopay_bc_live.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "features/nopay/checks/nopay_checks.h"
#include "features/nopay/flow_c/nopay_c_ladder.h"
#include "features/nopay/home/nopay_live_engine.h"
#include "features/nopay/models/nopay_error.h"
#include "features/nopay/native/nopay_keys.h"
#include "features/nopay/native/nopay_tunnel_starter.h"
#include "features/nopay/state/nopay_clock.h"
#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/saturating.h"
#include "foundation/scheduler.h"

namespace quelvo {

namespace {

bool bcLiveOrPaused(NopayPhase phase) {
  return phase == NopayPhase::active || phase == NopayPhase::paused;
}

// A count's integer part, truncated; anything else (not a number, below zero, past 64 bits) none.
std::optional<int64_t> bcTruncatedNumber(const NopayJson& map, const char* key) {
  if (!map.is_object()) return std::nullopt;
  const auto it = map.find(key);
  if (it == map.end() || !it->is_number()) return std::nullopt;
  // Reading as double accepts whole and fractional JSON numbers alike: 47.9 becomes 47, while -3
  // gives none.
  const std::optional<int64_t> whole = truncatedInt64(it->get<double>());
  if (!whole || *whole < 0) return std::nullopt;
  return whole;
}

// Rethrowing is the way to get the type back out of the pointer: a trial error gives its wire
// code, anything else the fixed word "exception".
std::string bcErrorCode(std::exception_ptr error) {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const NopayError& e) {
    return std::string(nopayWire(e.code()));
  } catch (...) {
    return "exception";
  }
}

// One stage-2 step: a trial error goes to logError and answers false; so does the owner's end
// while it waits (silently). The step's own answer is not needed.
template <typename T>
Task<bool> stage2Step(Task<T> step, Alive alive, std::function<void(std::string)> logError) {
  std::exception_ptr failed;
  try {
    co_await step;
  } catch (const NopayError&) {
    failed = std::current_exception();
  }
  // Tested before the error is logged, because `logError` reaches into the owner, which may be
  // gone by now. Errors other than `NopayError` are not caught above and pass on to the caller.
  if (!alive) co_return false;
  if (failed) {
    logError(bcErrorCode(failed));
    co_return false;
  }
  co_return true;
}

}  // namespace

NopayBcLive::NopayBcLive(NopayLiveEngine& owner) : engine(owner) {
  controllerListening_ = engine.controller.addListener([this] { _onController(); });
  // Made during a running trial: it is measured too.
  _onController();
}

// After `dispose` the members go in reverse order of declaration, so `guard_` goes first, ahead of
// the state that waiting coroutines would use.
NopayBcLive::~NopayBcLive() { dispose(); }

// Can be called repeatedly, as the destructor calls it again after an explicit call. A pauser that
// was never built is not built just to be stopped.
void NopayBcLive::dispose() {
  if (disposed_) return;
  disposed_ = true;
  controllerListening_.reset();
  if (pauser_) pauser_->stopBeats();
}

// Built on first use and then kept. Its callbacks hold references into the engine, so the engine
// must outlive this object.
NopayBPauser& NopayBcLive::pauser() {
  if (!pauser_) {
    NopayObservedApi& api = engine.api;
    NopayController& controller = engine.controller;
    NopayUiEvents& ui = engine.uiEvents;
    pauser_ = std::make_unique<NopayBPauser>(
        [&api](NopayHeartbeatPhase phase, NopayHeartbeatCause cause) {
          return api.heartbeat(phase, cause);
        },
        [&controller](const TrialStatus& status) { controller.applyStatus(status); },
        [] { return nopayBeatsIn(appLifecycle().state()); },
        [&ui](std::string code) { ui.error("heartbeat", std::move(code)); });
  }
  return *pauser_;
}

NopayBcView NopayBcLive::view(NopayFlow flow, std::optional<int64_t> minutes) {
  const NopayState& state = engine.controller.state();
  const std::optional<TrialStatus>& status = state.status;
  const std::optional<NopayStart>& start = engine.feed.start();
  NopayBcView v;
  v.flow = flow;
  // The price that was shown decides about the pair; the start's own flag counts only while no
  // price has been shown.
  if (const std::optional<NopayPriceShown> shown = engine.priceShown()) {
    v.pairAvailable = shown->pairShown;
  } else {
    v.pairAvailable = start && start->pairAvailable;
  }
  v.answers = answers;
  v.paused = status && status->paused;
  v.pauseCause = pauser().cause;
  if (status) v.pauseUntil = status->pauseUntil;
  const NopayBusy busy = engine.controller.busy();
  // Reported only while the engine is starting or picking; otherwise the view keeps its default,
  // false.
  if (busy == NopayBusy::starting || busy == NopayBusy::picking) v.pairPicking = engine.feed.pair();
  // The caller's value wins, then the start's, then the fallback: with no argument and a start of
  // 15 the view says 15, with neither it says 5. The ladder below is computed from this result, so
  // it has to be settled first.
  v.minutes = minutes                   ? *minutes
              : start && start->minutes ? *start->minutes
                                        : kNopayBcMinutesFallback;
  const NopayCLadder ladder = nopayCLadder(status, v.minutes);
  v.step = ladder.step;
  v.stageSeconds = ladder.stageSeconds;
  v.stage2Minutes = ladder.stage2Minutes;

  const std::optional<NopayJson>& checks = engine.feed.checks();
  if (checks && checks->is_object()) {
    if (const auto it = checks->find("speed"); it != checks->end())
      v.speedMbps = bcTruncatedNumber(*it, "mbps");
    for (NopayCheckCategory category :
         {NopayCheckCategory::foreign, NopayCheckCategory::video, NopayCheckCategory::social,
          NopayCheckCategory::messenger, NopayCheckCategory::localDirect,
          NopayCheckCategory::speed}) {
      const auto it = checks->find(std::string(nopayCheckEventName(category)));
      if (it == checks->end()) continue;
      // A category without a usable time gets no entry in the map, so a missing key differs from a
      // measured 0.
      if (const std::optional<int64_t> ms = bcTruncatedNumber(*it, "ms")) v.checkMs[category] = *ms;
    }
  }
  // A speed from the engine's checks takes precedence over the one measured here.
  if (!v.speedMbps) v.speedMbps = speedMbps;
  // All conditions must hold together: in flow C, an ended trial with the bonus available is open
  // in session 1 but no longer in session 2.
  v.stage2Open = flow == NopayFlow::c && state.phase == NopayPhase::ended &&
                 !engine.endSuppressed() && status && status->bonusAvailable &&
                 status->sessionNo < 2;
  return v;
}

// ---- flow C's speed ----

void NopayBcLive::_onController() {
  if (disposed_) return;
  const NopayState& state = engine.controller.state();
  // Waits for a settled flow C trial: while the controller is busy or has no trial id nothing
  // starts, and a later notification tries again.
  if (state.flow != NopayFlow::c || !bcLiveOrPaused(state.phase) ||
      engine.controller.busy() != NopayBusy::none || !state.trialId)
    return;
  if (state.trialId == speedTrialId) return;
  // Marked before the coroutine is spawned, so further notifications for the same trial do not
  // start a second measurement. If trial 8 replaces trial 7 during the measurement, the id no
  // longer matches and the result for 7 is dropped.
  speedTrialId = state.trialId;
  speedMbps.reset();
  spawn(_measureSpeed(*state.trialId), "nopay speed");
}

Task<void> NopayBcLive::_measureSpeed(int64_t trialId) {
  const Alive alive = guard_.token();
  std::optional<int64_t> mbps;
  try {
    co_await sleep(kNopaySpeedDelay);
    // The trial may have ended during the delay, and then no measurement is begun.
    if (!alive || disposed_ || !bcLiveOrPaused(engine.controller.state().phase)) co_return;
    // Without a probe `mbps` stays empty, and that empty value is stored below.
    if (engine.headProbe) {
      NopaySpeedProbe probe(engine.headProbe, engine.feed, engine.clock);
      auto measuring = probe.measure();
      mbps = co_await measuring;
    }
  } catch (...) {
    rethrowIfCancelled();
    // The process is ending (the scheduler went): nothing to store.
    co_return;
  }
  // The trial may have changed during the wait or the download: its result is not ours then.
  if (!alive || speedTrialId != trialId) co_return;
  speedMbps = mbps;
  engine._changed();
}

// ---- pause ----

std::optional<NopayFlow> NopayBcLive::_flow() const {
  const NopayState& state = engine.controller.state();
  // The controller's flow comes first and the feed's start fills in while it has none. With
  // neither, `_pausable` answers false.
  if (state.flow) return state.flow;
  if (const auto& start = engine.feed.start(); start && start->flow) return start->flow;
  return std::nullopt;
}

bool NopayBcLive::_pausable() const {
  return _flow() == NopayFlow::b && bcLiveOrPaused(engine.controller.state().phase);
}

Task<void> NopayBcLive::pause(NopayHeartbeatCause cause) {
  if (!_pausable()) co_return;
  auto starting = pauser().start(cause);
  co_await starting;
  engine._changed();
}

Task<void> NopayBcLive::resume() {
  auto ending = pauser().end();
  co_await ending;
  engine._changed();
}

// ---- custom checks ----

int NopayBcLive::customChecksLeft() const {
  // The counter belongs to one trial. For a different trial id the full five are left, even before
  // `checkSite` resets the counter.
  if (customCheckTrialId != engine.controller.state().trialId) return kNopayCustomChecks;
  return std::clamp(kNopayCustomChecks - customChecksUsed, 0, kNopayCustomChecks);
}

Task<NopayCheckResult> NopayBcLive::checkSite(std::string text) {
  // The address is tested before the limit and the counter, so a mistyped one does not use up a
  // check.
  if (!NopayChecks::parseCustomAddress(text)) co_return NopayCheckResult{false, 0, "address"};
  if (customChecksLeft() < 1) co_return NopayCheckResult{false, 0, "limit"};
  const std::optional<int64_t> trialId = engine.controller.state().trialId;
  if (customCheckTrialId != trialId) {
    customCheckTrialId = trialId;
    customChecksUsed = 0;
  }
  // Counted before the wait, so a second call made meanwhile already sees one fewer. A check that
  // fails counts too: after five, the sixth call answers "limit".
  ++customChecksUsed;
  auto checking = engine.checks.checkCustom(std::move(text));
  co_return co_await checking;
}

// ---- stage 2 ----

Task<bool> NopayBcLive::resumeStage2() {
  return stage2Run_.run([this] { return _resumeStage2(); });
}

void NopayBcLive::_stage2Error(std::string code) {
  engine.uiEvents.error("stage2", std::move(code));
}

// Refreshes first, so that the decisions below rest on the current status. Answers true if the
// trial already runs or the reconnect succeeds; a window that is not open gives a plain false
// without an error event.
Task<bool> NopayBcLive::_resumeStage2() {
  const Alive alive = guard_.token();
  NopayController& controller = engine.controller;
  const auto logError = [this](std::string code) { _stage2Error(std::move(code)); };
  auto refreshing = stage2Step(controller.refreshStatus(), alive, logError);
  const bool refreshed = co_await refreshing;
  if (!alive || !refreshed) co_return false;
  if (bcLiveOrPaused(controller.state().phase)) co_return true;

  const NopayState& before = controller.state();
  // An extension is requested only if the bonus is not granted yet. When an earlier attempt got
  // the bonus but failed to connect, the retry goes straight to connecting.
  if (before.phase == NopayPhase::ended && controller.bonusWindowOpen() &&
      !(before.status && before.status->bonusGranted)) {
    auto extending = stage2Step(controller.extend(), alive, logError);
    const bool extended = co_await extending;
    if (!alive || !extended) co_return false;
  }
  const NopayState& now = controller.state();
  // Checked again after the waits, since the window can close meanwhile.
  if (!now.status || !now.trialId || !controller.bonusWindowOpen()) co_return false;

  std::exception_ptr failed;
  try {
    auto connecting = _stage2Connect();
    const bool ok = co_await connecting;
    co_return ok;
  } catch (...) {
    // Cancellation must pass through; other failures of the connect become one "stage2" error and
    // the answer false.
    rethrowIfCancelled();
    failed = std::current_exception();
  }
  if (alive) _stage2Error(bcErrorCode(failed));
  co_return false;
}

// Reconnects with the mode and places recorded in the status. The session is resumed only as the
// last step, so an early return or an exception leaves the controller without it.
Task<bool> NopayBcLive::_stage2Connect() {
  const Alive alive = guard_.token();
  NopayController& controller = engine.controller;
  // Caught in `_resumeStage2`, which logs the code.
  if (!engine.keys) throw NopayError(NopayErrorCode::unknown);
  auto rotating = engine.keys->rotate();
  const NopayTestKey key = co_await rotating;
  if (!alive || !controller.state().status) co_return false;
  // A copy, because the controller's status can change during the waits below.
  const TrialStatus status = *controller.state().status;

  NopayConnectRequest request;
  request.mode = status.mode == NopayMode::pair ? NopayMode::pair : NopayMode::single;
  request.requestId = nopayRequestId();
  request.keyId = key.keyId;
  request.publicKey = key.publicKey;
  // Incremented before use and not reset between attempts: from the base of 200 the first request
  // carries 201, the next 202.
  request.n = ++stage2ConnectNo;
  // A single connection names its exit by cid, a pair names the entry by cid and the exit by rank.
  // What the status lacks stays unset in the request.
  if (request.mode == NopayMode::single) {
    if (status.exit) request.cid = status.exit->cid;
  } else {
    if (status.entry) request.entryCid = status.entry->cid;
    if (status.exit) request.exitRank = status.exit->rank;
  }
  request.prepare = false;
  request.localDirect = status.ruDirect;
  auto connecting = engine.api.connect(std::move(request));
  const NopayConnect connect = co_await connecting;
  if (!alive) co_return false;

  auto starting = engine.starter.start(connect.envelope, connect.mode, kNopayStage2TunnelLimit);
  const NopayTunnelOutcome outcome = co_await starting;
  if (!alive) co_return false;
  if (!outcome.ok) {
    // A tunnel error without a code of its own is reported as "tunnel_start".
    _stage2Error(outcome.errCode && !outcome.errCode->empty() ? *outcome.errCode : "tunnel_start");
    co_return false;
  }
  // The checks come after this wait, so that they run with the new tunnel in place.
  auto up = engine.tunnelUpOn(connect);
  co_await up;
  if (!alive) co_return false;

  // Must precede the run, which uses these settings.
  engine.checks.configure(status.directCountry, connect.ruDirect, true);
  auto running = engine.checks.run(NopayCheckRunKind::afterSwitch, kNopayStage2CheckLimit);
  const NopayCheckRun run = co_await running;
  if (!alive) co_return false;

  NopayConfirmRequest confirmRequest;
  // The same id as in the connect answer ties the confirmation to that connection.
  confirmRequest.requestId = connect.requestId;
  confirmRequest.tunnelMs = outcome.tunnelMs;
  confirmRequest.checks = run.confirmChecks();
  auto confirming = engine.api.confirm(std::move(confirmRequest));
  const NopayConfirm confirm = co_await confirming;
  if (!alive) co_return false;
  controller.resumeSession(confirm);
  co_return true;
}

// ---- start beside the quiz ----

NopayQuizStarted NopayBcLive::_started(const NopayStart& start, const std::string& network) {
  NopayQuizStarted s;
  if (start.country) {
    s.homeCountry = start.country->code;
    s.homeCountryName = start.country->name;
  }
  if (start.directCountry) {
    s.directCountry = start.directCountry->code;
    s.directCountryName = start.directCountry->name;
  }
  s.network = network;
  s.minutes = start.minutes.value_or(15);
  // Nothing is measured at this point, so the exits carry 0 as their time; `_measure` fills in
  // real times later.
  for (const Candidate& c : start.singles)
    s.exits.push_back(NopayQuizExit{c.cid, c.country, c.countryName, 0, c.ruOpen});
  // Entry details are given only if a pair is offered and an entry exists; the first in the list
  // is taken.
  if (start.pairAvailable && !start.entries.empty()) {
    const EntryCandidate& entry = start.entries.front();
    s.entryCountry = entry.country;
    s.entryCountryName = entry.countryName;
    s.entryCity = entry.cityName;
  }
  return s;
}

// Turns the pick's measurement into the quiz's record. An exit without a measured time gets 0, so
// 0 means "no time" here. The pair's exit is the one of rank 1 at the first entry, and stays unset
// if there is none.
NopayQuizMeasure NopayBcLive::_measure(const NopayPickMeasurement& measurement,
                                       const std::optional<NopayStart>& start) {
  NopayQuizMeasure m;
  for (const Candidate& c : measurement.singles) {
    const auto it = measurement.msByCid.find(c.cid);
    m.exits.push_back(NopayQuizExit{c.cid, c.country, c.countryName,
                                    it == measurement.msByCid.end() ? 0 : it->second, c.ruOpen});
  }
  m.pairs = static_cast<int64_t>(measurement.entries.size());
  m.pairAvailable = start && start->pairAvailable;
  if (start && start->country) m.homeCountry = start->country->code;
  if (!measurement.entries.empty()) {
    if (const std::optional<ExitOption> exit = measurement.entries.front().exitByRank(1)) {
      m.pairExitName = exit->countryName;
      m.pairExitCountry = exit->country;
    }
  }
  return m;
}

namespace {

// Two missing starts count as the same, one missing and one present as different. Otherwise both
// id and secret must match.
bool bcSameStart(const std::optional<NopayStart>& a, const std::optional<NopayStart>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->trialId == b->trialId && a->trialSecret == b->trialSecret);
}

}  // namespace

// Runs as the engine's pick hook, so the pick waits here until the quiz session delivers a plan.
// It marks the session as started if the feed listener has not done so yet.
Task<std::optional<NopayPickPlan>> NopayBcLive::_planFor(std::shared_ptr<NopayQuizSession> session,
                                                         std::string network,
                                                         NopayPickMeasurement measurement) {
  const Alive alive = guard_.token();
  const std::optional<NopayStart> start = engine.feed.start();
  if (start && !session->isStarted()) session->markStarted(_started(*start, network));
  // Made before the measurement is moved into the session, as it reads from it.
  NopayQuizMeasure record = _measure(measurement, start);
  auto waiting = session->waitForPlan(std::move(measurement), std::move(record));
  std::optional<NopayPickPlan> plan = co_await waiting;
  // Keeps the quiz answers for `view`, which shows them from here on.
  if (alive) answers = session->answers;
  co_return plan;
}

Task<NopayStartResult> NopayBcLive::startWithQuiz(std::shared_ptr<NopayQuizSession> session,
                                                  std::string attemptId, bool otherVpnAccepted) {
  const Alive alive = guard_.token();
  // Answers from an earlier quiz must not show up in this start's view.
  answers.reset();
  // This platform cannot tell the network's kind.
  const std::string network = "unknown";
  // The feed may still hold a start from before. If that was trial 7, a notification that still
  // carries 7 is ignored, and one with trial 8 marks the session as started.
  const std::optional<NopayStart> remembered = engine.feed.start();
  Subscription feedListening = engine.feed.addListener([this, session, network, remembered] {
    const std::optional<NopayStart>& now = engine.feed.start();
    if (now && !bcSameStart(now, remembered) && !session->isStarted())
      session->markStarted(_started(*now, network));
  });
  // The hook shares ownership of the session, so it has to be cleared once the start is over.
  engine.pickHook = [this, session, network](NopayPickMeasurement measurement) {
    return _planFor(session, network, std::move(measurement));
  };
  std::optional<NopayStartResult> result;
  std::exception_ptr failed;
  try {
    auto starting = engine.start(std::move(attemptId), otherVpnAccepted);
    result = co_await starting;
  } catch (...) {
    // Held back so that the cleanup below runs on success and failure alike, then thrown again to
    // the caller.
    failed = std::current_exception();
  }
  feedListening.reset();
  if (alive) engine.pickHook = {};
  // Ends the session whatever the outcome of the start, even if this object is gone by then.
  session->end();
  if (failed) std::rethrow_exception(failed);
  co_return std::move(*result);
}

}  // namespace quelvo
