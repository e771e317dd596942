/*
 * Keeps one poll loop per service id and tells its progress through a shared wait object.
 * waitForRestart registers the wait and spawns runWait, which lets pollUntilEnd ask for the status
 * until it reports an end or the time runs out. runWait then drops the entry, starts a reconnect
 * after a finished restart and completes the wait.
 */
#include "pages/settings/server_restart_wait.h"

#include "foundation/cancellation.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "pages/settings/server_settings_seams.h"
#include "services/my_api/my_api.h"

namespace quelvo {
namespace {

std::map<std::string, RestartWaitPtr>& registry() {
  static std::map<std::string, RestartWaitPtr> waits;
  return waits;
}

// Removes the entry on every way out, also when the loop throws.
struct EntryGuard {
  std::string id;
  RestartWaitPtr wait;
  ~EntryGuard() {
    auto& waits = registry();
    auto it = waits.find(id);
    // The pointer is compared too, so a guard can only remove its own wait and not another one
    // registered under the same id.
    if (it != waits.end() && it->second == wait) waits.erase(it);
  }
};

Task<RestartWaitOutcome> pollUntilEnd(std::string id, RestartWaitPtr wait, int64_t elapsed) {
  const MonoTime deadline = scheduler().now() + kRestartTimeout;
  // A wait of one account never polls on behalf of another.
  const int64_t revision = MyAPI::accountRevision().value();
  // 140 pauses of 3 seconds make 420 seconds, the same span as the deadline. Time spent in the
  // requests comes on top, so the deadline can end the loop before the count does.
  for (int poll = 0; poll < kRestartMaxPolls; ++poll) {
    Task<void> pausing = sleep(kRestartPollInterval);
    co_await pausing;
    elapsed += std::chrono::seconds(kRestartPollInterval).count();
    if (MyAPI::accountRevision().value() != revision) co_return RestartWaitOutcome::timedOut;
    std::optional<RestartStatus> status;
    try {
      Task<std::optional<RestartStatus>> asking = serverSettingsSeams().getRestartStatus(id);
      status = co_await asking;
    } catch (...) {
      rethrowIfCancelled();
      status.reset();
    }
    if (MyAPI::accountRevision().value() != revision) co_return RestartWaitOutcome::timedOut;
    if (status) {
      if (status->state == "done") co_return RestartWaitOutcome::done;
      if (status->state == "failed")
        co_return status->errorCode == "reboot_failed" ? RestartWaitOutcome::rebootFailed
                                                       : RestartWaitOutcome::failed;
      if (status->elapsedSeconds && *status->elapsedSeconds >= kRestartSlowSeconds)
        wait->markSlow();
    }
    // The loop's own count marks the wait slow even when the status carries no elapsed time: from
    // 0, the 50th pause reaches 150.
    if (elapsed >= kRestartSlowSeconds) wait->markSlow();
    if (scheduler().now() > deadline) co_return RestartWaitOutcome::timedOut;
  }
  co_return RestartWaitOutcome::timedOut;
}

// Best effort: a failed reconnect changes nothing the restart shows.
Task<void> reconnectQuietly(std::string id) {
  try {
    Task<bool> reconnecting = serverSettingsSeams().reconnectIfActive(id);
    (void)co_await reconnecting;
  } catch (...) {
    rethrowIfCancelled();
  }
}

Task<void> runWait(std::string id, RestartWaitPtr wait, int64_t elapsed) {
  RestartWaitOutcome outcome = RestartWaitOutcome::timedOut;
  std::exception_ptr error;
  {
    EntryGuard guard{id, wait};
    try {
      Task<RestartWaitOutcome> polling = pollUntilEnd(id, wait, elapsed);
      outcome = co_await polling;
    } catch (...) {
      error = std::current_exception();
    }
  }
  if (!error && outcome == RestartWaitOutcome::done) {
    Task<void> reconnecting = reconnectQuietly(id);
    spawn(reconnecting, "restart reconnect");
  }
  // Told after the guard's scope has closed, so a listener that asks for this service again gets a
  // fresh wait. An error is held until here, so listeners hear timedOut before it is rethrown.
  wait->complete(outcome);
  if (error) std::rethrow_exception(error);
}

}  // namespace

RestartWaitPtr waitForRestart(const std::string& serviceId, int64_t alreadyElapsedSeconds) {
  if (RestartWaitPtr running = registeredRestartWait(serviceId)) return running;
  auto wait = std::make_shared<RestartWait>(alreadyElapsedSeconds >= kRestartSlowSeconds);
  registry()[serviceId] = wait;
  Task<void> loop = runWait(serviceId, wait, alreadyElapsedSeconds);
  spawn(loop, "restart wait");
  return wait;
}

RestartWaitPtr registeredRestartWait(const std::string& serviceId) {
  auto& waits = registry();
  auto it = waits.find(serviceId);
  return it == waits.end() ? nullptr : it->second;
}

const std::map<std::string, RestartWaitPtr>& restartWaits() { return registry(); }

}  // namespace quelvo
