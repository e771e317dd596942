/*
 * Reads the install channel, then asks the account service within kOskelCheckoutReadLimit whether
 * in-app checkout is allowed, and folds both into one context whose two account flags stay false
 * unless the captured scope and the caller's guard hold before and after that wait.
 */
#include "features/oskel/oskel_checkout_facts.h"

#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "services/install_channel.h"
#include "services/my_api/account_info_api.h"

namespace quelvo {

Task<std::optional<OskelCheckoutContext>> oskelReadCheckoutContext(AccountRequestScope scope,
                                                                   std::function<bool()> guard) {
  auto channelRead = InstallChannelService::current();
  const InstallChannel channel = co_await channelRead;
  const auto holds = [scope, guard] {
    return scope.isCurrentNativeSession() && (!guard || guard());
  };
  bool resolved = false;
  bool inAppCheckout = false;
  if (holds()) {
    AccountInfoArgs args;
    args.accountScope = scope;
    args.forCheckout = true;
    args.isCurrent = [holds]() -> std::optional<bool> { return holds(); };
    try {
      auto read = AccountInfoApi::getAccountInfo(std::move(args));
      auto limited = withTimeout(std::move(read), kOskelCheckoutReadLimit);
      const auto answer = co_await limited;
      // Tested again because the account may have changed during the wait; an empty or superseded
      // answer leaves both flags as they were set above, false.
      if (answer && holds()) {
        resolved = answer->isSuccess();
        inAppCheckout = answer->value() && answer->value()->allowsGatewayCheckout();
      }
    } catch (const std::exception& e) {
      Logger("Oskel").warn("account facts for checkout not read: {}", e.what());
    }
  }
  co_return OskelCheckoutContext::resolve(resolved, std::string(installChannelName(channel)),
                                          inAppCheckout);
}

}  // namespace quelvo
