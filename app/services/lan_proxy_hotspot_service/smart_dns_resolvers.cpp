#include "services/lan_proxy_hotspot_service/smart_dns_resolvers.h"

#include <arpa/inet.h>

#include <string_view>
#include <vector>

#include "localization/ascii_trim.h"
#include "utils/environment_value.h"

namespace quelvo {
namespace {

// Documentation addresses standing in until the service's own resolvers are set here.
constexpr const char* kPrimaryResolver = "203.0.113.53";
constexpr const char* kSecondaryResolver = "203.0.113.54";

bool isIpv4(const std::string& text) {
  in_addr a{};
  return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

}  // namespace

SmartDnsResolvers SmartDnsResolvers::builtIn() { return {kPrimaryResolver, kSecondaryResolver}; }

SmartDnsResolvers SmartDnsResolvers::fromEnvironment(
    const std::function<std::optional<std::string>(const char*)>& getenv) {
  SmartDnsResolvers out = builtIn();
  const auto value = (getenv ? getenv : environmentValue)("QUELVO_SMARTDNS_RESOLVERS");
  if (!value) return out;
  const std::string_view text = *value;
  const auto comma = text.find(',');
  const std::string first = trimAscii(text.substr(0, comma), " \t");
  const std::string second =
      comma == std::string_view::npos ? std::string() : trimAscii(text.substr(comma + 1), " \t");
  if (isIpv4(first)) out.primary = first;
  if (isIpv4(second)) out.secondary = second;
  return out;
}

}  // namespace quelvo
