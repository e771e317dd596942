#include "features/nopay/pick/nopay_pick_lifecycle.h"

#include "features/nopay/pick/nopay_picker.h"

namespace quelvo {

void NopayPickLifecycle::attach() {
  if (attached_) return;
  attached_ = true;
  subscription_ = appLifecycle().addListener(
      [this](LifecycleState state) { didChangeAppLifecycleState(state); });
}

void NopayPickLifecycle::apply(LifecycleState state, NopayPicker& picker) {
  switch (state) {
    case LifecycleState::hidden:
    case LifecycleState::paused:
      picker.pauseBudget();
      break;
    case LifecycleState::resumed:
      picker.resumeBudget();
      break;
    case LifecycleState::inactive:
    case LifecycleState::detached:
      break;
  }
}

}  // namespace quelvo
