// The single phases of a pick: each ordered single gets a connect request and, when the server
// hands out its profile, a tunnel try; failures rule the single out, wait or retry it.
#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "features/nopay/pick/connect_failure.h"
#include "features/nopay/pick/nopay_picker.h"
#include "models/place_text.h"

namespace quelvo {

namespace {

using std::chrono::microseconds;

constexpr auto kSingleLastChanceFloor = std::chrono::seconds(12);

}  // namespace

std::vector<Candidate> singlesBeforePair(const std::vector<Candidate>& singles,
                                         const EntryCandidate& firstEntry,
                                         const std::function<int64_t(const std::string&)>& msOf) {
  const std::string country = upperAscii(firstEntry.country);
  const int64_t entryMs = msOf(firstEntry.cid);
  struct Keyed {
    int group;
    int64_t ms;
    size_t position;
    const Candidate* single;
  };
  std::vector<Keyed> keyed;
  for (size_t i = 0; i < singles.size(); ++i) {
    const int64_t ms = msOf(singles[i].cid);
    const int group = upperAscii(singles[i].country) == country ? 0 : (ms <= entryMs ? 1 : 2);
    keyed.push_back(Keyed{group, ms, i, &singles[i]});
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.group != b.group) return a.group < b.group;
    if (a.ms != b.ms) return a.ms < b.ms;
    return a.position < b.position;
  });
  std::vector<Candidate> out;
  for (const auto& k : keyed) out.push_back(*k.single);
  return out;
}

Duration NopayPicker::_singleConnectTimeout() const {
  const Duration base = input_->start.pick.connectTimeout(NopayMode::single);
  if (!lateRetry_) return base;
  return std::max<Duration>(base * 2, kSingleLastChanceFloor);
}

Duration NopayPicker::_pairConnectTimeout() const {
  return std::min<Duration>(input_->start.pick.connectTimeout(NopayMode::pair),
                            std::chrono::seconds(15));
}

std::optional<std::string> NopayPicker::_kestrixPortFor(const std::string& cid) const {
  const auto it = kestrixPorts_.find(cid);
  if (it != kestrixPorts_.end() && it->second > 0 && it->second != 22) {
    return std::to_string(it->second);
  }
  if (lateRetry_) return "auto";
  return std::nullopt;
}

NopayConnectRequest NopayPicker::_connectRequest(NopayMode mode, int64_t n, const Reports& reports,
                                                 std::string requestId,
                                                 std::optional<std::string> cid,
                                                 std::optional<std::string> entryCid,
                                                 std::optional<int64_t> exitRank, bool prepare) {
  NopayConnectRequest r;
  r.requestId = std::move(requestId);
  r.mode = mode;
  r.cid = cid;
  r.entryCid = entryCid;
  r.exitRank = exitRank;
  r.keyId = input_->testKey.keyId;
  r.publicKey = input_->testKey.publicKey;
  r.n = n;
  r.prepare = prepare;
  r.probe = reports;
  r.quiz = quiz_;
  r.localDirect = localDirect_;
  r.networkType = NopayNetwork::forStart(input_->network);
  if (mode == NopayMode::pair && !prepare) r.pairReason = pairReason_;
  const std::string& hinted = mode == NopayMode::single ? cid.value_or("") : entryCid.value_or("");
  r.kestrixPort = _kestrixPortFor(hinted).value_or("");
  return r;
}

NopayPicker::AttemptOutcome NopayPicker::_connectFailed(NopayMode mode, const std::string& label,
                                                        const NopayError& error, int64_t ms) {
  const NopayConnectVerdict v = nopayConnectVerdict(mode, error);
  NopayJson props = {{"ok", false}, {"ms", ms}, {"err_stage", v.stage}, {"err_code", v.code}};
  if (error.httpStatus()) props["http_status"] = *error.httpStatus();
  _log("nopay_connect_result", std::move(props));
  _record(label, v.code);
  if (v.excludeLabel) excludedLabels_.insert(label);
  if (v.apiFailed) apiFailedLabels_.insert(label);
  if (v.fatal) throw NopayPickFatal{NopayPickFailure{*v.fatal, error}};
  AttemptOutcome out;
  out.retryAfter = v.retryAfter;
  return out;
}

void NopayPicker::_beforeTry(const std::string& label, const std::string& country, NopayMode mode) {
  const std::optional<LastTry> previous = lastTry_;
  lastTry_ = LastTry{country, label, mode};
  if (!previous || !wantedCountry_) return;
  const bool modeChanged = previous->mode != mode;
  const bool countryChanged =
      mode == NopayMode::single && upperAscii(previous->country) != upperAscii(country);
  if (!modeChanged && !countryChanged) return;
  const char* reason = !modeChanged                        ? "exit_down"
                       : previous->mode == NopayMode::pair ? "pair_failed"
                                                           : "single_failed";
  _log("nopay_route_switched", {{"from", previous->label},
                                {"to", label},
                                {"reason", reason},
                                {"auto", true},
                                {"from_country", previous->country},
                                {"to_country", country},
                                {"wanted_country", *wantedCountry_},
                                {"to_mode", nopayWire(mode)}});
  _progress(label);
}

