#pragma once
// A quantity stepper: minus while above the minimum, plus while below the maximum.
#include <functional>
#include <string>

#include "widgets/basic.h"

namespace quelvo {

struct SubscriptionQuantitySelectorOptions {
  Key key;
  int value = 1;
  int min = 1;
  int max = 1;
  std::function<void(int)> onChanged;
  std::string label = "subscription_quantity_label";  // a translation key
};

class SubscriptionQuantitySelector : public StatelessWidget {
 public:
  SubscriptionQuantitySelectorOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "SubscriptionQuantitySelector"; }
};
Widget MakeSubscriptionQuantitySelector(SubscriptionQuantitySelectorOptions options);

}  // namespace quelvo
