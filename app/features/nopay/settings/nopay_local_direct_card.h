#pragma once
// The local-direct routing card: the home country's sites go direct, outside the VPN. On the
// location pickers it is a fixed card (locked, on); on the trial's server settings a switch turns
// it on and off unless disabled. While a change is applied a spinner stands in for the switch.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "widgets/element.h"
#include "widgets/key.h"
#include "widgets/text.h"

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
  bool disabled = false;     // the switch shows its value and does not react (no lock mark)
  std::string headingBadge;  // a badge beside the heading
  std::string applyingText;  // shown under the text while applying
  IconData icon = Icons::home;
};
Widget NopayLocalDirectCard(NopayLocalDirectCardOptions o);

// The trial's switch form; a title, text or badge left out takes the trial's own text.
struct NopayTrialLocalDirectCardOptions {
  Key key;
  std::optional<std::string> title;
  std::optional<std::string> text;
  std::optional<std::string> badge;
  bool value = false;
  bool disabled = false;
  bool applying = false;
  std::string country;
  std::function<void(bool)> onChanged;
};
Widget NopayTrialLocalDirectCard(NopayTrialLocalDirectCardOptions o);

}  // namespace quelvo
