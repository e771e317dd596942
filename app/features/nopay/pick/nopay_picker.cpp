#include "features/nopay/pick/nopay_picker.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "features/nopay/api/nopay_observed_api.h"
#include "features/nopay/checks/nopay_checks.h"
#include "features/nopay/events/nopay_events.h"
#include "features/nopay/state/nopay_clock.h"
#include "models/place_text.h"
#include "models/wire_name_table.h"

namespace quelvo {

namespace {

using std::chrono::microseconds;

constexpr int64_t kPickerProbeFloorMs = 3000;
constexpr int64_t kPickerNoProbeMs = 1073741824;
constexpr size_t kPickerFallbackLogRecords = 8;

// RU first when asked and only one of the two is; otherwise by probe time. Stable.
void pickerSortEntries(std::vector<EntryCandidate>& entries, bool preferRu,
                       const std::function<int64_t(const std::string&)>& msOf) {
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const EntryCandidate& a, const EntryCandidate& b) {
                     if (preferRu) {
                       const bool ra = upperAscii(a.country) == "RU";
                       const bool rb = upperAscii(b.country) == "RU";
                       if (ra != rb) return ra;
                     }
                     return msOf(a.cid) < msOf(b.cid);
                   });
}

void pickerSortSingles(std::vector<Candidate>& singles,
                       const std::function<int64_t(const std::string&)>& msOf) {
  std::stable_sort(singles.begin(), singles.end(), [&](const Candidate& a, const Candidate& b) {
    return msOf(a.cid) < msOf(b.cid);
  });
}

// A late answer's candidate joins the ones that answered; nothing when the start lacks it.
template <class C>
void pickerAdoptLate(const std::vector<C>& all, const std::string& cid, std::vector<C>& answered,
                     int64_t& ok) {
  const auto it = std::find_if(all.begin(), all.end(), [&](const C& c) { return c.cid == cid; });
  if (it == all.end()) return;
  answered.push_back(*it);
  ++ok;
}

constexpr WireNameTable<NopayPickDecision, 3> kPickDecisionNames{{
    {NopayPickDecision::single, "single"},
    {NopayPickDecision::pair, "pair"},
    {NopayPickDecision::none, "none"},
}};

constexpr WireNameTable<NopayPickFailureKind, 8> kPickFailureKindNames{{
    {NopayPickFailureKind::noCandidates, "noCandidates"},
    {NopayPickFailureKind::allFailed, "allFailed"},
    {NopayPickFailureKind::budget, "budget"},
    {NopayPickFailureKind::cancelled, "cancelled"},
    {NopayPickFailureKind::permissionDenied, "permissionDenied"},
    {NopayPickFailureKind::sysextApproval, "sysextApproval"},
    {NopayPickFailureKind::sysextLocation, "sysextLocation"},
    {NopayPickFailureKind::error, "error"},
}};

}  // namespace

std::string_view nopayPickDecisionName(NopayPickDecision decision) {
  return wireNameIn(kPickDecisionNames, decision).value_or("none");
}

std::string_view nopayPickFailureKindName(NopayPickFailureKind kind) {
  return wireNameIn(kPickFailureKindNames, kind).value_or("error");
}

std::string NopayPickFailure::toString() const {
  return "NopayPickFailure(" + std::string(nopayPickFailureKindName(kind)) + " " +
         (error ? error->toString() : std::string()) + ")";
}

NopayPickResult NopayPickResult::refused(NopayPickFailure failure) {
  NopayPickResult r;
  r.failure = std::move(failure);
  return r;
}

NopayPicker::NopayPicker(NopayPickApi& api, NopayPickChecks& checks, const NopayClock& clock,
                         NopayEventSink& feed, NopayPickProber& prober, NopayTunnelStarter& starter)
    : newId([] { return nopayRequestId(); }),
      sleep([](Duration d) { return quelvo::sleep(d); }),
      api_(api),
      checks_(checks),
      feed_(feed),
      prober_(prober),
      starter_(starter),
      budget_(clock) {}

