#pragma once
// The trial's IPv6 card: the server settings' IP family switch for IPv6, with the confirmation
// of the last change that went through.
#include <functional>
#include <optional>

#include "widgets/element.h"
#include "widgets/key.h"

namespace quelvo {

struct NopayIpv6CardOptions {
  Key key = Key("nopay-ipv6-card");
  bool known = false;
  bool available = false;
  bool enabled = false;
  bool profileWithoutIpv6 = false;  // on for the trial, but the running tunnel has none
  bool busy = false;
  bool disabled = false;
  std::optional<bool> applied;
  std::function<void(bool)> onChanged;
};
Widget NopayIpv6Card(NopayIpv6CardOptions o);

}  // namespace quelvo
