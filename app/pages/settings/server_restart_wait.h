#pragma once
// The wait for a server restart, owned by the process and not by a page: one poll loop per
// service id in a process-wide registry, so a page that is left and opened again re-attaches.
// An entry exists exactly while its loop runs; the loop removes it before it tells the outcome.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "foundation/notifier.h"

namespace quelvo {

enum class RestartWaitOutcome { done, failed, rebootFailed, timedOut };

inline constexpr auto kRestartPollInterval = std::chrono::seconds(3);
inline constexpr auto kRestartTimeout = std::chrono::seconds(420);
inline constexpr int kRestartMaxPolls = 140;
inline constexpr int64_t kRestartSlowSeconds = 150;

class RestartWait {
 public:
  explicit RestartWait(bool slow) : slow_(slow) {}
  // Turns true once; listeners hear only that change.
  const ValueNotifier<bool>& slow() const { return slow_; }
  // Set once, when the loop ends.
  const ValueNotifier<std::optional<RestartWaitOutcome>>& outcome() const { return outcome_; }

  void markSlow() { slow_.setValue(true); }
  void complete(RestartWaitOutcome outcome) {
    if (!outcome_.value()) outcome_.setValue(outcome);
  }

 private:
  ValueNotifier<bool> slow_;
  ValueNotifier<std::optional<RestartWaitOutcome>> outcome_;
};

using RestartWaitPtr = std::shared_ptr<RestartWait>;

// The registered wait of the service, else a new one whose loop starts now.
RestartWaitPtr waitForRestart(const std::string& serviceId, int64_t alreadyElapsedSeconds);
// The registered wait of the service, if any.
RestartWaitPtr registeredRestartWait(const std::string& serviceId);
const std::map<std::string, RestartWaitPtr>& restartWaits();

}  // namespace quelvo
