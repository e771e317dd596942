// Profile texts: the rules never fail, a WireGuard profile they accept passes the daemon's last
// check, and normalising keeps it acceptable and is stable.
#include <string>

#include "fuzz_input.h"
#include "kestrix/core/guard/profile_guard.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"

using namespace quelvo;
using F = VPNProtocolFactory;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  const bool wireGuard = F::isValidWireGuardConfig(text);
  const bool quelvo = F::isValidQuelvoConfig(text);
  FUZZ_CHECK(!quelvo || wireGuard);
  if (wireGuard) {
    FUZZ_CHECK(kestrix::core::guard::guardProfile("wireguard", text).accepted());
    const std::string normalised = F::normalizeWireGuardAddresses(text);
    FUZZ_CHECK(F::isValidWireGuardConfig(normalised));
    FUZZ_CHECK(F::normalizeWireGuardAddresses(normalised) == normalised);
  }
  const std::string mtu = F::applyMobileSafeOpenVpnMtu(text);
  FUZZ_CHECK(mtu.compare(0, text.size(), text) == 0);
  if (const auto decoded = F::decodeBase64ToString(text)) {
    (void)F::isValidWireGuardConfig(*decoded);
  }
  // The other families' rules read the same bytes; they only have to stay well behaved.
  (void)F::_isValidSafeOpenVpnProfile(text);
  (void)F::_isValidLightwayConfig(text);
  (void)F::_isValidIkeV2CredentialsJson(text);
  (void)F::_isValidSocksConfig(text);
  (void)F::trustTunnelConfigFromRaw(text);
  (void)F::_isValidEndpoint(text);
  (void)F::_isValidHost(text);
  (void)F::_isValidCpsPacket(text);
  if (const auto range = F::_parseHeaderRange(text)) FUZZ_CHECK(range->start <= range->end);
  return 0;
}
