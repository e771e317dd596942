/*
 * Pins down how protocols are named and how names from outside turn into a protocol type: the
 * enum's own tables, the factory's aliases, service records and the JSON catalog. Text from the
 * backend is trimmed and lowercased before it is matched, and what cannot be matched gives an
 * empty result instead of an error. A resolved type does not mean it can run; the factory decides
 * that separately, and for the premium type it depends on what the daemon offered earlier in the
 * same process.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "models/vpn_protocol_catalog.h"
#include "models/vpn_protocol_type.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"

namespace quelvo {
namespace {

using T = VPNProtocolType;

// The table follows the enum's declaration order, and a row's index must equal the numeric value
// of its type. A new member therefore needs its row at the same position, or each later row fails
// too.
TEST(VPNProtocolType, MembersKeepTheirOrderWireNamesAndLabels) {
  struct Row {
    T type;
    const char* member;
    const char* wire;
    const char* label;
  };
  const Row rows[] = {
      {T::quelvo, "quelvo", "quelvo", "QuelvoVPN"},
      {T::quelvoKestrix, "quelvoKestrix", "quelvo-kestrix", "QuelvoVPN KESTRIX"},
      {T::wireguard, "wireguard", "wireguard", "WireGuard"},
      {T::socks5, "socks5", "socks5", "SOCKS5"},
      {T::vlessXhttp, "vlessXhttp", "vless-xhttp", "VLESS 2.0"},
      {T::shadowsocks, "shadowsocks", "shadowsocks", "Shadowsocks"},
      {T::outlineVpn, "outlineVpn", "outline-vpn", "Outline"},
      {T::vless, "vless", "vless", "VLESS"},
      {T::v2ray, "v2ray", "v2ray", "V2Ray"},
      {T::xray, "xray", "xray", "Xray"},
      {T::openvpn, "openvpn", "openvpn", "OpenVPN"},
      {T::hysteria, "hysteria", "hysteria", "Hysteria 2"},
      {T::lightway, "lightway", "lightway", "Lightway"},
      {T::strongswan, "strongswan", "strongswan", "IKEv2/IPsec (strongSwan server)"},
      {T::ikev2Ipsec, "ikev2Ipsec", "ikev2-ipsec", "IKEv2/IPsec"},
      {T::openconnect, "openconnect", "openconnect", "OpenConnect"},
      {T::softether, "softether", "softether", "SoftEther VPN"},
      {T::pptp, "pptp", "pptp", "PPTP"},
      {T::trustTunnel, "trustTunnel", "trusttunnel", "TrustTunnel"},
  };
  ASSERT_EQ(allVPNProtocolTypes().size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].member);
    EXPECT_EQ(allVPNProtocolTypes()[i], rows[i].type);
    EXPECT_EQ(static_cast<size_t>(rows[i].type), i);
    EXPECT_EQ(memberName(rows[i].type), rows[i].member);
    EXPECT_EQ(wireName(rows[i].type), rows[i].wire);
    EXPECT_EQ(displayLabel(rows[i].type), rows[i].label);
    EXPECT_EQ(vpnProtocolTypeFromMemberName(rows[i].member), rows[i].type);
  }
  EXPECT_EQ(toString(T::quelvoKestrix), "VPNProtocolType.quelvoKestrix");
  // Member names and wire names are separate sets: quelvoKestrix is accepted here, its wire form
  // quelvo-kestrix is not.
  EXPECT_EQ(vpnProtocolTypeFromMemberName("quelvo-kestrix"), std::nullopt);
}

// Names are matched after trimming and in any letter case. Near names can part ways: wg is
// wireguard, while awg2 and the amneziawg forms are quelvo, and softether-openvpn is softether,
// not openvpn.
TEST(VPNProtocolFactory, BackendNamesResolveThroughAliasesThenWireNames) {
  const std::pair<const char*, std::optional<T>> cases[] = {
      {"  wg  ", T::wireguard},
      {"AWG3", T::quelvo},
      {"awg2", T::quelvo},
      {"AmneziaWG-2", T::quelvo},
      {"amneziawg-3", T::quelvo},
      {"amnezia-awg2", T::quelvo},
      {"amneziawg3", T::quelvo},
      {"QuelvoVPN", T::quelvo},
      {"quelvo", T::quelvo},
      {"Hysteria 2", std::nullopt},  // a display label is no backend name
      {"hy2", T::hysteria},
      {"hysteria2", T::hysteria},
      {"hysteria", T::hysteria},
      {"vless-xhttp", T::vlessXhttp},
      {"vless-reality", T::vless},
      {"Quelvo-Kestrix", T::quelvoKestrix},
      {"pptp", T::pptp},
      {"lightway", T::lightway},
      {"open-vpn", T::openvpn},
      {"outline", T::outlineVpn},
      {"outline-vpn", T::outlineVpn},
      {"x-ray", T::xray},
      {"v2-ray", T::v2ray},
      {"shadow-socks", T::shadowsocks},
      {"ss", T::shadowsocks},
      {"ikev2", T::ikev2Ipsec},
      {"ipsec", T::ikev2Ipsec},
      {"strong-swan", T::strongswan},
      {"strongswan", T::strongswan},
      {"anyconnect", T::openconnect},
      {"open-connect", T::openconnect},
      {"softether-openvpn", T::softether},
      {"soft-ether", T::softether},
      {"socks", T::socks5},
      {"trust-tunnel", T::trustTunnel},
      {"trusttunnel", T::trustTunnel},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"tor", std::nullopt},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(VPNProtocolFactory::typeFromBackendName(name), expected);
  }
}

// The server implementation, given last, outranks the rest: openvpn run by softether is softether,
// and ikev2 run by strongswan is strongswan. Without it the identifier decides, and the second
// value is used when the identifier is unknown, as with custom-7 and wireguard.
TEST(VPNProtocolFactory, ServiceRecordsAreTypedByImplementationThenIdentifierThenName) {
  struct Case {
    ServiceProtocolIdentity record;
    std::optional<T> expected;
  };
  const Case cases[] = {
      {{"anything", "", "openvpn", "softether"}, T::softether},
      {{"softether", "", std::nullopt, std::nullopt}, T::softether},
      {{"strong-swan", "", std::nullopt, std::nullopt}, T::strongswan},
      {{"ikev2", "", "ikev2-ipsec", "strongswan"}, T::strongswan},
      {{"openvpn", "", "openvpn", std::nullopt}, T::openvpn},
      {{"custom-7", "wireguard", std::nullopt, std::nullopt}, T::wireguard},
      {{"custom-7", "mystery", std::nullopt, std::nullopt}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record.identifier);
    EXPECT_EQ(VPNProtocolFactory::typeFromServiceProtocol(c.record), c.expected);
  }
}

TEST(VPNProtocolFactory, RunsOnlyWhatThisDesktopSupports) {
  // The daemon's offer is static state, so one left by an earlier test in this process would make
  // the premium type supported and fail the loop below.
  LinuxDaemonVPNProtocol::resetProcessStateForTesting();
  const T unsupported[] = {
      T::openconnect, T::pptp,        T::lightway,     T::strongswan,
      T::ikev2Ipsec,  T::trustTunnel, T::quelvoKestrix};  // premium: not before the daemon offers
                                                          // it
  for (T t : unsupported) {
    SCOPED_TRACE(memberName(t));
    EXPECT_FALSE(VPNProtocolFactory::isProtocolSupportedOnCurrentPlatform(t));
    EXPECT_EQ(VPNProtocolFactory::createByType(t), nullptr);
  }
  EXPECT_FALSE(VPNProtocolFactory::isProtocolSupportedOnCurrentPlatform(std::nullopt));
  // This list of 12 and the 7 above together cover the 19 types of the member table, so a new type
  // belongs in one of them.
  const T supported[] = {T::quelvo,     T::wireguard,   T::openvpn, T::softether,
                         T::vless,      T::vlessXhttp,  T::xray,    T::v2ray,
                         T::outlineVpn, T::shadowsocks, T::socks5,  T::hysteria};
  for (T t : supported) {
    SCOPED_TRACE(memberName(t));
    auto engine = VPNProtocolFactory::createByType(t);
    // Must stop the test on null, since the checks below dereference the engine. They fix the
    // state of a new engine: no attempt counted, no service, no routes and no notice.
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->type(), t);
    EXPECT_EQ(engine->attemptCounter(), 0u);
    EXPECT_EQ(engine->serviceId(), std::nullopt);
    EXPECT_TRUE(engine->appRoutes().empty());
    EXPECT_EQ(engine->pendingBlockNotice(), nullptr);
  }
}

// Reading and canonicalising are two steps. fromJson drops just the entry that is no object, so a
// blank id and a second wireguard are still there; canonicalProtocols then removes both and fills
// in what the id implies.
TEST(VpnProtocolCatalog, ReadsLenientlyAndKeepsTheFirstEntryOfEachId) {
  const auto catalog = VpnProtocolCatalog::fromJson(nlohmann::json::parse(R"({
    "default_protocol_id": " WireGuard ",
    "protocols": [
      {"id": " WireGuard ", "available": true, "orderable": "true", "aliases": ["wg", null, 5]},
      "not an entry",
      {"id": "wireguard", "display_name": "Second"},
      {"id": "  "},
      {"id": "Strong-Swan", "display_name": " IKEv2 "},
      {"id": "softether", "client_protocol": " OpenVPN ", "ipv6_unsupported": true},
      {"id": "vless", "client_protocol": "vless", "server_implementation": "Xray"}
    ]})"));
  EXPECT_EQ(catalog.defaultProtocolId, "wireguard");
  // Seven entries minus the plain string leave 6; without the blank id and the repeated wireguard,
  // 4 remain in canonical below.
  ASSERT_EQ(catalog.protocols.size(), 6u);
  const auto& wg = catalog.protocols[0];
  EXPECT_EQ(wg.id, "wireguard");
  EXPECT_EQ(wg.displayName, "WireGuard");  // the id, case kept
  // The entry names no client protocol, so the id stands in for it, while a missing server
  // implementation stays empty.
  EXPECT_EQ(wg.clientProtocol, "wireguard");
  EXPECT_EQ(wg.serverImplementation, "");
  EXPECT_TRUE(wg.available);
  EXPECT_FALSE(wg.orderable);  // only the JSON value true counts
  // The null alias is dropped, but the number 5 is kept as text.
  EXPECT_EQ(wg.aliases, (std::vector<std::string>{"wg", "5"}));

  const auto canonical = catalog.canonicalProtocols();
  ASSERT_EQ(canonical.size(), 4u);
  // The first wireguard entry wins; had the later one replaced it, the name would be Second.
  EXPECT_EQ(canonical[0].displayName, "WireGuard");
  EXPECT_EQ(canonical[1].id, "strong-swan");
  EXPECT_EQ(canonical[1].displayName, "IKEv2");
  // The JSON gave neither of these two values; both follow from the id strong-swan.
  EXPECT_EQ(canonical[1].clientProtocol, "ikev2-ipsec");
  EXPECT_EQ(canonical[1].serverImplementation, "strongswan");
  EXPECT_TRUE(canonical[1].isStrongSwanIkeV2());
  EXPECT_EQ(VPNProtocolFactory::typeFromCatalogEntry(canonical[1]), T::strongswan);
  EXPECT_TRUE(canonical[2].isSoftEtherOpenVpn());
  EXPECT_TRUE(canonical[2].ipv6Unsupported);
  EXPECT_EQ(VPNProtocolFactory::typeFromCatalogEntry(canonical[2]), T::softether);
  EXPECT_EQ(canonical[3].serverImplementation, "xray");
  // The server implementation xray does not turn this entry into T::xray; it keeps the type of its
  // id, whereas softether and strongswan do decide the type.
  EXPECT_EQ(VPNProtocolFactory::typeFromCatalogEntry(canonical[3]), T::vless);

  // An object where the list should be, or an array at the top level, gives an empty catalog and
  // no exception.
  EXPECT_TRUE(VpnProtocolCatalog::fromJson(nlohmann::json::parse(R"({"protocols": {"id": "x"}})"))
                  .protocols.empty());
  EXPECT_TRUE(VpnProtocolCatalog::fromJson(nlohmann::json::array()).protocols.empty());
}

}  // namespace
}  // namespace quelvo
