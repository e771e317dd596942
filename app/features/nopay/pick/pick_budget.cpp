#include "features/nopay/pick/pick_budget.h"

#include <algorithm>

#include "features/nopay/state/nopay_clock.h"

namespace quelvo {

void NopayPickBudget::reset(Us startedAt, Duration total) {
  startedAt_ = startedAt;
  total_ = total;
  excluded_ = Us(0);
  if (pausedSince_) pausedSince_ = now();
}

NopayPickBudget::Us NopayPickBudget::now() const { return clock_.monotonic(); }

void NopayPickBudget::exclude(Us d) {
  if (d > Us(0)) excluded_ += d;
}

NopayPickBudget::Us NopayPickBudget::pause() {
  if (!pausedSince_) pausedSince_ = now();
  return *pausedSince_;
}

void NopayPickBudget::resume() {
  if (!pausedSince_) return;
  exclude(now() - *pausedSince_);
  pausedSince_.reset();
}

NopayPickBudget::Us NopayPickBudget::excludedNow() const {
  return excluded_ + (pausedSince_ ? now() - *pausedSince_ : Us(0));
}

NopayPickBudget::Us NopayPickBudget::used() const { return (now() - startedAt_) - excludedNow(); }

NopayPickBudget::Us NopayPickBudget::totalLeft() const { return Us(total_) - used(); }

NopayPickBudget::Phase NopayPickBudget::beginPhase(Duration budget) const {
  return Phase{now(), excludedNow(), budget};
}

NopayPickBudget::Us NopayPickBudget::phaseLeft(const Phase& phase) const {
  const Us spent = (now() - phase.start) - (excludedNow() - phase.excludedAtStart);
  return std::min(Us(phase.budget) - spent, totalLeft());
}

NopayPickBudget::Us NopayPickBudget::tryBudget(Us left, bool anyRecord) {
  return anyRecord ? left : std::max(left, kNopayPickFirstTryBudget);
}

}  // namespace quelvo
