/*
 * Turns the scheduler's wall time into an int64_t count, dropping any fraction of a millisecond.
 */
#include "utils/wall_clock_ms.h"

#include <chrono>

#include "foundation/scheduler.h"

namespace quelvo {

int64_t wallNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             scheduler().wallNow().time_since_epoch())
      .count();
}

}  // namespace quelvo
