/*
 * Finds out whether a foreign VPN is running by looking at network interfaces. detect() first asks
 * whether the own tunnel is active and, if not, lists the interfaces, keeps the names of those
 * with a usable address and passes them to classify(), which matches them against the tunnel-name
 * pattern. Errors are logged and end in not detected.
 */
#include "features/nopay/precheck/other_vpn_detector.h"

#include <gio/gio.h>

#include <exception>

#include "channels/plugin_registry.h"
#include "foundation/log.h"
#include "platform/network_interfaces.h"
#include "services/rtt_vantage/rtt_vantage.h"

namespace quelvo {

namespace {

constexpr Logger kOtherVpnLog("nopay");

// Text that does not parse as an address counts as not usable. The GInetAddress is owned here and
// must be released after the two tests.
bool otherVpnUsableAddress(const std::string& text) {
  // A scoped IPv6 text ("fe80::1%wg0") is link-local anyway.
  if (text.find('%') != std::string::npos) return false;
  GInetAddress* address = g_inet_address_new_from_string(text.c_str());
  if (address == nullptr) return false;
  const bool usable =
      !g_inet_address_get_is_loopback(address) && !g_inet_address_get_is_link_local(address);
  g_object_unref(address);
  return usable;
}

std::vector<NetworkInterface> otherVpnPlatformInterfaces() {
  auto interfaces = platformService<NetworkInterfaces>();
  // Without the platform service the list is empty, which detect() reports as not detected.
  if (!interfaces) return {};
  return interfaces->list();
}

}  // namespace

std::string OtherVpnDetection::toString() const {
  return std::string("OtherVpnDetection(") + (detected ? "true" : "false") + " " +
         kind.value_or("null") + ")";
}

OtherVpnDetector::OtherVpnDetector(OwnTunnelQuery ownTunnelActive, InterfaceLister lister)
    : ownTunnelActive_(std::move(ownTunnelActive)),
      lister_(lister ? std::move(lister) : InterfaceLister(otherVpnPlatformInterfaces)) {}

OtherVpnDetection OtherVpnDetector::classify(const std::vector<std::string>& names) {
  for (const auto& name : names) {
    // The one tunnel-name pattern of the app (lower-cases before matching).
    if (RttVantage::isTunnelInterfaceName(name)) return {true, "transport_vpn"};
  }
  return {};
}

std::vector<std::string> OtherVpnDetector::_systemInterfaceNames(
    const std::vector<NetworkInterface>& all) {
  std::vector<std::string> names;
  for (const auto& i : all) {
    for (const auto& address : i.addresses) {
      if (otherVpnUsableAddress(address)) {
        names.push_back(i.name);
        // One usable address is enough; going on would add the same name again.
        break;
      }
    }
  }
  return names;
}

Task<OtherVpnDetection> OtherVpnDetector::detect() const {
  bool own = false;
  try {
    if (ownTunnelActive_) {
      Task<bool> asking = ownTunnelActive_();
      own = co_await asking;
    }
  } catch (const std::exception& e) {
    kOtherVpnLog.debug("own tunnel not asked: {}", e.what());
    own = false;
  }
  // The own tunnel would match the name pattern itself, so the interfaces are not looked at while
  // it is up.
  if (own) co_return OtherVpnDetection{};
  try {
    co_return classify(_systemInterfaceNames(lister_()));
  } catch (const std::exception& e) {
    kOtherVpnLog.debug("interfaces not listed: {}", e.what());
  }
  co_return OtherVpnDetection{};
}

}  // namespace quelvo
