/*
 * Picks the gateway or the store through a fixed order of checks, where the first match decides,
 * and gives each reason its telemetry name.
 */
#include "services/checkout/checkout_route.h"

#include "models/wire_name_table.h"

namespace quelvo {
namespace {

constexpr WireNameTable<CheckoutReason, 6> kReasonNames{{
    {CheckoutReason::storeless, "storeless"},
    {CheckoutReason::sideload, "sideload"},
    {CheckoutReason::serverFlag, "server_flag"},
    {CheckoutReason::storeCatalogFailed, "store_catalog_failed"},
    {CheckoutReason::storeUnresponsive, "store_unresponsive"},
    {CheckoutReason::store, "store"},
}};

}  // namespace

std::string_view checkoutReasonName(CheckoutReason reason) {
  // A reason without a row in the table would be reported as "store", so a new enumerator needs a
  // row and a larger table size.
  return wireNameIn(kReasonNames, reason).value_or("store");
}

CheckoutDecision resolveCheckoutRoute(InstallChannel channel, bool gatewayAllowed,
                                      StorePlatform platform, CheckoutStoreFlags flags) {
  using enum CheckoutReason;
  // This check and the next precede gatewayAllowed, so a developerId install gets the gateway even
  // when that is false.
  if (channel == InstallChannel::developerId) return {CheckoutRoute::gateway, storeless};
  if (platform == StorePlatform::play && channel == InstallChannel::sideload)
    return {CheckoutRoute::gateway, sideload};
  if (!gatewayAllowed) return {CheckoutRoute::store, store};
  // From here the route is the gateway either way; the flags only choose the reason, and
  // storeUnresponsive wins when both are set.
  if (flags.storeUnresponsive) return {CheckoutRoute::gateway, storeUnresponsive};
  if (flags.storeCatalogFailed) return {CheckoutRoute::gateway, storeCatalogFailed};
  return {CheckoutRoute::gateway, serverFlag};
}

}  // namespace quelvo
