// Everything a trial pick talks to, scripted on the fake clock for the picker's tests: probe
// results and times per cid, connect answers or errors per attempt, tunnel outcomes, check runs,
// confirm and switch answers, and the events the picker logs.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "features/nopay/events/nopay_events.h"
#include "features/nopay/native/nopay_tunnel_starter.h"
#include "features/nopay/pick/nopay_pick_types.h"
#include "foundation/scheduler.h"

namespace quelvo::testing {

// One object plays all the picker's partners, so their calls share one clock and one record. Each
// call is recorded before it waits, which lets a test inspect a call that is still open. Scripted
// steps are picked by call count.
class ScriptedPickWorld : public NopayPickApi,
                          public NopayPickProber,
                          public NopayTunnelStarter,
                          public NopayPickChecks,
                          public NopayEventSink {
 public:
  using ms = std::chrono::milliseconds;

  // --- Probes: a cid without an entry never answers.
  struct Probe {
    ProbeResult result;
    // Counted from the moment probing is called, not from the start of the test.
    Duration at{0};
  };
  std::map<std::string, Probe> probes;
  // The same number serves as the reported time and the delivery delay: 40 reports 40 ms and
  // arrives 40 ms after probing starts. A second script for the cid replaces the first.
  void probeOk(const std::string& cid, int64_t atMs, int64_t port = 22) {
    probes[cid] = Probe{ProbeResult{cid, true, atMs, 1, std::nullopt, port}, ms(atMs)};
  }
  void probeFails(const std::string& cid, int64_t atMs, std::string code = "timeout") {
    probes[cid] = Probe{ProbeResult{cid, false, atMs, 2, std::move(code), 22}, ms(atMs)};
  }
  std::vector<NopayProbeSpec> probeSpecs;

  // --- Connect: per key ("cid" for a single, "cid#rank" for a pair), one step per attempt;
  // the last step repeats. No step: answered after 100 ms.
  struct Connect {
    Duration delay{100};
    // Thrown once the delay has passed, not at the call; a delay longer than the caller's time-out
    // gives the time-out error instead.
    std::optional<NopayError> error;
    bool hang = false;  // answers nothing: the time-out ends it
    int64_t leaseS = 90;
  };
  // With a failing step followed by a good one, the first attempt fails and the second, third and
  // later ones succeed.
  std::map<std::string, std::vector<Connect>> connects;
  struct ConnectCall {
    NopayConnectRequest request;
    Duration timeout{0};
    MonoTime at;
  };
  std::vector<ConnectCall> connectCalls;

  // --- Confirm: one step per call in order; after the list, confirmed at once.
  struct Confirm {
    Duration delay{0};
    std::optional<NopayError> error;
  };
  // Unlike the connect steps, the last one does not repeat: a single failing step fails one call
  // and the next is confirmed.
  std::vector<Confirm> confirms;
  std::vector<NopayConfirmRequest> confirmCalls;

  // --- Switch: one step per call; after the list, switched with a reconnect.
  struct Switch {
    Duration delay{100};
    std::optional<NopayError> error;
    bool reconnect = true;
    std::optional<std::string> from;
    std::optional<std::string> to;
  };
  std::vector<Switch> switches;
  std::vector<std::pair<NopaySwitchRequest, Duration>> switchCalls;

  // --- Tunnel: one step per start; after the list, up after 500 ms.
  struct Tunnel {
    Duration delay{500};
    // Independent of the delay above: changing only the delay to 800 still reports a tunnel time
    // of 500.
    NopayTunnelOutcome outcome = upOutcome(500);
    bool hang = false;
  };
  std::vector<Tunnel> tunnels;
  std::vector<Duration> tunnelLimits;
  int starts = 0;
  int stops = 0;
  // Rises only after the stop delay, so it is behind the count of stops while one is under way.
  int stopsDone = 0;
  Duration stopDelay{0};
  static NopayTunnelOutcome upOutcome(int64_t tunnelMs) {
    NopayTunnelOutcome o;
    o.ok = true;
    o.tunnelMs = tunnelMs;
    return o;
  }

  // --- Checks: one step per run; after the list, passing after 300 ms.
  struct Checks {
    Duration delay{300};
    std::vector<NopayCheckCategory> failing;
    bool hang = false;
  };
  std::vector<Checks> checkRuns;
  std::vector<std::pair<NopayCheckRunKind, Duration>> checkCalls;

  // --- Events.
  std::vector<std::pair<std::string, NopayJson>> events;
  void log(std::string name, NopayJson props) override {
    events.emplace_back(std::move(name), std::move(props));
  }
  std::vector<NopayJson> eventsNamed(const std::string& name) const {
    std::vector<NopayJson> out;
    for (const auto& [n, p] : events) {
      if (n == name) out.push_back(p);
    }
    return out;
  }

  // Hands over each scripted result at its own time, then completes with the full list. With a at
  // 30 ms and b at 10 ms, the callback gets b, then a, and the list is a, b, in target order.
  Task<std::vector<ProbeResult>> probeAll(std::vector<ProbeTarget> targets, NopayProbeSpec spec,
                                          OnResult onResult) override {
    probeSpecs.push_back(spec);
    Completer<std::vector<ProbeResult>> all;
    // Keeps the completer with the world, since a call with no scripted target schedules no timer
    // that would hold it.
    kept_.push_back(all);
    bool hangs = false;
    // One unscripted cid is enough to leave the call open, yet the scripted targets still report
    // through the callback.
    for (const auto& t : targets) hangs = hangs || !probes.count(t.cid);
    // A probe that never answers keeps the whole call open.
    auto left = std::make_shared<size_t>(hangs ? SIZE_MAX : targets.size());
    auto found = std::make_shared<std::map<std::string, ProbeResult>>();
    for (const auto& t : targets) {
      const auto it = probes.find(t.cid);
      if (it == probes.end()) continue;
      const ProbeResult r = it->second.result;
      scheduler().after(it->second.at, [onResult, r, left, found, all, targets] {
        (*found)[r.cid] = r;
        onResult(r);
        if (--*left == 0) {
          std::vector<ProbeResult> out;
          // The lookup goes by the cid inside the result, so a probe entry written by hand must
          // carry the same cid as its map key, or this throws.
          for (const auto& t2 : targets) out.push_back(found->at(t2.cid));
          all.complete(std::move(out));
        }
      });
    }
    // With no targets no timer runs, so the empty answer has to be given here.
    if (targets.empty()) all.complete({});
    return all.future();
  }

  Task<NopayConnect> connect(NopayConnectRequest request, Duration timeout) override {
    connectCalls.push_back(ConnectCall{request, timeout, scheduler().now()});
    // A pair with entry "a" and exit rank 2 gets the key "a#2"; a single gets its bare cid.
    const std::string key =
        request.mode == NopayMode::single
            ? request.cid.value_or("")
            : request.entryCid.value_or("") + "#" + std::to_string(request.exitRank.value_or(0));
    // Attempts are counted per key, so retries of one candidate do not use up another's steps. The
    // step is a copy, so changing the script during the wait does not affect this call.
    const Connect step = nextOf(connects[key], connectCount_[key]++, Connect{});
    const std::string requestId = request.requestId;
    const NopayMode mode = request.mode;
    // A delay equal to the time-out still answers. With a delay of 100 ms and a time-out of 80 ms,
    // the error comes at 80 ms.
    if (step.hang || step.delay > timeout) {
      Task<void> waiting = sleep(timeout);
      co_await waiting;
      throw NopayError(NopayErrorCode::timeout);
    }
    Task<void> waiting = sleep(step.delay);
    co_await waiting;
    if (step.error) throw *step.error;
    co_return connectAnswer(requestId, mode, key, step.leaseS);
  }

  Task<NopayConfirm> confirm(NopayConfirmRequest request) override {
    confirmCalls.push_back(request);
    // The final false turns off repeating, so calls past the list take the default step.
    const Confirm step = nextOf(confirms, confirmCount_++, Confirm{}, false);
    Task<void> waiting = sleep(step.delay);
    co_await waiting;
    if (step.error) throw *step.error;
    co_return NopayConfirm::fromJson(
        {{"status", {{"state", "active"}, {"trial_id", 1}}}, {"deadline_ms", 600000}});
  }

  Task<NopaySwitchResult> switchRoute(NopaySwitchRequest request, Duration timeout) override {
    switchCalls.emplace_back(request, timeout);
    const Switch step = nextOf(switches, switchCount_++, Switch{}, false);
    if (step.delay > timeout) {
      Task<void> waiting = sleep(timeout);
      co_await waiting;
      throw NopayError(NopayErrorCode::timeout);
    }
    Task<void> waiting = sleep(step.delay);
    co_await waiting;
    if (step.error) throw *step.error;
    // The switch answer is a connect answer with two more fields. Its payload is "p-switched"
    // whatever route was asked for.
    NopayJson answer = connectJson("switch-" + request.requestId, NopayMode::pair, "switched", 90);
    answer["reconnect_required"] = step.reconnect;
    // Always sent as an object, empty when neither end is scripted.
    NopayJson changed = NopayJson::object();
    if (step.from) changed["from"] = *step.from;
    if (step.to) changed["to"] = *step.to;
    answer["changed"] = changed;
    co_return NopaySwitchResult::fromJson(answer);
  }

  // The limit is only recorded, not enforced: a hanging or slow step outlasts it, and the caller
  // has to act on its own time-out.
  Task<NopayTunnelOutcome> start(NopayEnvelope, NopayMode, Duration limit) override {
    ++starts;
    tunnelLimits.push_back(limit);
    const Tunnel step = nextOf(tunnels, startCount_++, Tunnel{}, false);
    if (step.hang) {
      Completer<void> never;
      // Held for the life of the world, so the wait below stays pending.
      hung_.push_back(never);
      Task<void> waiting = never.future();
      co_await waiting;
    }
    Task<void> waiting = sleep(step.delay);
    co_await waiting;
    co_return step.outcome;
  }

  // Does not release a start that hangs; it only counts and waits.
  Task<void> stop() override {
    ++stops;
    Task<void> waiting = sleep(stopDelay);
    co_await waiting;
    ++stopsDone;
  }

  Task<NopayCheckRun> run(NopayCheckRunKind kind, Duration timeout) override {
    checkCalls.emplace_back(kind, timeout);
    const Checks step = nextOf(checkRuns, checkCount_++, Checks{}, false);
    if (step.hang) {
      Completer<void> never;
      hung_.push_back(never);
      Task<void> waiting = never.future();
      co_await waiting;
    }
    Task<void> waiting = sleep(step.delay);
    co_await waiting;
    NopayCheckRun run;
    run.kind = kind;
    // The run's time is the scripted delay, 300 by default, while each category reports a fixed
    // 100.
    run.ms = step.delay.count();
    // The result has these four categories in this order, whether they pass or fail.
    for (auto c : {NopayCheckCategory::foreign, NopayCheckCategory::video,
                   NopayCheckCategory::social, NopayCheckCategory::messenger}) {
      const bool failing =
          std::find(step.failing.begin(), step.failing.end(), c) != step.failing.end();
      run.results.emplace_back(
          c, NopayCheckResult{!failing, 100,
                              failing ? std::optional<std::string>("timeout") : std::nullopt});
    }
    co_return run;
  }

  // The key goes into the envelope payload, as "p-a#2" for key "a#2", so a test can tell which
  // candidate an envelope came from.
  static NopayJson connectJson(const std::string& requestId, NopayMode mode, const std::string& key,
                               int64_t leaseS) {
    return {{"request_id", requestId},
            {"mode", std::string(nopayWire(mode))},
            {"envelope", {{"payload", "p-" + key}, {"signature", "s"}}},
            {"lease_s", leaseS}};
  }
  static NopayConnect connectAnswer(const std::string& requestId, NopayMode mode,
                                    const std::string& key, int64_t leaseS) {
    return NopayConnect::fromJson(connectJson(requestId, mode, key, leaseS));
  }

 private:
  // The step of call `n`; past the list the last step repeats, or the fallback when asked.
  template <class S>
  static S nextOf(const std::vector<S>& steps, size_t n, S fallback, bool repeatLast = true) {
    // Calls count from 0. With two steps, call 2 gets the second step again when repeating,
    // otherwise the fallback; an empty list gives the fallback either way.
    if (n < steps.size()) return steps[n];
    if (repeatLast && !steps.empty()) return steps.back();
    return fallback;
  }

  std::map<std::string, size_t> connectCount_;
  // These counts also rise on unscripted calls and are not reset when a list changes: after one
  // unscripted confirm, the next call reads the second step of a list filled in later.
  size_t confirmCount_ = 0;
  size_t switchCount_ = 0;
  size_t startCount_ = 0;
  size_t checkCount_ = 0;
  std::vector<Completer<std::vector<ProbeResult>>> kept_;
  std::vector<Completer<void>> hung_;
};

}  // namespace quelvo::testing
