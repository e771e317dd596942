#pragma once
// The lowest one-month shared VPN price of the location catalogue, kept for later notices. Those
// notices are not on this desktop yet: remember hands the catalogue to a receiver that stays empty
// (nothing happens) until one is installed.
#include <functional>
#include <vector>

#include "models/vpn_package_model.h"

namespace quelvo {

class SharedPriceHint {
 public:
  using Receiver = std::function<void(const std::vector<VpnCountry>& countries)>;

  static void remember(const std::vector<VpnCountry>& countries);
  // Null puts the empty receiver back.
  static void setReceiver(Receiver receiver);
};

}  // namespace quelvo
