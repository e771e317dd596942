// The choice of base: restore the saved one, select among the candidates, adopt, and fail over.
#include "foundation/cancellation.h"
#include "services/my_api/api_endpoint.h"
#include "services/my_api/api_endpoint_state.h"
#include "services/prefs/prefs.h"

namespace quelvo {

using namespace endpoint_detail;

namespace {

// ---- the saved base ----

Task<void> writeSaved(StatePtr s, std::string base, ApiEndpoint::IsCurrent isCurrent,
                      int64_t generation) {
  const auto mayPersist = [&] {
    return !isCurrent || (isCurrent() && s->generation == generation);
  };
  try {
    if (!mayPersist()) co_return;
    Prefs* prefs = co_await Prefs::instance();
    if (!prefs || !mayPersist()) co_return;
    co_await prefs->setString(kApiEndpointPreference, isCurrent ? base : s->current);
  } catch (const std::exception& e) {
    kApiEndpointLog.debug("saving the API base failed: {}", e.what());
  }
}

Task<void> writeAfter(Task<void> previous, StatePtr s, std::string base,
                      ApiEndpoint::IsCurrent isCurrent, int64_t generation) {
  try {
    co_await previous;
  } catch (...) {
    rethrowIfCancelled();
  }
  Task<void> written = writeSaved(std::move(s), std::move(base), std::move(isCurrent), generation);
  co_await written;
}

Task<void> adoptOn(StatePtr s, std::string base, ApiEndpoint::IsCurrent isCurrent) {
  if (isCurrent && !isCurrent()) co_return;
  if (s->current != base) kApiEndpointLog.debug("API base now {}", base);
  s->current = base;
  const int64_t generation = ++s->generation;
  Task<void> queued = s->persisting ? writeAfter(*s->persisting, s, base, isCurrent, generation)
                                    : writeSaved(s, base, isCurrent, generation);
  s->persisting = queued;
  queued.onDone([s, state = queued.state()] {
    if (s->persisting && s->persisting->state() == state) s->persisting.reset();
  });
  co_await queued;
}

std::optional<std::string> savedKnownBase(Prefs& prefs) {
  auto saved = prefs.getString(kApiEndpointPreference);
  if (saved && contains(ApiEndpoint::_allKnownBases(), *saved)) return saved;
  return std::nullopt;
}

Task<void> restoreOn(StatePtr s) {
  const int64_t generation = s->generation;
  try {
    Prefs* prefs = co_await Prefs::instance();
    if (!prefs) co_return;
    auto saved = savedKnownBase(*prefs);
    if (s->generation == generation && saved) {
      s->current = *saved;
      s->restoredBase = *saved;
    }
  } catch (const std::exception& e) {
    kApiEndpointLog.debug("restoring the API base failed: {}", e.what());
  }
}

Task<void> restoreOnce(const StatePtr& s) {
  if (!s->restoring) s->restoring = restoreOn(s);
  return *s->restoring;
}

// ---- selections ----

Task<std::string> selectUnowned(StatePtr s) {
  co_await restoreOnce(s);
  const int64_t generation = s->generation;
  const auto candidates = ApiEndpoint::candidates();
  if (candidates.size() < 2) co_return s->current;
  std::vector<Task<bool>> probes;
  for (const auto& c : candidates) probes.push_back(selectionProbeOn(s, c));
  auto winner = co_await ApiEndpoint::_firstAnsweredInPriority(probes, allowedIn(s, candidates));
  if (s->generation != generation) co_return s->current;
  if (winner) {
    Task<void> adopted = adoptOn(s, candidates[*winner], {});
    co_await adopted;
    co_return s->current;
  }
  const auto doors = withoutAny(ApiEndpoint::_emergencyDoors(), candidates);
  if (!doors.empty()) {
    auto door =
        co_await ApiEndpoint::_firstAnsweredInPriority(freshProbes(s, doors), allowedIn(s, doors));
    if (s->generation == generation && door) {
      Task<void> adopted = adoptOn(s, doors[*door], {});
      co_await adopted;
    }
  }
  co_return s->current;
}

Task<std::string> selectOwned(StatePtr s, ApiEndpoint::IsCurrent isCurrent) {
  if (!isCurrent()) co_return s->current;
  const int64_t generation = s->generation;
  const auto stillOwned = [&] { return isCurrent() && s->generation == generation; };
  Prefs* prefs = nullptr;
  try {
    prefs = co_await Prefs::instance();
  } catch (...) {
    rethrowIfCancelled();
    prefs = nullptr;
  }
  if (!stillOwned()) co_return s->current;
  if (prefs) {
    if (auto saved = savedKnownBase(*prefs)) s->current = *saved;
  }
  if (!stillOwned()) co_return s->current;
  const auto candidates = ApiEndpoint::candidates();
  if (candidates.size() >= 2) {
    auto winner = co_await ApiEndpoint::_firstAnsweredInPriority(freshProbes(s, candidates),
                                                                 allowedIn(s, candidates));
    if (!stillOwned()) co_return s->current;
    if (winner) {
      Task<void> adopted = adoptOn(s, candidates[*winner], isCurrent);
      co_await adopted;
    } else {
      const auto doors = withoutAny(ApiEndpoint::_emergencyDoors(), candidates);
      if (!doors.empty()) {
        auto door = co_await ApiEndpoint::_firstAnsweredInPriority(freshProbes(s, doors),
                                                                   allowedIn(s, doors));
        if (!stillOwned()) co_return s->current;
        if (door) {
          Task<void> adopted = adoptOn(s, doors[*door], isCurrent);
          co_await adopted;
        }
      }
    }
  }
  if (isCurrent()) s->selected = true;
  co_return s->current;
}

Task<std::string> selectOn(const StatePtr& s) {
  if (s->selecting) return *s->selecting;
  Task<std::string> selection = selectUnowned(s);
  s->selecting = selection;
  selection.onDone([s, state = selection.state()] {
    s->selected = true;
    if (s->selecting && s->selecting->state() == state) {
      s->selecting.reset();
      s->selectionProbes.clear();
    }
  });
  return selection;
}

Task<std::string> readyOn(StatePtr s) {
  if (s->selected) co_return s->current;
  co_await restoreOnce(s);
  if (s->selected) co_return s->current;
  Task<std::string> selection = selectOn(s);
  const auto restored = s->restoredBase;
  if (!restored || *restored != s->current || ApiEndpoint::candidates().size() < 2) {
    co_return co_await selection;
  }
  // A healthy restored base answers before the whole race ends.
  Completer<std::string> first;
  selection.onDone([first, selection] {
    try {
      first.complete(selection.get());
    } catch (...) {
      first.completeError(std::current_exception());
    }
  });
  Task<bool> probe = selectionProbeOn(s, *restored);
  probe.onDone([first, probe, s, base = *restored] {
    if (answerOf(probe) && s->current == base && !first.isCompleted()) {
      s->selected = true;
      first.complete(base);
    }
  });
  co_return co_await first.future();
}

// ---- fail-over ----

Task<std::optional<std::string>> switchOn(StatePtr s, std::string failed) {
  if (!contains(ApiEndpoint::_allKnownBases(), failed)) co_return std::nullopt;
  s->failedUntil[failed] = scheduler().now() + kApiFailedMark;
  ++s->generation;
  kApiEndpointLog.debug("API base {} marked failed for {} s", failed, kApiFailedMark.count());
  if (s->current != failed) co_return s->current;
  const int64_t generation = s->generation;
  const auto outcome = [&]() -> std::optional<std::string> {
    if (s->current == failed) return std::nullopt;
    return s->current;
  };
  const auto others = withoutAny(ApiEndpoint::candidates(), {failed});
  std::vector<Task<bool>> probes;
  for (const auto& b : others) probes.push_back(s->allowed(b) ? probeOn(s, b) : readyTask(false));
  auto winner = co_await ApiEndpoint::_firstAnsweredInPriority(probes, allowedIn(s, others));
  if (s->generation != generation) co_return outcome();
  if (winner) {
    Task<void> adopted = adoptOn(s, others[*winner], {});
    co_await adopted;
    co_return others[*winner];
  }
  auto excluded = others;
  excluded.push_back(failed);
  const auto doors = withoutAny(ApiEndpoint::_emergencyDoors(), excluded);
  if (!doors.empty()) {
    auto door =
        co_await ApiEndpoint::_firstAnsweredInPriority(freshProbes(s, doors), allowedIn(s, doors));
    if (s->generation != generation) co_return outcome();
    if (door) {
      Task<void> adopted = adoptOn(s, doors[*door], {});
      co_await adopted;
      co_return doors[*door];
    }
  }
  co_return outcome();
}

}  // namespace

// ---- choice ----

Task<void> ApiEndpoint::restore() { return restoreOnce(current()); }

Task<std::string> ApiEndpoint::select(IsCurrent isCurrent) {
  if (isCurrent) return selectOwned(current(), std::move(isCurrent));
  return selectOn(current());
}

Task<std::string> ApiEndpoint::ready() { return readyOn(current()); }

Task<std::optional<std::string>> ApiEndpoint::switchAfterFailure(const std::string& failedBase) {
  const StatePtr& s = current();
  auto it = s->switching.find(failedBase);
  if (it != s->switching.end()) return it->second;
  Task<std::optional<std::string>> run = switchOn(s, failedBase);
  if (run.done()) return run;
  s->switching.emplace(failedBase, run);
  run.onDone([s, failedBase, state = run.state()] {
    auto found = s->switching.find(failedBase);
    if (found != s->switching.end() && found->second.state() == state) s->switching.erase(found);
  });
  return run;
}

Task<void> ApiEndpoint::_adopt(std::string base, IsCurrent isCurrent) {
  return adoptOn(current(), std::move(base), std::move(isCurrent));
}

}  // namespace quelvo
