#include "services/checkout/checkout_route.h"

namespace quelvo {

std::string_view checkoutReasonName(CheckoutReason reason) {
  switch (reason) {
    case CheckoutReason::storeless:
      return "storeless";
    case CheckoutReason::sideload:
      return "sideload";
    case CheckoutReason::serverFlag:
      return "server_flag";
    case CheckoutReason::storeCatalogFailed:
      return "store_catalog_failed";
    case CheckoutReason::storeUnresponsive:
      return "store_unresponsive";
    case CheckoutReason::store:
      return "store";
  }
  return "store";
}

CheckoutDecision resolveCheckoutRoute(InstallChannel channel, bool gatewayAllowed,
                                      StorePlatform platform, CheckoutStoreFlags flags) {
  using enum CheckoutReason;
  if (channel == InstallChannel::developerId) return {CheckoutRoute::gateway, storeless};
  if (platform == StorePlatform::play && channel == InstallChannel::sideload)
    return {CheckoutRoute::gateway, sideload};
  if (!gatewayAllowed) return {CheckoutRoute::store, store};
  if (flags.storeUnresponsive) return {CheckoutRoute::gateway, storeUnresponsive};
  if (flags.storeCatalogFailed) return {CheckoutRoute::gateway, storeCatalogFailed};
  return {CheckoutRoute::gateway, serverFlag};
}

}  // namespace quelvo
