/*
 * Answers whether a checkout may use the gateway and which country it is for. The build switch is
 * OR-ed with the account's own permission, so while it is set the account read can change just the
 * country and the catalogue flag. context() may suspend for up to kGatewayAccessAccountWait,
 * whereas allowed() skips that wait.
 */
#include "services/checkout/gateway_checkout_access.h"

#include <exception>

#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "models/lenient_text.h"
#include "services/checkout/checkout_account_info.h"
#include "services/my_api/account_info_api.h"

namespace quelvo {
namespace {

constexpr Logger kGatewayCheckoutAccessLog("CHECKOUT");

Task<GatewayAccessContext> gatewayAccessContext() {
  const bool switchOn = GatewayCheckoutAccess::kPaysThroughGateway;
  Task<std::optional<AccountInfo>> reading =
      checkoutAccountInfo(kGatewayAccessAccountWait, kGatewayCheckoutAccessLog, "checkout");
  const std::optional<AccountInfo> info = co_await reading;
  if (!info) co_return GatewayAccessContext{switchOn, "", false};
  co_return GatewayAccessContext{switchOn || info->allowsGatewayCheckout(),
                                 checkoutCountryCode(info->checkoutCountry),
                                 info->storeCatalogFailed()};
}

// Takes the task by value, so the coroutine frame owns the read for as long as it is awaited.
Task<bool> allowedFromContext(Task<GatewayAccessContext> reading) {
  co_return (co_await reading).allowed;
}

}  // namespace

Task<GatewayAccessContext> GatewayCheckoutAccess::context() { return gatewayAccessContext(); }

Task<bool> GatewayCheckoutAccess::allowed() {
  if (kPaysThroughGateway) return readyTask(true);
  return allowedFromContext(context());
}

Task<std::optional<bool>> GatewayCheckoutAccess::reportBrokenStore(bool) {
  return readyTask(std::optional<bool>());
}

}  // namespace quelvo
