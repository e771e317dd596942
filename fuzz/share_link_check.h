#pragma once
// What every configuration the share-link parser builds must be, checked by the fuzz harness and
// by the replay of its seed corpus in the ordinary test run.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "services/my_vpn/protocols/share_link_parser.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"

namespace share_link_check {

using Json = nlohmann::ordered_json;

inline bool hasNull(const Json& value, int depth = 0) {
  if (value.is_null() || depth > 16) return true;
  if (!value.is_structured()) return false;
  for (const auto& item : value) {
    if (hasNull(item, depth + 1)) return true;
  }
  return false;
}

// The first broken promise, or null when the parser kept them all.
inline const char* brokenPromise(std::string_view input) {
  using quelvo::VPNProtocolFactory;
  const auto built = quelvo::ShareLinkParser::toXrayJson(input);
  if (!built) return nullptr;
  if (input.size() > quelvo::ShareLinkParser::kMaxLinkBytes) return "an oversized link was read";
  const Json config = Json::parse(*built, nullptr, false);
  if (!config.is_object()) return "not a JSON object";
  if (config.dump(2) != *built) return "not dumped with a two-space indent";
  if (hasNull(config)) return "a null value";
  std::string keys;
  for (const auto& item : config.items()) keys += item.key() + " ";
  if (keys != "log inbounds outbounds dns routing ") return "unexpected sections";
  const Json& inbounds = config["inbounds"];
  if (!inbounds.is_array() || inbounds.size() != 1) return "not exactly one inbound";
  if (inbounds[0].value("listen", "") != "127.0.0.1") return "an inbound beyond loopback";
  const Json& outbounds = config["outbounds"];
  if (!outbounds.is_array() || outbounds.empty() || !outbounds[0].is_object())
    return "no proxy outbound";
  const nlohmann::json proxy = nlohmann::json::parse(outbounds[0].dump());
  const std::string protocol = proxy.value("protocol", "");
  if (protocol == "socks") {
    // A SOCKS server may have no password, which the outbound test asks of every server list.
    const auto& server = proxy["settings"]["servers"][0];
    if (!VPNProtocolFactory::_isValidHostValue(server["address"]) ||
        !VPNProtocolFactory::_validPortValue(server["port"])) {
      return "an incomplete SOCKS outbound";
    }
  } else if (!VPNProtocolFactory::_isValidProxyOutbound(protocol, proxy)) {
    return "the first outbound is not a complete proxy";
  }
  return nullptr;
}

}  // namespace share_link_check
