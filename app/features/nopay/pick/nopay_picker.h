#pragma once
// Decides where a freshly started trial connects and proves the route before it is confirmed:
// probes every offered server, orders those that answered, and tries singles and pairs in
// phases, each try a connect request, a tunnel, checks through it and a confirm, all within one
// time budget that background, permission and plan time do not use up.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "features/nopay/models/nopay_answer.h"
#include "features/nopay/native/nopay_tunnel_starter.h"
#include "features/nopay/pick/nopay_pick_types.h"
#include "features/nopay/pick/pick_budget.h"
#include "features/nopay/pick/pick_cancel.h"
#include "foundation/lifetime.h"

namespace quelvo {

class NopayClock;
class NopayEventSink;

// How many of each kind answering ok ends the probe wait; a tally per kind.
struct NopayProbeKindCount {
  int64_t targets = 0;
  int64_t answered = 0;
  int64_t ok = 0;
};
bool enoughNow(const std::map<std::string, NopayProbeKindCount>& kinds, bool graceExpired,
               int64_t enough);

// Singles in the first entry's country first, then those not slower than it, then the rest;
// each group by probe time.
std::vector<Candidate> singlesBeforePair(const std::vector<Candidate>& singles,
                                         const EntryCandidate& firstEntry,
                                         const std::function<int64_t(const std::string&)>& msOf);

struct NopayPickPair {
  EntryCandidate entry;
  int64_t rank = 1;
  std::string key() const { return entry.cid + "#" + std::to_string(rank); }
};
// With a wanted country: each entry's first exit there, then the further ones; without one (or
// none there): each entry on rank 1.
std::vector<NopayPickPair> nopayPairList(const std::vector<EntryCandidate>& entries,
                                         const std::optional<std::string>& wantedCountry);
// Where a pair whose checks failed moves on its entry, if anywhere.
std::optional<int64_t> nopaySwitchTarget(const EntryCandidate& entry, int64_t rank,
                                         const std::optional<std::string>& wantedCountry,
                                         const std::set<std::string>& tried);

class NopayPicker {
 public:
  using NewId = std::function<std::string()>;
  using Sleep = std::function<Task<void>(Duration)>;

  // Every collaborator must outlive the picker.
  NopayPicker(NopayPickApi& api, NopayPickChecks& checks, const NopayClock& clock,
              NopayEventSink& feed, NopayPickProber& prober, NopayTunnelStarter& starter);
  NopayPicker(const NopayPicker&) = delete;
  NopayPicker& operator=(const NopayPicker&) = delete;

  // One run at a time. A failed pick is a result; only unexpected exceptions escape.
  Task<NopayPickResult> run(NopayPickInput input);
  void cancel();
  std::chrono::microseconds pauseBudget();
  void resumeBudget();

  NewId newId;
  Sleep sleep;

  // One try's private result.
  struct AttemptOutcome {
    bool ok = false;
    std::optional<NopayConfirm> confirm;
    std::optional<NopayConnect> connect;
    std::optional<NopayCheckRun> checks;
    std::optional<int64_t> tunnelMs;
    bool checksFailed = false;
    bool retryNow = false;
    std::optional<Duration> retryAfter;
    std::vector<NopayCheckCategory> failed;
  };
  struct Prepared {
    NopayConnect connect;
    std::chrono::microseconds preparedAt{0};
    int64_t ms = 0;
    EntryCandidate entry;
    bool used = false;
  };
  using PreparedPtr = std::shared_ptr<Prepared>;
  // One probe wait's state, shared with the probe callbacks.
  struct Measurement;

 private:
  using Us = std::chrono::microseconds;
  using Reports = std::vector<NopayProbeReport>;
  struct LastTry {
    std::string country;
    std::string label;
    NopayMode mode = NopayMode::single;
  };

  // Run (nopay_picker.cpp).
  Task<NopayPickResult> _run();
  void _reset(NopayPickInput input);
  void _absorbLate();
  void _takeResult(const ProbeResult& result);
  NopayPickResult _finish(std::optional<NopayPickFailure> failure, std::optional<NopayMode> mode,
                          std::optional<AttemptOutcome> win);
  Task<void> _noteUnusedPrepared(Task<std::optional<PreparedPtr>> prepare);
  void _progress(std::optional<std::string> label = std::nullopt);
  void _log(std::string name, NopayJson props);
  int64_t _msOf(const std::string& cid) const;
  bool _anyRecord() const { return !attempts_.empty(); }
  void _record(std::string label, std::optional<std::string> err);
  // Races a wait against the cancel signal; a cancel raises the cancelled fatal.
  template <class T>
  Task<T> _unlessCancelled(Task<T> work) {
    return nopayUnlessCancelled(std::move(work), cancelled_, cancelSignal_->future());
  }
  Alive _alive() const { return guard_.token(); }

