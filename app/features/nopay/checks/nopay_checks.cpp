/*
 * Runs the checks through the head probe, repeats those that look like a passing fault, and logs
 * the outcome. A requested run may wait for the tunnel to settle, then makes a pass with one of
 * two retry policies, beside an optional speed test, and is remembered and logged. Background
 * passes use the same machinery but log only when a category changes. Coroutines share one Core
 * that holds settings, connection time and tallies without a lock, so they all belong on one event
 * loop. finish() logs the tallies and clears them, ready for the next trial period.
 */
#include "features/nopay/checks/nopay_checks.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "features/nopay/events/nopay_events.h"
#include "features/nopay/state/nopay_clock.h"
#include "foundation/log.h"

namespace quelvo {

using std::chrono::microseconds;
using std::chrono::milliseconds;

namespace {

constexpr Logger kChecksLog("nopay");
constexpr milliseconds kChecksRetryPause{2500};
// Time left to a new tunnel before a settling run or a background pass starts checking.
constexpr milliseconds kChecksSettle{1500};
// For this long after connecting, a single failed check is enough to repeat the pass.
constexpr milliseconds kChecksFresh{10000};
constexpr milliseconds kChecksPeriod{60000};
constexpr milliseconds kChecksBackgroundTimeout{3000};
constexpr milliseconds kChecksHold{2000};
constexpr milliseconds kChecksShownCap{2200};
// Together with the shown cap, this holds a timed-out check and its second look to 3.4 seconds of
// probe time.
constexpr milliseconds kChecksRelookCap{1200};
constexpr milliseconds kChecksSpeedCap{1500};
constexpr milliseconds kChecksCustomTimeout{3000};
constexpr milliseconds kSpeedProbeTime{3000};

using NopayCheckPass = std::pair<NopayCheckResults, bool>;  // results, retried

}  // namespace

// Shared with the runs in flight, so that a run outliving its owner reads no freed state; the
// feed is let go at destruction and a late run logs nothing.
struct NopayChecks::Core {
  NopayClock clock;  // a copy: only its monotonic reading is used
  NopayEventSink* feed = nullptr;
  std::shared_ptr<NopayHeadProbe> probe;
  TunnelUp tunnelUp;
  Sleep sleep;
  RealNopayScheduler timers;
  // The country, the switch and the check address together decide the local direct target; see
  // directTarget.
  std::optional<std::string> directCountry;
  bool localDirectOn = false;
  std::optional<std::string> checkUrl;
  bool measureSpeed = false;
  // None until markConnected; without it no run waits to settle and no pass counts as fresh.
  std::optional<microseconds> connectedAt;
  // Background passes that start before this moment do nothing.
  std::optional<microseconds> holdUntil;
  NopayCancelPtr timer;
  bool backgroundBusy = false;
  // Whether each category passed in the latest run, against which a background pass looks for
  // changes. None before the first run and after finish().
  std::optional<std::map<NopayCheckCategory, bool>> lastResults;
  int64_t runs = 0;
  // Failures by event name, added up over the runs since the last finish().
  std::map<std::string, int64_t> fails;

