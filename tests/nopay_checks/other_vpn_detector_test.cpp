/*
 * Checks which interface names count as another VPN and how detect() combines the own-tunnel query
 * with the interface listing. The helper passes both inputs as lambdas, drains the microtask queue
 * so the task can finish, and returns its result. The tests then vary the names, the addresses,
 * the own-tunnel answer and failures of either input.
 */
#include "features/nopay/precheck/other_vpn_detector.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/microtask.h"
#include "platform/network_interfaces.h"

namespace quelvo {
namespace {

OtherVpnDetection detectWith(bool ownActive, std::vector<NetworkInterface> interfaces) {
  OtherVpnDetector detector([ownActive] { return readyTask(ownActive); },
                            [interfaces] { return interfaces; });
  Task<OtherVpnDetection> t = detector.detect();
  drainMicrotasks();
  EXPECT_TRUE(t.done());
  return t.get();
}

TEST(OtherVpnDetectorTest, TunnelNamesMatchWhole) {
  // The name stands second, after eth0, so one match anywhere in the list is enough. TUN0 shows
  // that case is ignored.
  for (const char* name : {"tun0", "wg0", "TUN0", "ztabc123", "ppp0", "tap1", "tailscale0"}) {
    EXPECT_EQ(OtherVpnDetector::classify({"eth0", name}),
              (OtherVpnDetection{true, "transport_vpn"}))
        << name;
  }
  // "wg-home" begins with wg and "utun3" contains tun3, so a plain prefix or substring search
  // would wrongly detect them.
  for (const char* name : {"wg-home", "utun3", "docker0", "lo", "wlp2s0"}) {
    EXPECT_FALSE(OtherVpnDetector::classify({name}).detected) << name;
  }
  EXPECT_EQ((OtherVpnDetection{true, "transport_vpn"}).toString(),
            "OtherVpnDetection(true transport_vpn)");
}

TEST(OtherVpnDetectorTest, OnlyInterfacesWithAUsableAddressCountAndTheOwnTunnelExempts) {
  // The names wg0, tun0 and tun1 would match, so the addresses alone decide here: two are
  // link-local and tun1 has none. eth0 has a usable address but no tunnel name.
  const std::vector<NetworkInterface> linkLocalOnly = {
      {"eth0", {"192.168.1.4"}}, {"wg0", {"fe80::1"}}, {"tun0", {"169.254.3.3"}}, {"tun1", {}}};
  EXPECT_FALSE(detectWith(false, linkLocalOnly).detected);
  const std::vector<NetworkInterface> vpnUp = {{"eth0", {"192.168.1.4"}}, {"wg0", {"10.8.0.2"}}};
  EXPECT_TRUE(detectWith(false, vpnUp).detected);
  EXPECT_FALSE(detectWith(true, vpnUp).detected);

  // A failing query counts as no own tunnel; a failing listing detects nothing.
  OtherVpnDetector failingQuery([]() -> Task<bool> { throw std::runtime_error("daemon"); },
                                [vpnUp] { return vpnUp; });
  Task<OtherVpnDetection> a = failingQuery.detect();
  drainMicrotasks();
  ASSERT_TRUE(a.done());
  EXPECT_TRUE(a.get().detected);
  OtherVpnDetector failingList(
      [] { return readyTask(false); },
      []() -> std::vector<NetworkInterface> { throw std::runtime_error("refused"); });
  Task<OtherVpnDetection> b = failingList.detect();
  drainMicrotasks();
  ASSERT_TRUE(b.done());
  EXPECT_EQ(b.get(), OtherVpnDetection{}) << "nothing detected and no kind";
}

}  // namespace
}  // namespace quelvo
