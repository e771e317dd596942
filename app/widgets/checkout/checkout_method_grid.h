#pragma once
// The web payment methods as a grid of tiles: three columns, 76 high, the chosen one lit.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "widgets/basic.h"
#include "widgets/text.h"

namespace quelvo {

inline constexpr double kCheckoutMethodTileHeight = 76;
inline constexpr double kCheckoutMethodGap = 8;

struct CheckoutMethodGridOptions {
  Key key;
  std::vector<std::pair<std::string, std::string>> methods;  // id, label key, in display order
  std::set<std::string> degraded;
  std::optional<std::string> selected;
  std::function<void(const std::string&)> onSelect;
  bool disabled = false;
  bool showSubtitles = false;  // under card and crypto only
};

class CheckoutMethodGrid : public StatelessWidget {
 public:
  CheckoutMethodGridOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "CheckoutMethodGrid"; }
  // The Material glyph of a method; the generic card for ids without one of their own.
  static IconData methodIcon(const std::string& id);
  static IconData genericCardIcon();
};
Widget MakeCheckoutMethodGrid(CheckoutMethodGridOptions options);

}  // namespace quelvo
