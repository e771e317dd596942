#include "features/nopay/flow_bc/nopay_flow.h"

#include <memory>

#include "features/nopay/flow_c/nopay_flow_c.h"

namespace quelvo {

// Flow A's own operations and its construction are with its screens (screens/nopay_flow_a.cpp).

NopayFlowB::NopayFlowB(NopayEngine& e, const NopayHomeCallbacks& c) : NopayFlowA(e, c) {}

std::shared_ptr<NopayFlowA> nopayFlowFor(NopayFlow kind, NopayEngine& engine,
                                         const NopayHomeCallbacks& callbacks) {
  switch (kind) {
    case NopayFlow::c:
      return std::make_shared<NopayFlowC>(engine, callbacks);
    case NopayFlow::b:
      return std::make_shared<NopayFlowB>(engine, callbacks);
    case NopayFlow::a:
      break;
  }
  return std::make_shared<NopayFlowA>(engine, callbacks);
}

}  // namespace quelvo
