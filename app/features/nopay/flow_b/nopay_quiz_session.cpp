/*
 * Each hand-over stores its record in the public field before completing the gate, so code resumed
 * by that gate finds the field set.
 */
#include "features/nopay/flow_b/nopay_quiz_session.h"

#include <utility>

namespace quelvo {

NopayQuizSession::NopayQuizSession() : made_(scheduler().now()) {}

void NopayQuizSession::markStarted(NopayQuizStarted record) {
  started = record;
  startedGate_.complete(std::optional<NopayQuizStarted>(std::move(record)));
}

Task<std::optional<NopayPickPlan>> NopayQuizSession::waitForPlan(NopayPickMeasurement,
                                                                 NopayQuizMeasure record) {
  measure = record;
  // Without an earlier markStarted() call `started` is empty here, and anyone waiting for the
  // start is released with none.
  startedGate_.complete(started);
  measureGate_.complete(std::optional<NopayQuizMeasure>(std::move(record)));
  return planGate_.future();
}

void NopayQuizSession::submit(NopayPickPlan chosen) {
  // The first plan stays; a second submit() leaves the field alone.
  if (!plan) plan = chosen;
  planGate_.complete(std::optional<NopayPickPlan>(std::move(chosen)));
}

void NopayQuizSession::cancel() {
  planGate_.complete(std::optional<NopayPickPlan>());
  end();
}

void NopayQuizSession::end() {
  startedGate_.complete(std::optional<NopayQuizStarted>());
  measureGate_.complete(std::optional<NopayQuizMeasure>());
}

int64_t NopayQuizSession::elapsedMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(scheduler().now() - made_).count();
}

}  // namespace quelvo
