// The split-tunnel configuration: rule targets and exit links come from the backend, the
// control-plane list from the environment. Nothing fails badly; a configuration that is built is
// JSON with the exits first and "direct" and "blackhole" last.
#include <string>

#include "fuzz_input.h"
#include "services/my_api/control_plane_config.h"
#include "services/my_vpn/split/split_tunnel_xray_config.h"

using namespace quelvo;
using B = SplitTunnelXrayConfigBuilder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);

  if (const auto addresses = ControlPlaneConfig::parseAddressList(text)) {
    FUZZ_CHECK(!addresses->empty());
    for (const auto& address : *addresses) FUZZ_CHECK(address.size() >= 7 && address.size() <= 15);
  }

  const std::string matcher = B::formatDomainTarget(text);
  bool prefixed = false;
  for (const char* prefix : {"domain:", "full:", "regexp:", "geosite:"}) {
    prefixed = prefixed || matcher.rfind(prefix, 0) == 0;
  }
  FUZZ_CHECK(prefixed);

  // The same text as a target of both kinds and as the exit link.
  const auto built = B::build(
      {{text, RelayRuleTargetType::domain, text}, {text, RelayRuleTargetType::ip, std::nullopt}},
      text);
  if (built) {
    const auto config = nlohmann::json::parse(*built, nullptr, false);
    FUZZ_CHECK(!config.is_discarded());
    const auto& outbounds = config.at("outbounds");
    FUZZ_CHECK(outbounds.size() >= 3);
    FUZZ_CHECK(outbounds.front().at("tag") == "exit_0");
    FUZZ_CHECK(outbounds.at(outbounds.size() - 2).at("tag") == "direct");
    FUZZ_CHECK(outbounds.back().at("tag") == "blackhole");
  }
  return 0;
}
