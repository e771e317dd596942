// Proxy profile rules and the share-link parser they rely on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "../../fuzz/share_link_check.h"
#include "foundation/base64.h"
#include "profile_fixtures.h"
#include "services/my_vpn/protocols/share_link_parser.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"

namespace quelvo {
namespace {

using F = VPNProtocolFactory;
using T = VPNProtocolType;
using nlohmann::json;
using namespace testing;

const std::string kUuid = "6f1c3a52-8e0b-4d7e-9a51-000000000001";
const std::string kRealityKey = base64Encode(std::string(32, 'k'), Base64Alphabet::urlSafe, false);

std::string vmess(const json& info) { return "vmess://" + base64Encode(info.dump()); }

const json kVmessInfo = {
    {"v", "2"},    {"add", "203.0.113.7"}, {"port", "443"}, {"id", kUuid},
    {"net", "ws"}, {"path", "/ws"},        {"tls", "tls"},  {"sni", "cdn.example.com"}};

TEST(ProxyRules, LinksAndJsonProfilesByType) {
  const std::string vless =
      "vless://" + kUuid + "@vpn.example.com:443?security=tls&sni=vpn.example.com";
  const std::string trojan = "trojan://secret@vpn.example.com:443";
  json vmessString = kVmessInfo;
  json vmessNumber = kVmessInfo;
  vmessNumber["port"] = 443;
  json vmessUpper = kVmessInfo;
  vmessUpper["net"] = "WS";
  const json freedomThenVmess = {
      {"outbounds",
       {{{"protocol", "freedom"}},
        {{"protocol", "vmess"},
         {"settings",
          {{"vnext",
            {{{"address", "h.example.com"}, {"port", 443}, {"users", {{{"id", kUuid}}}}}}}}}}}}};
  const json onlyVless = {
      {"outbounds",
       {{{"protocol", "vless"},
         {"settings",
          {{"vnext",
            {{{"address", "h.example.com"}, {"port", 443}, {"users", {{{"id", kUuid}}}}}}}}}}}}};
  struct Case {
    T type;
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {T::vless, vless, true},
      {T::vless, "vless://6f1c3a528e0b4d7e9a51000000000001@vpn.example.com:443", true},
      {T::vless, "vless://not-a-uuid@vpn.example.com:443", false},
      {T::vless, "vless://" + kUuid + "@vpn.example.com", false},
      {T::vless, "vless://" + kUuid + "@bad_host.example.com:443", false},
      {T::vless, "VLESS://" + kUuid + "@vpn.example.com:443", false},
      {T::vless, "vless://" + kUuid + "@[2001:db8::1]:443", true},
      {T::vless, trojan, false},
      {T::xray, trojan, true},
      {T::xray, vmess(vmessString), true},
      {T::xray, vmess(vmessNumber), true},
      {T::xray, vmess(vmessUpper), false},
      {T::xray, freedomThenVmess.dump(), true},
      {T::shadowsocks, onlyVless.dump(), false},
      {T::shadowsocks, "ss://" + base64Encode("aes-256-gcm:pw") + "@203.0.113.2:8388#x", true},
      {T::outlineVpn,
       "ss://" + base64Encode("aes-256-gcm:pw", Base64Alphabet::urlSafe, false) +
           "@203.0.113.2:8388",
       true},
      {T::shadowsocks, "ss://" + base64Encode("aes-256-gcm") + "@203.0.113.2:8388", false},
      {T::shadowsocks, "ss://" + base64Encode("aes-256-gcm:") + "@203.0.113.2:8388", false},
      {T::shadowsocks, "ss://2022-blake3-aes-128-gcm:cGFzcw%3D%3D@203.0.113.2:8388", false},
      {T::shadowsocks, "ss://" + base64Encode("aes-256-gcm:pw@203.0.113.2:8388"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(F::_isValidProxyConfig(c.type, c.text), c.accepted)
        << toString(c.type) << ": " << c.text;
  }
}

TEST(ProxyRules, SocksProfiles) {
  struct Case {
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {"ProxyIPAddress = 203.0.113.9\nPort = 1080\n", true},
      {"Host =   \nServer = 203.0.113.9\nport=1080", false},
      {"Host =\nServer = 203.0.113.9\nport=1080", true},
      {"socks5://203.0.113.9:1080", false},
      {"socks://203.0.113.9:1080", true},
      {"socks://" + base64Encode("user:pass") + "@203.0.113.9:1080", true},
      {"socks://user:pass@203.0.113.9:1080", false},
      {"socks://203.0.113.9", false},
  };
  for (const auto& c : cases) EXPECT_EQ(F::_isValidSocksConfig(c.text), c.accepted) << c.text;
}

struct LinkCase {
  const char* name;
  std::string link;
  const char* protocol;  // the proxy outbound's protocol
  const char* network;   // its stream network, or null when it has none
};

std::vector<LinkCase> linkTable() {
  const std::string vless = "vless://" + kUuid + "@vpn.example.com:443?";
  return {
      {"vless-reality",
       vless + "type=tcp&security=reality&sni=www.example.com&fp=chrome&pbk=" + kRealityKey +
           "&sid=ab12&flow=xtls-rprx-vision#Amsterdam",
       "vless", "raw"},
      {"vless-ws-tls",
       vless + "type=ws&security=tls&sni=cdn.example.com&path=%2Fws&host=cdn.example.com", "vless",
       "ws"},
      {"vless-grpc", vless + "type=grpc&security=tls&serviceName=tunnel&alpn=h2", "vless", "grpc"},
      {"vless-xhttp", vless + "type=xhttp&security=tls&path=/x&mode=auto", "vless", "xhttp"},
      {"vmess", vmess(kVmessInfo), "vmess", "ws"},
      {"trojan", "trojan://secret@vpn.example.com:443?sni=vpn.example.com", "trojan", "raw"},
      {"ss", "ss://" + base64Encode("chacha20-ietf-poly1305:pw") + "@203.0.113.2:8388",
       "shadowsocks", nullptr},
      {"socks", "socks://" + base64Encode("user:pass") + "@[2001:db8::9]:1080", "socks", nullptr},
  };
}

TEST(ShareLinkParser, BuildsALoopbackConfigurationWithTheProxyFirst) {
  for (const LinkCase& c : linkTable()) {
    const auto built = ShareLinkParser::toXrayJson(c.link);
    ASSERT_TRUE(built) << c.name << ": " << built.error().message;
    EXPECT_EQ(share_link_check::brokenPromise(c.link), nullptr) << c.name;
    const json config = json::parse(*built);
    const json& proxy = config["outbounds"][0];
    EXPECT_EQ(proxy["protocol"], c.protocol) << c.name;
    if (c.network) {
      EXPECT_EQ(proxy["streamSettings"]["network"], c.network) << c.name;
    }
  }
  const json reality = json::parse(*ShareLinkParser::toXrayJson(linkTable()[0].link));
  EXPECT_EQ(reality["outbounds"][0]["streamSettings"]["realitySettings"]["publicKey"], kRealityKey);
  EXPECT_EQ(reality["outbounds"][0]["settings"]["vnext"][0]["users"][0]["flow"],
            "xtls-rprx-vision");
  const json ws = json::parse(*ShareLinkParser::toXrayJson(linkTable()[1].link));
  EXPECT_EQ(ws["outbounds"][0]["streamSettings"]["wsSettings"]["path"], "/ws");
  const json socks = json::parse(*ShareLinkParser::toXrayJson(linkTable().back().link));
  EXPECT_EQ(socks["outbounds"][0]["settings"]["servers"][0]["address"], "2001:db8::9");
}

TEST(ShareLinkParser, RefusesWhatItCannotReadInFull) {
  const std::string vless = "vless://" + kUuid + "@vpn.example.com";
  for (const std::string& link : std::vector<std::string>{
           vless + "?security=tls",  // no port
           vless + ":443?path=%zz",  // a broken escape
           "vless://" + kUuid.substr(0, 10) + "%@h.example.com:443",
           vless + ":443?security=xtls",  // unknown security
           vless + ":443?type=carrier-pigeon",
           vless + ":443?security=reality&pbk=short",
           vless + ":443?flow=xtls-rprx-direct",
           vless + ":443?security=tls&fp=netscape",
           vless + ":443?security=reality&pbk=" + kRealityKey,  // no server name
           vless + ":443?type=xhttp&mode=sideways",
           "vmess://" + base64Encode("[1]"),
           std::string("http://h.example.com:80"),
           "vless:" + kUuid,
           vless + ":443?sni=" + std::string(ShareLinkParser::kMaxLinkBytes, 'a'),
       }) {
    EXPECT_FALSE(ShareLinkParser::toXrayJson(link)) << link.substr(0, 120);
  }
}

// The fuzz target's seed corpus, one file per table case, replayed with its checks.
TEST(ShareLinkParser, SeedCorpusKeepsEveryPromise) {
  const std::filesystem::path folder = QUELVO_SHARE_LINK_SEEDS;
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(share_link_check::brokenPromise(text), nullptr) << entry.path().filename();
    ++files;
  }
  EXPECT_GE(files, linkTable().size());
}

}  // namespace
}  // namespace quelvo
