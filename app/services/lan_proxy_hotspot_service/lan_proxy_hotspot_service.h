#pragma once
// The LAN proxy hotspot: a small HTTP (CONNECT and absolute-form) and SOCKS5 proxy that a TV or a
// console on the home network uses to reach the internet through this desktop, and so through its
// tunnel. It listens on the detected LAN address only (never on all interfaces, never on a tunnel),
// accepts peers of that network only, refuses targets on the host itself, loopback, link-local and
// multicast, caps its connections and ends slow or idle ones. It outlives the page that turns it
// on; `stop` also ends the running connections, and so does a network change that moves or removes
// its address. It is never started at launch.
#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "platform/network_interfaces.h"

namespace quelvo {

inline constexpr uint16_t kLanProxyPort = 8080;
inline constexpr int kLanProxyBacklog = 16;
inline constexpr const char* kLanProxyEnabledPreference = "lan_proxy_hotspot_enabled";
inline constexpr const char* kLanProxyPortPreference = "lan_proxy_hotspot_port";

struct LanProxyCaps {
  int total = 32;
  int perPeer = 8;
  int waitingForHead = 8;  // accepted but not yet past their request head
};

struct LanProxyTimeouts {
  Duration head = std::chrono::seconds(15);     // from accept to a complete request
  Duration connect = std::chrono::seconds(10);  // lookup and connect of the target
  Duration idle = std::chrono::seconds(300);    // no byte in either direction
};

using LanProxyResolve =
    std::function<Task<std::vector<std::string>>(std::string host, GCancellable* cancellable)>;

// How the proxy finds its address and vets its traffic. The defaults are the strict ones; tests
// point them at loopback.
struct LanProxyOptions {
  // The interfaces with their addresses and prefixes; none: the platform's.
  std::function<std::vector<NetworkInterface>()> interfaces;
  // An address of `interfaces` to bind instead of the detected one.
  std::optional<std::string> bindAddress;
  uint16_t preferredPort = kLanProxyPort;
  // Name lookup; none: the system resolver.
  LanProxyResolve resolve;
  // Whether a resolved target is refused; none: lanTargetAddressRefused with the host's addresses.
  std::function<bool(const std::string& address)> targetRefused;
  LanProxyCaps caps;
  LanProxyTimeouts timeouts;
};

class LanProxyHotspotService {
 public:
  // True when the proxy runs (also when it already ran); false when there is no LAN address to
  // listen on or no port could be bound.
  static Task<bool> start();
  // Closes the listener and every connection it accepted; never fails.
  static Task<void> stop();
  // The LAN address to show (the listening one when found, else one to show only), remembered.
  static std::string detectLanIp();
  // The remembered address (else "192.168.1.100"), ":" and the port last bound.
  static std::string proxyAddress();
  static bool running();
  static uint16_t boundPort();
  // Client connections open now.
  static int connectionCount();
  // Connection records and accept loops still alive (open, or ending while their last reads
  // come back cancelled).
  static int liveConnectionsForTest();

  // Tests: stops a running proxy and starts over with these options.
  static void resetForTest(LanProxyOptions options = {});

  struct State;
};

}  // namespace quelvo
