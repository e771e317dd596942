#include "internal/catalog/catalog.h"

#include <algorithm>
#include <map>

#include "internal/base/strings.h"

namespace quelvovpn::catalog {
namespace {

using L = std::vector<std::string>;

const std::vector<Protocol> kRows = {
    {"quelvo-kestrix",
     "QuelvoVPN KESTRIX",
     "quelvo-kestrix",
     {},
     {"config_json"},
     "quelvo-kestrix",
     "our multi-carrier transport; needs an enrolled device key",
     -1},
    {"quelvo", "QuelvoVPN", "quelvo",
     L{"amnezia-awg2", "amnezia-awg3", "amneziawg3", "amneziawg-3", "awg3", "amneziawg2",
       "amneziawg-2", "awg2", "quelvovpn"},
     L{"peer_conf", "client_conf"}, "amneziawg-go",
     "our own obfuscated protocol; looks like nothing in particular on the wire", 0},
    {"vless", "VLESS", "vless", L{"vless-reality"},
     L{"client_url_txt", "return_txt", "client_key_txt", "config_json"}, "xray-core",
     "VLESS over REALITY on port 443; indistinguishable from an ordinary TLS site", 1},
    {"vless-xhttp",
     "VLESS 2.0",
     "vless",
     {},
     L{"xhttp_client_url_txt", "vless_xhttp_client_url_txt"},
     "xray-core",
     "VLESS over XHTTP and REALITY on port 2053; survives networks that break long-lived TLS",
     2},
    {"wireguard", "WireGuard", "wireguard", L{"wg"}, L{"peer_conf", "client_conf"}, "wireguard-go",
     "plain WireGuard; fastest, and the easiest for a network to recognise and block", 3},
    {"openvpn", "OpenVPN", "openvpn", L{"open-vpn"},
     L{"client_ovpn", "client_conf", "openvpn_log", "return_txt"}, "openvpn",
     "OpenVPN over TLS; works almost everywhere, slower than the rest", 4},
    {"xray", "Xray", "xray", L{"x-ray"},
     L{"client_url_txt", "return_txt", "client_key_txt", "config_json"}, "xray-core",
     "Xray with the server's own transport settings", 5},
    {"v2ray", "V2Ray", "v2ray", L{"v2-ray"},
     L{"client_url_txt", "return_txt", "client_key_txt", "config_json"}, "xray-core",
     "VMess over the server's transport", 6},
    {"outline-vpn", "Outline", "outline-vpn", L{"outline"}, L{"client_key_txt", "return_txt"},
     "xray-core", "Shadowsocks as Outline packages it", 7},
    {"shadowsocks", "Shadowsocks", "shadowsocks", L{"shadow-socks", "ss"},
     L{"client_key_txt", "return_txt"}, "xray-core", "Shadowsocks with the server's cipher", 8},
    {"hysteria", "Hysteria 2", "hysteria", L{"hysteria2", "hy2"},
     L{"client_yaml", "client_config_yaml", "client_url_txt", "client_key_txt", "credentials_json",
       "client_conf", "config_json", "return_txt"},
     "hysteria", "QUIC-based; the one that holds up best on a lossy mobile link", 9},
    {"socks5", "SOCKS5", "socks5", L{"socks"}, L{"return_txt", "client_url_txt"}, "xray-core",
     "a plain SOCKS5 proxy, no encryption of its own", 10},
    {"ikev2-ipsec", "IKEv2/IPsec", "ikev2-ipsec", L{"ikev2", "ipsec"}, L{"credentials_json"},
     "strongswan", "IKEv2 with a pre-shared key", 11},
    {"strongswan", "strongSwan", "strongswan", L{"strong-swan"}, L{"credentials_json"},
     "strongswan", "IKEv2 as strongSwan implements it", 12},
    {"softether", "SoftEther", "softether", L{"softether-openvpn", "soft-ether"},
     L{"quelvo_ovpn", "client_ovpn"}, "openvpn", "SoftEther speaking OpenVPN", 13},
    {"openconnect", "OpenConnect", "openconnect", L{"open-connect", "anyconnect"},
     L{"return_txt", "client_conf"}, "", "AnyConnect-compatible; no Linux engine is wired up yet",
     14},
};

std::string withoutDashes(std::string s) {
  std::erase(s, '-');
  return s;
}

struct Indexes {
  std::map<std::string, const Protocol*> byName, bySpelling;
  std::map<std::string, std::vector<const Protocol*>> byBackend;
  Indexes() {
    for (const auto& row : kRows) {
      byName.emplace(row.Name, &row);
      bySpelling.emplace(row.Name, &row);
      bySpelling.emplace(withoutDashes(row.Name), &row);
      for (const auto& a : row.Aliases) bySpelling.emplace(a, &row);
      byBackend[row.Backend].push_back(&row);
    }
  }
};

const Indexes& indexes() {
  static const Indexes ix;
  return ix;
}

const Protocol* bySpelling(const std::string& n) {
  const auto& ix = indexes();
  auto it = ix.bySpelling.find(n);
  return it == ix.bySpelling.end() ? nullptr : it->second;
}

// "peer<N>_conf" with an optional sign: answers N.
bool peerNumber(const std::string& kind, long long& n) {
  if (kind.size() <= 9 || kind.rfind("peer", 0) != 0 ||
      kind.compare(kind.size() - 5, 5, "_conf") != 0)
    return false;
  std::string mid = kind.substr(4, kind.size() - 9);
  std::size_t i = (mid[0] == '+' || mid[0] == '-') ? 1 : 0;
  if (i == mid.size() || mid.size() - i > 18) return false;
  for (std::size_t k = i; k < mid.size(); ++k) {
    if (mid[k] < '0' || mid[k] > '9') return false;
  }
  n = std::stoll(mid);
  return true;
}

}  // namespace

const std::vector<Protocol>& All() { return kRows; }

std::string normalize(std::string_view s) {
  std::string out = base::toLower(base::trimSpace(s));
  for (auto& c : out) {
    if (c == '_' || c == ' ') c = '-';
  }
  return out;
}

const Protocol* Resolve(std::string_view name) {
  const std::string n = normalize(name);
  if (auto* p = bySpelling(n)) return p;
  static const std::map<std::string, std::string> kExtra = {
      {"kestrix", "quelvo-kestrix"},
      {"quelvokestrix", "quelvo-kestrix"},
      {"quelvo-vpn-kestrix", "quelvo-kestrix"},
      {"xhttp", "vless-xhttp"},
      {"vless2", "vless-xhttp"},
      {"vless-2", "vless-xhttp"},
      {"vless20", "vless-xhttp"},
      {"vless-2.0", "vless-xhttp"},
      {"vlessxhttp", "vless-xhttp"},
  };
  if (auto it = kExtra.find(n); it != kExtra.end()) return indexes().byName.at(it->second);
  for (const auto& row : kRows) {
    if (normalize(row.Title) == n) return &row;
  }
  return nullptr;
}

std::vector<const Protocol*> ResolveBackend(std::string_view name) {
  const std::string n = normalize(name);
  const auto& ix = indexes();
  if (auto it = ix.byBackend.find(n); it != ix.byBackend.end()) return it->second;
  if (auto* p = bySpelling(n)) return ix.byBackend.at(p->Backend);
  return {};
}

std::vector<std::string> PeerConfKinds(const std::vector<std::string>& kinds) {
  std::vector<std::pair<long long, std::string>> numbered;
  for (const auto& k : kinds) {
    long long n;
    if (peerNumber(k, n)) numbered.emplace_back(n, k);
  }
  std::stable_sort(numbered.begin(), numbered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (auto& [n, k] : numbered) out.push_back(std::move(k));
  for (const char* k : {"client_conf", "peer_conf"}) {
    if (std::find(kinds.begin(), kinds.end(), k) != kinds.end()) out.emplace_back(k);
  }
  return out;
}

}  // namespace quelvovpn::catalog
