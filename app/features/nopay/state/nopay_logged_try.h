#pragma once
// A step the trial goes on without: its failure is only worth a debug line ("<what> failed:
// <reason>"), and the caller learns whether it got through.
#include <exception>
#include <string>

#include "foundation/log.h"
#include "foundation/task.h"

namespace quelvo {

inline constexpr Logger kNopayLoggedTryLog("nopay");

// Starts the step with `start()` and waits for it; a throw from either is logged, its value is
// dropped. True when the step finished.
template <class Start>
Task<bool> nopayTryLogged(std::string what, Start start) {
  try {
    auto running = start();
    co_await running;
    co_return true;
  } catch (const std::exception& e) {
    kNopayLoggedTryLog.debug("{} failed: {}", what, e.what());
    co_return false;
  }
}

}  // namespace quelvo