  // Single phase (single_phase.cpp).
  Task<std::optional<AttemptOutcome>> _singlePhase(Reports reports, int64_t minTries);
  Task<AttemptOutcome> _attemptSingle(Candidate single, Us budget, Reports reports);
  void _beforeTry(const std::string& label, const std::string& country, NopayMode mode);
  NopayConnectRequest _connectRequest(NopayMode mode, int64_t n, const Reports& reports,
                                      std::string requestId, std::optional<std::string> cid,
                                      std::optional<std::string> entryCid,
                                      std::optional<int64_t> exitRank, bool prepare);
  std::optional<std::string> _kestrixPortFor(const std::string& cid) const;
  AttemptOutcome _connectFailed(NopayMode mode, const std::string& label, const NopayError& error,
                                int64_t ms);
  // One connect under the cancel signal; the server's refusal comes back as the error.
  Task<NopayAnswer<NopayConnect>> _tryConnect(NopayConnectRequest& request, Duration timeout) {
    return nopayAnswerOf<NopayConnect>([this, &request, timeout] {
      return _unlessCancelled(api_.connect(std::move(request), timeout));
    });
  }
  Duration _singleConnectTimeout() const;
  Duration _pairConnectTimeout() const;

  // Pair phase (pair_phase.cpp).
  Task<std::optional<AttemptOutcome>> _pairPhase(std::vector<EntryCandidate> entries,
                                                 Reports reports, PreparedPtr prepared,
                                                 bool noSingles);
  Task<AttemptOutcome> _pairOnExit(EntryCandidate entry, int64_t rank, Reports reports, Us budget,
                                   PreparedPtr prepared);
  Task<std::optional<PreparedPtr>> _prepare(EntryCandidate entry, Reports reports);

  // Measurement, tunnel try and exit switch (tunnel_try.cpp).
  Task<std::vector<ProbeResult>> _measure(std::vector<ProbeTarget> targets, NopayProbeSpec spec);
  Task<AttemptOutcome> _runTunnel(NopayConnect connect, std::string label, Us budget,
                                  NopayMode mode, bool afterSwitch = false,
                                  std::optional<std::string> confirmId = std::nullopt);
  Task<AttemptOutcome> _switchExit(EntryCandidate entry, int64_t currentRank, int64_t targetRank,
                                   Us budget);

  NopayPickApi& api_;
  NopayPickChecks& checks_;
  NopayEventSink& feed_;
  NopayPickProber& prober_;
  NopayTunnelStarter& starter_;
  NopayPickBudget budget_;
  LifetimeGuard guard_;

  // The run's state; reset when a run begins.
  std::optional<NopayPickInput> input_;
  bool cancelled_ = false;
  std::optional<Completer<void>> cancelSignal_;
  int64_t attemptNo_ = 0;
  std::vector<NopayAttemptRecord> attempts_;
  std::optional<NopayCheckRun> lastChecks_;
  std::optional<NopayConnect> pairConnect_;
  bool lateRetry_ = false;
  int64_t singlesTried_ = 0;
  std::optional<std::string> singlesReason_;
  std::vector<NopayJson> singlesLog_;
  std::optional<std::string> pairReason_;
  std::set<std::string> excludedLabels_;
  std::set<std::string> apiFailedLabels_;
  std::map<std::string, int64_t> kestrixPorts_;
  std::optional<std::string> wantedCountry_;
  std::optional<NopayOrderedJson> quiz_;
  std::optional<bool> localDirect_;
  std::optional<LastTry> lastTry_;
  std::vector<ProbeResult> lateResults_;
  bool absorbInstalled_ = false;
  // What the measurement found, grown by late answers.
  std::vector<ProbeTarget> targets_;
  std::map<std::string, ProbeResult> results_;
  std::vector<Candidate> singles_;
  std::vector<EntryCandidate> entries_;
  int64_t singlesOk_ = 0;
  int64_t entriesOk_ = 0;
  // The result's run-local values.
  std::optional<std::string> resultPairReason_;
  bool prepared_ = false;
  bool preparedUsed_ = false;
  NopayPickDecision decision_ = NopayPickDecision::none;

  // Kept across runs.
  uint64_t generation_ = 0;
  bool probeFloorDone_ = false;
};

}  // namespace quelvo
