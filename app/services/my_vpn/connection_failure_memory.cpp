/*
 * Keeps the moment of the last failure in a process-wide static and mirrors it to preferences as
 * epoch milliseconds. Recording sets the memory first and the preference second. Asking for a
 * recent failure first merges in the stored moment, the later of the two winning, and then
 * measures its age.
 */
#include "services/my_vpn/connection_failure_memory.h"

#include "foundation/cancellation.h"
#include "foundation/saturating.h"
#include "services/prefs/prefs.h"

namespace quelvo {
namespace {

struct Memory {
  std::optional<WallTime> last;
  bool loaded = false;
  std::function<WallTime()> clock;
};

Memory& memory() {
  static Memory m;
  return m;
}

WallTime now() {
  auto& m = memory();
  return m.clock ? m.clock() : scheduler().wallNow();
}

int64_t epochMillis(WallTime t) {
  return std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

}  // namespace

Task<void> ConnectionFailureMemory::recordFailure() {
  const WallTime at = now();
  // Set before the store, so lastFailure() reports this failure even when the store fails.
  memory().last = at;
  try {
    Prefs* prefs = co_await Prefs::instance();
    co_await prefs->setInt(kConnectionFailurePreference, epochMillis(at));
  } catch (...) {
    rethrowIfCancelled();
    // The in-memory value stands; the next failure tries to store again.
  }
}

Task<void> ConnectionFailureMemory::load() {
  auto& m = memory();
  if (m.loaded) co_return;
  // Set before the read, so a failed read is not repeated until resetForTesting() clears the flag.
  m.loaded = true;
  std::optional<int64_t> stored;
  try {
    Prefs* prefs = co_await Prefs::instance();
    stored = prefs->getInt(kConnectionFailurePreference);
  } catch (...) {
    rethrowIfCancelled();
    stored.reset();
  }
  if (!stored || *stored <= 0) co_return;
  const auto at = representableTime<WallTime>(std::chrono::milliseconds(*stored));
  if (!at) co_return;
  // A failure recorded while the read was pending is kept: 2000 ms in memory beats 1000 ms stored.
  if (!m.last || *m.last < *at) m.last = *at;
}

Task<bool> ConnectionFailureMemory::hadRecentFailure() {
  co_await load();
  const auto& last = memory().last;
  if (!last) co_return false;
  // A failure exactly 72 hours old still counts.
  co_return saturatingSince(now(), *last) <= kRecentFailureWindow;
}

std::optional<WallTime> ConnectionFailureMemory::lastFailure() { return memory().last; }

void ConnectionFailureMemory::setClock(std::function<WallTime()> clock) {
  memory().clock = std::move(clock);
}

void ConnectionFailureMemory::resetForTesting() {
  auto& m = memory();
  m.last.reset();
  m.loaded = false;
}

}  // namespace quelvo
