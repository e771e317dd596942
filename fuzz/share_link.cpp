// Share links: the parser never fails badly, and whatever it builds is a complete loopback-only
// configuration with the proxy first; the rules built on it agree with it.
#include <string>

#include "fuzz_input.h"
#include "share_link_check.h"

using namespace quelvo;
using F = VPNProtocolFactory;
using T = VPNProtocolType;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  const char* broken = share_link_check::brokenPromise(text);
  if (broken) std::fprintf(stderr, "share link: %s\n", broken);
  FUZZ_CHECK(broken == nullptr);
  for (T type : {T::vless, T::xray, T::shadowsocks}) {
    if (F::_isValidProxyConfig(type, text) && text.find('{') == std::string::npos)
      FUZZ_CHECK(ShareLinkParser::toXrayJson(text).ok());
  }
  (void)F::_isValidSocksConfig(text);
  (void)F::trustTunnelConfigFromRaw(text);
  (void)F::_isValidSafeOpenVpnProfile(text);
  (void)F::_isValidLightwayConfig(text);
  (void)F::_isValidIkeV2CredentialsJson(text);
  return 0;
}
