/*
 * Reduces a list of network interfaces to one canonical text that can be compared for equality.
 * read() asks the platform service for the interfaces, strips loopback and link-local addresses
 * and passes the rest to of(), which drops tunnel interfaces and tunnel addresses, turns each
 * remaining address into a key through addressKey(), and sorts and joins the result. Nothing is
 * kept between calls, so comparing with an earlier text is up to the caller.
 */
#include "services/my_vpn/watch/kestrix_network_fingerprint.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>

#include "channels/plugin_registry.h"
#include "foundation/log.h"
#include "models/lenient_text.h"

namespace quelvo {

namespace {

constexpr Logger kKestrixNetworkFingerprintLog("KestrixNetworkFingerprint");

// Tunnel interfaces of this client and of other VPN software.
constexpr std::string_view kTunnelPrefixes[] = {"quelvo", "wintun", "utun", "tun",
                                                "tap",    "ipsec",  "wg"};
constexpr std::string_view kOwnTunnelPrefixes[] = {"198.18.0.", "fd20:203:", "fd00:1414:"};
constexpr std::string_view kOwnTunnelAddress = "10.203.0.2";

// "lo" followed by ASCII digits only.
bool isLoopbackName(std::string_view name) {
  if (!name.starts_with("lo")) return false;
  // Plain "lo" matches too, since all_of is true for an empty rest; "lowpan0" does not match.
  return std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Compares by prefix and is case-sensitive, so the caller passes a lowercased name; "wg0" and
// "tun1" match.
bool isTunnelName(std::string_view name) {
  return std::any_of(std::begin(kTunnelPrefixes), std::end(kTunnelPrefixes),
                     [&](std::string_view prefix) { return name.starts_with(prefix); });
}

// Without a zone ("%eth0") or a prefix length.
std::string bare(std::string_view address) {
  const auto end = address.find_first_of("%/");
  return std::string(address.substr(0, end));
}

}  // namespace

bool KestrixNetworkFingerprint::ownTunnelAddress(std::string_view address) {
  const std::string text = lowerAscii(address);
  if (text == kOwnTunnelAddress) return true;
  return std::any_of(std::begin(kOwnTunnelPrefixes), std::end(kOwnTunnelPrefixes),
                     [&](std::string_view prefix) { return text.starts_with(prefix); });
}

std::optional<std::string> KestrixNetworkFingerprint::addressKey(std::string_view address) {
  const std::string text = bare(address);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return text;
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return std::nullopt;
  std::string key;
  // The first four 16-bit groups are the /64. Bytes 0x0d and 0xb8 combine to 0xdb8 and print as
  // "db8", without leading zeros, so different spellings of one prefix give the same key, and a
  // changing host half leaves it alone.
  for (int group = 0; group < 4; ++group) {
    const unsigned value = (static_cast<unsigned>(v6.s6_addr[group * 2]) << 8) |
                           static_cast<unsigned>(v6.s6_addr[group * 2 + 1]);
    std::array<char, 8> hex{};
    std::snprintf(hex.data(), hex.size(), "%x", value);
    if (group > 0) key += ':';
    key += hex.data();
  }
  return key;
}

bool KestrixNetworkFingerprint::_loopbackOrLinkLocal(std::string_view address) {
  const std::string text = bare(address);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    // s_addr is in network byte order, so b[0] is the first octet on every machine.
    const auto* b = reinterpret_cast<const unsigned char*>(&v4.s_addr);
    return b[0] == 127 || (b[0] == 169 && b[1] == 254);
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return false;
  return IN6_IS_ADDR_LOOPBACK(&v6) || IN6_IS_ADDR_LINKLOCAL(&v6);
}

std::string KestrixNetworkFingerprint::of(const std::vector<NetworkInterface>& interfaces) {
  std::vector<std::string> entries;
  for (const auto& interface : interfaces) {
    const std::string name = lowerAscii(interface.name);
    if (isLoopbackName(name) || isTunnelName(name)) continue;
    std::vector<std::string> keys;
    for (const auto& address : interface.addresses) {
      if (ownTunnelAddress(address)) continue;
      if (auto key = addressKey(address)) keys.push_back(std::move(*key));
    }
    // An interface left with no key adds nothing, so one that is up without a usable address does
    // not alter the text.
    if (keys.empty()) continue;
    // unique removes only adjacent duplicates, hence the sort first. Two IPv6 addresses in the
    // same /64 end up as one key.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::string entry = interface.name + "=";
    for (size_t i = 0; i < keys.size(); ++i) {
      if (i > 0) entry += ',';
      entry += keys[i];
    }
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end());
  std::string out;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += ';';
    out += entries[i];
  }
  return out;
}

Task<std::optional<std::string>> KestrixNetworkFingerprint::read() {
  auto interfaces = platformService<NetworkInterfaces>();
  // None means the state is unknown, unlike the empty text, which means no interface qualified.
  if (!interfaces) return readyTask(std::optional<std::string>());
  std::vector<NetworkInterface> listed;
  try {
    listed = interfaces->list();
  } catch (const std::exception& e) {
    kKestrixNetworkFingerprintLog.debug("interfaces not listed: {}", e.what());
    return readyTask(std::optional<std::string>());
  }
  for (auto& interface : listed) {
    std::erase_if(interface.addresses,
                  [](const std::string& a) { return _loopbackOrLinkLocal(a); });
  }
  return readyTask(std::optional<std::string>(of(listed)));
}

}  // namespace quelvo
