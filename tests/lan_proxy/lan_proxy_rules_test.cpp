// What the LAN proxy listens on, whom it accepts, where it goes and how it reads a request: pure
// rules, one table each.
#include <gtest/gtest.h>

#include "services/lan_proxy_hotspot_service/lan_proxy_head.h"
#include "services/lan_proxy_hotspot_service/lan_proxy_vetting.h"

namespace quelvo {
namespace {

// The defaults describe a plain interface that is up and not point-to-point, so each row spells
// out only what sets it apart.
NetworkInterface iface(std::string name, std::vector<std::string> addresses,
                       std::vector<int> prefixes = {}, bool up = true, bool p2p = false) {
  return NetworkInterface{std::move(name),    std::move(addresses), up, false, p2p,
                          std::move(prefixes)};
}

TEST(LanProxyDetection, ListensOnlyOnAPrivateAddressOfAPlainInterface) {
  // The tun0 and wg0 rows keep the point-to-point flag false, so it is the name that rules them
  // out.
  const struct {
    const char* name;
    std::vector<NetworkInterface> interfaces;
    std::optional<std::string> listen;
    std::optional<std::string> shown;
  } cases[] = {
      {"a tunnel before the LAN",
       {iface("wg0", {"10.0.0.2"}), iface("eth0", {"192.168.0.5"})},
       "192.168.0.5",
       "192.168.0.5"},
      {"a tunnel alone is shown, never bound", {iface("tun0", {"10.8.0.2"})}, {}, "10.8.0.2"},
      {"172.32 is public", {iface("eth0", {"172.32.0.5"})}, {}, "172.32.0.5"},
      {"a container bridge", {iface("docker0", {"172.17.0.1"})}, {}, "172.17.0.1"},
      {"bridges and veths",
       {iface("br-1a2b", {"172.18.0.1"}), iface("veth9", {"10.1.1.1"}),
        iface("virbr0", {"192.168.122.1"})},
       {},
       "172.18.0.1"},
      {"a down interface", {iface("eth0", {"192.168.0.5"}, {}, false)}, {}, "192.168.0.5"},
      {"a point-to-point link", {iface("ppp0x", {"10.64.0.9"}, {}, true, true)}, {}, "10.64.0.9"},
      {"172.16/12 and the first private address of its interface",
       {iface("enp3s0", {"fe80::1", "8.8.8.8", "172.31.9.9", "10.0.0.1"}, {64, 24, 16, 8})},
       "172.31.9.9",
       "8.8.8.8"},
      {"loopback and link-local are never shown",
       {iface("lo", {"127.0.0.1"}), iface("eth0", {"169.254.1.1", "fe80::2"})},
       {},
       {}},
  };
  for (const auto& c : cases) {
    const LanDetection found = detectLanAddress(c.interfaces);
    EXPECT_EQ(found.listen ? std::optional(found.listen->address) : std::nullopt, c.listen)
        << c.name;
    if (c.listen) {
      EXPECT_EQ(found.shown, c.listen) << c.name;
    } else {
      EXPECT_EQ(found.shown, c.shown) << c.name;
    }
  }
  const auto found = detectLanAddress({iface("wlan0", {"fe80::1", "192.168.4.7"}, {64, 22})});
  ASSERT_TRUE(found.listen);
  EXPECT_EQ(found.listen->prefixLength, 22);
}

TEST(LanProxyVetting, AcceptsPeersOfTheBoundNetworkButNotTheHostItself) {
  const LanAddress bound{"eth0", "192.168.0.5", 24};
  const std::vector<std::string> own{"192.168.0.5", "10.8.0.2"};
  const struct {
    const char* peer;
    bool allowed;
  } cases[] = {{"192.168.0.20", true}, {"::ffff:192.168.0.21", true},
               {"192.168.0.5", false}, {"192.168.1.20", false},
               {"10.8.0.2", false},    {"8.8.8.8", false},
               {"fe80::1", false},     {"", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(lanPeerAllowed(c.peer, bound, own), c.allowed) << c.peer;
  }
  // A /32 holds nothing but the host's own address, so it leaves no peer to accept.
  EXPECT_FALSE(lanPeerAllowed("192.168.0.20", {"eth0", "192.168.0.5", 32}, own));
}

TEST(LanProxyVetting, RefusesTargetsOnTheHostLoopbackLinkLocalAndMulticast) {
  const std::vector<std::string> own =
      ownAddresses({iface("eth0", {"192.168.0.5", "2001:db8::5"}), iface("tun0", {"10.8.0.2"})});
  // Some rows sit on an edge: febf::1 is in the last block of link-local fe80::/10 and fec0::1 is
  // just past it. 2001:DB8::5 must match the host's lower-case address, so spelling does not
  // matter. Text that is not an address is refused, while another machine on the LAN is allowed.
  const struct {
    const char* address;
    bool refused;
  } cases[] = {
      {"127.0.0.1", true},
      {"127.8.9.1", true},
      {"0.0.0.0", true},
      {"0.1.2.3", true},
      {"169.254.169.254", true},
      {"224.0.0.251", true},
      {"239.255.255.250", true},
      {"240.0.0.1", true},
      {"255.255.255.255", true},
      {"::", true},
      {"::1", true},
      {"fe80::1", true},
      {"febf::1", true},
      {"ff02::1", true},
      {"::ffff:127.0.0.1", true},
      {"::ffff:169.254.1.1", true},
      {"192.168.0.5", true},
      {"::ffff:192.168.0.5", true},
      {"10.8.0.2", true},
      {"2001:DB8::5", true},
      {"not an address", true},
      {"93.184.216.34", false},
      {"192.168.0.1", false},
      {"2606:4700::1111", false},
      {"fec0::1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lanTargetAddressRefused(c.address, own), c.refused) << c.address;
  }
  // Case, a closing dot and labels in front do not hide localhost, and an empty name is refused
  // too.
  for (const char* name : {"localhost", "LOCALHOST.", "a.b.localhost", ""}) {
    EXPECT_TRUE(lanTargetNameRefused(name)) << name;
  }
  // Only the last label counts as a whole: "mylocalhost" merely ends in the same letters.
  for (const char* name : {"example.com", "localhost.example.com", "mylocalhost"}) {
    EXPECT_FALSE(lanTargetNameRefused(name)) << name;
  }
}

TEST(LanProxyHead, ReadsTheTargetOfConnectAndAbsoluteRequests) {
  // The port defaults to 443 for CONNECT and 80 for an absolute URL. A port that is no number
  // falls back to the default, while 0 and 70000 make the head invalid. In "a:b:8080" the host
  // ends at the first colon and the port follows the last.
  const struct {
    const char* head;
    std::optional<std::string> host;
    uint16_t port;
    bool connect;
  } cases[] = {
      {"CONNECT host HTTP/1.1\r\n\r\n", "host", 443, true},
      {"CONNECT host:8443 HTTP/1.1\r\n\r\n", "host", 8443, true},
      {"CONNECT host:x HTTP/1.1\r\n\r\n", "host", 443, true},
      {"connect a:b:8080 HTTP/1.1\r\n\r\n", "a", 8080, true},
      {"CONNECT host:0 HTTP/1.1\r\n\r\n", {}, 0, true},
      {"CONNECT host:70000 HTTP/1.1\r\n\r\n", {}, 0, true},
      {"CONNECT [::1]:8443 HTTP/1.1\r\n\r\n", "::1", 8443, true},
      {"CONNECT [2001:db8::1] HTTP/1.1\r\n\r\n", "2001:db8::1", 443, true},
      {"CONNECT [::1 HTTP/1.1\r\n\r\n", {}, 0, true},
      {"CONNECT :443 HTTP/1.1\r\n\r\n", {}, 0, true},
      {"GET http://example.com/a?b HTTP/1.1\r\nHost: x\r\n\r\n", "example.com", 80, false},
      {"GET http://example.com:8081/ HTTP/1.1\r\n\r\n", "example.com", 8081, false},
      {"GET https://example.com/ HTTP/1.1\r\n\r\n", "example.com", 80, false},
      {"GET https://example.com:443/ HTTP/1.1\r\n\r\n", "example.com", 80, false},
      {"GET http://[::1]:81/ HTTP/1.1\r\n\r\n", "::1", 81, false},
      {"GET /index.html HTTP/1.1\r\nHost: example.com\r\n\r\n", {}, 0, false},
      {"GET\r\n\r\n", {}, 0, false},
      {" GET http://a/ HTTP/1.1\r\n\r\n", {}, 0, false},
  };
  for (const auto& c : cases) {
    const auto parsed = parseProxyHead(c.head);
    EXPECT_EQ(parsed ? std::optional(parsed->target.host) : std::nullopt, c.host) << c.head;
    // Rows without a host expect no result, so their port and connect values are placeholders that
    // are never compared.
    if (parsed && c.host) {
      EXPECT_EQ(parsed->target.port, c.port) << c.head;
      EXPECT_EQ(parsed->connect, c.connect) << c.head;
    }
  }
}

TEST(LanProxyHead, FindsTheBlankLineAcrossChunksInBytes) {
  std::string bytes = "GET http://a/ HTTP/1.1\r\nX: \xff\xfe\r\n";
  EXPECT_FALSE(findHeadEnd(bytes, 0));
  const std::size_t searched = bytes.size();
  bytes += "\r";
  // The second argument is how many bytes were searched before, which spares a long head from
  // being read again with each chunk.
  EXPECT_FALSE(findHeadEnd(bytes, searched));
  bytes += "\nbody";
  // The blank line's four bytes start at 29 and the earlier search stopped at 32, so the search
  // has to step back three bytes to find them. The result, 33 of 37, is the offset just past the
  // blank line, where "body" begins.
  EXPECT_EQ(findHeadEnd(bytes, searched + 1), bytes.size() - 4);
  EXPECT_FALSE(findHeadEnd(std::string(20000, 'a'), 0));
}

TEST(LanProxySocks, GreetsOnlyWithoutAuthenticationAndTakesConnectOnly) {
  using S = SocksStep;
  // The second byte says how many methods follow: {5, 2, 0} promises two and has one, so it is
  // incomplete with length 0. In {5, 2, 2, 0, 9} the greeting is 4 bytes long and the 9 is left
  // for the next step.
  const struct {
    std::string bytes;
    S step;
    std::size_t length;
  } greetings[] = {{{5}, S::incomplete, 0},     {{5, 2, 0}, S::incomplete, 0},
                   {{5, 1, 0}, S::accepted, 3}, {{5, 2, 2, 0, 9}, S::accepted, 4},
                   {{5, 1, 2}, S::refused, 3},  {{5, 0}, S::refused, 2}};
  for (const auto& g : greetings) {
    const auto parsed = parseSocksGreeting(g.bytes);
    EXPECT_EQ(parsed.step, g.step) << g.bytes.size();
    EXPECT_EQ(parsed.length, g.length) << g.bytes.size();
  }
  // The port is 0x01BB, 1 * 256 + 187 = 443. The casts are needed because values above 127 do not
  // fit a signed char inside braces.
  const std::string v4{5, 1, 0, 1, 93, (char)184, (char)216, 34, 0x01, (char)0xBB};
  auto r = parseSocksRequest(v4 + "early");
  EXPECT_EQ(r.step, S::accepted);
  // 4 bytes of header, 4 of address and 2 of port; "early" lies beyond the length and stays
  // available as payload.
  EXPECT_EQ(r.length, 10u);
  EXPECT_EQ(r.target.host, "93.184.216.34");
  EXPECT_EQ(r.target.port, 443);
  // A name carries its length in front, 11 for "example.com", and has no closing zero.
  r = parseSocksRequest(std::string{5, 1, 0, 3, 11} + "example.com" + std::string{0, 80});
  EXPECT_EQ(r.target.host, "example.com");
  EXPECT_EQ(r.target.port, 80);
  r = parseSocksRequest(std::string{5, 1, 0, 4} + std::string(15, '\0') + std::string{1, 0, 22});
  EXPECT_EQ(r.target.host, "::1");
  EXPECT_EQ(parseSocksRequest(v4.substr(0, 9)).step, S::incomplete);
  r = parseSocksRequest(std::string{5, 2, 0, 1, 1, 2, 3, 4, 0, 80});
  EXPECT_EQ(r.step, S::refused);
  EXPECT_EQ(r.refusal, SocksReply::commandNotSupported);
  // An unknown address type is refused at once, though the request is short: without the type its
  // length cannot be known, and waiting for more would not help.
  r = parseSocksRequest(std::string{5, 1, 0, 9, 1, 2});
  EXPECT_EQ(r.refusal, SocksReply::addressTypeNotSupported);
  r = parseSocksRequest(std::string{5, 1, 0, 1, 1, 2, 3, 4, 0, 0});
  EXPECT_EQ(r.refusal, SocksReply::notAllowed);
  // The address and port after the code are all zeros, in the IPv4 form, so the reply is 10 bytes
  // long.
  EXPECT_EQ(socksReply(SocksReply::notAllowed), (std::string{5, 2, 0, 1, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace quelvo
