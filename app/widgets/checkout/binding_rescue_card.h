#pragma once
// Shown after a card binding failed: other ways to pay this order (SBP once, SberPay, a Mir card,
// the web site) and an optional promotional offer.
#include <functional>
#include <optional>
#include <string>

#include "widgets/basic.h"

namespace quelvo {

struct BindingRescueCardOptions {
  Key key;
  std::optional<std::string> title;
  std::function<void()> onPayOnce;
  std::optional<std::string> payOnceLabel;
  std::function<void()> onSberPay;
  std::function<void()> onMirCard;
  std::optional<std::string> mirCardLabel;
  std::function<void()> onSite;
  std::function<void()> onOffer;
  std::optional<std::string> offerLabel;
};

class BindingRescueCard : public StatelessWidget {
 public:
  BindingRescueCardOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "BindingRescueCard"; }
};
Widget MakeBindingRescueCard(BindingRescueCardOptions options);

}  // namespace quelvo
