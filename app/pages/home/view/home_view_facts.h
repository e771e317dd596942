#pragma once
// What the home view reads from the home state for the main action and for the protocol message
// under the ring.
#include <optional>
#include <string>
#include <vector>

#include "models/vpn_protocol_type.h"
#include "pages/home/view/main_action_rules.h"

namespace quelvo {

class HomeContext;
class HomePageState;

MainActionFacts homeActionFacts(HomeContext& h, bool signedIn);
// The switch error, else why the selected service offers no protocol (none while loading).
std::optional<std::string> unavailableProtocolMessageKey(
    HomePageState& h, const std::vector<VPNProtocolType>& available, bool tv);

}  // namespace quelvo
