#pragma once
// The trial's pair-entry card: the tunnel enters through a server in (or near) the user's country
// and leaves abroad. A switch turns it on and off unless disabled; a spinner while applying.
#include <functional>
#include <string>

#include "widgets/element.h"
#include "widgets/key.h"

namespace quelvo {

struct NopayPairEntryCardOptions {
  Key key = Key("nopay-pair-card");
  bool value = false;
  bool home = false;    // the entry lies in the user's home country
  std::string country;  // the entry country's display name
  bool disabled = false;
  bool applying = false;
  std::function<void(bool)> onChanged;
};
Widget NopayPairEntryCard(NopayPairEntryCardOptions o);

// The heading the card shows for these values.
std::string nopayPairEntryTitle(bool home, const std::string& country);

}  // namespace quelvo