Task<NopayPicker::AttemptOutcome> NopayPicker::_attemptSingle(Candidate single, Us budget,
                                                              Reports reports) {
  const Alive alive = _alive();
  _beforeTry(single.label, single.country, NopayMode::single);
  const int64_t n = ++attemptNo_;
  const std::string requestId = newId();
  _log("nopay_connect_attempt",
       {{"mode", "single"}, {"candidate", single.label}, {"n", n}, {"prepared", false}});
  _progress(single.label);
  const Us t0 = budget_.now();
  NopayConnectRequest request = _connectRequest(NopayMode::single, n, reports, requestId,
                                                single.cid, std::nullopt, std::nullopt, false);
  const Duration timeout =
      std::min(std::chrono::duration_cast<Duration>(budget), _singleConnectTimeout());
  Task<NopayAnswer<NopayConnect>> connecting = _tryConnect(request, timeout);
  const NopayAnswer<NopayConnect> tried = co_await connecting;
  nopayPickStay(alive);
  if (tried.error) {
    co_return _connectFailed(NopayMode::single, single.label, *tried.error,
                             nopayWholeMs(budget_.now() - t0));
  }
  Task<AttemptOutcome> trying = _runTunnel(*tried.value, single.label, budget, NopayMode::single);
  AttemptOutcome out = co_await trying;
  co_return out;
}

Task<std::optional<NopayPicker::AttemptOutcome>> NopayPicker::_singlePhase(Reports reports,
                                                                           int64_t minTries) {
  const Alive alive = _alive();
  const NopayPickBudget::Phase phase = budget_.beginPhase(input_->start.pick.singleBudget());
  _progress();
  int64_t tried = 0;
  bool forBudget = false;
  bool lastChecksFailed = false;
  const auto leftNow = [&]() {
    return tried < minTries ? budget_.totalLeft() : budget_.phaseLeft(phase);
  };
  for (size_t i = 0;; ++i) {
    _absorbLate();
    if (i >= singles_.size()) break;
    const Candidate single = singles_[i];
    if (excludedLabels_.count(single.label)) continue;
    if (!lateRetry_ && apiFailedLabels_.count(single.label)) continue;
    bool first = true;
    bool leaseRetried = false;
    bool waited = false;
    bool nextSingle = false;
    while (!nextSingle) {
      if (cancelled_) co_return std::nullopt;
      if (leftNow() < kNopayPickMinLeft && _anyRecord()) {
        forBudget = true;
        break;
      }
      ++singlesTried_;
      if (first) ++tried;
      first = false;
      const Us budget = NopayPickBudget::tryBudget(leftNow(), _anyRecord());
      const size_t recordsBefore = attempts_.size();
      Task<AttemptOutcome> trying = _attemptSingle(single, budget, reports);
      AttemptOutcome out = co_await trying;
      nopayPickStay(alive);
      if (out.ok) co_return out;

      std::string err = "other";
      if (out.checksFailed) {
        err = "checks:";
        for (size_t k = 0; k < out.failed.size(); ++k) {
          if (k) err += ",";
          err += nopayCheckEventName(out.failed[k]);
        }
      } else if (attempts_.size() > recordsBefore && attempts_.back().err) {
        err = *attempts_.back().err;
      }
      singlesLog_.push_back(NopayJson{{"candidate", single.label}, {"err", err}});
      lastChecksFailed = out.checksFailed;
      if (out.checksFailed) {
        excludedLabels_.insert(single.label);
        Task<void> stopping = starter_.stop();
        co_await stopping;
        nopayPickStay(alive);
      }

      if (out.retryNow && !leaseRetried) {
        leaseRetried = true;
        continue;
      }
      if (out.retryAfter && !waited) {
        if (leftNow() - Us(*out.retryAfter) < kNopayPickMinLeft) {
          forBudget = true;
          break;
        }
        waited = true;
        Task<void> waiting = sleep(*out.retryAfter);
        co_await waiting;
        nopayPickStay(alive);
        continue;
      }
      nextSingle = true;
    }
    if (forBudget) break;
  }
  if (cancelled_) co_return std::nullopt;
  singlesReason_ = forBudget          ? "singles_budget"
                   : lastChecksFailed ? "singles_checks_failed"
                                      : "singles_connect_failed";
  co_return std::nullopt;
}

}  // namespace quelvo