void NopayPicker::cancel() {
  cancelled_ = true;
  if (cancelSignal_) cancelSignal_->complete();
}

microseconds NopayPicker::pauseBudget() { return budget_.pause(); }
void NopayPicker::resumeBudget() { budget_.resume(); }

void NopayPicker::_progress(std::optional<std::string> label) {
  if (input_ && input_->onProgress) input_->onProgress(NopayPickProgress{std::move(label)});
}

void NopayPicker::_log(std::string name, NopayJson props) { feed_.log(std::move(name), props); }

int64_t NopayPicker::_msOf(const std::string& cid) const {
  const auto it = results_.find(cid);
  return it == results_.end() ? kPickerNoProbeMs : it->second.ms;
}

void NopayPicker::_record(std::string label, std::optional<std::string> err) {
  attempts_.push_back(NopayAttemptRecord{std::move(label), std::move(err)});
}

void NopayPicker::_reset(NopayPickInput input) {
  budget_.reset(input.startedAt, input.start.pick.budget());
  input_ = std::move(input);
  cancelled_ = false;
  cancelSignal_.emplace();
  attemptNo_ = 0;
  attempts_.clear();
  lastChecks_.reset();
  pairConnect_.reset();
  lateRetry_ = false;
  singlesTried_ = 0;
  singlesReason_.reset();
  singlesLog_.clear();
  pairReason_.reset();
  quiz_.reset();
  localDirect_.reset();
  excludedLabels_.clear();
  apiFailedLabels_.clear();
  kestrixPorts_.clear();
  wantedCountry_.reset();
  lastTry_.reset();
  lateResults_.clear();
  absorbInstalled_ = false;
  targets_.clear();
  results_.clear();
  singles_.clear();
  entries_.clear();
  singlesOk_ = 0;
  entriesOk_ = 0;
  resultPairReason_.reset();
  prepared_ = false;
  preparedUsed_ = false;
  decision_ = NopayPickDecision::none;
}

// Stores a probe result of this run, its port hint, and logs it.
void NopayPicker::_takeResult(const ProbeResult& r) {
  results_[r.cid] = r;
  if (r.ok && r.port != 22) kestrixPorts_[r.cid] = r.port;
  const auto target =
      std::find_if(targets_.begin(), targets_.end(), [&](const auto& t) { return t.cid == r.cid; });
  if (target == targets_.end()) return;
  NopayJson props = {{"kind", target->kind},
                     {"candidate", target->label},
                     {"region", target->region},
                     {"ok", r.ok},
                     {"ms", r.ms},
                     {"tries", r.tries}};
  if (!r.ok && r.errorCode) props["err_code"] = *r.errorCode;
  _log("nopay_probe_result", std::move(props));
}

void NopayPicker::_absorbLate() {
  if (!absorbInstalled_ || lateResults_.empty()) return;
  std::vector<ProbeResult> late = std::move(lateResults_);
  lateResults_.clear();
  std::stable_sort(late.begin(), late.end(),
                   [](const ProbeResult& a, const ProbeResult& b) { return a.ms < b.ms; });
  for (const ProbeResult& r : late) {
    const auto target = std::find_if(targets_.begin(), targets_.end(),
                                     [&](const auto& t) { return t.cid == r.cid; });
    if (target == targets_.end() || results_.count(r.cid)) continue;
    _takeResult(r);
    if (!r.ok) continue;
    if (target->kind == "single") {
      pickerAdoptLate(input_->start.singles, r.cid, singles_, singlesOk_);
    } else {
      pickerAdoptLate(input_->start.entries, r.cid, entries_, entriesOk_);
    }
  }
}

Task<NopayPickResult> NopayPicker::run(NopayPickInput input) {
  _reset(std::move(input));
  _progress();
  const Alive alive = _alive();
  std::optional<NopayPickFailure> fatal;
  try {
    Task<NopayPickResult> running = _run();
    NopayPickResult result = co_await running;
    co_return result;
  } catch (const NopayPickFatal& f) {
    fatal = f.failure;
  }
  nopayPickStay(alive);
  Task<void> stopping = starter_.stop();
  co_await stopping;
  nopayPickStay(alive);
  co_return _finish(std::move(fatal), std::nullopt, std::nullopt);
}

