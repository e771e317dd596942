#pragma once
// What the past-due sheet is drawn from and what it answers. The flow opens it by route; the
// sheet itself sits in the widgets layer above the flow.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/scheduler.h"
#include "utils/app_routes.h"

namespace quelvo {

struct PastDuePaymentSheetOptions {
  std::string placeTitle;  // the country and the city joined by " · "
  std::optional<std::string> countryCode;
  std::string ipv4;
  int64_t subscriptionId = 0;
  std::optional<WallTime> accessUntil;
  std::string priceLine;
  int others = 0;
  bool chargeNow = false;
  std::optional<WallTime> chargeAt;
  std::function<void()> onRebind;   // none: re-binding is not offered
  std::function<void()> onPayOnce;  // none: paying once is not offered
  std::function<void()> onLater;
  std::function<void()> onClose;
};

enum class PastDueChoice { rebind, payOnce, later };

struct PastDueSheetArgs {
  PastDuePaymentSheetOptions sheet;  // its actions are the page's own
  bool canRebind = false;
  bool canPayOnce = false;
};
// The sheet's answer; put away without one, it was swiped away.
struct PastDueSheetAnswer {
  PastDueChoice choice = PastDueChoice::later;
  std::string via;  // for later: "close" or "button"
};

}  // namespace quelvo
