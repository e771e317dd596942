// The status block: which lines show for which states, aligned on the widest label.
#include "internal/cliapp/render_status.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app_fixture.h"

namespace quelvovpn::test {
namespace {

// Fills in status results field by field and compares the text written for them. `render` writes
// to a local stream and also expects the call to report no error. The cases build on each other:
// `idle` starts as a copy of `signedOut`, and the last check reuses `up` with its start time and
// sent bytes cleared, so their order matters.
std::string render(TestApp& t, const ipc::StatusResult& s) {
  std::ostringstream out;
  EXPECT_FALSE(cliapp::renderStatus(t.app, out, s));
  return out.str();
}

TEST(StatusBlock, ShowsOnlyWhatTheStateHas) {
  TestApp t;
  // 3,723 seconds after the start time used for `up` below: 3600 + 120 + 3, shown as 1h2m3s.
  t.clock.setWall(std::chrono::system_clock::time_point(std::chrono::seconds(1'700'003'723)));

  ipc::StatusResult signedOut;
  signedOut.State = "disconnected";
  EXPECT_EQ(render(t, signedOut),
            "state    disconnected\naccount  not signed in (run `quelvovpn login`)\n");

  ipc::StatusResult idle = signedOut;
  idle.SignedIn = true;
  idle.Email = "a@b.cd";
  // Set on purpose, although the expected text has no kill switch line: a disconnected state
  // leaves it out even when it is on.
  idle.KillSwitch = true;
  EXPECT_EQ(render(t, idle), "state    disconnected\naccount  a@b.cd\n");

  // A failure shows the whole block, with the kill switch always.
  ipc::StatusResult failed;
  failed.State = "failed";
  failed.LastError = "handshake timed out";
  // With no service name the number stands in for it, hence "1485 (1485)".
  failed.Service = "1485";
  failed.Protocol = "wireguard";
  EXPECT_EQ(render(t, failed),
            "state        failed\n"
            "last error   handshake timed out\n"
            "VPN          1485 (1485)\n"
            "protocol     wireguard\n"
            "kill switch  off\n");

  ipc::StatusResult up;
  up.State = "connected";
  up.Service = "1485";
  up.ServiceName = "Amsterdam 1";
  up.ProxyOnly = true;
  up.ProxyListenSocks = "127.0.0.1:1080";
  up.ProxyListenHTTP = "127.0.0.1:8080";
  up.SinceUnix = 1'700'000'000;
  // One non-zero counter is enough for the traffic line, and the other is then shown as 0 B. The
  // widest label is now "connected for", 13 characters, so values start after 15.
  up.RxBytes = 0;
  up.TxBytes = 2048;
  EXPECT_EQ(render(t, up),
            "state          connected\n"
            "VPN            Amsterdam 1 (1485)\n"
            "mode           proxy-only (host default route untouched)\n"
            "SOCKS5 proxy   127.0.0.1:1080\n"
            "HTTP proxy     127.0.0.1:8080\n"
            "kill switch    off\n"
            "connected for  1h2m3s\n"
            "traffic        0 B in, 2.0 KiB out\n");

  // The server line shows a real endpoint only.
  ipc::StatusResult vless;
  vless.State = "connected";
  vless.Protocol = "vless";
  // An endpoint with only a port, or one that is blank, names no host and gets no line. A host
  // without a port does.
  for (const auto& [endpoint, shown] :
       std::vector<std::pair<std::string, bool>>{{"203.0.113.7:443", true},
                                                 {"[2001:db8::1]:443", true},
                                                 {"vpn.example.net", true},
                                                 {":51820", false},
                                                 {"", false},
                                                 {"  ", false}}) {
    vless.Endpoint = endpoint;
    EXPECT_EQ(render(t, vless).find("server") != std::string::npos, shown) << endpoint;
  }

  // No start time and no traffic: neither line.
  up.SinceUnix = 0;
  // The received count is already 0, so this clears the last traffic.
  up.TxBytes = 0;
  const std::string text = render(t, up);
  EXPECT_EQ(text.find("connected for"), std::string::npos);
  EXPECT_EQ(text.find("traffic"), std::string::npos);
}

}  // namespace
}  // namespace quelvovpn::test