Task<NopayPickResult> NopayPicker::_run() {
  const Alive alive = _alive();
  const NopayStart& start = input_->start;
  const NopayPickBudgets& budgets = start.pick;
  const auto msOf = [this](const std::string& cid) { return _msOf(cid); };

  // Probe every single, and the entries only when pairs are offered.
  std::vector<ProbeTarget> targets;
  for (const auto& s : start.singles) {
    targets.push_back(ProbeTarget{s.cid, "single", s.label, s.host, s.port, s.region});
  }
  if (start.pairAvailable) {
    for (const auto& e : start.entries) {
      targets.push_back(ProbeTarget{e.cid, "entry", e.label, e.host, e.port, e.region});
    }
  }
  targets_ = targets;
  NopayProbeSpec spec = budgets.probe;
  if (!probeFloorDone_ && spec.timeoutMs < kPickerProbeFloorMs) {
    spec = spec.copyWith(kPickerProbeFloorMs);
  }
  probeFloorDone_ = true;

  Task<std::vector<ProbeResult>> measuring = _measure(targets, spec);
  const std::vector<ProbeResult> measured = co_await measuring;
  nopayPickStay(alive);
  for (const auto& r : measured) _takeResult(r);

  for (const auto& s : start.singles) {
    const auto it = results_.find(s.cid);
    if (it != results_.end() && it->second.ok) singles_.push_back(s);
  }
  pickerSortSingles(singles_, msOf);
  if (start.pairAvailable) {
    for (const auto& e : start.entries) {
      const auto it = results_.find(e.cid);
      if (it != results_.end() && it->second.ok) entries_.push_back(e);
    }
    pickerSortEntries(entries_, singles_.empty(), msOf);
  }

  // Nothing greeted, but some port took the connection: try those anyway.
  const auto noBanner = [this](const std::string& cid) {
    const auto it = results_.find(cid);
    return it != results_.end() && it->second.errorCode == "tcp_no_banner";
  };
  if (singles_.empty() && entries_.empty() &&
      std::any_of(measured.begin(), measured.end(),
                  [](const ProbeResult& r) { return r.errorCode == "tcp_no_banner"; })) {
    if (start.pairAvailable && !start.entries.empty()) {
      for (const auto& e : start.entries) {
        if (noBanner(e.cid)) entries_.push_back(e);
      }
      if (entries_.empty()) entries_ = start.entries;
      pickerSortEntries(entries_, true, msOf);
    } else {
      for (const auto& s : start.singles) {
        if (noBanner(s.cid)) singles_.push_back(s);
      }
      pickerSortSingles(singles_, msOf);
    }
  }
  singlesOk_ = static_cast<int64_t>(singles_.size());
  entriesOk_ = static_cast<int64_t>(entries_.size());
  absorbInstalled_ = true;
  Reports reports;
  for (size_t i = 0; i < measured.size() && i < kNopayMaxProbeReports; ++i) {
    const ProbeResult& r = measured[i];
    reports.push_back(NopayProbeReport{r.cid, r.ok, r.ms, r.tries, r.errorCode});
  }

  if (cancelled_) co_return _finish(nopayCancelledFatal().failure, std::nullopt, std::nullopt);
  if (singles_.empty() && entries_.empty()) {
    co_return _finish(NopayPickFailure{NopayPickFailureKind::noCandidates, std::nullopt},
                      std::nullopt, std::nullopt);
  }

  // The caller's plan; its dialog time is not the pick's.
  std::optional<NopayPickPlan> plan;
  if (input_->onMeasured) {
    _absorbLate();
    NopayPickMeasurement m;
    m.singles = singles_;
    m.entries = entries_;
    for (const auto& r : measured) m.msByCid[r.cid] = r.ms;
    const microseconds asked = budget_.now();
    Task<std::optional<NopayPickPlan>> planning = input_->onMeasured(std::move(m));
    plan = co_await planning;
    nopayPickStay(alive);
    budget_.exclude(budget_.now() - asked);
    if (!plan || cancelled_) {
      co_return _finish(nopayCancelledFatal().failure, std::nullopt, std::nullopt);
    }
    _absorbLate();
    quiz_ = plan->quiz;
    localDirect_ = plan->localDirect;
    singles_ = plan->order(singles_);
    wantedCountry_ = plan->wantedExitCountry();
  }

  _absorbLate();
  bool pairFirst = false;
  bool pairFirstFromHint = false;
  if (!entries_.empty()) {
    if (input_->flow == NopayFlow::c) {
      pairFirst = true;
    } else if (start.apiOnlyViaDoor()) {
      pairFirst = true;
      pairFirstFromHint = true;
    } else {
      pairFirst = plan && plan->pairFirst.value_or(false);
    }
  }
  if (!entries_.empty() && !pairFirst) singles_ = singlesBeforePair(singles_, entries_[0], msOf);
  const bool singlesFirst = !singles_.empty() && !pairFirst;
  std::optional<Task<std::optional<PreparedPtr>>> preparing;
  if (singlesFirst && start.prepare && !entries_.empty() &&
      (singles_.size() <= 1 || input_->network == "cellular")) {
    preparing = _prepare(entries_[0], reports);
    nopayPickIgnoreErrors(*preparing);
    prepared_ = true;
  }

  // Phase 1: singles before pairs.
  if (singlesFirst) {
    Task<std::optional<AttemptOutcome>> phase = _singlePhase(reports, entries_.empty() ? 0 : 3);
    std::optional<AttemptOutcome> win = co_await phase;
    nopayPickStay(alive);
    if (win) {
      decision_ = NopayPickDecision::single;
      if (preparing) spawn(_noteUnusedPrepared(*preparing), "nopay unused prepare");
      co_return _finish(std::nullopt, NopayMode::single, std::move(win));
    }
    if (cancelled_) co_return _finish(nopayCancelledFatal().failure, std::nullopt, std::nullopt);
  }

  // Phase 2: pairs.
  if (!entries_.empty()) {
    std::optional<std::string> reason;
    if (pairFirstFromHint) {
      reason = "api_only_via_door";
    } else if (!pairFirst) {
      reason = singlesFirst ? singlesReason_ : std::optional<std::string>("no_single_reachable");
    }
    resultPairReason_ = reason;
    pairReason_ = reason;
    if (reason) {
      NopayJson props = {{"reason", *reason}, {"singles_tried", singlesTried_}};
      if (!singlesLog_.empty()) {
        NopayJson list = NopayJson::array();
        for (size_t i = 0; i < singlesLog_.size() && i < kPickerFallbackLogRecords; ++i) {
          list.push_back(singlesLog_[i]);
        }
        props["singles"] = std::move(list);
      }
      _log("nopay_pair_fallback", std::move(props));
    }
    _progress();
    _absorbLate();
    PreparedPtr prepared;
    if (preparing) {
      Task<std::optional<PreparedPtr>> waiting = _unlessCancelled(*preparing);
      std::optional<PreparedPtr> got = co_await waiting;
      nopayPickStay(alive);
      if (got) prepared = *got;
    }
    Task<std::optional<AttemptOutcome>> phase =
        _pairPhase(entries_, reports, prepared, singles_.empty());
    std::optional<AttemptOutcome> win = co_await phase;
    nopayPickStay(alive);
    if (prepared) {
      preparedUsed_ = prepared->used;
      _log("nopay_pair_prepared", {{"ok", true}, {"ms", prepared->ms}, {"used", prepared->used}});
    }
    if (win) {
      decision_ = NopayPickDecision::pair;
      co_return _finish(std::nullopt, NopayMode::pair, std::move(win));
    }
    if (cancelled_) co_return _finish(nopayCancelledFatal().failure, std::nullopt, std::nullopt);
  }

  // Phase 3: singles after pairs that went first. Phase 4: the last chance, skipped singles
  // included.
  for (const bool lastChance : {false, true}) {
    _absorbLate();
    if (singles_.empty()) continue;
    if (lastChance ? budget_.totalLeft() < kNopayPickMinLeft : !pairFirst) continue;
    if (lastChance) lateRetry_ = true;
    Task<std::optional<AttemptOutcome>> phase = _singlePhase(reports, 0);
    std::optional<AttemptOutcome> win = co_await phase;
    nopayPickStay(alive);
    if (win) {
      decision_ = NopayPickDecision::single;
      co_return _finish(std::nullopt, NopayMode::single, std::move(win));
    }
    if (cancelled_) co_return _finish(nopayCancelledFatal().failure, std::nullopt, std::nullopt);
  }

  const bool timeLeft = budget_.totalLeft() >= kNopayPickMinLeft;
  co_return _finish(
      NopayPickFailure{timeLeft ? NopayPickFailureKind::allFailed : NopayPickFailureKind::budget,
                       std::nullopt},
      std::nullopt, std::nullopt);
}

