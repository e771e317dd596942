#pragma once
// The choice between paying once and auto-renewal: two equal tabs. A locked auto-renewal tab
// still reports its tap; the page decides what that means.
#include <functional>
#include <string>

#include "widgets/element.h"

namespace quelvo {

struct PurchaseModeToggleOptions {
  std::string oneTimeLabel;
  std::string recurringLabel;
  bool recurring = false;
  std::function<void()> onOneTime;
  std::function<void()> onRecurring;
  bool recurringLocked = false;
  std::string recurringKey = "purchase-mode-recurring";
};

class PurchaseModeToggle : public StatelessWidget {
 public:
  PurchaseModeToggleOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "PurchaseModeToggle"; }
};
Widget MakePurchaseModeToggle(PurchaseModeToggleOptions options);

}  // namespace quelvo
