#include "services/service_renewal_action.h"

#include <memory>
#include <utility>

#include "services/my_api/my_api.h"
#include "utils/page_registry.h"

namespace quelvo {

Task<void> ServiceRenewalAction::openPage(BuildContext* context, std::string serviceId,
                                          std::optional<AccountRequestScope> accountScope,
                                          RenewalPageOpenOptions options) {
  const AccountRequestScope scope =
      accountScope ? *accountScope : MyAPI::captureAccountRequestScope();
  const auto callerCurrent = options.isCurrent;
  if (context == nullptr || !context->mounted() || !scope.isCurrentNativeSession() ||
      (callerCurrent && callerCurrent() == std::optional<bool>(false))) {
    co_return;
  }
  ServiceRenewalPageArgs args;
  args.serviceId = std::move(serviceId);
  args.accountScope = scope;
  // The opener's page may be gone while the renewal page is still shown: its own test says so.
  args.isCurrent = [scope, callerCurrent]() -> std::optional<bool> {
    return scope.isCurrentNativeSession() &&
           (!callerCurrent || callerCurrent() != std::optional<bool>(false));
  };
  args.fullPage = true;
  args.initialSubscribe = options.initialSubscribe;
  args.forcePay = options.forcePay;
  auto pushed = pages().open(*context, kServiceRenewalPageRoute, args);
  co_await pushed;
}

}  // namespace quelvo
