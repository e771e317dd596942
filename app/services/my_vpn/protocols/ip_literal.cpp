/*
 * Decides whether text is a bare IPv4 or IPv6 address by handing inet_pton a terminated copy.
 */
#include "services/my_vpn/protocols/ip_literal.h"

#include <arpa/inet.h>

#include <string>

namespace quelvo {
namespace {

bool isLiteralOf(int family, std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;
  const std::string copy(text);
  unsigned char address[sizeof(in6_addr)];
  return inet_pton(family, copy.c_str(), address) == 1;
}

}  // namespace

bool isIpv4Literal(std::string_view text) { return isLiteralOf(AF_INET, text); }
bool isIpv6Literal(std::string_view text) { return isLiteralOf(AF_INET6, text); }

}  // namespace quelvo
