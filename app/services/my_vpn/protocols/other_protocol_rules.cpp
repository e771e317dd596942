// Rules of the protocol families whose profiles this client does not accept yet: each refuses
// every text, so those rows of the profile table give no configuration.
#include "models/service_protocol.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"

namespace quelvo {

bool VPNProtocolFactory::_isValidSocksConfig(std::string_view) { return false; }
bool VPNProtocolFactory::_isValidProxyConfig(VPNProtocolType, std::string_view) { return false; }
bool VPNProtocolFactory::_isValidSafeOpenVpnProfile(std::string_view) { return false; }
bool VPNProtocolFactory::_isValidIkeV2CredentialsJson(std::string_view) { return false; }
bool VPNProtocolFactory::_isTrustTunnelConfig(std::string_view) { return false; }
std::optional<std::string> VPNProtocolFactory::_validatedLightwayConfig(const ServiceProtocol&) {
  return std::nullopt;
}
std::optional<std::string> VPNProtocolFactory::_validatedIkeV2Artifact(const ServiceProtocol&) {
  return std::nullopt;
}
std::optional<std::string> VPNProtocolFactory::_validatedSoftEtherProfile(const ServiceProtocol&) {
  return std::nullopt;
}

}  // namespace quelvo
