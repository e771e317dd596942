#pragma once
// Waiting until the app has nothing on its way, for the checks that nothing more happens after an
// action: every request MyAPI sent has its answer, the fake clock has nothing due now, and the
// checks a fixture adds (a daemon call, a frame) hold, for two turns of the loop in a row (an
// answer handled in one turn may send the next request). The check after the wait then shows that
// nothing more came, rather than that nothing came in time.
#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/scheduler.h"
#include "services/my_api/my_api.h"
#include "support/answer_counting_transport.h"

namespace quelvo::testing {

// How long the app may stay busy after an action before the test fails.
constexpr std::chrono::milliseconds kQuietLimit{10000};

class AppQuiet {
 public:
  // Counts MyAPI's requests from here on: make it after the fixture has set MyAPI up.
  AppQuiet() : transport_(std::make_shared<AnswerCountingTransport>(MyAPI::_client().transport())) {
    MyAPI::_client().setTransport(transport_);
  }
  AppQuiet(const AppQuiet&) = delete;
  AppQuiet& operator=(const AppQuiet&) = delete;

  // Something else the app may still be waiting for (true while busy).
  void alsoWaitFor(std::function<bool()> busy) { busy_.push_back(std::move(busy)); }
  // The requests a fake backend holds unanswered on purpose (a hung answer a test waits past):
  // they never count as on their way.
  void allowHeld(std::function<int()> held) { held_ = std::move(held); }

  // No request on its way, no timer due now, nothing else busy.
  bool quiet(const FakeScheduler& clock) const {
    if (transport_->unanswered() - (held_ ? held_() : 0) > 0) return false;
    if (const auto next = clock.nextTimerIn(); next && next->count() <= 0) return false;
    for (const auto& busy : busy_)
      if (busy()) return false;
    return true;
  }

  // Runs the loop, with each turn the timers due now and then turn (a frame, say), until quiet
  // holds for two turns in a row; false past the limit.
  bool wait(FakeScheduler& clock, const std::function<void()>& turn = {},
            std::chrono::milliseconds limit = kQuietLimit) {
    int quietTurns = 0;
    return runMainLoopUntil(
        [&] {
          clock.runUntilIdle();
          if (turn) turn();
          quietTurns = quiet(clock) ? quietTurns + 1 : 0;
          return quietTurns >= 2;
        },
        limit);
  }

  int unanswered() const { return transport_->unanswered(); }

 private:
  std::shared_ptr<AnswerCountingTransport> transport_;
  std::vector<std::function<bool()>> busy_;
  std::function<int()> held_;
};

}  // namespace quelvo::testing
