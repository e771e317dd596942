#pragma once
// The network interfaces of the machine and their addresses.
#include <string>
#include <vector>

namespace quelvo {

struct NetworkInterface {
  std::string name;
  std::vector<std::string> addresses;  // IPv4 and IPv6 in text form
  bool up = false;
  bool loopback = false;
  bool pointToPoint = false;       // tunnels
  std::vector<int> prefixLengths;  // per address, from its netmask; empty when unknown
};

class NetworkInterfaces {
 public:
  static constexpr const char* kServiceName = "network_interfaces";
  virtual ~NetworkInterfaces() = default;
  // Throws PlatformException when the system refuses the listing.
  virtual std::vector<NetworkInterface> list() = 0;
};

}  // namespace quelvo
