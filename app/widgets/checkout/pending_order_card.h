#pragma once
// The card over the checkout when an unpaid order is being paid again: its invoice, where its
// VPNs will be, how its traffic is split and why the last payment failed.
#include <functional>
#include <optional>
#include <string>

#include "models/checkout_orders.h"
#include "models/order_records.h"
#include "widgets/element.h"

namespace quelvo {

struct PendingOrderCardOptions {
  PendingOrderSummary summary;
  std::function<void()> onChange;
  std::optional<PendingPaymentFailure> lastFailure;
  // The change button and the location lines; the purchase page asks for them when it shows
  // no route banner.
  bool showDetails = false;
};

class PendingOrderCard : public StatelessWidget {
 public:
  PendingOrderCardOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "PendingOrderCard"; }
};
Widget MakePendingOrderCard(PendingOrderCardOptions options);

// A country's flag in a circle for a two-letter code, else a globe.
Widget checkoutPlaceFlag(const std::string& code, double size);

}  // namespace quelvo
