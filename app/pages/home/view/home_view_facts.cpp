// What the home view reads from the home state for the main action and the protocol message.
#include "pages/home/view/home_view_facts.h"

#include "pages/home/home_page_state.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"

namespace quelvo {

// Gathers plain values in one pass, so the rules for the main action can decide without access to
// the model or the engine.
MainActionFacts homeActionFacts(HomeContext& h, bool signedIn) {
  const auto& m = h.model();
  MainActionFacts f{.signedIn = signedIn,
                    .connectState = m.connect.connectState,
                    .servicesLoading = m.services._servicesLoading,
                    .servicesEmpty = m.services._services.empty(),
                    .serviceSelected = m.selection._selectedService != nullptr};
  // The trial's look replaces the real connect state, and the flag tells the rules that it did.
  if (auto look = h._nopay().ringLook()) {
    f.trialRingLook = true;
    f.connectState = *look;
  }
  // The answer holds for the selected protocol only, and a reason is fetched only when connecting
  // is not possible.
  if (const auto& s = m.selection._selectedService) {
    f.selectedCanConnect = h.engine().canConnect(*s, m.connect._selectedProtocol);
    if (!f.selectedCanConnect) {
      f.selectedBlockedKey = h.engine().connectBlockedReasonKey(*s, m.connect._selectedProtocol);
    }
  }
  return f;
}

// The order of the tests matters: a switch error comes before everything else and is returned even
// while services load.
std::optional<std::string> unavailableProtocolMessageKey(
    HomePageState& h, const std::vector<VPNProtocolType>& available, bool tv) {
  const auto& m = h.model();
  if (m.error._switchError) return m.error._switchError;
  const auto& s = m.selection._selectedService;
  if (m.services._servicesLoading || !s || !available.empty()) return std::nullopt;
  // Off the TV, an empty list means little until the daemon's protocols have been checked, so no
  // message is given before that.
  if (!tv && !LinuxDaemonVPNProtocol::protocolsChecked()) return std::nullopt;
  if (VPNProtocolFactory::configuredProtocolsForService(*s).empty()) {
    return "protocol_configuration_unavailable";
  }
  // A service with configured protocols but no specific reason gets the general message.
  auto key = MyVPN::unsupportedProtocolsReasonKey(*s);
  return key ? key : std::optional<std::string>("protocol_configuration_unavailable");
}

}  // namespace quelvo
