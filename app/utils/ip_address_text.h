#pragma once
// An IP address read from and written as text by the platform's parser: dotted decimal, or the
// IPv6 text forms (no zone id).
#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace quelvo {

struct IpAddressBytes {
  bool v6 = false;
  std::array<unsigned char, 16> bytes{};  // network order; the first four for IPv4
  std::size_t size() const { return v6 ? 16 : 4; }
  int bits() const { return v6 ? 128 : 32; }
};

std::optional<IpAddressBytes> parseIpAddress(const std::string& text);
// The platform's text of the address; empty when it cannot write it.
std::string ipAddressText(const IpAddressBytes& address);

}  // namespace quelvo
