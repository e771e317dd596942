/*
 * Hands out pointers into the page that are tested again at each use, by a liveness token kept
 * beside the raw pointer.
 */
#include "features/nopay/flow_bc/nopay_flow_context.h"

namespace quelvo {

NopayFlowContext NopayFlowContext::of(const StateBase& state) {
  return NopayFlowContext([s = &state, alive = state.alive()]() -> BuildContext* {
    // The token comes first, since s may dangle once the state is gone.
    return alive && s->mounted() ? &s->context() : nullptr;
  });
}

NopayNavigatorHandle::NopayNavigatorHandle(const NopayFlowContext& context) {
  BuildContext* c = context.get();
  navigator_ = c ? navigatorOf(*c) : nullptr;
  if (navigator_) alive_ = navigator_->alive();
}

NavigatorState* NopayNavigatorHandle::get() const {
  return navigator_ && alive_ && navigator_->mounted() ? navigator_ : nullptr;
}

}  // namespace quelvo
