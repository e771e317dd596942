#pragma once
// When a connection last failed, kept across restarts, so other features can ask whether one
// failed within the last 72 hours.
#include <chrono>
#include <functional>
#include <optional>

#include "foundation/scheduler.h"
#include "foundation/task.h"

namespace quelvo {

inline constexpr const char* kConnectionFailurePreference = "connection_failure_memory.last.v1";
constexpr auto kRecentFailureWindow = std::chrono::hours(72);

class ConnectionFailureMemory {
 public:
  static Task<void> recordFailure();
  static Task<bool> hadRecentFailure();
  // Reads the stored time once per process.
  static Task<void> load();

  static std::optional<WallTime> lastFailure();
  // The clock is the scheduler's wall clock unless replaced.
  static void setClock(std::function<WallTime()> clock);
  // Forgets the memory and the loaded flag (a fresh process).
  static void resetForTesting();
};

}  // namespace quelvo