  microseconds now() const { return clock.monotonic(); }
  // Whole milliseconds, cut off: 1999 microseconds give 1.
  int64_t msSince(microseconds start) const { return (now() - start).count() / 1000; }
  std::optional<std::string> directTarget() const {
    if (!localDirectOn) return std::nullopt;
    return NopayCheckTargets::localDirectFor(directCountry, checkUrl);
  }
  // Does nothing once the owner has let the feed go. An exception from the feed is swallowed,
  // because a lost event must not make the check run fail.
  void log(const std::string& name, const NopayOrderedJson& props) {
    if (feed == nullptr) return;
    try {
      feed->log(name, NopayJson(props));
    } catch (const std::exception& e) {
      kChecksLog.debug("check event not logged: {}", e.what());
    }
  }
  // The failures add up while the last results are replaced. After video fails in two of three
  // runs, `fails` holds 2 for it, and `lastResults` tells only how the third went.
  void remember(const NopayCheckRun& run) {
    ++runs;
    std::map<NopayCheckCategory, bool> last;
    for (const auto& [category, result] : run.results) {
      if (!result.ok) ++fails[std::string(nopayCheckEventName(category))];
      last[category] = result.ok;
    }
    lastResults = std::move(last);
  }
};

namespace {

using ChecksCore = NopayChecks::Core;

NopayCheckResult checksFromOutcome(const NopayHeadOutcome& outcome) {
  if (outcome.ok) return {true, outcome.ms, std::nullopt};
  // A failure always carries an error text, so a missing one becomes "other".
  return {false, outcome.ms, outcome.err.value_or("other")};
}

// Turns a std::exception from the probe into a failed result, so a pass can await several of these
// without handling each one. The probe and address are taken by value because the coroutine can
// outlive the caller's variables.
Task<NopayCheckResult> checksSingle(std::shared_ptr<NopayHeadProbe> probe, std::string url,
                                    Duration timeout) {
  try {
    Task<NopayHeadOutcome> asking = probe->head(std::move(url), timeout);
    const NopayHeadOutcome outcome = co_await asking;
    co_return checksFromOutcome(outcome);
  } catch (const std::exception& e) {
    kChecksLog.debug("check failed: {}", e.what());
  }
  co_return NopayCheckResult{false, 0, "other"};
}

// Shared by the entries of one foreign check; `total` must be set before the first entry starts.
struct ChecksForeignState {
  std::vector<NopayCheckResult> answered;
  std::vector<int64_t> okMs;
  size_t total = 0;
};

// Handles one site's answer; the entry that decides the verdict completes `settled`. Two ok
// answers are needed however many sites there are, so the list must hold at least two for the
// check to pass.
Task<void> checksForeignEntry(Task<NopayCheckResult> head,
                              std::shared_ptr<ChecksForeignState> state,
                              Completer<NopayCheckResult> settled) {
  NopayCheckResult outcome;
  try {
    outcome = co_await head;
  } catch (const std::exception&) {
    outcome = {false, 0, "other"};
  }
  if (settled.isCompleted()) co_return;  // answers after the verdict are ignored
  state->answered.push_back(outcome);
  if (outcome.ok) {
    state->okMs.push_back(outcome.ms);
    if (state->okMs.size() == 2) {
      // Answers of 310 and then 240 ms settle at once with 240; sites still pending are not waited
      // for.
      settled.complete(NopayCheckResult{
          true, *std::min_element(state->okMs.begin(), state->okMs.end()), std::nullopt});
      co_return;
    }
  }
  // Reached with fewer than two ok answers once every site has answered. One ok at 200 ms and two
  // timeouts at 3000 ms give a failure with 3000 ms and "timeout". The error is the first in order
  // of arrival, not in list order.
  if (state->answered.size() == state->total) {
    int64_t largest = 0;
    std::optional<std::string> firstError;
    for (const auto& a : state->answered) {
      largest = std::max(largest, a.ms);
      if (!firstError && a.err) firstError = a.err;
    }
    settled.complete(NopayCheckResult{false, largest, firstError.value_or("other")});
  }
}

// Settles on two answers of three (the faster time), else fails once all have answered.
Task<NopayCheckResult> checksForeign(std::shared_ptr<NopayHeadProbe> probe, Duration timeout) {
  const auto& targets = NopayCheckTargets::foreign();
  // With no sites no entry would ever complete `settled`, and the caller would wait forever.
  if (targets.empty()) return readyTask(NopayCheckResult{false, 0, "other"});
  auto state = std::make_shared<ChecksForeignState>();
  state->total = targets.size();
  Completer<NopayCheckResult> settled;
  for (const auto& url : targets) {
    spawn(checksForeignEntry(checksSingle(probe, url, timeout), state, settled),
          "nopay foreign check");
  }
  return settled.future();
}

// Creates every task before awaiting the first, then awaits them in a fixed order, so the results
// keep their order whichever site answers first. Foreign must stay in front, as checksPassRelooked
// relies on it. `timeout` applies to foreign and `shownTimeout` to the others.
Task<NopayCheckResults> checksPass(std::shared_ptr<ChecksCore> core, Duration timeout,
                                   Duration shownTimeout) {
  const std::optional<std::string> direct = core->directTarget();
  Task<NopayCheckResult> foreign = checksForeign(core->probe, timeout);
  Task<NopayCheckResult> video =
      checksSingle(core->probe, NopayCheckTargets::video(), shownTimeout);
  Task<NopayCheckResult> social =
      checksSingle(core->probe, NopayCheckTargets::social(), shownTimeout);
  Task<NopayCheckResult> messenger =
      checksSingle(core->probe, NopayCheckTargets::messenger(), shownTimeout);
  std::optional<Task<NopayCheckResult>> local;
  if (direct) local = checksSingle(core->probe, *direct, shownTimeout);
  NopayCheckResults results;
  const NopayCheckResult foreignResult = co_await foreign;
  results.emplace_back(NopayCheckCategory::foreign, foreignResult);
  const NopayCheckResult videoResult = co_await video;
  results.emplace_back(NopayCheckCategory::video, videoResult);
  const NopayCheckResult socialResult = co_await social;
  results.emplace_back(NopayCheckCategory::social, socialResult);
  const NopayCheckResult messengerResult = co_await messenger;
  results.emplace_back(NopayCheckCategory::messenger, messengerResult);
  // Without a direct target the category is absent from the results instead of counting as failed.
  if (local) {
    const NopayCheckResult localResult = co_await *local;
    results.emplace_back(NopayCheckCategory::localDirect, localResult);
  }
  co_return results;
}

Task<NopayCheckPass> checksPassChecked(std::shared_ptr<ChecksCore> core, Duration timeout) {
  // Taken before the pass, so a slow pass cannot use up the fresh period it began in.
  const bool fresh = core->connectedAt && core->now() - *core->connectedAt < kChecksFresh;
  Task<NopayCheckResults> first = checksPass(core, timeout, timeout);
  NopayCheckResults results = co_await first;
  const bool anyFailed = std::any_of(results.begin(), results.end(),
                                     [](const auto& entry) { return !entry.second.ok; });
  // Eight seconds after connecting, one failed check of any kind brings a repeat; at twelve
  // seconds it takes two timeouts. The second pass replaces the first entirely, including checks
  // that had passed.
  if (!NopayChecks::looksLikeOutage(results) && !(fresh && anyFailed)) {
    co_return NopayCheckPass{std::move(results), false};
  }
  Task<void> pause = core->sleep(kChecksRetryPause);
  co_await pause;
  Task<NopayCheckResults> again = checksPass(core, timeout, timeout);
  NopayCheckResults repeated = co_await again;
  co_return NopayCheckPass{std::move(repeated), true};
}

// The quicker policy: only checks that timed out are asked again, with no pause. For a timeout of
// 5000 ms, foreign gets 5000, the others 2200 and a second look 1200; for 1000 ms all of them get
// 1000.
Task<NopayCheckPass> checksPassRelooked(std::shared_ptr<ChecksCore> core, Duration timeout) {
  const Duration shown = std::min<Duration>(timeout, kChecksShownCap);
  Task<NopayCheckResults> pass = checksPass(core, timeout, shown);
  NopayCheckResults results = co_await pass;
  const NopayCheckResult& foreign = results.front().second;
  // A run without foreign fails every pick, so second looks could not change the verdict.
  if (!foreign.ok) co_return NopayCheckPass{std::move(results), false};
  const std::optional<std::string> direct = core->directTarget();
  std::vector<std::pair<size_t, Task<NopayCheckResult>>> relooks;
  const Duration relookTimeout = std::min<Duration>(timeout, kChecksRelookCap);
  // Starts at 1 because entry 0 is foreign, which is known to have passed here.
  for (size_t i = 1; i < results.size(); ++i) {
    const auto& [category, result] = results[i];
    // Other errors are definite answers and stand as they are.
    if (result.ok || result.err != "timeout") continue;
    std::optional<std::string> url;
    switch (category) {
      case NopayCheckCategory::video:
        url = NopayCheckTargets::video();
        break;
      case NopayCheckCategory::social:
        url = NopayCheckTargets::social();
        break;
      case NopayCheckCategory::messenger:
        url = NopayCheckTargets::messenger();
        break;
      case NopayCheckCategory::localDirect:
        url = direct;
        break;
      default:
        break;
    }
    if (url) relooks.emplace_back(i, checksSingle(core->probe, *url, relookTimeout));
  }
  if (relooks.empty()) co_return NopayCheckPass{std::move(results), false};
  NopayCheckResults copy = results;
  for (auto& [index, relook] : relooks) {
    NopayCheckResult again = co_await relook;
    // A second timeout is renamed so that the event tells it from a plain one. It still has `ok`
    // false and counts as failed in passesPickFor.
    if (!again.ok && again.err == "timeout") again.err = "unchecked";
    copy[index].second = std::move(again);
  }
  co_return NopayCheckPass{std::move(copy), true};
}

Task<NopayCheckRun> checksRun(std::shared_ptr<ChecksCore> core, NopayCheckRunKind kind,
                              Duration timeout, bool settle) {
  // Connected at 10.0 s and asked to run at 10.4 s, this waits 1.1 s, until 11.5 s. The start time
  // is read afterwards, so the wait is not part of the logged "ms".
  if (settle && core->connectedAt) {
    const microseconds ready = *core->connectedAt + kChecksSettle;
    const microseconds now = core->now();
    if (ready > now) {
      Task<void> waiting = core->sleep(std::chrono::duration_cast<Duration>(ready - now));
      co_await waiting;
    }
  }
  const microseconds start = core->now();
  std::optional<Task<std::optional<int64_t>>> speed;
  if (core->measureSpeed) {
    // Initial and after-switch runs cap the speed test at 1.5 seconds, so it holds up their result
    // less; a change run gives it the whole timeout.
    const bool capped =
        kind == NopayCheckRunKind::initial || kind == NopayCheckRunKind::afterSwitch;
    const Duration speedTimeout = capped ? std::min<Duration>(timeout, kChecksSpeedCap) : timeout;
    speed = core->probe->speed(NopayCheckTargets::speed(), speedTimeout);
  }
  NopayCheckPass pass;
  // Change runs and settling runs repeat a whole pass after a pause; the others take only the
  // quick second look.
  if (kind == NopayCheckRunKind::change || settle) {
    Task<NopayCheckPass> checked = checksPassChecked(core, timeout);
    pass = co_await checked;
  } else {
    Task<NopayCheckPass> relooked = checksPassRelooked(core, timeout);
    pass = co_await relooked;
  }
  std::optional<int64_t> mbps;
  // Awaited after the checks. A failed measurement leaves `mbps` empty and the event without
  // "speed", while the check results stand.
  if (speed) {
    try {
      mbps = co_await *speed;
    } catch (const std::exception& e) {
      kChecksLog.debug("speed not measured: {}", e.what());
    }
  }
  NopayCheckRun run{kind, "tunnel", core->msSince(start), std::move(pass.first), mbps};
  core->remember(run);
  NopayOrderedJson props = run.eventProps();
  if (pass.second) props["retry"] = true;
  core->log("nopay_checks_result", props);
  co_return run;
}

Task<void> checksBackgroundPass(std::shared_ptr<ChecksCore> core) {
  const microseconds now = core->now();
  // Skips this turn, without queueing it, while another pass is checking, during the hold after a
  // resume, or just after connecting.
  if (core->backgroundBusy || (core->holdUntil && now < *core->holdUntil) ||
      (core->connectedAt && now - *core->connectedAt < kChecksSettle)) {
    co_return;
  }
  bool up = true;
  try {
    if (core->tunnelUp) {
      Task<bool> asking = core->tunnelUp();
      up = co_await asking;
    }
  } catch (const std::exception& e) {
    kChecksLog.debug("tunnel state not read: {}", e.what());
    // An unreadable tunnel state counts as up, so the checks themselves decide.
    up = true;
  }
  if (!up) co_return;
  core->backgroundBusy = true;
  try {
    const microseconds start = core->now();
    Task<NopayCheckPass> checked = checksPassChecked(core, kChecksBackgroundTimeout);
    NopayCheckPass pass = co_await checked;
    NopayCheckRun run{NopayCheckRunKind::change, "tunnel", core->msSince(start),
                      std::move(pass.first), std::nullopt};
    // Must be worked out before remember() overwrites the last results. Video going from ok to
    // failed is logged; failing again next time is only tallied. With no earlier run there is
    // nothing to compare, so the first pass is remembered without an event.
    bool changed = false;
    if (core->lastResults) {
      for (const auto& [category, result] : run.results) {
        auto it = core->lastResults->find(category);
        if (it == core->lastResults->end() || it->second != result.ok) changed = true;
      }
    }
    core->remember(run);
    if (changed) {
      NopayOrderedJson props = run.eventProps();
      if (pass.second) props["retry"] = true;
      core->log("nopay_checks_result", props);
    }
  } catch (const std::exception& e) {
    kChecksLog.debug("background checks failed: {}", e.what());
  }
  core->backgroundBusy = false;
}

Task<NopayCheckResult> checksCustom(std::shared_ptr<ChecksCore> core, std::string text) {
  const auto address = nopayParseCustomAddress(text);
  // An unusable address gives a failure without any request or event.
  if (!address) co_return NopayCheckResult{false, 0, "other"};
  Task<NopayCheckResult> checking = checksSingle(core->probe, *address, kChecksCustomTimeout);
  NopayCheckResult result = co_await checking;
  // The event carries the outcome but not the address the user typed. The result is not
  // remembered, so it touches neither the tallies nor the last results.
  core->log("nopay_custom_check", {{"ok", result.ok}, {"ms", result.ms}});
  co_return result;
}

}  // namespace

// The feed is kept as a pointer and must outlive this object, whereas the clock is copied.
NopayChecks::NopayChecks(const NopayClock& clock, NopayEventSink& feed,
                         std::shared_ptr<NopayHeadProbe> probe, TunnelUp tunnelUp)
    : core_(std::make_shared<Core>()) {
  core_->clock = clock;
  core_->feed = &feed;
  core_->probe = std::move(probe);
  core_->tunnelUp = std::move(tunnelUp);
  core_->sleep = [](Duration d) { return quelvo::sleep(d); };
}

NopayChecks::~NopayChecks() {
  dispose();
  // Runs in flight may still hold the Core; clearing the pointer stops them from reaching a feed
  // that may be gone.
  core_->feed = nullptr;
}

void NopayChecks::configure(std::optional<std::string> directCountry, bool localDirectOn,
                            bool measureSpeed) {
  core_->directCountry = std::move(directCountry);
  core_->localDirectOn = localDirectOn;
  core_->measureSpeed = measureSpeed;
}

void NopayChecks::setCheckUrl(std::optional<std::string> url) { core_->checkUrl = std::move(url); }

std::optional<std::string> NopayChecks::directTarget() const { return core_->directTarget(); }

void NopayChecks::setSleep(Sleep sleep) { core_->sleep = std::move(sleep); }

// Hands over the shared Core rather than `this`, so the returned task may outlive this object.
Task<NopayCheckRun> NopayChecks::run(NopayCheckRunKind kind, Duration timeout, bool settle) {
  return checksRun(core_, kind, timeout, settle);
}

microseconds NopayChecks::markConnected() {
  core_->connectedAt = core_->now();
  return *core_->connectedAt;
}

void NopayChecks::holdAfterResume() { core_->holdUntil = core_->now() + kChecksHold; }

void NopayChecks::startBackground() {
  // Cancelling the earlier timer keeps a second call from leaving two running.
  if (core_->timer) core_->timer->cancel();
  // The Core owns the timer, so a strong pointer in its callback would form a cycle and keep both
  // alive.
  std::weak_ptr<Core> weak = core_;
  core_->timer = core_->timers.periodic(kChecksPeriod, [weak] {
    if (auto core = weak.lock()) spawn(checksBackgroundPass(core), "nopay background checks");
  });
}

Task<void> NopayChecks::backgroundPass() { return checksBackgroundPass(core_); }

void NopayChecks::finish() {
  if (core_->timer) core_->timer->cancel();
  core_->timer.reset();
  Core& c = *core_;
  // Without a run since the last call nothing is logged, so calling twice is harmless.
  if (c.runs == 0) return;
  NopayOrderedJson props = {{"run", "final"}, {"via", "tunnel"}, {"ms", 0}};
  if (c.lastResults) {
    for (const auto& [category, ok] : *c.lastResults) {
      if (category == NopayCheckCategory::speed) continue;
      props[std::string(nopayCheckEventName(category))] = {{"ok", ok}, {"ms", 0}};
    }
  }
  props["runs"] = c.runs;
  NopayOrderedJson fails = NopayOrderedJson::object();
  for (const auto& [name, count] : c.fails) fails[name] = count;
  props["fails"] = fails;
  c.log("nopay_checks_result", props);
  // A run still in flight is tallied when it ends, after this reset, and so counts towards the
  // next summary.
  c.runs = 0;
  c.fails.clear();
  c.lastResults.reset();
}

// Stops only the periodic timer; runs already started go on and may still log until the destructor
// clears the feed.
void NopayChecks::dispose() {
  if (core_->timer) core_->timer->cancel();
  core_->timer.reset();
}

Task<NopayCheckResult> NopayChecks::checkCustom(std::string text) {
  return checksCustom(core_, std::move(text));
}

// Counts timeouts alone: foreign and video both timing out look like an outage, while one timeout
// beside an "other" error does not.
bool NopayChecks::looksLikeOutage(const NopayCheckResults& results) {
  int timeouts = 0;
  for (const auto& [category, result] : results) {
    if (!result.ok && result.err == "timeout") ++timeouts;
  }
  return timeouts >= 2;
}

NopaySpeedProbe::NopaySpeedProbe(std::shared_ptr<NopayHeadProbe> probe, NopayEventSink& feed,
                                 const NopayClock& clock)
    : probe_(std::move(probe)), feed_(feed), clock_(clock) {}

// Uses the members after each wait, so this object must outlive the returned task.
Task<std::optional<int64_t>> NopaySpeedProbe::measure() {
  const microseconds start = clock_.monotonic();
  std::optional<int64_t> mbps;
  try {
    Task<std::optional<int64_t>> download =
        probe_->speed(NopayCheckTargets::speed(), kSpeedProbeTime);
    // A second bound of 6 seconds, in case the probe overruns its own 3. The outer optional is
    // empty when this bound is hit, the inner one when the probe has no figure; both give no
    // speed.
    Task<std::optional<std::optional<int64_t>>> bounded =
        withTimeout(std::move(download), 2 * kSpeedProbeTime);
    const auto answered = co_await bounded;
    if (answered) mbps = *answered;
  } catch (const std::exception& e) {
    kChecksLog.debug("speed not measured: {}", e.what());
  }
  // A measured 0 is logged as well; only a missing or negative figure is not.
  if (mbps && *mbps >= 0) {
    NopayJson props = {{"run", "change"},
                       {"via", "tunnel"},
                       {"ms", (clock_.monotonic() - start).count() / 1000},
                       {"speed", {{"mbps", *mbps}}}};
    feed_.log("nopay_checks_result", std::move(props));
  }
  co_return mbps;
}

}  // namespace quelvo
