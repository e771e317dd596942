#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "profile_fixtures.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"

namespace quelvo {
namespace {

using F = VPNProtocolFactory;
using namespace testing;

struct ProfileCase {
  const char* name;
  std::string text;
  bool wireGuard;
  bool quelvo;
};

TEST(WireGuardRules, ProfilesTable) {
  const std::string q = quelvoProfile();
  const std::vector<ProfileCase> cases = {
      {"plain wireguard", wireGuardProfile(), true, false},
      {"quelvo baseline", q, true, true},
      {"crlf lines",
       [&] {
         std::string t;
         for (char c : q) t += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return t;
       }(),
       true, true},
      {"no endpoint",
       "[Interface]\nPrivateKey = " + wgKey('a') +
           "\nAddress = 10.8.0.2\n[Peer]\nPublicKey = " + wgKey('b') + "\nAllowedIPs = 0.0.0.0/0\n",
       false, false},
      {"second peer without key",
       wireGuardProfile("", "[Peer]\nEndpoint = 203.0.113.2:1\nAllowedIPs = 0.0.0.0/0\n"), false,
       false},
      {"setting before header ignored", "PrivateKey = bogus\n" + wireGuardProfile(), true, false},
      {"mixed case section and key",
       "[interface]\nprivatekey = " + wgKey('a') +
           "\nADDRESS = 10.8.0.2, fd00::2/128\n[PEER]\n"
           "publickey = " +
           wgKey('b') + "\nendpoint = [2001:db8::1]:51820\nallowedips = ::/0\n",
       true, false},
      {"allowed ips trailing comma", wireGuardProfile("", "AllowedIPs = 0.0.0.0/0,\n"), false,
       false},
      {"ipv4 /33", wireGuardProfile("", "AllowedIPs = 10.0.0.0/33\n"), false, false},
      {"unbracketed ipv6 endpoint", wireGuardProfile("", "Endpoint = 2001:db8::1:51820\n"), false,
       false},
      {"url-safe key",
       wireGuardProfile(
           "", "PresharedKey = " + base64Encode(std::string(32, '\xfb'), Base64Alphabet::urlSafe) +
                   "\n"),
       true, false},
      // Settings the daemon must never act on: refused in any case and any section.
      {"postup lower case", wireGuardProfile("postup = iptables -F\n"), false, false},
      {"TABLE in peer", quelvoProfile("", "TABLE = 1234\n"), false, false},
      {"SaveConfig in other section", q + "[Extra]\nSaveConfig = true\n", false, false},
      {"hook in quelvo interface", quelvoProfile("PreDown = rm -rf /\n"), false, false},
      // Obfuscation parameters.
      {"s1 11", quelvoProfile("S1 = 11\n"), true, false},
      {"s1 12", quelvoProfile("S1 = 12\n"), true, true},
      {"s1 12 with s2 68", quelvoProfile("S1 = 12\nS2 = 68\n"), true, false},
      {"h1 5 with h2 5-10", quelvoProfile("H1 = 5\nH2 = 5-10\n"), true, false},
      {"range 10-5", quelvoProfile("H3 = 10-5\n"), true, false},
      {"header above 32 bits", quelvoProfile("H4 = 4294967296\n"), true, false},
      {"j1 with a value", quelvoProfile("J1 = <b 0x01>\n"), true, false},
      {"itime in peer", quelvoProfile("", "itime = 5\n"), true, false},
      {"j1 without a value", quelvoProfile("J1 =\n"), true, true},
      {"jmin without jmax", quelvoProfile("Jmin = 10\n"), true, false},
      {"jmin equals jmax", quelvoProfile("Jmin = 10\nJmax = 10\n"), true, true},
      {"randomtrailers yes", quelvoProfile("RandomTrailers = yes\n"), true, false},
      {"disablecookies OFF", quelvoProfile("DisableCookies = OFF\n"), true, true},
      {"keepalive range", quelvoProfile("", "PersistentKeepalive = 10-20\n"), true, true},
      {"keepalive 70000", quelvoProfile("", "PersistentKeepalive = 70000\n"), true, false},
      {"header protection key url-safe",
       quelvoProfile("HeaderProtectionKey = " +
                     base64Encode(std::string(32, '\xfb'), Base64Alphabet::urlSafe) + "\n"),
       true, false},
      {"packet template", quelvoProfile("I1 = <b 0xab><r 16> <t>\n"), true, true},
      {"packet template upper-case tag", quelvoProfile("I1 = <R 16>\n"), true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(F::isValidWireGuardConfig(c.text), c.wireGuard) << c.name;
    EXPECT_EQ(F::isValidQuelvoConfig(c.text), c.quelvo) << c.name;
  }
  EXPECT_FALSE(F::isValidWireGuardConfig(std::nullopt));
  EXPECT_FALSE(F::isValidQuelvoConfig(" \n"));
}

TEST(WireGuardRules, HostsEndpointsAndKeys) {
  const std::string label63(63, 'a');
  const std::string host253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  ASSERT_EQ(host253.size(), 253u);
  struct HostCase {
    std::string host;
    bool valid;
  };
  for (const auto& [host, valid] : std::vector<HostCase>{{host253, true},
                                                         {host253 + ".", true},
                                                         {host253 + "b", false},
                                                         {"a..b", false},
                                                         {".a", false},
                                                         {"under_score.example", false},
                                                         {"-a.example", false},
                                                         {"123.example", true},
                                                         {"fe80::1%eth0", false},
                                                         {"2001:db8::1", true},
                                                         {"", false}}) {
    EXPECT_EQ(F::_isValidHost(host), valid) << host;
  }
  for (const auto& [endpoint, valid] : std::vector<HostCase>{{"[2001:db8::1]:51820", true},
                                                             {"2001:db8::1:51820", false},
                                                             {"[10.0.0.1]:1", false},
                                                             {"vpn.example:0", false},
                                                             {"vpn.example:65536", false},
                                                             {"vpn.example:65535", true},
                                                             {"[::1]:", false},
                                                             {":80", false},
                                                             {"vpn.example:", false}}) {
    EXPECT_EQ(F::_isValidEndpoint(endpoint), valid) << endpoint;
  }
  const std::string urlSafe = base64Encode(std::string(32, '\xfb'), Base64Alphabet::urlSafe);
  ASSERT_NE(urlSafe.find_first_of("-_"), std::string::npos);
  EXPECT_TRUE(F::_isValidWireGuardKey(urlSafe));
  EXPECT_FALSE(F::_isWireGuardKey(urlSafe));
  const std::string unpadded = wgKey('k').substr(0, 43);
  EXPECT_TRUE(F::_isValidWireGuardKey(unpadded)) << "padding is supplied";
  EXPECT_FALSE(F::_isWireGuardKey(unpadded));
  EXPECT_FALSE(F::_isValidWireGuardKey(wgKey('k').substr(0, 42)));
  EXPECT_TRUE(F::_isWireGuardKey(" " + wgKey('k') + " "));

  EXPECT_TRUE(F::_validPortValue(nlohmann::json(443)));
  EXPECT_TRUE(F::_validPortValue(nlohmann::json("443")));
  EXPECT_FALSE(F::_validPortValue(nlohmann::json(443.5)));
  EXPECT_FALSE(F::_validPortValue(nlohmann::json()));
  EXPECT_FALSE(F::_isNonBlankString(nlohmann::json(" \xef\xbb\xbf")));
  EXPECT_TRUE(F::_isValidHostValue(nlohmann::json("vpn.example")));
}

TEST(WireGuardRules, NumbersAndRanges) {
  EXPECT_EQ(F::_parseUnsigned(" 65535 ", 65535), 65535u);
  EXPECT_FALSE(F::_parseUnsigned("65536", 65535));
  EXPECT_FALSE(F::_parseUnsigned("+1", 65535));
  EXPECT_FALSE(F::_parseUnsigned("\xd9\xa3", 65535)) << "only ASCII digits";
  EXPECT_FALSE(F::_parseUnsigned("99999999999999999999999", UINT64_MAX));
  EXPECT_EQ(F::_parseHeaderRange("5"), (HeaderRange{5, 5}));
  EXPECT_EQ(F::_parseHeaderRange("1 - 4"), (HeaderRange{1, 4}));
  EXPECT_FALSE(F::_parseHeaderRange("4-1"));
  EXPECT_FALSE(F::_parseHeaderRange("1-4-5"));
  EXPECT_FALSE(F::_isValidCpsPacket("<b 0x>"));
  EXPECT_FALSE(F::_isValidCpsPacket("<r 12345>"));
  EXPECT_FALSE(F::_isValidCpsPacket("<t> x"));
  EXPECT_FALSE(F::_isValidCpsPacket("<t><"));
  EXPECT_TRUE(F::_isValidCpsPacket("<rc 9999><rd 1>"));
}

}  // namespace
}  // namespace quelvo
