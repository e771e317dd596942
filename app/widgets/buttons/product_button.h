#pragma once
// A selectable plan or term row (checkout and renewal), with an optional sale badge.
#include <functional>
#include <optional>
#include <string>

#include "widgets/basic.h"

namespace quelvo {

struct ProductButtonOptions {
  Key key;
  std::string title;
  std::string price;
  std::function<void()> onPressed;
  bool selected = false;
  double height = 64;
  std::optional<std::string> subtitle, saleLabel, priceNote;
};
class ProductButtonWidget : public StatelessWidget {
 public:
  ProductButtonOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "ProductButton"; }
};
Widget ProductButton(ProductButtonOptions options);

inline constexpr const char* kCheckmarkFillAsset = "assets/images/buttons/checkmark_fill.png";
inline constexpr const char* kTickAsset = "assets/images/buttons/tick.png";

}  // namespace quelvo
