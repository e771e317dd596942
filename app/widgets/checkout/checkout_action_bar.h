#pragma once
// The bottom bar of every checkout form: what is bought, the amount due or a promo breakdown, the
// main action and optional extras under it. It lays out what its owner passes and holds no state.
#include <optional>
#include <string>
#include <vector>

#include "widgets/basic.h"
#include "widgets/checkout/checkout_total_rows.h"

namespace quelvo {

struct CheckoutActionBarOptions {
  Key key;
  bool columnAligned = false;                           // side margins from checkoutColumnPadding
  std::optional<std::vector<CheckoutTotalRow>> totals;  // given: no amount block
  std::string summary;
  std::string amount;  // empty: no amount block
  std::string amountSuffix;
  std::optional<std::string> amountNote;
  Widget action;
  Widget secondaryAction;
  Widget notes;
  Widget footer;
};

class CheckoutActionBar : public StatelessWidget {
 public:
  CheckoutActionBarOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "CheckoutActionBar"; }
};
Widget MakeCheckoutActionBar(CheckoutActionBarOptions options);

}  // namespace quelvo