NopayPickResult NopayPicker::_finish(std::optional<NopayPickFailure> failure,
                                     std::optional<NopayMode> mode,
                                     std::optional<AttemptOutcome> win) {
  _absorbLate();
  ++generation_;
  absorbInstalled_ = false;
  _progress();
  NopayPickResult r;
  if (win && !failure) {
    r.decision = decision_;
    r.mode = mode;
    r.confirm = win->confirm;
    r.connect = win->connect;
    r.checks = win->checks;
    r.tunnelMs = win->tunnelMs;
  } else {
    r.failure = std::move(failure);
  }
  if (!r.checks) r.checks = lastChecks_;
  r.pairReason = resultPairReason_;
  r.prepared = prepared_;
  r.preparedUsed = preparedUsed_;
  r.singlesOk = singlesOk_;
  r.entriesOk = entriesOk_;
  r.elapsed = std::chrono::duration_cast<Duration>(budget_.used());
  r.attempts = attempts_;
  NopayJson props = {{"singles_ok", r.singlesOk},
                     {"entries_ok", r.entriesOk},
                     {"ms", nopayWholeMs(budget_.used())},
                     {"decision", nopayPickDecisionName(r.decision)}};
  if (r.pairReason) props["pair_reason"] = *r.pairReason;
  props["prepared"] = r.prepared;
  _log("nopay_pick_finished", std::move(props));
  return r;
}

