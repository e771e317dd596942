#pragma once
// A shared service's load in zones: the bar, the card with its pill, legend, hourly chart and
// capacity calculator, and the compact home strip.
#include <functional>
#include <optional>
#include <string>

#include "models/share_load.h"
#include "widgets/basic.h"

namespace quelvo {

// thickness + 8 high, as wide as its parent allows.
Widget ShareLoadBar(const ShareLoad& load, double thickness, Key key = {});

struct ShareLoadCardOptions {
  Key key;
  ShareLoad load;
  std::optional<std::string> location;
  std::function<void()> onBuy;
  bool showChart = false;
};
Widget ShareLoadCard(ShareLoadCardOptions options);

// At most 300 wide; a tap anywhere calls onTap.
Widget ShareLoadStrip(const ShareLoad& load, std::function<void()> onTap, Key key = {});

// The device count a service's rolling key limit allows; nothing for other services.
Widget SharingCapacity(const ShareLoad& load, Key key = {});

}  // namespace quelvo
