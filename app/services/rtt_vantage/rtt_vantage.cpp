#include "services/rtt_vantage/rtt_vantage.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>

#include "channels/plugin_registry.h"
#include "features/best_location/location_probe.h"
#include "foundation/log.h"
#include "localization/text_case.h"
#include "platform/network_interfaces.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/watch/kestrix_network_fingerprint.h"
#include "services/rtt_vantage/kestrix_network_fingerprint_seam.h"

namespace quelvo {

namespace {

constexpr Logger kLog("RttVantage");

constexpr std::array<std::string_view, 6> kTunnelPrefixes = {"tun", "tap",       "wg",
                                                             "ppp", "tailscale", "zt"};

RttVantage::Reader& readerSlot() {
  static RttVantage::Reader reader = RttVantage::_defaultRead;
  return reader;
}

}  // namespace

Task<std::optional<std::string>> readNetworkFingerprint() {
  const auto reading = KestrixNetworkFingerprint::read();
  co_return co_await reading;
}

RttVantage::Reader& RttVantage::reader() { return readerSlot(); }

Task<RttVantage> RttVantage::read(std::optional<std::string> country) {
  return reader()(std::move(country));
}

Task<RttVantage> RttVantage::_defaultRead(std::optional<std::string> country) {
  co_return co_await _readDevice(std::move(country));
}

Task<RttVantage> RttVantage::_readDevice(std::optional<std::string> country) {
  try {
    auto fingerprint = co_await kestrixNetworkFingerprintRead();
    RttVantage vantage;
    vantage.fingerprint = fingerprint.value_or("");
    const auto& engine = MyVPN::state();
    if (engine.activeServiceId || engine.splitTunnelActive) {
      vantage.tunnel = true;
    } else {
      vantage.tunnel = co_await _tunnelInterface();
    }
    vantage.country = std::move(country);
    co_return vantage;
  } catch (const std::exception& e) {
    kLog.warn("vantage not read: {}", e.what());
  }
  co_return unknown();
}

bool RttVantage::isTunnelInterfaceName(std::string_view name) {
  const std::string text = lowerAscii(name);
  for (std::string_view prefix : kTunnelPrefixes) {
    if (!std::string_view(text).starts_with(prefix)) continue;
    bool rest = true;
    for (char c : std::string_view(text).substr(prefix.size()))
      rest = rest && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
    if (rest) return true;
  }
  return false;
}

Task<bool> RttVantage::_tunnelInterface() {
  // The listing is synchronous and local; a missing plug-in or a refusal counts as a tunnel.
  // Any VPN-like name counts, up or not: a row wrongly left without context only costs a probe.
  try {
    auto interfaces = platformService<NetworkInterfaces>();
    if (!interfaces) co_return true;
    for (const auto& i : interfaces->list())
      if (isTunnelInterfaceName(i.name)) co_return true;
    co_return false;
  } catch (const std::exception& e) {
    kLog.warn("interfaces not listed: {}", e.what());
  }
  co_return true;
}

std::optional<std::string> RttVantage::countryOf(const std::vector<VpnCountry>& countries) {
  for (const auto& c : countries)
    if (c.clientCountry) return c.id;
  return std::nullopt;
}

std::optional<std::string> RttVantage::contextFor(const LocationProbe* probe) const {
  if (fingerprint.empty()) return std::nullopt;
  const bool bypass = probe && probe->isBypass();
  if (tunnel && !bypass) return std::nullopt;
  return std::string(bypass ? "b" : "d") + ":" + _digest(fingerprint) + ":" +
         lowerAscii(country.value_or(""));
}

std::string RttVantage::_digest(std::string_view text) {
  uint32_t first = 0x811C9DC5u;
  uint32_t second = 0x01000193u;
  for (unsigned char byte : text) {
    first = (first ^ byte) * 0x01000193u;
    second = (second ^ byte) * 0x0100019Du;
  }
  return fmt::format("{:08x}{:08x}", first, second);
}

std::string RttVantage::toString() const {
  return fmt::format("RttVantage({}, tunnel: {}, {})", fingerprint.empty() ? "-" : "net", tunnel,
                     country.value_or("null"));
}

}  // namespace quelvo
