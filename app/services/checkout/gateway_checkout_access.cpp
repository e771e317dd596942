#include "services/checkout/gateway_checkout_access.h"

#include <exception>

#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "models/lenient_text.h"
#include "services/my_api/account_info_api.h"

namespace quelvo {
namespace {

constexpr Logger kGatewayCheckoutAccessLog("CHECKOUT");

std::string upperCountry(std::string_view text) {
  std::string out = trimText(text);
  for (auto& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

Task<GatewayAccessContext> gatewayAccessContext() {
  const bool switchOn = GatewayCheckoutAccess::kPaysThroughGateway;
  const GatewayAccessContext fallback{switchOn, "", false};
  try {
    AccountInfoArgs args;
    args.forCheckout = true;
    auto reading =
        withTimeout(AccountInfoApi::getAccountInfo(std::move(args)), kGatewayAccessAccountWait);
    const auto result = co_await reading;
    if (!result) {
      kGatewayCheckoutAccessLog.info("account information for checkout timed out");
      co_return fallback;
    }
    if (!result->isSuccess() || !result->value()) co_return fallback;
    const AccountInfo& info = *result->value();
    co_return GatewayAccessContext{switchOn || info.allowsGatewayCheckout(),
                                   upperCountry(info.checkoutCountry), info.storeCatalogFailed()};
  } catch (const std::exception& e) {
    kGatewayCheckoutAccessLog.info("account information for checkout failed: {}", e.what());
  }
  co_return fallback;
}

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
