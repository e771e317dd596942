#pragma once
// The cheapest monthly shared VPN price of the location catalogue, remembered with the account
// revision it arrived under, for the shared-plan button of notices.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/vpn_package_model.h"

namespace quelvo {

class SharedPriceHint {
 public:
  // Called after every successful full package list; a catalogue without a usable quote clears
  // the hint.
  static void remember(const std::vector<VpnCountry>& countries);
  // The formatted price for the current account revision; never for USD.
  static std::optional<std::string> price();

  static std::optional<double> _price();
  static std::optional<std::string> _currency();
  static std::optional<int64_t> _revision();
  static void resetForTest();
};

// "notice_action_shared" with a known price: "notice_action_shared_price" naming it; any other
// key (or no price): the key's own text.
std::string noticeButtonLabel(const std::string& key);

}  // namespace quelvo