Task<void> NopayPicker::_noteUnusedPrepared(Task<std::optional<PreparedPtr>> prepare) {
  const Alive alive = _alive();
  std::optional<PreparedPtr> got;
  try {
    got = co_await prepare;
  } catch (const std::exception&) {
    co_return;
  }
  nopayPickStay(alive);
  if (got && *got) _log("nopay_pair_prepared", {{"ok", true}, {"ms", (*got)->ms}, {"used", false}});
}

Task<NopayConnect> ObservedNopayPickApi::connect(NopayConnectRequest request, Duration timeout) {
  return api_.connect(std::move(request), timeout);
}
Task<NopayConfirm> ObservedNopayPickApi::confirm(NopayConfirmRequest request) {
  return api_.confirm(std::move(request));
}
Task<NopaySwitchResult> ObservedNopayPickApi::switchRoute(NopaySwitchRequest request,
                                                          Duration timeout) {
  return api_.switchRoute(std::move(request), timeout);
}
Task<std::vector<ProbeResult>> BannerNopayPickProber::probeAll(std::vector<ProbeTarget> targets,
                                                               NopayProbeSpec spec,
                                                               OnResult onResult) {
  return runner_.probeAll(std::move(targets), spec, std::move(onResult));
}
Task<NopayCheckRun> TrialNopayPickChecks::run(NopayCheckRunKind kind, Duration timeout) {
  return checks_.run(kind, timeout);
}

}  // namespace quelvo
