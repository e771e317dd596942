#pragma once
// The local-direct routing card of the location pickers: the home country's sites go direct,
// outside the VPN. A switch turns it on and off unless it is locked; while a change is applied a
// spinner stands in for the switch.
#include <functional>
#include <string>
#include <vector>

#include "widgets/element.h"
#include "widgets/key.h"

namespace quelvo {

struct NopayLocalDirectCardOptions {
  Key key;
  std::string title;
  std::string text;
  std::vector<std::string> badges;
  bool value = false;
  bool locked = false;    // the switch shows its value and cannot be changed
  bool applying = false;  // a progress indicator instead of the switch
  std::string countryName;
  std::function<void(bool)> onChanged;
};
Widget NopayLocalDirectCard(NopayLocalDirectCardOptions o);

}  // namespace quelvo
