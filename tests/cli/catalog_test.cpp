// Protocol names as users and the backend spell them.
#include "internal/catalog/catalog.h"

#include <gtest/gtest.h>

using namespace quelvovpn;

// Checks the protocol table and the lookups over it: Resolve takes one spelling to one row or
// null, ResolveBackend takes a backend name to a whole family of rows, and PeerConfKinds picks and
// orders profile names. The tests compare the Name of the rows found, so renaming or reordering a
// row shows up here.
TEST(Catalogue, ResolvesNamesAliasesExtraSpellingsAndTitles) {
  const std::pair<const char*, const char*> cases[] = {
      {"Hysteria 2", "hysteria"},
      {"hysteria_2", "hysteria"},
      {"HY2", "hysteria"},
      {"hy2", "hysteria"},
      {"kestrix", "quelvo-kestrix"},
      {"quelvokestrix", "quelvo-kestrix"},
      {"AmneziaWG-2", "quelvo"},
      {"  WG ", "wireguard"},
      {"vless2", "vless-xhttp"},
      {"VLESS 2.0", "vless-xhttp"},
      {"vless-2.0", "vless-xhttp"},
      {"vlessxhttp", "vless-xhttp"},
      {"IKEv2/IPsec", "ikev2-ipsec"},
      {"strongSwan", "strongswan"},
      {"outlinevpn", "outline-vpn"},
      {"open_vpn", "openvpn"},
      {"vless-reality", "vless"},
      {"quelvovpn", "quelvo"},
  };
  for (const auto& [in, want] : cases) {
    const auto* p = catalog::Resolve(in);
    ASSERT_NE(p, nullptr) << in;
    EXPECT_EQ(p->Name, want) << in;
  }
  // Near misses stay unknown: "hysteria3" isn't matched by its beginning.
  for (const char* unknown : {"", "vmess", "hysteria3", "wire guard x"})
    EXPECT_EQ(catalog::Resolve(unknown), nullptr) << unknown;
}

TEST(Catalogue, TableHasSixteenRowsInOrderWithTheirEngines) {
  const auto& rows = catalog::All();
  ASSERT_EQ(rows.size(), 16u);
  EXPECT_EQ(rows.front().Name, "quelvo-kestrix");
  EXPECT_EQ(rows.front().Order, -1);
  EXPECT_EQ(rows.back().Name, "openconnect");
  EXPECT_EQ(rows.back().Engine, "");
  // Order starts at -1, so row i holds i - 1 and the last of the 16 rows holds 14.
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i].Order, static_cast<int>(i) - 1);
}

TEST(Catalogue, BackendFamiliesAndPeerProfileOrder) {
  auto names = [](const std::vector<const catalog::Protocol*>& rows) {
    std::vector<std::string> out;
    for (auto* r : rows) out.push_back(r->Name);
    return out;
  };
  EXPECT_EQ(names(catalog::ResolveBackend("vless")),
            (std::vector<std::string>{"vless", "vless-xhttp"}));
  // Resolve gives one row for this name, but a backend name gives the whole family.
  EXPECT_EQ(names(catalog::ResolveBackend("vless-reality")),
            (std::vector<std::string>{"vless", "vless-xhttp"}));
  EXPECT_EQ(names(catalog::ResolveBackend("WG")), (std::vector<std::string>{"wireguard"}));
  EXPECT_TRUE(catalog::ResolveBackend("nothing").empty());

  // Numbered peers come first, by value, so 2 precedes 10. The other names follow alphabetically;
  // "peerx_conf" and names not ending in _conf are dropped.
  EXPECT_EQ(catalog::PeerConfKinds({"peer10_conf", "peer2_conf", "peer_conf", "client_conf",
                                    "client_ovpn", "peerx_conf"}),
            (std::vector<std::string>{"peer2_conf", "peer10_conf", "client_conf", "peer_conf"}));
  // Signs count as part of the number, giving -1, 0, 3, and the spelling "peer+3_conf" is kept.
  EXPECT_EQ(catalog::PeerConfKinds({"peer-1_conf", "peer+3_conf", "peer0_conf"}),
            (std::vector<std::string>{"peer-1_conf", "peer0_conf", "peer+3_conf"}));
  EXPECT_TRUE(catalog::PeerConfKinds({"config_json"}).empty());
}
