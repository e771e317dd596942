#pragma once
// The sheet shown when the chosen payment method is down at the gateway: pay once with the same
// method, another method, or retry.
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "widgets/element.h"

namespace quelvo {

// A method as the sheet shows it: its code and its translated label.
struct GatewayMethodOption {
  std::string code;
  std::string label;
};

// What the user picked: "one_time_same_method", "other_method" or "retry_same_method".
struct GatewaySheetChoice {
  std::string kind;
  std::string method;
  bool oneTime = false;
  bool operator==(const GatewaySheetChoice&) const = default;
};

struct GatewayUnavailableSheetOptions {
  std::vector<GatewayMethodOption> alternatives;
  GatewayMethodOption failed;
  std::optional<GatewayMethodOption> oneTime;
  std::optional<std::string> oneTimePrice;
  std::function<void(std::optional<GatewaySheetChoice>)> onDone;
};

class GatewayUnavailableSheet : public StatelessWidget {
 public:
  GatewayUnavailableSheetOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "GatewayUnavailableSheet"; }
};
Widget MakeGatewayUnavailableSheet(GatewayUnavailableSheetOptions options);

// None when the sheet is dismissed.
Task<std::optional<GatewaySheetChoice>> showGatewayUnavailableSheet(
    BuildContext& context, std::vector<GatewayMethodOption> alternatives,
    GatewayMethodOption failed, std::optional<GatewayMethodOption> oneTime,
    std::optional<std::string> oneTimePrice);

}  // namespace quelvo
