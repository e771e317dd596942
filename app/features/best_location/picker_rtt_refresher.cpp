/*
 * Keeps the picker's latency values up to date. A refresh loads the cache, reads the vantage,
 * selects the regions that are due and lets a few workers share that list; results go to the
 * cache, and failures to a map held here. Widgets learn of progress through a counter and then ask
 * for a status, which is derived from the seen, running and failed regions. This state is shared
 * by the whole process and has no lock, so its users must not touch it from several threads at
 * once.
 */
#include "features/best_location/picker_rtt_refresher.h"

#include <algorithm>
#include <map>
#include <set>

#include "features/best_location/https_location_probe.h"
#include "foundation/log.h"
#include "foundation/saturating.h"
#include "foundation/scheduler.h"
#include "services/location_rtt_cache/location_rtt_cache.h"
#include "services/rtt_vantage/rtt_vantage.h"

namespace quelvo {

namespace {

constexpr Logger kPickerRttRefresherLog("PickerRttRefresher");

// The sets and the map hold region keys as made by LocationRttCache::_key, the same form the cache
// is asked with.
struct PickerRttRefresherState {
  bool enabled = true;
  ProbeFactory stockProbe = PickerRttRefresher::_stock;
  std::set<std::string> seen;
  std::set<std::string> running;
  // When a region last failed; a later success removes the entry.
  std::map<std::string, WallTime> failed;
  ValueNotifier<int64_t> changes{0};
};

// Returns the pointer by reference so that a reset can swap the state, while a refresh holding a
// copy keeps the old one alive.
std::shared_ptr<PickerRttRefresherState>& holder() {
  static auto state = std::make_shared<PickerRttRefresherState>();
  return state;
}
PickerRttRefresherState& pickerRttRefresherSt() { return *holder(); }

// An empty key counts as no region, so packages without a usable location stay out of the sets.
std::optional<std::string> regionOf(const VpnPackage& package) {
  if (!package.location) return std::nullopt;
  std::string key = LocationRttCache::_key(*package.location);
  if (key.empty()) return std::nullopt;
  return key;
}

// Regions with at least one package that has an address to probe; several packages of one region
// give one key.
std::set<std::string> measurableKeys(const std::vector<VpnPackage>& packages) {
  std::set<std::string> keys;
  for (const auto& p : packages) {
    auto key = regionOf(p);
    if (key && HttpsLocationProbe::targetFor(p)) keys.insert(*key);
  }
  return keys;
}

// What the workers of one refresh share. Holding it by shared pointer keeps the list, the probe
// and the state alive until the last worker ends.
struct Run {
  std::shared_ptr<PickerRttRefresherState> state;
  std::vector<VpnPackage> due;
  size_t cursor = 0;
  int successes = 0;
  std::function<bool()> keepGoing;
  std::shared_ptr<LocationProbe> probe;
  std::optional<std::string> context;
};

// The number itself has no meaning; adding one makes the value differ, so listeners are told.
void raise(PickerRttRefresherState& s) { s.changes.setValue(s.changes.value() + 1); }

Task<void> worker(std::shared_ptr<Run> run) {
  auto& s = *run->state;
  while (run->cursor < run->due.size() && run->keepGoing()) {
    // The position moves on before anything is awaited, so two workers cannot take the same
    // package.
    const VpnPackage package = run->due[run->cursor++];
    const std::string region = regionOf(package).value_or("");
    std::optional<ProbeDuration> measured;
    try {
      auto measuring = run->probe->measure(package);
      auto capped = withTimeout(std::move(measuring), kRttRegionCap);
      // Two layers of empty: the outer one means the time cap ran out, the inner one that the
      // probe got no answer. Both, like an exception, leave measured empty and count as a failure.
      auto answer = co_await capped;
      if (answer) measured = *answer;
    } catch (const std::exception& e) {
      kPickerRttRefresherLog.debug("{} not measured: {}", region, e.what());
    }
    if (measured) {
      const auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(*measured).count();
      // Whole milliseconds are cut off, with 1 as the least: 400 microseconds would become 0 and
      // is stored as 1, while 23900 becomes 23.
      const int64_t ms = std::max<int64_t>(1, whole);
      // The change signal and the save are needed only if the cache took the value; the region
      // counts as a success either way.
      if (LocationRttCache::_put(region, ms, kPickerProbeSource, LocationRttCache::clock(),
                                 run->context)) {
        LocationRttCache::_changed();
        LocationRttCache::_queueSave();
      }
      s.failed.erase(region);
      ++run->successes;
    } else {
      s.failed[region] = LocationRttCache::clock();
    }
    // Done after the result is recorded and before the signal, so a listener that asks for the
    // status sees the outcome and no longer "measuring".
    s.running.erase(region);
    raise(s);
  }
}

}  // namespace

bool& PickerRttRefresher::enabled() { return pickerRttRefresherSt().enabled; }
ProbeFactory& PickerRttRefresher::stockProbe() { return pickerRttRefresherSt().stockProbe; }
const ValueNotifier<int64_t>& PickerRttRefresher::changes() {
  return pickerRttRefresherSt().changes;
}
void PickerRttRefresher::_changed() { raise(pickerRttRefresherSt()); }

// The first part of the lease closes the probe; its lambda holds a reference, so closing works
// even after the other pointer is gone.
ProbeLease PickerRttRefresher::_stock() {
  auto probe = std::make_shared<HttpsLocationProbe>(
      HttpsLocationProbeOptions{.samples = kStockProbeSamples, .timeout = kStockProbeTimeout});
  return {[probe] { probe->close(); }, probe};
}

// Lists what to measure, at most one package per region: regions without a cached value first,
// then the others from oldest to newest.
std::vector<VpnPackage> PickerRttRefresher::due(const std::vector<VpnCountry>& countries,
                                                const std::optional<std::string>& context) {
  auto& s = pickerRttRefresherSt();
  const WallTime now = LocationRttCache::clock();
  std::set<std::string> handled;
  std::vector<VpnPackage> unmeasured;
  std::vector<std::pair<WallTime, VpnPackage>> measured;
  for (const auto& country : countries) {
    for (const auto& package : country.packages) {
      const auto region = regionOf(package);
      if (!region || !handled.insert(*region).second) continue;
      if (!HttpsLocationProbe::targetFor(package)) continue;
      const auto row = LocationRttCache::of(*region);
      // A fresh value is enough only if it was taken in the same context. Without a known context,
      // age alone decides.
      if (row && saturatingSince(now, row->at) <= kRttFreshAge &&
          (!context || row->context == context))
        continue;
      // A region being measured by another refresh is left to it, and one that failed less than
      // kRttRetryPause ago is left to rest.
      if (s.running.contains(*region)) continue;
      if (auto f = s.failed.find(*region); f != s.failed.end() && now - f->second < kRttRetryPause)
        continue;
      if (row) {
        measured.emplace_back(row->at, package);
      } else {
        unmeasured.push_back(package);
      }
    }
  }
  // Compares times alone; being stable, it keeps the picker's order for equal times.
  std::stable_sort(measured.begin(), measured.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [at, package] : measured) unmeasured.push_back(std::move(package));
  return unmeasured;
}

Task<int> PickerRttRefresher::refresh(std::vector<VpnCountry> countries,
                                      std::function<bool()> keepGoing,
                                      std::shared_ptr<LocationProbe> probe) {
  // The copy keeps this refresh on one state across its awaits, even if a test swaps the holder
  // meanwhile.
  auto state = holder();
  if (!state->enabled) co_return 0;
  // A cache that fails to load does not stop the refresh, and neither does an unread vantage,
  // which stays unknown.
  try {
    co_await LocationRttCache::load();
  } catch (const std::exception& e) {
    kPickerRttRefresherLog.debug("cache not loaded: {}", e.what());
  }
  RttVantage vantage = RttVantage::unknown();
  try {
    auto reading = RttVantage::read(RttVantage::countryOf(countries));
    vantage = co_await reading;
  } catch (const std::exception& e) {
    kPickerRttRefresherLog.debug("vantage not read: {}", e.what());
  }
  // Regions are marked as seen even when they cannot be probed; statusOf says nothing about a
  // region before that.
  for (const auto& country : countries)
    for (const auto& package : country.packages)
      if (auto key = regionOf(package)) state->seen.insert(*key);

  auto run = std::make_shared<Run>();
  run->state = state;
  run->keepGoing = std::move(keepGoing);
  run->probe = std::move(probe);
  run->context = vantage.contextFor(run->probe.get());
  run->due = due(countries, run->context);
  // The signal is needed here too, since newly seen regions can change a status without any
  // measurement.
  if (run->due.empty()) {
    raise(*state);
    co_return 0;
  }
  std::vector<std::string> keys;
  for (const auto& package : run->due) keys.push_back(regionOf(package).value_or(""));
  // Nothing is awaited between choosing the regions and marking them, so an overlapping refresh
  // cannot choose them as well.
  for (const auto& key : keys) state->running.insert(key);
  raise(*state);

  std::vector<Task<void>> workers;
  const size_t count = std::min(kRttWorkers, run->due.size());
  for (size_t i = 0; i < count; ++i) workers.push_back(worker(run));
  // Workers are awaited one by one with their own catch, so a failure in one does not keep the
  // rest from being waited for.
  for (auto& w : workers) {
    try {
      co_await w;
    } catch (const std::exception& e) {
      kPickerRttRefresherLog.warn("a measuring worker failed: {}", e.what());
    }
  }
  // Clears regions that were never reached because keepGoing said stop or a worker failed. Left in
  // the set, they would show as measuring and not become due again.
  for (const auto& key : keys) state->running.erase(key);
  raise(*state);
  co_return run->successes;
}

// One running region is enough for "measuring", but "unavailable" needs a failure in all
// measurable ones. With A failed and B running the answer is measuring; with A failed and B
// neither running nor failed there is no status.
std::optional<PickerRttStatus> PickerRttRefresher::statusOf(
    const std::vector<VpnPackage>& packages) {
  auto& s = pickerRttRefresherSt();
  const auto measurable = measurableKeys(packages);
  const bool seen = std::any_of(packages.begin(), packages.end(), [&](const VpnPackage& p) {
    auto key = regionOf(p);
    return key && s.seen.contains(*key);
  });
  if (!seen) return std::nullopt;
  if (measurable.empty()) return PickerRttStatus::unmeasured;
  for (const auto& key : measurable)
    if (s.running.contains(key)) return PickerRttStatus::measuring;
  for (const auto& key : measurable)
    if (!s.failed.contains(key)) return std::nullopt;
  return PickerRttStatus::unavailable;
}

// Stricter than the unavailable status: each measurable region must itself have been seen, and a
// list with none measurable answers false.
bool PickerRttRefresher::allFailed(const std::vector<VpnPackage>& packages) {
  auto& s = pickerRttRefresherSt();
  const auto measurable = measurableKeys(packages);
  if (measurable.empty()) return false;
  for (const auto& key : measurable)
    if (!s.seen.contains(key) || s.running.contains(key) || !s.failed.contains(key)) return false;
  return true;
}

void PickerRttRefresher::markFailedForTest(const std::string& region, WallTime at) {
  pickerRttRefresherSt().failed[LocationRttCache::_key(region)] = at;
}
void PickerRttRefresher::markSeenForTest(const std::string& region) {
  pickerRttRefresherSt().seen.insert(LocationRttCache::_key(region));
}
void PickerRttRefresher::markRunningForTest(const std::string& region, bool running) {
  if (running) {
    pickerRttRefresherSt().running.insert(LocationRttCache::_key(region));
  } else {
    pickerRttRefresherSt().running.erase(LocationRttCache::_key(region));
  }
}

// Installs a fresh state. A refresh still under way keeps marking the old one, and listeners on
// the old counter hear nothing from the new.
void PickerRttRefresher::resetForTest() { holder() = std::make_shared<PickerRttRefresherState>(); }

}  // namespace quelvo
