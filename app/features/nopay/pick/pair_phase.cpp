// The pair phase of a pick: entry and exit pairs by rank or by the wanted exit country, with an
// exit switch on the same entry when a pair's checks fail, and the early connect of the first
// pair that runs beside the single tries.
#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "features/nopay/pick/nopay_picker.h"
#include "foundation/saturating.h"
#include "models/place_text.h"

namespace quelvo {

namespace {

using std::chrono::microseconds;

constexpr auto kPairLeaseGrace = std::chrono::seconds(5);

bool pairPhaseInWant(const ExitOption& x, const std::optional<std::string>& wanted) {
  return wanted && upperAscii(x.country) == *wanted;
}

}  // namespace

std::vector<NopayPickPair> nopayPairList(const std::vector<EntryCandidate>& entries,
                                         const std::optional<std::string>& wantedCountry) {
  std::vector<NopayPickPair> pairs;
  if (wantedCountry) {
    for (const auto& e : entries) {
      for (const auto& x : e.exits) {
        if (pairPhaseInWant(x, wantedCountry)) {
          pairs.push_back(NopayPickPair{e, x.rank});
          break;
        }
      }
    }
    for (const auto& e : entries) {
      bool first = true;
      for (const auto& x : e.exits) {
        if (!pairPhaseInWant(x, wantedCountry)) continue;
        if (!first) pairs.push_back(NopayPickPair{e, x.rank});
        first = false;
      }
    }
  }
  if (pairs.empty()) {
    for (const auto& e : entries) pairs.push_back(NopayPickPair{e, 1});
  }
  return pairs;
}

std::optional<int64_t> nopaySwitchTarget(const EntryCandidate& entry, int64_t rank,
                                         const std::optional<std::string>& wantedCountry,
                                         const std::set<std::string>& tried) {
  if (wantedCountry) {
    for (const auto& x : entry.exits) {
      if (pairPhaseInWant(x, wantedCountry) && !tried.count(NopayPickPair{entry, x.rank}.key())) {
        return x.rank;
      }
    }
    return std::nullopt;
  }
  if (rank == 1 && entry.exitByRank(2)) return 2;
  return std::nullopt;
}

Task<std::optional<NopayPicker::PreparedPtr>> NopayPicker::_prepare(EntryCandidate entry,
                                                                    Reports reports) {
  const Alive alive = _alive();
  const int64_t n = ++attemptNo_;
  const std::string requestId = newId();
  const Us t0 = budget_.now();
  NopayJson props = {{"mode", "pair"}, {"candidate", entry.label}, {"entry", entry.label}};
  if (const auto x = entry.exitByRank(1)) props["exit"] = x->country;
  props["rank"] = 1;
  props["n"] = n;
  props["prepared"] = true;
  _log("nopay_connect_attempt", std::move(props));
  NopayConnectRequest request =
      _connectRequest(NopayMode::pair, n, reports, requestId, std::nullopt, entry.cid, 1, true);
  Task<NopayAnswer<NopayConnect>> connecting = nopayAnswerOf<NopayConnect>(
      [&] { return api_.connect(std::move(request), _pairConnectTimeout()); });
  const NopayAnswer<NopayConnect> tried = co_await connecting;
  nopayPickStay(alive);
  const std::optional<NopayConnect>& connect = tried.value;
  const std::optional<NopayError>& failed = tried.error;
  const int64_t ms = nopayWholeMs(budget_.now() - t0);
  if (failed) {
    _log("nopay_pair_prepared", {{"ok", false}, {"ms", ms}, {"used", false}});
    co_return std::nullopt;
  }
  co_return std::make_shared<Prepared>(Prepared{*connect, budget_.now(), ms, entry, false});
}

Task<NopayPicker::AttemptOutcome> NopayPicker::_pairOnExit(EntryCandidate entry, int64_t rank,
                                                           Reports reports, Us budget,
                                                           PreparedPtr prepared) {
  const Alive alive = _alive();
  const std::optional<ExitOption> exit = entry.exitByRank(rank);
  _beforeTry(entry.label, exit ? exit->country : std::string(), NopayMode::pair);
  std::optional<NopayConnect> connect;
  if (prepared && budget_.now() - prepared->preparedAt <
                      saturatingDuration<Us>(std::chrono::seconds(
                          saturatingSub(prepared->connect.leaseS, kPairLeaseGrace.count())))) {
    prepared->used = true;
    _progress(entry.label);
    connect = prepared->connect;
  } else {
    const int64_t n = ++attemptNo_;
    const std::string requestId = newId();
    NopayJson props = {{"mode", "pair"}, {"candidate", entry.label}, {"entry", entry.label}};
    if (exit) props["exit"] = exit->country;
    props["rank"] = rank;
    props["n"] = n;
    props["prepared"] = false;
    _log("nopay_connect_attempt", std::move(props));
    _progress(entry.label);
    const Us t0 = budget_.now();
    NopayConnectRequest request = _connectRequest(NopayMode::pair, n, reports, requestId,
                                                  std::nullopt, entry.cid, rank, false);
    const Duration timeout =
        std::min(std::chrono::duration_cast<Duration>(budget), _pairConnectTimeout());
    Task<NopayAnswer<NopayConnect>> connecting = _tryConnect(request, timeout);
    NopayAnswer<NopayConnect> tried = co_await connecting;
    nopayPickStay(alive);
    if (tried.error) {
      co_return _connectFailed(NopayMode::pair, entry.label, *tried.error,
                               nopayWholeMs(budget_.now() - t0));
    }
    connect = std::move(tried.value);
  }
  pairConnect_ = *connect;
  Task<AttemptOutcome> trying = _runTunnel(*connect, entry.label, budget, NopayMode::pair);
  AttemptOutcome out = co_await trying;
  co_return out;
}

Task<std::optional<NopayPicker::AttemptOutcome>> NopayPicker::_pairPhase(
    std::vector<EntryCandidate> entries, Reports reports, PreparedPtr prepared, bool noSingles) {
  const Alive alive = _alive();
  const NopayPickBudget::Phase phase = budget_.beginPhase(input_->start.pick.pairBudget());
  const auto pairLeft = [&]() {
    return noSingles ? budget_.totalLeft() : budget_.phaseLeft(phase);
  };
  const std::vector<NopayPickPair> pairs = nopayPairList(entries, wantedCountry_);
  std::set<std::string> tried;
  std::optional<NopayPickPair> previous;
  bool previousChecksFailed = false;
  for (const NopayPickPair& pair : pairs) {
    if (cancelled_) throw nopayCancelledFatal();
    const EntryCandidate& entry = pair.entry;
    if (excludedLabels_.count(entry.label) || tried.count(pair.key())) continue;
    if (pairLeft() < kNopayPickMinLeft && _anyRecord()) co_return std::nullopt;
    const std::optional<ExitOption> exit = entry.exitByRank(pair.rank);
    if (previous) {
      const std::optional<ExitOption> before = previous->entry.exitByRank(previous->rank);
      const char* reason = previous->entry.cid == entry.cid ? "exit_down"
                           : previousChecksFailed           ? "check_failed"
                                                            : "entry_down";
      NopayJson props = {
          {"from", previous->entry.label}, {"to", entry.label}, {"reason", reason}, {"auto", true}};
      if (before) props["from_country"] = before->country;
      if (exit) props["to_country"] = exit->country;
      if (wantedCountry_) props["wanted_country"] = *wantedCountry_;
      props["to_mode"] = "pair";
      _log("nopay_route_switched", std::move(props));
      _progress(entry.label);
    }
    previous = pair;
    tried.insert(pair.key());

    bool first = true;
    bool leaseRetried = false;
    bool waited = false;
    AttemptOutcome out;
    while (true) {
      const bool offer = first && prepared && !prepared->used && prepared->entry.cid == entry.cid &&
                         pair.rank == 1;
      first = false;
      const Us budget = NopayPickBudget::tryBudget(pairLeft(), _anyRecord());
      Task<AttemptOutcome> trying =
          _pairOnExit(entry, pair.rank, reports, budget, offer ? prepared : nullptr);
      out = co_await trying;
      nopayPickStay(alive);
      if (out.ok) co_return out;
      if (out.retryNow && !leaseRetried && pairLeft() >= kNopayPickMinLeft) {
        leaseRetried = true;
        continue;
      }
      if (out.retryAfter && !waited && pairLeft() - Us(*out.retryAfter) >= kNopayPickMinLeft) {
        waited = true;
        Task<void> waiting = sleep(*out.retryAfter);
        co_await waiting;
        nopayPickStay(alive);
        continue;
      }
      break;
    }
    previousChecksFailed = out.checksFailed;
    if (!out.checksFailed) continue;
    // The tunnel is still up: move the exit on this entry before giving it up.
    const std::optional<int64_t> target =
        nopaySwitchTarget(entry, pair.rank, wantedCountry_, tried);
    if (target && pairLeft() >= kNopayPickMinLeft) {
      tried.insert(NopayPickPair{entry, *target}.key());
      Task<AttemptOutcome> switching = _switchExit(entry, pair.rank, *target, pairLeft());
      AttemptOutcome switched = co_await switching;
      nopayPickStay(alive);
      if (switched.ok) co_return switched;
    }
    Task<void> stopping = starter_.stop();
    co_await stopping;
    nopayPickStay(alive);
  }
  co_return std::nullopt;
}

}  // namespace quelvo
