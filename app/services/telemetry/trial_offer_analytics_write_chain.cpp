// The ordered write chain: every write to the journal or the preferences runs after the one before.
#include "services/telemetry/trial_offer_analytics.h"
#include "services/telemetry/trial_offer_analytics_state.h"

namespace quelvo {

using namespace telemetry_detail;

namespace {

Task<void> runAfter(std::optional<Task<void>> tail, std::function<Task<void>()> step) {
  if (tail) co_await *tail;  // the tail never fails
  co_await step();
}

}  // namespace

Task<void> TrialOfferAnalytics::_queueWriter(std::function<Task<void>()> step,
                                             bool propagateError) {
  auto& s = st();
  Task<void> run = runAfter(s.writeTail, std::move(step));
  Task<void> tail = swallow(run);
  const uint64_t seq = ++s.tailSeq;
  s.writeTail = tail;
  std::weak_ptr<telemetry_detail::State> weak = statePtr();
  tail.onDone([weak, seq] {
    auto locked = weak.lock();
    if (locked && locked->tailSeq == seq) locked->writeTail.reset();
  });
  return propagateError ? run : tail;
}

}  // namespace quelvo
