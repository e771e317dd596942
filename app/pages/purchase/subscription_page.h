#pragma once
// The purchase page a chosen location is handed to: the term, the payment method and a promo
// code, then the order, its refusals and the payment in the browser. An order of unknown outcome
// holds the checkout and shows the account's unpaid orders instead of the form.
#include "models/free_vpn_capabilities.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"
#include "utils/seam.h"
#include "widgets/element.h"

namespace quelvo {

struct SubscriptionPageSeams {
  // Pushes the purchase page under "Subscription Page"; true when an order went through.
  Seam<Task<bool>(BuildContext* context, SubscriptionPageInputs inputs)> open;
  // The account's free tier UI policy, whose automatic code the 12-month term offers.
  Seam<Task<FreeUIPolicy>(AccountRequestScope scope)> freeUiPolicy;
};
SubscriptionPageSeams& subscriptionPageSeams();

class SubscriptionPage : public StatefulWidget {
 public:
  explicit SubscriptionPage(SubscriptionPageInputs in) : inputs(std::move(in)) {}
  SubscriptionPageInputs inputs;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "SubscriptionPage"; }
};
Widget MakeSubscriptionPage(SubscriptionPageInputs inputs);

class PageRegistry;
void installPurchasePages(PageRegistry& pages);

}  // namespace quelvo
