#pragma once
// The purchase page a chosen location is handed to. Until the purchase module is built in, a
// placeholder names the location and route and answers false when left; it never orders.
#include "pages/purchase/subscription_page_inputs.h"
#include "utils/seam.h"
#include "widgets/element.h"

namespace quelvo {

inline constexpr const char* kSubscriptionPageRoute = "Subscription Page";

struct SubscriptionPageSeams {
  // Pushes the purchase page under "Subscription Page"; true when an order went through.
  Seam<Task<bool>(BuildContext* context, SubscriptionPageInputs inputs)> open;
};
SubscriptionPageSeams& subscriptionPageSeams();

class SubscriptionPlaceholderPage : public StatelessWidget {
 public:
  explicit SubscriptionPlaceholderPage(SubscriptionPageInputs in) : inputs(std::move(in)) {}
  SubscriptionPageInputs inputs;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "SubscriptionPage"; }
};

}  // namespace quelvo
