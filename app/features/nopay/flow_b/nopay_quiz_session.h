#pragma once
// The hand-off point of one flow-B start: the live model tells it what the start and the picker
// found, the quiz page (or the skip path) gives it the plan. Each gate completes once; later
// completions are ignored, so the start's end, the page and the skip path may race.
#include <chrono>
#include <cstdint>
#include <optional>

#include "features/nopay/flow_b/nopay_quiz_records.h"
#include "features/nopay/models/pick_plan.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"

namespace quelvo {

class NopayQuizSession {
 public:
  NopayQuizSession();

  void markStarted(NopayQuizStarted record);
  // Hands over the measurement and waits for the plan; none when the quiz was cancelled.
  Task<std::optional<NopayPickPlan>> waitForPlan(NopayPickMeasurement measurement,
                                                 NopayQuizMeasure record);
  void submit(NopayPickPlan chosen);
  void cancel();
  // The started and measure gates complete with none when they have not yet.
  void end();
  // On the monotonic clock of the process scheduler.
  int64_t elapsedMs() const;

  Task<std::optional<NopayQuizStarted>> startedGate() const { return startedGate_.future(); }
  Task<std::optional<NopayQuizMeasure>> measureGate() const { return measureGate_.future(); }
  Task<std::optional<NopayPickPlan>> planGate() const { return planGate_.future(); }
  bool isStarted() const { return started.has_value(); }

  std::optional<NopayQuizStarted> started;
  std::optional<NopayQuizMeasure> measure;
  std::optional<NopayQuizAnswers> answers;
  std::optional<NopayPickPlan> plan;

 private:
  Completer<std::optional<NopayQuizStarted>> startedGate_;
  Completer<std::optional<NopayQuizMeasure>> measureGate_;
  Completer<std::optional<NopayPickPlan>> planGate_;
  MonoTime made_;
};

}  // namespace quelvo
