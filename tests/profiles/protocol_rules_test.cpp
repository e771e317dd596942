// OpenVPN, SoftEther, IKEv2, Lightway and TrustTunnel profile rules.
#include <gtest/gtest.h>

#include "foundation/base64.h"
#include "profile_fixtures.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"

namespace quelvo {
namespace {

using F = VPNProtocolFactory;
using T = VPNProtocolType;
using namespace testing;

TEST(OpenVpnRules, TheSafeProfileRuleAdmitsOnlyItsClosedList) {
  const std::string base = openVpnProfile();
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {"minimal inline profile", base, true},
      {"CRLF lines", "client\r\ndev TUN3\r\nremote 203.0.113.1 443 tcp-client\r\n", true},
      {"dashed remote counts", "client\ndev tap0\n--remote h.example.com 1194\n", true},
      {"remote with udp6", "tls-client\ndev tun\nremote h 1194 udp6\n", true},
      {"a line of a vertical tab", "client\ndev tun\nremote h 1194\n\v\n", true},
      {"inline ca line", openVpnProfile("ca [inline]\ntls-auth [INLINE] 1\n"), true},
      {"values and shapes",
       openVpnProfile("redirect-gateway def1\nsetenv opt block-outside-dns\nsetenv "
                      "FORWARD_COMPATIBLE 1\ncomp-lzo\nkey-direction 1\nremote-cert-tls server\n"
                      "# up /bin/sh\n; script-security 2\n"),
       true},
      {"no client", "dev tun\nremote h 1194\n", false},
      {"no device", "client\nremote h 1194\n", false},
      {"no remote", "client\ndev tun\n", false},
      {"block never closed", "client\ndev tun\nremote h 1194\n<key>\nx\n", false},
      {"ca from a file", openVpnProfile("ca ca.crt\n"), false},
      {"tls-auth direction 2", openVpnProfile("tls-auth [inline] 2\n"), false},
      {"tls-crypt with a direction", openVpnProfile("tls-crypt [inline] 1\n"), false},
      {"two ca blocks", base + "<ca>\n" + kCertificateA + "</ca>\n", false},
      {"connection block", base + "<connection>\nremote h 1\n</connection>\n", false},
      {"stray closing line", base + "</ca>\n", false},
      {"auth-user-pass", openVpnProfile("auth-user-pass\n"), false},
      {"script-security", openVpnProfile("script-security 2\n"), false},
      {"up", openVpnProfile("up /bin/sh\n"), false},
      {"log", openVpnProfile("log /tmp/x\n"), false},
      {"flag with an argument", openVpnProfile("persist-key yes\n"), false},
      {"value directive without one", openVpnProfile("redirect-gateway\n"), false},
      {"setenv in lower case", openVpnProfile("setenv forward_compatible 1\n"), false},
      {"remote without port", "client\ndev tun\nremote h\n", false},
      {"remote with four words", "client\ndev tun\nremote h 1194 udp x\n", false},
      {"remote port 70000", "client\ndev tun\nremote h 70000\n", false},
      {"device tun-x", "client\ndev tunx\nremote h 1194\n", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(F::_isValidSafeOpenVpnProfile(c.text), c.accepted) << c.name;
  }
}

TEST(OpenVpnRules, PemCertificatesMustLoadAndStandAlone) {
  const std::string two = kCertificateA + "\n\n" + kCertificateB;
  EXPECT_TRUE(F::_isValidPemCertificate(kCertificateA));
  EXPECT_TRUE(F::_isValidPemCertificate(two));
  EXPECT_FALSE(F::_isValidPemCertificate("subject=x\n" + kCertificateA));
  EXPECT_FALSE(F::_isValidPemCertificate(kCertificateA +
                                         "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE "
                                         "KEY-----\n"));
  EXPECT_FALSE(F::_isValidPemCertificate("-----BEGIN CERTIFICATE-----\n" +
                                         base64Encode(std::string(40, 'x')) +
                                         "\n-----END CERTIFICATE-----\n"))
      << "under 64 bytes";
  EXPECT_FALSE(F::_isValidPemCertificate("-----BEGIN CERTIFICATE-----\n" +
                                         base64Encode(std::string(300, 'x')) +
                                         "\n-----END CERTIFICATE-----\n"))
      << "not X.509";
}

ServiceProtocol typed(const std::string& id, const std::string& client,
                      std::optional<std::string> server, ServiceProtocol::Artefacts artefacts) {
  ServiceProtocol p = record(id, std::move(artefacts));
  p.clientProtocol = client;
  p.serverImplementation = std::move(server);
  return p;
}

TEST(OtherRules, IkeV2CredentialsAndLightwayConfigurations) {
  struct Case {
    std::string json;
    bool accepted;
  };
  const std::string ok = R"("password": "p", "server": "vpn.example.com", "psk": "k")";
  const Case ike[] = {
      {R"({"username": "u", )" + ok + "}", true},
      {R"({"user": "u", "ports": null, )" + ok + "}", true},
      {R"({"username": "u", "ports": "500/udp, 4500/udp", )" + ok + "}", true},
      {R"({"username": "u", "user": "v", )" + ok + "}", false},
      {R"({"password": "p", "server": "vpn.example.com", "psk": "k"})", false},
      {R"({"username": "u", "extra": 1, )" + ok + "}", false},
      {R"({"username": "u", "ports": 500, )" + ok + "}", false},
      {R"({"username": "u", "ports": "500/tcp", )" + ok + "}", false},
      {R"({"username": "u", "password": "p", "server": "bad_host", "psk": "k"})", false},
      {"[1]", false},
  };
  for (const auto& c : ike)
    EXPECT_EQ(F::_isValidIkeV2CredentialsJson(c.json), c.accepted) << c.json;

  const std::string lightway =
      "server: vpn.example.com:443\nmode: udp\nuser: 'me'\npassword: \"pw\"\n";
  const Case lines[] = {
      {lightway, true},
      {"# comment\n" + lightway, true},
      {lightway + "extra: 1\n", false},
      {lightway + "user: again\n", false},
      {"server: h:443\nmode: tcp\nuser: u\npassword: p\n", false},
      {"server: vpn.example.com\nmode: udp\nuser: u\npassword: p\n", false},
      {"server: h:443\nmode: udp\nuser: ''\npassword: p\n", false},
      {"server: h:443\nmode: udp\nuser: u\npassword:\n", false},
  };
  for (const auto& c : lines) EXPECT_EQ(F::_isValidLightwayConfig(c.json), c.accepted) << c.json;

  // Lightway needs its CA certificate beside the configuration; the configuration is the text.
  const auto lw = [&](ServiceProtocol::Artefacts a) {
    return F::getConfigFromProtocol(typed("lightway", "lightway", std::nullopt, std::move(a)),
                                    T::lightway);
  };
  EXPECT_EQ(lw({{"client_yaml", b64(lightway)}, {"ca_crt", b64(kCertificateA)}}),
            lightway.substr(0, lightway.size() - 1));
  EXPECT_EQ(lw({{"client_yaml", b64(lightway)}}), std::nullopt);

  const auto ikeRecord = typed("strongswan", "ikev2-ipsec", "strongswan",
                               {{"credentials_json", b64(R"({"username": "u", )" + ok + "}")}});
  EXPECT_TRUE(F::getConfigFromProtocol(ikeRecord, T::strongswan));
  auto wrongServer = ikeRecord;
  wrongServer.serverImplementation = "libreswan";
  EXPECT_FALSE(F::_validatedIkeV2Artifact(wrongServer));
}

TEST(OtherRules, SoftEtherTakesTheFirstSafeOvpnArtifact) {
  const std::string safe = openVpnProfile();
  const auto se = typed("openvpn", "openvpn", "softether",
                        {{"client_conf", b64(safe)},
                         {"a_ovpn", b64(openVpnProfile("up /bin/sh\n"))},
                         {"b_ovpn", b64(safe)}});
  ASSERT_EQ(F::typeFromServiceProtocol(se), T::softether);
  const auto text = F::getConfigForService(service({se}), T::softether);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, F::applyMobileSafeOpenVpnMtu(safe.substr(0, safe.size() - 1)));
  EXPECT_EQ(F::getConfigFromProtocol(se, T::openvpn), std::nullopt);
}

std::string varint(uint64_t v) {
  if (v < 64) return std::string(1, char(v));
  return std::string{char(0x40 | (v >> 8)), char(v & 0xff)};
}

std::string ttRecord(uint64_t tag, const std::string& value) {
  return varint(tag) + varint(value.size()) + value;
}

TEST(TrustTunnelConfig, TomlSubsetAndDeepLinks) {
  const std::string toml =
      "[endpoint]\nhostname = \"vpn.example.com\"\naddresses = [\"\", \"203.0.113.1:443\"]\n"
      "username = \"me\"\n# password = \"no\"\npassword = \"pw\"\n";
  EXPECT_TRUE(F::trustTunnelConfigFromRaw(toml));
  struct Case {
    const char* name;
    std::string text;
  };
  const Case refused[] = {
      {"multi-line array",
       "hostname = \"h\"\naddresses = [\n\"203.0.113.1:443\"\n]\nusername = \"u\"\npassword = "
       "\"p\"\n"},
      {"capital Hostname",
       "Hostname = \"h\"\naddresses = [\"a\"]\nusername = \"u\"\npassword = \"p\"\n"},
      {"multi-line password hides its lines",
       "addresses = [\"a\"]\nusername = \"u\"\npassword = \"\"\"\nhostname = \"h\"\n\"\"\"\n"},
      {"no equals sign", "hostname"},
  };
  for (const auto& c : refused) EXPECT_FALSE(F::trustTunnelConfigFromRaw(c.text)) << c.name;

  const std::string records = ttRecord(1, "vpn.example.com") + ttRecord(3, "skip") +
                              ttRecord(2, "203.0.113.1:443") + ttRecord(5, "me") +
                              ttRecord(6, std::string("p\xff") + std::string(70, 'w'));
  const std::string payload = base64Encode(records, Base64Alphabet::urlSafe, false);
  EXPECT_TRUE(F::trustTunnelConfigFromRaw("tt://?" + payload)) << "lenient UTF-8, long length";
  EXPECT_TRUE(F::trustTunnelConfigFromRaw("tt://" + payload));
  EXPECT_FALSE(F::trustTunnelConfigFromRaw("tt://?"));
  EXPECT_FALSE(F::trustTunnelConfigFromRaw("tt://" + base64Encode(records + "\x41")))
      << "a two-byte varint cut after its first byte";
  EXPECT_FALSE(F::trustTunnelConfigFromRaw(
      "tt://" + base64Encode(ttRecord(1, "h") + ttRecord(5, "u") + ttRecord(6, "p"))))
      << "no address";
  EXPECT_EQ(F::_readTrustTunnelVarInt(std::string("\xc0\0\0\0\0\0\0\x05", 8), 0),
            std::make_pair(size_t{8}, uint64_t{5}));

  // The stored text is what the daemon gets.
  const auto svc = service({record("trusttunnel", {{"client_url_txt", b64("tt://" + payload)}})});
  EXPECT_EQ(F::getConfigForService(svc, T::trustTunnel), "tt://" + payload);
}

}  // namespace
}  // namespace quelvo
