// An in-process trial tunnel side for the starter's and the picker's tests: each call answers
// after a delay on the fake clock with a scripted reply, and the test sends tunnel events.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "features/nopay/native/nopay_native.h"
#include "foundation/scheduler.h"

namespace quelvo::testing {

class FakeNopayNative : public NopayNative {
 public:
  // The next "start": after the delay, connected or refused with the code.
  Duration startDelay{0};
  bool connectedOnStart = true;
  std::optional<std::string> startError;
  std::optional<std::string> startMessage;
  // The state answer; set `stateError` to make it fail.
  NopayTunnelState state{true, true, std::nullopt, std::nullopt};
  std::optional<std::string> stateError;
  std::optional<std::string> stopError;

  int starts = 0;
  int stops = 0;
  std::vector<std::string> envelopes;
  std::vector<int64_t> deadlines;

  Task<void> startTrial(std::optional<int64_t>, std::string envelopeJson, NopayMode) override {
    ++starts;
    envelopes.push_back(std::move(envelopeJson));
    const Duration delay = startDelay;
    const bool connected = connectedOnStart;
    const auto error = startError;
    const auto message = startMessage;
    Task<void> waiting = sleep(delay);
    co_await waiting;
    if (error) throw NopayNativeException(*error, message);
    events_.emit(NopayTunnelStateChanged{connected});
  }
  Task<void> stopTrial() override {
    ++stops;
    if (stopError) {
      Completer<void> failed;
      failed.completeError(std::make_exception_ptr(NopayNativeException(*stopError)));
      return failed.future();
    }
    return readyTask();
  }
  Task<NopayTunnelState> trialState() override {
    if (stateError) {
      Completer<NopayTunnelState> failed;
      failed.completeError(std::make_exception_ptr(NopayNativeException(*stateError)));
      return failed.future();
    }
    return readyTask(state);
  }
  Task<void> setTrialDeadline(int64_t deadlineMs) override {
    deadlines.push_back(deadlineMs);
    return readyTask();
  }
  NopayTunnelEvents& events() override { return events_; }
  void emit(const NopayTunnelEvent& event) { events_.emit(event); }
  bool listened() const { return events_.hasListeners(); }

 private:
  NopayTunnelEvents events_{[] {}, [] {}};
};

}  // namespace quelvo::testing
