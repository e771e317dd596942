#pragma once
// How a checkout pays: through the web gateway (a payment page in the browser) or an app store.
// This desktop has no store, but the decision record and the backend's answers carry the store
// branches.
#include <string_view>

#include "services/install_channel.h"
#include "utils/store_platform.h"

namespace quelvo {

enum class CheckoutRoute { gateway, store };

// In this order; telemetry carries checkoutReasonName.
enum class CheckoutReason {
  storeless,
  sideload,
  serverFlag,
  storeCatalogFailed,
  storeUnresponsive,
  store
};

std::string_view checkoutReasonName(CheckoutReason reason);

struct CheckoutDecision {
  CheckoutRoute route = CheckoutRoute::gateway;
  CheckoutReason reason = CheckoutReason::serverFlag;

  // "gateway" or "store".
  std::string_view analyticsValue() const {
    return route == CheckoutRoute::gateway ? "gateway" : "store";
  }
  bool operator==(const CheckoutDecision&) const = default;
};

struct CheckoutStoreFlags {
  bool storeCatalogFailed = false;
  bool storeUnresponsive = false;
};

CheckoutDecision resolveCheckoutRoute(InstallChannel channel, bool gatewayAllowed,
                                      StorePlatform platform, CheckoutStoreFlags flags = {});

}  // namespace quelvo
