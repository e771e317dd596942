// Protocol status per record, the reinstall list, catalogue sets and the files a user may save.
#include "services/my_vpn/protocols/protocol_status.h"

#include <gtest/gtest.h>

#include "foundation/base64.h"
#include "models/vpn_protocol_catalog.h"
#include "profile_fixtures.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"

namespace quelvo {
namespace {

using F = VPNProtocolFactory;
using T = VPNProtocolType;
using S = ServiceProtocolStatus;
using namespace testing;

std::vector<std::string> kindsOf(const std::vector<ProtocolArtifact>& artifacts) {
  std::vector<std::string> out;
  for (const auto& a : artifacts) out.push_back(a.kind);
  return out;
}

ServiceProtocol withBundle(const std::string& id, const std::string& version) {
  ServiceProtocol p = record(id, {});
  ProtocolArtifact a = *ProtocolArtifact::fromLegacy("client_url_txt", b64("x"));
  a.legacy = false;
  a.schemaVersion = version;
  a.sha256 = std::string(64, '0');  // does not match
  p.clientArtifactBundle = ProtocolArtifactBundle{version, {a}};
  return p;
}

TEST(ProtocolStatus, RulesApplyInOrder) {
  const std::string lightwayYaml = "server: vpn.example.com:443\nmode: udp\nuser: u\npassword: p\n";
  ServiceProtocol lightway =
      record("lightway", {{"client_yaml", b64(lightwayYaml)}, {"ca_cert", b64(kCertificateA)}});
  lightway.clientProtocol = "lightway";
  const ServiceProtocol wg = record("wireguard", {{"peer_conf", b64(wireGuardProfile())}});
  const ServiceProtocol pptp = record("pptp", {{"client_conf", b64("noauth")}});
  const ServiceProtocol empty = record("vless", {});
  const ServiceProtocol announced = [] {
    ServiceProtocol p = record("openvpn", {});
    p.artefactKinds = {"client_ovpn"};
    return p;
  }();
  ActiveServiceFields f = service({wg, lightway, pptp, empty, announced});
  f.selectedProtocolId = "vless";
  const ActiveService svc(f);
  struct Case {
    const char* name;
    ServiceProtocol record;
    S status;
  };
  const Case cases[] = {
      {"configured and runs here", wg, S::ready},
      {"configured, external client", lightway, S::manual},
      {"pptp even when its files verify", pptp, S::deprecated},
      {"bundle of an unknown version", withBundle("vless", "2"), S::updateRequired},
      {"bundle whose digest fails", withBundle("vless", "1"), S::unavailable},
      {"announced kinds only", announced, S::manual},
      {"the service's own protocol, still empty", empty, S::configuring},
      {"any other empty record", record("trojan-less", {}), S::unavailable},
  };
  for (const auto& c : cases) {
    const auto type = F::typeFromServiceProtocol(c.record).value_or(T::xray);
    EXPECT_EQ(serviceProtocolStatus(svc, type, c.record), c.status) << c.name;
  }
  EXPECT_EQ(protocolStatusLabelKey(S::ready), "protocol_connect_in_app");
  EXPECT_EQ(protocolStatusLabelKey(S::manual), "protocol_external_client");
  EXPECT_EQ(kindsOf(F::exportableArtifactsForProtocol(lightway, T::lightway)),
            (std::vector<std::string>{"client_yaml", "ca_cert"}));
}

TEST(ProtocolStatus, ReinstallListAndCatalogueSets) {
  const ServiceProtocol wg = record("wireguard", {{"peer_conf", b64(wireGuardProfile())}});
  const std::set<std::string> offered{"wireguard", "vless", "pptp"};
  EXPECT_EQ(reinstallRequiredProtocols(service({wg}), offered), (std::vector<T>{T::vless}));
  EXPECT_TRUE(reinstallRequiredProtocols(service({wg}), {}).empty());
  for (const char* access : {"guest", "corporate", "external"}) {
    ActiveServiceFields f = service({wg});
    f.access = access;
    EXPECT_TRUE(reinstallRequiredProtocols(ActiveService(f), offered).empty()) << access;
  }
  ActiveServiceFields summary = service({wg});
  summary.configurationSummary = true;
  EXPECT_TRUE(reinstallRequiredProtocols(ActiveService(summary), offered).empty());

  auto entry = [](std::string id, bool available, bool orderable, bool noIpv6,
                  std::string server = "") {
    VpnProtocolDefinition d;
    d.id = std::move(id);
    d.clientProtocol = d.id;
    d.serverImplementation = std::move(server);
    d.available = available;
    d.orderable = orderable;
    d.ipv6Unsupported = noIpv6;
    return d;
  };
  const std::vector<VpnProtocolDefinition> catalogue{
      entry("openvpn", true, true, false, "softether"), entry("vless", true, false, true),
      entry("wireguard", true, true, false), entry("carrier-pigeon", true, true, true)};
  EXPECT_EQ(catalogAvailableIds(catalogue), (std::set<std::string>{"softether", "wireguard"}));
  EXPECT_EQ(catalogIpv6UnsupportedIds(catalogue), (std::set<std::string>{"vless"}));
}

// A PNG header of a 1x1 image: enough for an artifact to verify.
const std::string kPng =
    std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01", 24) + std::string(9, '\0');

TEST(ProtocolStatus, ExportableArtifacts) {
  const ServiceProtocol wg = record("wireguard", {{"peer1_conf", b64(wireGuardProfile())},
                                                  {"peer1_png", b64(kPng)},
                                                  {"client_conf", b64(wireGuardProfile())},
                                                  {"return_txt", b64("x")},
                                                  {"peer12_conf", b64(wireGuardProfile())}});
  EXPECT_EQ(kindsOf(F::exportableArtifactsForProtocol(wg, T::wireguard)),
            (std::vector<std::string>{"peer1_conf", "peer1_png", "client_conf", "peer12_conf"}));

  const std::string safe = openVpnProfile();
  const std::string unsafe = openVpnProfile("up /bin/sh\n");
  const ServiceProtocol onlyUnsafe =
      record("openvpn", {{"client_ovpn", b64(unsafe)}, {"ca_crt", b64(kCertificateA)}});
  EXPECT_TRUE(F::exportableArtifactsForProtocol(onlyUnsafe, T::openvpn).empty());
  const ServiceProtocol mixed = record(
      "openvpn",
      {{"client_ovpn", b64(unsafe)}, {"client_conf", b64(safe)}, {"ca_crt", b64(kCertificateA)}});
  EXPECT_EQ(kindsOf(F::exportableArtifactsForProtocol(mixed, T::openvpn)),
            (std::vector<std::string>{"client_conf", "ca_crt"}));

  ServiceProtocol softether =
      record("openvpn", {{"vpn_ovpn", b64(safe)}, {"ca_crt", b64(kCertificateA)}});
  softether.serverImplementation = "softether";
  EXPECT_TRUE(F::exportableArtifactsForProtocol(softether, T::openvpn).empty());
  EXPECT_EQ(kindsOf(F::exportableArtifactsForProtocol(softether, T::softether)),
            (std::vector<std::string>{"vpn_ovpn", "ca_crt"}));

  const ServiceProtocol premium = record("quelvo-kestrix", {{"config_json", b64("{}")}});
  EXPECT_TRUE(F::exportableArtifactsForProtocol(premium, T::quelvoKestrix).empty());
}

}  // namespace
}  // namespace quelvo
