#pragma once
// The full-width primary purchase button of the checkout and the trial welcome: a label of at most
// two lines; without a press callback it is drawn at half opacity and does nothing.
#include <functional>
#include <string>

#include "widgets/basic.h"

namespace quelvo {

struct StoreSubscriptionButtonOptions {
  Key key;
  std::string label;
  std::function<void()> onPressed;
};

class StoreSubscriptionButton : public StatelessWidget {
 public:
  StoreSubscriptionButtonOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "StoreSubscriptionButton"; }
};
Widget MakeStoreSubscriptionButton(StoreSubscriptionButtonOptions options);

}  // namespace quelvo
