#pragma once
// The renewal page of one VPN service: its state, the price of renewing it for a term, a one-time
// payment through the web gateway (with a promo code and part of the referral balance) and the
// watch that turns the page to paid once the backend shows the payment. Managed, restoring and
// unrenewable services say why they are not paid here.
#include <memory>
#include <optional>
#include <string>

#include "services/my_api/account_request_scope.h"
#include "services/service_renewal_action.h"
#include "utils/seam.h"
#include "widgets/element.h"

namespace quelvo {

// The store pages where a store subscription is managed.
inline constexpr const char* kAppStoreSubscriptionsUrl =
    "https://apps.apple.com/account/subscriptions";
inline constexpr const char* kGooglePlaySubscriptionsUrl =
    "https://play.google.com/store/account/subscriptions";

struct ServiceRenewalPageSeams {
  // RecurringSubscriptionPage for the service, opened from renewal: true when the service is to
  // be paid once here. The recurring page installs it; before that, the subscriptions route
  // (when one is registered) opens and answers nothing.
  Seam<Task<std::optional<bool>>(BuildContext*, std::string serviceId, AccountRequestScope,
                                 std::function<std::optional<bool>()> isCurrent)>
      openRecurringPage;

  ServiceRenewalPageSeams();
  static void resetForTest();
};
ServiceRenewalPageSeams& serviceRenewalPageSeams();

class ServiceRenewalPage : public StatefulWidget {
 public:
  explicit ServiceRenewalPage(ServiceRenewalPageArgs a) : args(std::move(a)) {}
  ServiceRenewalPageArgs args;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "ServiceRenewalPage"; }
};
Widget MakeServiceRenewalPage(ServiceRenewalPageArgs args);

class PageRegistry;
void installServiceRenewalPages(PageRegistry& pages);

}  // namespace quelvo
