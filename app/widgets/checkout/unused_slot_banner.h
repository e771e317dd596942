#pragma once
// Paid VPN slots not in use yet, with the button that uses one.
#include <functional>
#include <string>

#include "widgets/basic.h"

namespace quelvo {

struct UnusedSlotBannerOptions {
  Key key;
  int count = 0;  // nothing below 1
  std::function<void()> onActivate;
};

class UnusedSlotBanner : public StatelessWidget {
 public:
  UnusedSlotBannerOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "UnusedSlotBanner"; }
};
Widget MakeUnusedSlotBanner(UnusedSlotBannerOptions options);

}  // namespace quelvo
