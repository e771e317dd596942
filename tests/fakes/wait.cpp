/*
 * Polls a condition against a steady-clock deadline, driving a callback or the main context
 * between polls.
 */
#include "fakes/wait.h"

#include <glib.h>

#include <thread>

namespace quelvo::fakes {

constexpr auto kPollGap = std::chrono::milliseconds(1);

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
               const std::function<void()>& pump) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Tested before the deadline, so a zero timeout still gets one poll.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    bool ran = false;
    if (pump) {
      pump();
    } else if (GMainContext* ctx = g_main_context_default(); g_main_context_acquire(ctx)) {
      ran = g_main_context_iteration(ctx, FALSE);
      g_main_context_release(ctx);
    }
    // After a dispatched event it polls again at once; otherwise it sleeps to spare the processor.
    if (!ran) std::this_thread::sleep_for(kPollGap);
  }
}

}  // namespace quelvo::fakes
