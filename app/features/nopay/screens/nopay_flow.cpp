#include "features/nopay/screens/nopay_flow.h"

#include <memory>

#include "features/nopay/screens/nopay_flow_b.h"
#include "features/nopay/screens/nopay_flow_c.h"

namespace quelvo {

// Flow A's and flow B's operations and construction are with their screens
// (screens/nopay_flow_a.cpp, screens/nopay_flow_b.cpp).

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
