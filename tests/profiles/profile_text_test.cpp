#include <gtest/gtest.h>

#include "profile_fixtures.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"

namespace quelvo {
namespace {

using F = VPNProtocolFactory;
using T = VPNProtocolType;
using namespace testing;

// Decoded profiles come back trimmed.
std::string chomp(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

const std::string kDescriptor =
    R"({"protocol":"quelvo-kestrix","profile_schema_version":1,"enrollment_required":true})";

TEST(ProfileText, ServiceAccessAndLegacyProfile) {
  const std::string profile = wireGuardProfile();
  const auto records =
      std::vector<ServiceProtocol>{record("wireguard", {{"peer_conf", b64(profile)}}),
                                   record("quelvo-kestrix", {{"config_json", b64(kDescriptor)}})};
  EXPECT_EQ(F::getConfigForService(service(records), T::wireguard), chomp(profile));
  EXPECT_EQ(F::getConfigForService(service(records), T::quelvoKestrix), kDescriptor);
  for (const char* tier : {"shared", "free"}) {
    EXPECT_EQ(F::getConfigForService(service(records, tier), T::wireguard), std::nullopt) << tier;
    EXPECT_EQ(F::getConfigForService(service(records, tier), T::quelvoKestrix), kDescriptor)
        << tier;
  }
  ActiveServiceFields corporate = service(records);
  corporate.access = "corporate";
  EXPECT_EQ(F::getConfigForService(ActiveService(corporate), T::wireguard), std::nullopt);

  const std::string legacy = wireGuardProfile("", "", "10.8.0.2");
  EXPECT_EQ(F::getConfigForService(service({}, "personal", b64(legacy)), T::wireguard),
            chomp(wireGuardProfile("", "", "10.8.0.2/32")));
  EXPECT_EQ(F::getConfigForService(service({}, "personal", b64("[Interface]\n")), T::wireguard),
            std::nullopt);
  EXPECT_EQ(F::getConfigForService(service({}, "personal", b64(wireGuardProfile("PostUp = id\n"))),
                                   T::wireguard),
            std::nullopt);
}

TEST(ProfileText, CandidatesInOrder) {
  auto peer = [](char seed) {
    return "[Interface]\nPrivateKey = " + wgKey(seed) +
           "\nAddress = 10.8.0.2/32\n[Peer]\nPublicKey = " + wgKey('b') +
           "\nEndpoint = 203.0.113.1:51820\nAllowedIPs = ::/0";
  };
  const ServiceProtocol numbered =
      record("wireguard", {{"client_conf", b64(peer('c'))},
                           {"peer_conf", b64(peer('p'))},
                           {"peer10_conf", b64(peer('x'))},
                           {"peer99999999999999999999_conf", b64(peer('o'))},
                           {"peer0_conf", b64(peer('z'))},
                           {"peer2_conf", b64(peer('2'))},
                           {"peer1_conf", " "},
                           {"peer01_conf", b64(peer('1'))},
                           {"Peer3_conf", b64(peer('3'))}});
  EXPECT_EQ(F::_orderedPeerConfigArtefacts(numbered),
            (std::vector<std::string>{b64(peer('1')), b64(peer('2')), b64(peer('x')),
                                      b64(peer('p')), b64(peer('c'))}));

  // A refused first candidate moves on, a hook included; a record with nothing usable lets the next
  // record of the type answer.
  const ServiceProtocol secondPasses = record(
      "wireguard",
      {{"peer1_conf", b64(wireGuardProfile("PreUp = id\n"))}, {"peer2_conf", b64(peer('2'))}});
  EXPECT_EQ(F::getConfigFromProtocol(secondPasses, T::wireguard), peer('2'));
  const auto svc = service({record("wireguard", {{"peer1_conf", b64("not a profile")}}),
                            record("vless", {{"client_url_txt", b64("vless://x")}}),
                            record("wireguard", {{"peer1_conf", b64(peer('9'))}})});
  EXPECT_EQ(F::getConfigForService(svc, T::wireguard), peer('9'));

  // Hysteria-style rows take the first kind holding anything, decoded or nothing.
  const auto hysteria = [](ServiceProtocol::Artefacts artefacts) {
    return F::getConfigForService(service({record("hysteria2", std::move(artefacts))}),
                                  T::hysteria);
  };
  EXPECT_EQ(hysteria({{"return_txt", b64("later")}, {"client_url_txt", "%%%"}}), std::nullopt);
  EXPECT_EQ(hysteria({{"return_txt", b64("later")},
                      {"client_url_txt", "  "},
                      {"client_key_txt", b64("hy2://k")}}),
            "hy2://k");

  ServiceProtocol softether =
      record("openvpn", {{"client_ovpn", b64("client\nremote vpn.example 1194\n")}});
  softether.serverImplementation = "softether";
  EXPECT_EQ(F::getConfigFromProtocol(softether, T::openvpn), std::nullopt);
  EXPECT_FALSE(F::isValidConfigForProtocol(T::lightway, "anything"));
  EXPECT_TRUE(F::isValidConfigForProtocol(T::quelvoKestrix, kDescriptor));
}

TEST(ProfileText, Base64Decoding) {
  EXPECT_EQ(F::decodeBase64ToString(" " + b64("  hello \n") + " "), "hello");
  EXPECT_EQ(F::decodeBase64ToString("aGVsbG8"), "hello") << "padding supplied";
  EXPECT_EQ(F::decodeBase64ToString(base64Encode("\xfb\xff?", Base64Alphabet::urlSafe)),
            std::nullopt)
      << "URL-safe decodes, but these bytes are not UTF-8";
  EXPECT_EQ(F::decodeBase64ToString(base64Encode("a?>b", Base64Alphabet::urlSafe)), "a?>b");
  EXPECT_EQ(F::decodeBase64ToString("aGVs\nbG8="), std::nullopt);
  EXPECT_EQ(F::decodeBase64ToString(b64("   ")), "");
  EXPECT_EQ(F::decodeBase64ToString(std::nullopt), std::nullopt);
  EXPECT_EQ(F::decodeBase64ToString("\xef\xbb\xbf "), std::nullopt);
}

TEST(ProfileText, WireGuardAddressesGolden) {
  EXPECT_EQ(
      F::normalizeWireGuardAddresses("[Interface]\n  address=10.8.0.2, fd00::2 \nDNS = 1.1.1.1\n"
                                     "[Peer]\nAllowedIPs = 0.0.0.0/0\n"),
      "[Interface]\n  address=10.8.0.2/32, fd00::2/128\nDNS = 1.1.1.1\n[Peer]\nAllowedIPs = "
      "0.0.0.0/0, ::/0\n");
  const std::string unchanged =
      "[Interface]\nAddress = 10.8.0.2/24\n[Peer]\nAllowedIPs = 0.0.0.0/0, ::/0\nAddress = "
      "10.9.0.1\n";
  EXPECT_EQ(F::normalizeWireGuardAddresses(unchanged), unchanged);
  EXPECT_EQ(F::normalizeWireGuardAddresses("[Peer]\nAllowedIPs = 10.0.0.0/8\nAllowedIPs =\n"),
            "[Peer]\nAllowedIPs = 10.0.0.0/8, ::/0\nAllowedIPs =\n");
  const std::string crlf =
      "[Interface]\r\nAddress = 10.8.0.2\r\n[Peer]\r\nAllowedIPs = 0.0.0.0/0\r\n";
  EXPECT_EQ(F::normalizeWireGuardAddresses(crlf), crlf);
}

TEST(ProfileText, OpenVpnMtuGolden) {
  EXPECT_EQ(F::applyMobileSafeOpenVpnMtu("client\ntun-mtu 1400"),
            "client\ntun-mtu 1400\nmssfix 1300\n");
  const std::string both = "client\r\nTUN-MTU 1400\r\nmssfix 1200\r\n";
  EXPECT_EQ(F::applyMobileSafeOpenVpnMtu(both), both);
  EXPECT_EQ(F::applyMobileSafeOpenVpnMtu("<ca>\ntun-mtu 1400\n</ca>\n--tun-mtu 1400\n# mssfix 1\n"),
            "<ca>\ntun-mtu 1400\n</ca>\n--tun-mtu 1400\n# mssfix 1\ntun-mtu 1300\nmssfix 1300\n");
  EXPECT_EQ(F::_withMobileSafeMtu(T::wireguard, "x"), "x");
}

}  // namespace
}  // namespace quelvo
