// Where a pick meets the outside world: the banner probes and when enough of them answered, the
// tunnel try (tunnel, checks, confirm) and the exit switch of a pair whose checks failed.
#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "features/nopay/pick/nopay_picker.h"
#include "foundation/log.h"

namespace quelvo {

namespace {

using std::chrono::microseconds;

constexpr Logger kTunnelTryLog("nopay");

int64_t tunnelTryMs(microseconds d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// Timeout and network errors are the two codes that may pass by themselves. _runTunnel uses this
// twice: to send a failed confirm a second time, and to exclude the label instead of ending the
// pick when that did not help.
bool tunnelTryRepeatable(const NopayError& e) {
  return e.code() == NopayErrorCode::timeout || e.code() == NopayErrorCode::network;
}

}  // namespace

// Decides whether the wait for probes can end. With enough 3, take a kind with 5 targets of which
// 3 answered ok, and a kind with 2 targets that both failed: the first has reached min(3, 5) and
// the second has nothing left to wait for, so the result is true. A kind of 2 targets needs min(3,
// 2), so 2 ok answers.
bool enoughNow(const std::map<std::string, NopayProbeKindCount>& kinds, bool graceExpired,
               int64_t enough) {
  // An empty map stays complete and gives true, so a measurement without targets counts as done.
  bool complete = true;
  bool anyOk = false;
  for (const auto& [kind, c] : kinds) {
    if (c.answered < c.targets) complete = false;
    if (c.ok > 0) anyOk = true;
  }
  if (complete) return true;
  // An expired grace alone does not end the wait; without one ok answer it goes on.
  if (graceExpired && anyOk) return true;
  // With enough below 1 no ok count could be smaller than the minimum, and the loop below would
  // end the wait at once. Such a value turns the early end off instead.
  if (enough < 1) return false;
  for (const auto& [kind, c] : kinds) {
    if (c.answered < c.targets && c.ok < std::min(enough, c.targets)) return false;
  }
  return true;
}

// The state of one round of probes. The waiting coroutine, the grace timer, the result callback
// and the probe watcher share it by shared_ptr, so it outlives whichever of them ends first.
struct NopayPicker::Measurement {
  uint64_t generation = 0;
  std::map<std::string, ProbeResult> results;
  std::map<std::string, std::string> kindOf;
  std::map<std::string, NopayProbeKindCount> kinds;
  int64_t enough = 3;
  bool graceExpired = false;
  Completer<void> done;

