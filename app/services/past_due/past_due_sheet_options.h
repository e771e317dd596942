#pragma once
// What the past-due sheet is drawn from, and the builder the flow shows it with (the view sits
// in the widgets layer above the flow; the composition installs it).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/scheduler.h"
#include "widgets/widget.h"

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

// MakePastDuePaymentSheet once installed; none: the flow shows nothing.
std::function<Widget(PastDuePaymentSheetOptions)>& pastDueSheetBuilder();

}  // namespace quelvo
