#include "services/lan_proxy_hotspot_service/lan_proxy_vetting.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "localization/text_case.h"

namespace quelvo {
namespace {

constexpr std::array<std::string_view, 9> kSkippedPrefixes = {
    "tun", "utun", "wg", "ppp", "lo", "docker", "br-", "veth", "virbr"};

std::optional<uint32_t> ipv4(std::string_view text) {
  const std::string s(text);
  in_addr a{};
  if (inet_pton(AF_INET, s.c_str(), &a) != 1) return std::nullopt;
  return ntohl(a.s_addr);
}

std::optional<std::array<uint8_t, 16>> ipv6(std::string_view text) {
  const std::string s(text);
  in6_addr a{};
  if (inet_pton(AF_INET6, s.c_str(), &a) != 1) return std::nullopt;
  std::array<uint8_t, 16> out{};
  std::memcpy(out.data(), &a, out.size());
  return out;
}

bool inNet(uint32_t address, uint32_t net, int prefix) {
  if (prefix <= 0) return true;
  const uint32_t mask = prefix >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefix);
  return (address & mask) == (net & mask);
}

bool isPrivate(uint32_t a) {
  return inNet(a, 0x0A000000u, 8) || inNet(a, 0xAC100000u, 12) || inNet(a, 0xC0A80000u, 16);
}

bool listable(uint32_t a) { return !inNet(a, 0x7F000000u, 8) && !inNet(a, 0xA9FE0000u, 16); }

bool skippedName(std::string_view name) {
  std::string lower(name);
  lower = lowerAscii(lower);
  return std::any_of(kSkippedPrefixes.begin(), kSkippedPrefixes.end(),
                     [&](std::string_view p) { return lower.starts_with(p); });
}

int prefixAt(const NetworkInterface& i, std::size_t index) {
  return index < i.prefixLengths.size() ? i.prefixLengths[index] : 32;
}

bool refusedIpv4(uint32_t a) {
  return inNet(a, 0x00000000u, 8) || inNet(a, 0x7F000000u, 8) || inNet(a, 0xA9FE0000u, 16) ||
         inNet(a, 0xE0000000u, 4) || inNet(a, 0xF0000000u, 4);
}

// The same address in one form: an IPv4-mapped IPv6 address as its IPv4 text.
std::string canonical(std::string_view text) {
  if (auto v4 = ipv4(text)) {
    in_addr a{htonl(*v4)};
    char out[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, out, sizeof out);
    return out;
  }
  auto v6 = ipv6(text);
  if (!v6) return std::string(text);
  const auto& b = *v6;
  const bool mapped = std::all_of(b.begin(), b.begin() + 10, [](uint8_t x) { return x == 0; }) &&
                      b[10] == 0xFF && b[11] == 0xFF;
  char out[INET6_ADDRSTRLEN] = {};
  if (mapped) {
    inet_ntop(AF_INET, b.data() + 12, out, sizeof out);
  } else {
    inet_ntop(AF_INET6, b.data(), out, sizeof out);
  }
  return out;
}

}  // namespace

LanDetection detectLanAddress(const std::vector<NetworkInterface>& interfaces) {
  LanDetection out;
  for (const auto& i : interfaces) {
    if (!i.up || i.pointToPoint || i.loopback || skippedName(i.name)) continue;
    for (std::size_t k = 0; k < i.addresses.size(); ++k) {
      const auto a = ipv4(i.addresses[k]);
      if (!a || !isPrivate(*a)) continue;
      out.listen = LanAddress{i.name, i.addresses[k], prefixAt(i, k)};
      out.shown = i.addresses[k];
      return out;
    }
  }
  for (const auto& i : interfaces) {
    for (const auto& address : i.addresses) {
      const auto a = ipv4(address);
      if (!a || !listable(*a)) continue;
      out.shown = address;
      return out;
    }
  }
  return out;
}

std::optional<LanAddress> findLanAddress(const std::vector<NetworkInterface>& interfaces,
                                         std::string_view address) {
  for (const auto& i : interfaces) {
    for (std::size_t k = 0; k < i.addresses.size(); ++k) {
      if (i.addresses[k] == address) return LanAddress{i.name, i.addresses[k], prefixAt(i, k)};
    }
  }
  return std::nullopt;
}

std::vector<std::string> ownAddresses(const std::vector<NetworkInterface>& interfaces) {
  std::vector<std::string> out;
  for (const auto& i : interfaces) {
    for (const auto& a : i.addresses) out.push_back(canonical(a));
  }
  return out;
}

bool lanPeerAllowed(std::string_view peer, const LanAddress& bound,
                    const std::vector<std::string>& own) {
  const std::string text = canonical(peer);
  const auto p = ipv4(text);
  const auto net = ipv4(bound.address);
  if (!p || !net || !inNet(*p, *net, bound.prefixLength)) return false;
  return std::find(own.begin(), own.end(), text) == own.end();
}

bool lanTargetNameRefused(std::string_view host) {
  std::string lower(host);
  lower = lowerAscii(lower);
  while (lower.ends_with('.')) lower.pop_back();
  return lower.empty() || lower == "localhost" || lower.ends_with(".localhost");
}

bool lanTargetAddressRefused(std::string_view address, const std::vector<std::string>& own) {
  const std::string text = canonical(address);
  if (std::find(own.begin(), own.end(), text) != own.end()) return true;
  if (auto v4 = ipv4(text)) return refusedIpv4(*v4);
  auto v6 = ipv6(text);
  if (!v6) return true;
  const auto& b = *v6;
  const bool zeroHead = std::all_of(b.begin(), b.begin() + 15, [](uint8_t x) { return x == 0; });
  if (zeroHead && (b[15] == 0 || b[15] == 1)) return true;  // :: and ::1
  if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return true;   // fe80::/10
  return b[0] == 0xFF;                                      // ff00::/8
}

}  // namespace quelvo
