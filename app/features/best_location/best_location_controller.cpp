/*
 * Drives a measuring run as a chain of coroutines that write to the controller's public fields and
 * call _notify for the listeners. The public start admits one run at a time and hands over to run,
 * which fills results from cached rows, lets workers measure the rest, optionally tests downloads,
 * and closes through _finished. Every run takes a new _runId, and cancel and dispose raise it too,
 * so a coroutine that wakes up late finds itself outdated and leaves. After a suspension, alive
 * has to be tested before any field, because the controller may be gone. No lock guards the shared
 * queue or results, so these coroutines must not run in parallel.
 */
#include "features/best_location/best_location_controller.h"

#include <algorithm>
#include <map>
#include <set>

#include "features/best_location/best_location_events.h"
#include "foundation/lifetime.h"
#include "foundation/log.h"
#include "foundation/saturating.h"
#include "foundation/scheduler.h"
#include "services/location_rtt_cache/location_rtt_cache.h"
#include "services/my_api/my_api.h"

namespace quelvo {

namespace {

constexpr Logger kBestLocationControllerLog("BestLocationController");
using Target = BestLocationController::Target;

// The queue the workers of one run share. The cursor marks the next target to take, and shared
// ownership keeps the queue alive as long as a worker holds it.
struct Pending {
  std::vector<Target> targets;
  size_t cursor = 0;
};

Task<void> worker(BestLocationController* self, Alive alive, int runId,
                  std::shared_ptr<Pending> pending, std::shared_ptr<LocationProbe> probe) {
  while (alive && self->_goesOn(runId) && pending->cursor < pending->targets.size()) {
    // The cursor moves before the first suspension, so two workers cannot take the same target.
    // With five targets and four workers, the first to finish takes the fifth.
    const Target target = pending->targets[pending->cursor++];
    std::optional<ProbeDuration> rtt;
    try {
      auto measuring = probe->measure(target.package);
      rtt = co_await measuring;
    } catch (const std::exception& e) {
      // A failed measurement is not dropped: the entry below is still added with no time and
      // counts as completed, so the progress can reach the total.
      kBestLocationControllerLog.debug("{} not measured: {}", target.package.id, e.what());
    }
    // Alive comes first because self may already be destroyed. The run check keeps a late answer
    // out of results after a cancel.
    if (!alive || !self->_goesOn(runId)) co_return;
    LocationLatency entry{target.country,  target.package, std::nullopt, rtt,
                          rtt.has_value(), std::nullopt};
    self->results.push_back(std::move(entry));
    ++self->completed;
    self->_notify();
  }
}

// The download test of the fastest distinct locations; false when the run stopped.
Task<bool> downloadTest(BestLocationController* self, Alive alive, int runId) {
  std::vector<LocationLatency> candidates;
  for (const auto& entry : self->results)
    if (entry.rtt) candidates.push_back(entry);
  // The sort is stable, so locations with equal times keep the order they have in results.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.ms() < b.ms(); });
  const bool pairMode = self->mode == BestLocationMode::entryAndExit;
  std::vector<LocationLatency> picks;
  std::set<std::string> keys;
  // Picks the fastest entry per key. Outside pair mode the key is the country and the client's own
  // country is skipped: with A 20 ms, A 25, B 30 and C 35, and C as the client's country, the
  // picks are A 20 and B 30. In pair mode the key is the location, so one country can supply
  // several picks.
  for (const auto& c : candidates) {
    if (picks.size() >= kBestLocationSpeedPicks) break;
    if (!pairMode && self->clientCountryId && c.country.id == *self->clientCountryId) continue;
    const std::string key = pairMode ? c.package.location.value_or("") : c.country.id;
    if (!keys.insert(key).second) continue;
    picks.push_back(c);
  }
  self->speedTotal = static_cast<int>(picks.size());
  auto speed = self->downloadProbe;
  for (const auto& pick : picks) {
    // Listeners run inside _notify and may cancel, so the run is checked again before each
    // download begins.
    if (!self->_goesOn(runId)) co_return false;
    self->speedTarget = pick;
    // Progress may arrive after a cancel or after the controller is gone, so the callback carries
    // its own alive and run checks.
    auto progress = [self, alive, runId](DownloadStage stage, int64_t bytes,
                                         std::chrono::microseconds elapsed) {
      if (!alive || !self->_goesOn(runId)) return;
      self->stage = stage;
      self->stageBytes = bytes;
      self->stageElapsed = elapsed;
      self->_notify();
    };
    auto measuring = speed->measure(pick.package, progress);
    const DownloadMeasurement measured = co_await measuring;
    if (!alive || !self->_goesOn(runId)) co_return false;
    // The picks are copies, so the measurement is written back to results by package id; the
    // ranking reads it from there.
    for (auto& entry : self->results)
      if (entry.package.id == pick.package.id) entry.download = measured;
    ++self->speedDone;
    self->_notify();
    // This reason ends the remaining downloads, but its result is already stored and counted. The
    // function still returns true, so the run goes on to ranking, with speedDone possibly below
    // speedTotal.
    if (measured.reason == "release_pending") break;
  }
  co_return true;
}

Task<void> run(BestLocationController* self, Alive alive, bool reuse) {
  const int runId = ++self->_runId;
  if (!self->isCurrent()) co_return;
  self->stage.reset();
  self->speedTarget.reset();
  self->speedDone = 0;
  self->speedTotal = 0;
  if (self->phase == BestLocationPhase::measuring) co_return;
  // An earlier cancel leaves this flag set, and _goesOn would then refuse the new run at its first
  // check.
  self->_cancelled = false;
  self->runToken = std::make_shared<const int>(runId);
  self->results.clear();
  self->completed = 0;
  const auto targets = self->_targets();
  self->locations = static_cast<int>(targets.size());
  self->phase = BestLocationPhase::measuring;
  self->_notify();
  // A listener may have cancelled during the notification. The clock starts only after this check
  // and before the vantage and cache steps, so the reported time includes them.
  if (!self->_goesOn(runId)) co_return;
  self->_restartClock();

  RttVantage vantage = RttVantage::unknown();
  try {
    auto reading = RttVantage::read(RttVantage::countryOf(self->countries));
    vantage = co_await reading;
  } catch (const std::exception& e) {
    kBestLocationControllerLog.debug("vantage not read: {}", e.what());
  }
  // Only the controller's survival is needed to store the vantage, so a run cancelled during the
  // reading still leaves it behind. The run check follows.
  if (!alive) co_return;
  self->vantage = vantage;
  if (!self->_goesOn(runId)) co_return;
  // Without a context, either because reuse is off or the vantage gives none, the cache is neither
  // loaded nor searched and every target is measured.
  const auto context = reuse ? vantage.contextFor(self->probe.get()) : std::nullopt;
  if (context) {
    try {
      auto loading = LocationRttCache::load();
      co_await loading;
    } catch (const std::exception& e) {
      kBestLocationControllerLog.debug("cache not loaded: {}", e.what());
    }
    if (!alive || !self->_goesOn(runId)) co_return;
  }
  auto pending = std::make_shared<Pending>();
  for (const auto& target : targets) {
    // The location can be dereferenced because _targets admits only packages that have one. With
    // ten targets and four usable rows, completed starts at 4 and six targets are queued.
    const auto row =
        context ? LocationRttCache::reusable(*target.package.location, context) : std::nullopt;
    if (row) {
      self->results.push_back(
          {target.country, target.package, std::nullopt,
           saturatingDuration<ProbeDuration>(std::chrono::milliseconds(row->ms)), true, row->at});
      ++self->completed;
    } else {
      pending->targets.push_back(target);
    }
  }
  if (self->completed > 0) self->_notify();
  sendBestLocationEvent("best_location_test_started", {{"locations", self->locations},
                                                       {"full_speed", self->fullCheck},
                                                       {"reused", self->completed}});
  // Nothing to measure ends as failed, but still goes through _finished so the clock stops and the
  // finish event is sent.
  if (targets.empty()) {
    self->phase = BestLocationPhase::failed;
    self->_notify();
    self->_finished();
    co_return;
  }
  std::vector<Task<void>> workers;
  // At least one worker is assumed even if the field is zero or negative, and no more than there
  // are targets: four workers and two targets give two, and a fully reused run gives none.
  const size_t count =
      std::min(static_cast<size_t>(std::max(self->workers, 1)), pending->targets.size());
  for (size_t i = 0; i < count; ++i)
    workers.push_back(worker(self, alive, runId, pending, self->probe));
  // Each worker is awaited even after a cancel, which keeps running_ set until they have left.
  for (auto& w : workers) co_await w;
  if (!alive || !self->_goesOn(runId)) co_return;
  if (self->fullCheck) {
    auto testing = downloadTest(self, alive, runId);
    const bool goesOn = co_await testing;
    if (!alive || !goesOn || !self->_goesOn(runId)) co_return;
  }
  const auto ranked = self->outcome().ranked;
  // One reachable location is enough for done. The phase is set before _finished, which reads it
  // to decide on the cache write and the reported result.
  const bool any = std::any_of(ranked.begin(), ranked.end(), [](const auto& e) { return e.rtt; });
  self->phase = any ? BestLocationPhase::done : BestLocationPhase::failed;
  self->_notify();
  self->_finished();
}

}  // namespace

// Without a given scope the account session is captured at construction, not at start, so
// isCurrent refers to the session in which the controller was built.
BestLocationController::BestLocationController(std::vector<VpnCountry> countries_,
                                               std::shared_ptr<HttpsDownloadProbe> downloadProbe_,
                                               std::shared_ptr<LocationProbe> probe_,
                                               BestLocationControllerOptions options)
    : countries(std::move(countries_)),
      clientCountryId(std::move(options.clientCountryId)),
      rttSource(std::move(options.rttSource)),
      downloadProbe(std::move(downloadProbe_)),
      probe(std::move(probe_)),
      scope_(options.accountScope ? *options.accountScope : MyAPI::captureAccountRequestScope()),
      callerTest_(std::move(options.isCurrent)) {}

BestLocationController::~BestLocationController() { dispose(); }

// The caller's test is asked only while the session still matches, and a missing test counts as
// agreement.
bool BestLocationController::isCurrent() const {
  if (_disposed || !scope_.isCurrentNativeSession()) return false;
  return !callerTest_ || callerTest_();
}

bool BestLocationController::_goesOn(int runId) const {
  return !_cancelled && !_disposed && _runId == runId && isCurrent();
}

void BestLocationController::_notify() {
  if (_disposed || !isCurrent()) return;
  notifyListeners();
}

// A package needs a location, a probe address and at least one ready unit. Country and package are
// copied into each target.
std::vector<BestLocationController::Target> BestLocationController::_targets() const {
  std::vector<Target> out;
  for (const auto& country : countries)
    for (const auto& package : country.packages)
      if (package.location && !package.location->empty() && package.ready > 0 && package.probeUrl &&
          !package.probeUrl->empty())
        out.push_back({country, package});
  return out;
}

Task<void> BestLocationController::start(bool reuse) {
  if (running_ || _disposed) co_return;
  running_ = true;
  const Alive alive = this->alive();
  std::exception_ptr error;
  try {
    auto running = run(this, alive, reuse);
    co_await running;
  } catch (...) {
    error = std::current_exception();
  }
  // The error is held back so running_ is cleared before it is rethrown. If the controller was
  // destroyed meanwhile, its fields are left alone and the error still reaches the caller.
  if (alive) {
    running_ = false;
    _notify();
  }
  if (error) std::rethrow_exception(error);
}

void BestLocationController::_restartClock() { clockStart_ = scheduler().now(); }

void BestLocationController::sendCancelled() {
  sendBestLocationEvent("best_location_test_cancelled",
                        {{"locations", locations}, {"completed", completed}});
}

// Returns before the coroutines have left, so start does nothing until the old run has unwound.
// The event goes out first because it depends on the phase, which is then reset. Round-trip
// measurements already under way are not stopped here; their results are discarded.
void BestLocationController::cancel() {
  if (_disposed) return;
  if (phase == BestLocationPhase::measuring && isCurrent()) sendCancelled();
  _cancelled = true;
  ++_runId;
  if (downloadProbe) downloadProbe->cancel();
  phase = BestLocationPhase::intro;
  _notify();
}

// The disposed flag is set last, since isCurrent turns false with it and the cancel event would be
// lost. A cancel beforehand has already left the measuring phase, so the event is not sent twice.
void BestLocationController::dispose() {
  if (_disposed) return;
  if (phase == BestLocationPhase::measuring && !_cancelled && isCurrent()) sendCancelled();
  _cancelled = true;
  ++_runId;
  if (downloadProbe) downloadProbe->cancel();
  _disposed = true;
}

void BestLocationController::setFullCheck(bool on) {
  // After a cancel the phase is intro at once while the old run may still be unwinding, so
  // running_ is tested as well.
  if (phase != BestLocationPhase::intro || running_) return;
  fullCheck = on;
  _notify();
}

BestLocationResult BestLocationController::outcome() const {
  return BestLocationResult{BestLocationResult::rank(results, fullCheck), clientCountryId};
}

int BestLocationController::reused() const {
  return static_cast<int>(
      std::count_if(results.begin(), results.end(), [](const auto& e) { return e.reusedAt; }));
}

void BestLocationController::_finished() {
  clockStop_ = scheduler().now();
  const auto ranked = outcome().ranked;
  if (phase == BestLocationPhase::done) {
    std::vector<std::pair<std::string, int64_t>> rows;
    std::map<std::string, size_t> at;
    for (const auto& e : ranked) {
      // Only times measured in this run are written back; reused and unreachable entries are left
      // out.
      if (!e.rtt || e.reusedAt || !e.package.location || e.package.location->empty()) continue;
      const std::string& location = *e.package.location;
      // Keeps one row per location in the place of its first appearance, with the time of its
      // last. Ranked entries A 20, B 30, A 40 give the rows A 40, B 30.
      if (auto found = at.find(location); found != at.end()) {
        rows[found->second].second = e.ms();
      } else {
        at[location] = rows.size();
        rows.emplace_back(location, e.ms());
      }
    }
    LocationRttCache::recordAll(rows, vantage.contextFor(probe.get()), rttSource);
  }
  if (!isCurrent()) return;
  int reachable = 0, measured = 0, failed = 0;
  const LocationLatency* best = nullptr;
  for (const auto& e : ranked) {
    if (e.rtt) {
      ++reachable;
      // The first reachable entry in ranked order, which need not have the lowest time when the
      // ranking takes downloads into account. It points into ranked, so that list must stay
      // unchanged until the event is built.
      if (!best) best = &e;
    }
    if (e.download && e.download->valid()) ++measured;
    if (e.download && e.download->reason) ++failed;
  }
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(clockStop_ - clockStart_).count();
  sendBestLocationEvent(
      "best_location_test_finished",
      {{"result", phase == BestLocationPhase::done ? "done" : "failed"},
       {"locations", locations},
       {"reachable", reachable},
       {"full_speed", fullCheck},
       {"speed_measured", measured},
       {"speed_failed", failed},
       {"elapsed_ms", elapsed},
       {"best_package_id", best ? nlohmann::ordered_json(best->package.id) : nullptr},
       {"best_ms", best ? nlohmann::ordered_json(best->ms()) : nullptr},
       {"reused", reused()}});
}

}  // namespace quelvo
