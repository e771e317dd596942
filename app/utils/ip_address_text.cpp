/*
 * Converts addresses between text and network-order bytes, with the v6 flag choosing the family
 * both ways.
 */
#include "utils/ip_address_text.h"

#include <arpa/inet.h>

namespace quelvo {

std::optional<IpAddressBytes> parseIpAddress(const std::string& text) {
  IpAddressBytes address;
  if (inet_pton(AF_INET, text.c_str(), address.bytes.data()) == 1) return address;
  address.v6 = true;
  if (inet_pton(AF_INET6, text.c_str(), address.bytes.data()) == 1) return address;
  return std::nullopt;
}

std::string ipAddressText(const IpAddressBytes& address) {
  char out[INET6_ADDRSTRLEN] = {};
  if (inet_ntop(address.v6 ? AF_INET6 : AF_INET, address.bytes.data(), out, sizeof out) == nullptr)
    return {};
  return out;
}

}  // namespace quelvo
