#pragma once
// The smart DNS service's two resolver addresses that a TV is given: built in here, and replaced
// for development and tests by "QUELVO_SMARTDNS_RESOLVERS" (two IPv4 addresses, comma-separated;
// an empty or malformed item keeps the built-in one).
#include <functional>
#include <optional>
#include <string>

namespace quelvo {

struct SmartDnsResolvers {
  std::string primary;
  std::string secondary;

  static SmartDnsResolvers builtIn();
  static SmartDnsResolvers fromEnvironment(
      const std::function<std::optional<std::string>(const char*)>& getenv = {});
};

}  // namespace quelvo
