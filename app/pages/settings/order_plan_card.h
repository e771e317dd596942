#pragma once
// The card of a planned route while several locations are still to be ordered: one row per pick
// with its role, choosing which pick the picker edits, removing a pick and adding one.
#include <functional>
#include <string>
#include <vector>

#include "models/vpn_package_model.h"
#include "widgets/element.h"

namespace quelvo {

inline constexpr size_t kOrderPlanMaxPicks = 20;

struct OrderPlanPick {
  VpnCity city;
  VpnCountry country;
};

struct OrderPlanCardArgs {
  std::vector<OrderPlanPick> picks;
  int activeIndex = 0;
  bool adding = false;
  bool hasEntry = false;
  std::function<std::string(const VpnCountry&)> countryLabel;
  std::function<std::string(const VpnCity&)> cityLabel;
  std::function<void(int)> onSelect;
  std::function<void(int)> onRemove;
  std::function<void()> onAddToggle;
};

class OrderPlanCard : public StatelessWidget {
 public:
  explicit OrderPlanCard(OrderPlanCardArgs a) : args(std::move(a)) {}
  OrderPlanCardArgs args;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "OrderPlanCard"; }

  // The role text key of a pick: entry, main exit or further exit.
  static std::string roleKey(int index, bool hasEntry);
};

}  // namespace quelvo
