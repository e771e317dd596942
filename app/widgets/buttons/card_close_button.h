#pragma once
// The round close button of dismissible cards. buttonKey goes on the inner button.
#include <functional>

#include "widgets/basic.h"

namespace quelvo {

struct CardCloseButtonOptions {
  Key key;
  std::function<void()> onPressed;
  double size = 32;
  Key buttonKey;
};
class CardCloseButtonWidget : public StatelessWidget {
 public:
  CardCloseButtonOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "CardCloseButton"; }
};
Widget CardCloseButton(CardCloseButtonOptions options);

}  // namespace quelvo
