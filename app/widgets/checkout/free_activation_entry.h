#pragma once
// The way from a checkout to the free tariff: a pill button with the free speed, and who shares it.
#include <functional>
#include <optional>
#include <string>

#include "models/free_vpn_capabilities.h"
#include "widgets/basic.h"

namespace quelvo {

inline constexpr double kFreeActivationEntryHeight = 55;

struct FreeActivationEntryOptions {
  Key key;
  std::function<void()> onTap;  // none: disabled
  std::optional<FreeVpnLimits> limits;
};

class FreeActivationEntry : public StatelessWidget {
 public:
  FreeActivationEntryOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "FreeActivationEntry"; }
};
Widget MakeFreeActivationEntry(FreeActivationEntryOptions options);

}  // namespace quelvo
