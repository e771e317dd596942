#include "features/nopay/checkout/nopay_keep_flow.h"

#include <utility>

namespace quelvo {

NopayKeepFlow::NopayKeepFlow(NopayEngine& e, NopayKeepHost h) : engine(e), host(std::move(h)) {}

std::optional<NpRegisterReason> NopayKeepFlow::takePendingKeepReason() {
  auto reason = pendingReason;
  pendingReason.reset();
  return reason;
}

}  // namespace quelvo