  void store(const ProbeResult& r) {
    // The first result of a cid wins and an unknown cid is dropped. Results can arrive both
    // through the callback and in the final list, and counting one twice would push answered past
    // the real number of answers.
    if (results.count(r.cid) || !kindOf.count(r.cid)) return;
    results.emplace(r.cid, r);
    NopayProbeKindCount& c = kinds[kindOf[r.cid]];
    ++c.answered;
    if (r.ok) ++c.ok;
  }
  bool isEnough() const { return enoughNow(kinds, graceExpired, enough); }
};

namespace {
// Ends the wait with the probe runner's own answer (or its failure), unless it is over.
Task<void> tunnelTryWatchProbes(Task<std::vector<ProbeResult>> all,
                                std::shared_ptr<NopayPicker::Measurement> m) {
  std::vector<ProbeResult> results;
  try {
    results = co_await all;
  } catch (...) {
    m->done.completeError(std::current_exception());
    co_return;
  }
  // The early end may have come first; a completer that is already done must not be completed
  // again.
  if (m->done.isCompleted()) co_return;
  for (const auto& r : results) m->store(r);
  // Completes even if isEnough() is still false: the runner has finished, so no further answers
  // will come.
  m->done.complete();
}

// A try whose checks fell short of the mode: no tunnel is kept.
NopayPicker::AttemptOutcome tunnelTryChecksFailed(const NopayCheckRun& checks) {
  NopayPicker::AttemptOutcome out;
  out.checksFailed = true;
  out.failed = checks.failed();
  out.checks = checks;
  return out;
}

// The lease ran out under the try: it is taken again at once.
NopayPicker::AttemptOutcome tunnelTryLeaseLapsed() {
  NopayPicker::AttemptOutcome lease;
  lease.retryNow = true;
  return lease;
}
}  // namespace

// Starts the probes and waits on done, which is completed by the first of three: a result that
// makes enough, the grace timer, or the watcher once all probes have ended. A failure of the
// runner is rethrown from the wait.
Task<std::vector<ProbeResult>> NopayPicker::_measure(std::vector<ProbeTarget> targets,
                                                     NopayProbeSpec spec) {
  const Alive alive = _alive();
  auto m = std::make_shared<Measurement>();
  // A newer measurement raises generation_, and callbacks of an older one then see a different
  // number and drop their results.
  m->generation = ++generation_;
  m->enough = spec.enough;
  for (const auto& t : targets) {
    m->kindOf[t.cid] = t.kind;
    ++m->kinds[t.kind].targets;
  }
  // Declared outside the if so that the timer lives through the wait. With graceMs below 1 it
  // stays empty and only answers end the wait.
  ScopedTimer grace;
  if (spec.graceMs >= 1) {
    grace = scheduler().after(spec.grace(), [m] {
      // The flag stays set when nothing is ok yet, so the first ok answer after the grace ends the
      // wait.
      m->graceExpired = true;
      if (!m->done.isCompleted() && m->isEnough()) m->done.complete();
    });
  }
  const uint64_t generation = m->generation;
  NopayPickProber::OnResult onResult = [this, alive, generation, m](const ProbeResult& r) {
    // alive is tested first because generation_ belongs to the picker, which may be gone when a
    // late probe answers.
    if (!alive || generation_ != generation) return;
    if (m->done.isCompleted()) {
      lateResults_.push_back(r);
      return;
    }
    m->store(r);
    if (m->isEnough()) m->done.complete();
  };
  // Without targets no result would ever arrive to complete the wait.
  if (targets.empty()) m->done.complete();
  Task<std::vector<ProbeResult>> all = prober_.probeAll(targets, spec, std::move(onResult));
  spawn(tunnelTryWatchProbes(std::move(all), m), "nopay probes");
  Task<void> waiting = m->done.future();
  co_await waiting;
  nopayPickStay(alive);
  grace.cancel();
  // Results that came between the completion of done and this point were put aside by the
  // callback; they still count for this round.
  for (const auto& r : lateResults_) m->store(r);
  lateResults_.clear();
  std::vector<ProbeResult> out;
  // Walking the targets gives the results in target order, not in order of arrival. Targets that
  // did not answer are left out, so the list can be shorter than targets.
  for (const auto& t : targets) {
    const auto it = m->results.find(t.cid);
    if (it != m->results.end()) out.push_back(it->second);
  }
  co_return out;
}

// One try in three steps: start the tunnel, run the checks, confirm. A try that may be followed by
// another returns an outcome; cancellation and errors that end the pick are thrown.
Task<NopayPicker::AttemptOutcome> NopayPicker::_runTunnel(NopayConnect connect, std::string label,
                                                          Us budget, NopayMode mode,
                                                          bool afterSwitch,
                                                          std::optional<std::string> confirmId) {
  const Alive alive = _alive();
  if (cancelled_) throw nopayCancelledFatal();
  const NopayPickBudgets& budgets = input_->start.pick;
  // The try gets the smaller of the mode's own timeout and what the budget has left: with a
  // timeout of 20 s and 8 s left, the limit is 8 s.
  const Duration limit =
      std::min(budgets.tunnelTimeout(mode), std::chrono::duration_cast<Duration>(budget));
  Task<NopayTunnelOutcome> starting =
      _unlessCancelled(starter_.start(connect.envelope, mode, limit));
  const NopayTunnelOutcome tunnel = co_await starting;
  nopayPickStay(alive);
  // The wait for the permission is taken out of the budget, so a user who answers slowly does not
  // use up the time for the tries.
  budget_.exclude(tunnel.permissionWait);
  if (tunnel.granted) {
    NopayJson props = {{"granted", *tunnel.granted}, {"ms", tunnel.permissionWait.count()}};
    if (tunnel.osCode) props["os_code"] = *tunnel.osCode;
    _log("nopay_permission_result", std::move(props));
  }
  NopayJson result = {{"ok", tunnel.ok}, {"ms", tunnel.tunnelMs}};
  if (!tunnel.ok) {
    result["err_stage"] = tunnel.errStage.value_or("tunnel_start");
    result["err_code"] = tunnel.errCode.value_or("other");
    if (tunnel.osCode) result["os_code"] = *tunnel.osCode;
  }
  _log("nopay_connect_result", std::move(result));

  if (!tunnel.ok) {
    _record(label, tunnel.errCode);
    // Stopped before the kind of failure is looked at, so the fatal throws below leave no
    // half-started tunnel either.
    Task<void> stopping = starter_.stop();
    co_await stopping;
    nopayPickStay(alive);
    const std::string code = tunnel.errCode.value_or("");
    // Permission and system extension failures lie with the device and not with this candidate, so
    // they end the pick. Other failures just exclude the label.
    if (tunnel.errStage == "permission") {
      throw NopayPickFatal{{NopayPickFailureKind::permissionDenied, std::nullopt}};
    }
    if (code == "sysext_approval" || code == "SYSTEM_EXTENSION_APPROVAL_REQUIRED") {
      throw NopayPickFatal{{NopayPickFailureKind::sysextApproval, std::nullopt}};
    }
    if (code == "sysext_location" || code == "SYSTEM_EXTENSION_APP_LOCATION") {
      throw NopayPickFatal{{NopayPickFailureKind::sysextLocation, std::nullopt}};
    }
    excludedLabels_.insert(label);
    co_return AttemptOutcome{};
  }
  // The cancel came while the tunnel was starting. The tunnel is up by now and has to be stopped
  // before the throw.
  if (cancelled_) {
    Task<void> stopping = starter_.stop();
    co_await stopping;
    nopayPickStay(alive);
    throw nopayCancelledFatal();
  }

  const NopayCheckRunKind kind =
      afterSwitch ? NopayCheckRunKind::afterSwitch : NopayCheckRunKind::initial;
  Task<NopayCheckRun> checking = _unlessCancelled(checks_.run(kind, budgets.checkTimeoutFor(mode)));
  const NopayCheckRun checks = co_await checking;
  nopayPickStay(alive);
  // Kept before the verdict, so a failed run is remembered too.
  lastChecks_ = checks;
  if (!checks.passesPickFor(mode)) {
    _record(label, "checks_failed");
    co_return tunnelTryChecksFailed(checks);
  }
  if (cancelled_) throw nopayCancelledFatal();

  NopayConfirmRequest request;
  // After an exit switch, confirmId carries the request id of the pair's first connect, and the
  // confirm goes out under that id instead of the one in the new connect.
  request.requestId = confirmId.value_or(connect.requestId);
  request.tunnelMs = tunnel.tunnelMs;
  request.checks = checks.confirmChecks();
  std::optional<NopayConfirm> confirmed;
  std::optional<NopayError> failed;
  // At most two rounds. A timeout followed by success leaves confirmed set and failed empty; a
  // timeout followed by leaseLapsed leaves the latter in failed. After the loop exactly one of the
  // two is set, which the code below relies on when it dereferences failed.
  for (int round = 0; round < 2 && !confirmed; ++round) {
    failed.reset();
    try {
      Task<NopayConfirm> confirming = api_.confirm(request);
      confirmed = co_await confirming;
    } catch (const NopayError& e) {
      failed = e;
    }
    nopayPickStay(alive);
    // Only a timeout or network error gets the second round, and only while the pick is not
    // cancelled.
    if (failed && !(tunnelTryRepeatable(*failed) && !cancelled_)) break;
  }
  if (confirmed) {
    _record(label, std::nullopt);
    AttemptOutcome out;
    out.ok = true;
    out.confirm = std::move(confirmed);
    out.connect = std::move(connect);
    out.checks = checks;
    out.tunnelMs = tunnel.tunnelMs;
    co_return out;
  }
  Task<void> stopping = starter_.stop();
  co_await stopping;
  nopayPickStay(alive);
  _record(label, std::string(nopayWire(failed->code())));
  // The label is not excluded here: the lease lapsed, the candidate did not fail.
  if (failed->code() == NopayErrorCode::leaseLapsed) {
    co_return tunnelTryLeaseLapsed();
  }
  if (tunnelTryRepeatable(*failed)) {
    excludedLabels_.insert(label);
    co_return AttemptOutcome{};
  }
  throw NopayPickFatal{{NopayPickFailureKind::error, *failed}};
}

// Moves a pair to another exit while the entry stays. Depending on the answer, the tunnel is
// started anew through _runTunnel or the new exit is checked inside the running one. pairConnect_
// must be set before the call.
Task<NopayPicker::AttemptOutcome> NopayPicker::_switchExit(EntryCandidate entry,
                                                           int64_t currentRank, int64_t targetRank,
                                                           Us budget) {
  const Alive alive = _alive();
  // A copy, so the request id stays the same across the waits below.
  const NopayConnect first = *pairConnect_;
  _progress(entry.label);
  const Us t0 = budget_.now();
  kTunnelTryLog.debug("exit switch of {} from rank {} to rank {}", entry.label, currentRank,
                      targetRank);
  NopaySwitchRequest request = NopaySwitchRequest::checkFailedExit(
      targetRank, input_->testKey.keyId, input_->testKey.publicKey);
  request.requestId = newId();
  const Duration timeout =
      std::min(input_->start.pick.switchTimeout(), std::chrono::duration_cast<Duration>(budget));
  Task<NopayAnswer<NopaySwitchResult>> switching = nopayAnswerOf<NopaySwitchResult>(
      [&] { return _unlessCancelled(api_.switchRoute(std::move(request), timeout)); });
  const NopayAnswer<NopaySwitchResult> switched = co_await switching;
  nopayPickStay(alive);
  const std::optional<NopaySwitchResult>& answer = switched.value;
  const std::optional<NopayError>& failed = switched.error;
  if (failed) {
    _log("nopay_connect_result", {{"ok", false},
                                  {"ms", tunnelTryMs(budget_.now() - t0)},
                                  {"err_stage", "profile"},
                                  {"err_code", nopayWire(failed->code())}});
    const NopayErrorCode c = failed->code();
    // These errors give an empty outcome: the switch did not happen, but the pick need not end.
    // Any other error is fatal.
    if (c == NopayErrorCode::candidateUnavailable || c == NopayErrorCode::network ||
        c == NopayErrorCode::timeout || c == NopayErrorCode::switchLimit ||
        failed->isSwitchTooSoon()) {
      co_return AttemptOutcome{};
    }
    throw NopayPickFatal{{NopayPickFailureKind::error, *failed}};
  }
  _log("nopay_route_switched", {{"from", answer->from.value_or(entry.label)},
                                {"to", answer->to.value_or(entry.label)},
                                {"reason", "check_failed"},
                                {"auto", true}});
  if (answer->reconnectRequired) {
    // The old tunnel has to be down before _runTunnel starts the one for the new connect.
    Task<void> stopping = starter_.stop();
    co_await stopping;
    nopayPickStay(alive);
    Task<AttemptOutcome> trying =
        _runTunnel(answer->connect, entry.label, budget, NopayMode::pair, true, first.requestId);
    AttemptOutcome out = co_await trying;
    co_return out;
  }

  // The new exit runs in the same tunnel: check it there.
  Task<NopayCheckRun> checking = _unlessCancelled(checks_.run(
      NopayCheckRunKind::afterSwitch, input_->start.pick.checkTimeoutFor(NopayMode::pair)));
  const NopayCheckRun checks = co_await checking;
  nopayPickStay(alive);
  lastChecks_ = checks;
  if (!checks.passesPickFor(NopayMode::pair)) {
    co_return tunnelTryChecksFailed(checks);
  }
  if (cancelled_) throw nopayCancelledFatal();
  // tunnelMs is not filled in, since no tunnel was started for this exit.
  NopayConfirmRequest confirm;
  confirm.requestId = first.requestId;
  confirm.checks = checks.confirmChecks();
  Task<NopayAnswer<NopayConfirm>> confirming =
      nopayAnswerOf<NopayConfirm>([&] { return api_.confirm(confirm); });
  NopayAnswer<NopayConfirm> confirmed = co_await confirming;
  nopayPickStay(alive);
  if (confirmed.value) {
    _record(entry.label, std::nullopt);
    AttemptOutcome out;
    out.ok = true;
    out.confirm = std::move(confirmed.value);
    out.connect = answer->connect;
    out.checks = checks;
    co_return out;
  }
  Task<void> stopping = starter_.stop();
  co_await stopping;
  nopayPickStay(alive);
  if (confirmed.error->code() == NopayErrorCode::leaseLapsed) {
    co_return tunnelTryLeaseLapsed();
  }
  throw NopayPickFatal{{NopayPickFailureKind::error, *confirmed.error}};
}

}  // namespace quelvo
