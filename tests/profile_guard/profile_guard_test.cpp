// What the privileged daemon may be handed: command hooks and host-changing keys refused, xray
// extras dropped, listeners kept to loopback.
#include "kestrix/core/guard/profile_guard.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "models/vpn_protocol_type.h"

namespace quelvo {
namespace {

using kestrix::core::guard::GuardedProfile;
using nlohmann::json;
using T = VPNProtocolType;

// As the daemon engine hands a profile over: under its protocol's wire name.
GuardedProfile guardProfile(VPNProtocolType type, std::string_view text) {
  return kestrix::core::guard::guardProfile(wireName(type), text);
}

constexpr const char* kPeer =
    "[Peer]\nPublicKey = cGVlcg==\nAllowedIPs = 0.0.0.0/0\nEndpoint = 203.0.113.5:51820\n";

// interfaceExtra lands in the [Interface] section and tail after the peer's lines. Both need their
// own final newline, or they would run into the text that follows.
std::string wg(const std::string& interfaceExtra, const std::string& tail = "") {
  return "[Interface]\nPrivateKey = aGVsbG8=\nAddress = 10.0.0.2/32\n" + interfaceExtra + kPeer +
         tail;
}

// A key is refused by its name alone, in whichever section it stands and whatever its value. It
// counts only at the start of a line and before an equals sign, so "PostUp" alone or as part of a
// value passes.
TEST(ProfileGuardWireGuard, AcceptsOrdinaryProfilesUnchangedAndRefusesHostKeysHoweverSpelled) {
  struct Case {
    const char* name;
    std::string text;
    const char* refusedKey;  // null when accepted
  };
  const Case cases[] = {
      {"plain", wg("DNS = 1.1.1.1\nMTU = 1420\n"), nullptr},
      {"obfuscation", wg("Jc = 4\nJmin = 40\nJmax = 70\nS1 = 12\nH1 = 1-4\n"), nullptr},
      {"commented hook", wg("# PostUp = iptables -F\n; PreDown = rm -rf /\n"), nullptr},
      {"key only as a value", wg("Description = PostUp = no\n"), nullptr},
      {"no equals sign", wg("PostUp\n"), nullptr},
      {"PreUp", wg("PreUp = touch /tmp/x\n"), "PreUp"},
      {"PostUp", wg("PostUp = iptables -F\n"), "PostUp"},
      {"PreDown", wg("PreDown = x\n"), "PreDown"},
      {"PostDown", wg("PostDown = x\n"), "PostDown"},
      {"SaveConfig", wg("SaveConfig = true\n"), "SaveConfig"},
      {"Table", wg("Table = off\n"), "Table"},
      {"lower case, no spaces", wg("postup=id\n"), "postup"},
      {"upper case, tabs", wg("\tPOSTUP\t =\tid\n"), "POSTUP"},
      {"empty value", wg("Table =\n"), "Table"},
      {"in the peer section", wg("", "PostDown = id\n"), "PostDown"},
      {"before any section", "PreUp = id\n" + wg(""), "PreUp"},
      {"in an unknown section", wg("", "[Extra]\nSaveConfig = true\n"), "SaveConfig"},
      {"after a lone carriage return", wg("MTU = 1420\rPostUp = id\n"), "PostUp"},
      {"CRLF lines", "[Interface]\r\nPostUp = id\r\n", "PostUp"},
      {"behind a byte-order mark", "\xEF\xBB\xBFPostUp = id\n" + wg(""), "PostUp"},
  };
  for (const auto& c : cases) {
    // Both types must follow the same rules, so each case runs under each of them.
    for (T type : {T::wireguard, T::quelvo}) {
      const auto guarded = guardProfile(type, c.text);
      if (!c.refusedKey) {
        // ASSERT, because the next line dereferences the text, which is there only for an accepted
        // profile.
        ASSERT_TRUE(guarded.accepted()) << c.name << ": " << guarded.refusal;
        EXPECT_EQ(*guarded.text, c.text) << c.name;
      } else {
        ASSERT_FALSE(guarded.accepted()) << c.name;
        // The refusal quotes the key as the profile spells it: "postup=id" is reported as
        // "postup", not "PostUp".
        EXPECT_NE(guarded.refusal.find(std::string("\"") + c.refusedKey + "\""), std::string::npos)
            << c.name << ": " << guarded.refusal;
      }
    }
  }
}

TEST(ProfileGuardWireGuard, OtherProtocolsAreNotReadAsWireGuard) {
  // An OpenVPN or premium text is the daemon's business in its own format.
  for (T type : {T::openvpn, T::quelvoKestrix, T::hysteria}) {
    // The same line is refused for WireGuard, so passing here shows that its key list is not
    // applied to these types.
    EXPECT_TRUE(guardProfile(type, "Table = 1\n").accepted()) << toString(type);
  }
}

json clientProfile() {
  return json::parse(R"({
    "log": {"loglevel": "warning"},
    "outbounds": [{"protocol": "vless", "tag": "proxy", "settings": {"vnext": [{"address": "203.0.113.5",
                   "port": 443, "users": [{"id": "0123abcd-4567-89ab-cdef-0123456789ab"}]}]}},
                  {"protocol": "freedom", "tag": "direct"}],
    "routing": {"domainStrategy": "AsIs", "rules": [{"type": "field", "domain": ["domain:example.com"],
                "outboundTag": "direct"}]},
    "dns": {"servers": ["1.1.1.1"]}
  })");
}

// Adds one socks inbound to the client profile. A null listen leaves the key out altogether
// instead of writing a JSON null.
json withInbound(const json& listen) {
  json profile = clientProfile();
  json inbound = {{"protocol", "socks"}, {"port", 10808}};
  if (!listen.is_null()) inbound["listen"] = listen;
  profile["inbounds"] = json::array({inbound});
  return profile;
}

json sent(const GuardedProfile& guarded) { return json::parse(*guarded.text); }

TEST(ProfileGuardXray, KeepsClientProfilesAndLoopbackInbounds) {
  // Loopback is more than one spelling: all of 127.x.x.x, "::1" with or without brackets, the name
  // in any case, and the IPv4-mapped IPv6 form.
  const json accepted[] = {clientProfile(),
                           withInbound("127.0.0.1"),
                           withInbound("127.8.9.10"),
                           withInbound("::1"),
                           withInbound("[::1]"),
                           withInbound("LocalHost"),
                           withInbound("::ffff:127.0.0.1")};
  for (const auto& profile : accepted) {
    for (T type :
         {T::vless, T::vlessXhttp, T::v2ray, T::xray, T::shadowsocks, T::outlineVpn, T::socks5}) {
      const auto guarded = guardProfile(type, profile.dump());
      ASSERT_TRUE(guarded.accepted()) << profile.dump() << ": " << guarded.refusal;
      // Compares values, not text, so nothing may be dropped or added, but the layout may change.
      EXPECT_EQ(sent(guarded), profile);
    }
  }
}

TEST(ProfileGuardXray, RefusesInboundsBeyondLoopback) {
  // Besides wide and LAN addresses this covers a link-local one, an empty string, socket paths and
  // a number: whatever is not a loopback address is refused.
  const json refusedListens[] = {"0.0.0.0", "::",   "192.168.1.20",   "10.0.0.1",
                                 "fe80::1", "",     "/run/xray.sock", "@abstract",
                                 1080,      nullptr /* missing: every interface */};
  for (const auto& listen : refusedListens) {
    const auto guarded = guardProfile(T::vless, withInbound(listen).dump());
    EXPECT_FALSE(guarded.accepted()) << listen.dump();
    EXPECT_NE(guarded.refusal.find("inbound"), std::string::npos) << guarded.refusal;
  }
  // One wide inbound among loopback ones is enough.
  json mixed = withInbound("127.0.0.1");
  // The whole profile is refused, the wide inbound is not just taken out.
  mixed["inbounds"].push_back({{"protocol", "http"}, {"port", 8080}, {"listen", "0.0.0.0"}});
  EXPECT_FALSE(guardProfile(T::xray, mixed.dump()).accepted());
  // xray reads keys without regard to case.
  json shouting = clientProfile();
  shouting["inbounds"] =
      json::array({{{"protocol", "socks"}, {"port", 1080}, {"LISTEN", "0.0.0.0"}}});
  EXPECT_FALSE(guardProfile(T::xray, shouting.dump()).accepted());
}

TEST(ProfileGuardXray, DropsLogPathsStatsAndMetricsButRefusesControlAndReverse) {
  json extras = clientProfile();
  // Only the level should remain. "Error" is capitalised to show that log paths are dropped
  // whatever their case.
  extras["log"] = {{"loglevel", "debug"}, {"access", "/etc/cron.d/x"}, {"Error", "/root/.bashrc"}};
  extras["stats"] = json::object();
  extras["metrics"] = {{"tag", "metrics"}, {"listen", "0.0.0.0:9090"}};
  extras["policy"] = {{"levels", {{"0", {{"handshake", 4}}}}}};
  // Listens on every interface, yet does not cause a refusal as an entry in "inbounds" would: the
  // key is dropped whole and is missing from the expected profile.
  extras["inboundDetour"] = json::array({{{"listen", "0.0.0.0"}, {"port", 1}}});
  const auto guarded = guardProfile(T::vless, extras.dump());
  ASSERT_TRUE(guarded.accepted()) << guarded.refusal;
  json expected = clientProfile();
  expected["log"] = {{"loglevel", "debug"}};
  // "policy" is passed on as it came, so the guard does not drop every key that the plain client
  // profile lacks.
  expected["policy"] = extras["policy"];
  EXPECT_EQ(sent(guarded), expected);

  // These keys refuse the profile where the extras above are only removed, and "API" shows that
  // case makes no difference.
  for (const char* key : {"api", "API", "reverse"}) {
    json profile = clientProfile();
    profile[key] = {{"tag", "api"}, {"services", {"HandlerService"}}};
    const auto refused = guardProfile(T::xray, profile.dump());
    EXPECT_FALSE(refused.accepted()) << key;
    EXPECT_EQ(refused.refusal.rfind("profile refused: ", 0), 0u) << refused.refusal;
  }
}

TEST(ProfileGuardXray, RefusesMalformedOrAmbiguousJsonCleanly) {
  // Covers broken syntax, text after the end, a byte that is not UTF-8, "inbounds" of the wrong
  // shape, keys that differ only by case, and 200 nested arrays. Two keys such as "listen" and
  // "Listen" are refused because a reader that ignores case could take either value.
  const std::string refused[] = {
      "{",
      R"({"outbounds": [}])",
      R"({"outbounds": []} trailing)",
      "{\"outbounds\": [\"\xFF\"]}",
      R"({"inbounds": {"listen": "127.0.0.1"}})",
      R"({"inbounds": ["127.0.0.1"]})",
      R"({"log": {}, "Log": {"access": "/x"}})",
      R"({"inbounds": [{"listen": "127.0.0.1", "Listen": "0.0.0.0"}]})",
      "{\"routing\":" + std::string(200, '[') + std::string(200, ']') + "}",
  };
  for (const auto& text : refused) {
    // A refusal has to come back as a value with a reason, as an exception thrown here would fail
    // the test.
    const auto guarded = guardProfile(T::vless, text);
    EXPECT_FALSE(guarded.accepted()) << text;
    EXPECT_FALSE(guarded.refusal.empty());
  }
  // Comments are read and not passed on; links and key-value profiles go to the daemon's own
  // parser.
  const auto commented = guardProfile(T::vless, "{ // client\n \"outbounds\": [] }");
  ASSERT_TRUE(commented.accepted()) << commented.refusal;
  EXPECT_EQ(sent(commented), json::parse(R"({"outbounds": []})"));
  for (const char* text : {"vless://0123abcd-4567-89ab-cdef-0123456789ab@203.0.113.5:443",
                           "host = 1.2.3.4\nport = 1080"}) {
    // socks5 is among the types whose JSON is checked, so it is the form of the text, not the
    // type, that lets these two through unchanged.
    const auto guarded = guardProfile(T::socks5, text);
    ASSERT_TRUE(guarded.accepted());
    EXPECT_EQ(*guarded.text, text);
  }
}

// The depth check reads strings and both comment forms as the parser does, so nothing hides a
// bracket from it: deep input is refused with its reason before any parse or copy.
TEST(ProfileGuardXray, RefusesDeepNestingWhereverItsBracketsHide) {
  // Deep enough that code calling itself once per level could run out of stack.
  const std::string deep(100000, '[');
  const struct {
    const char* name;
    std::string text;
  } deepCases[] = {
      {"quote in a block comment", "{\"routing\": /* \" */ " + deep},
      {"... and closed again",
       "{\"routing\": /* \" */ " + deep + std::string(deep.size(), ']') + "}"},
      {"quote in a line comment", "{\"routing\": // \"\n" + deep},
      {"line comment ended by a carriage return", "{ // x\r\"routing\": " + deep},
      {"escaped quote in a key", "{\"a\\\"\": " + deep},
      {"star before the comment's end", "{\"routing\": /* \" **/ " + deep},
      {"one level over the limit",
       "{\"routing\":" + std::string(64, '[') + std::string(64, ']') + "}"},
  };
  for (const auto& c : deepCases) {
    const auto guarded = guardProfile(T::xray, c.text);
    EXPECT_FALSE(guarded.accepted()) << c.name;
    // Many of these texts are also unfinished JSON, so the reason matters: it shows that depth was
    // judged before syntax.
    EXPECT_NE(guarded.refusal.find("nested too deeply"), std::string::npos)
        << c.name << ": " << guarded.refusal;
  }
  // Brackets inside strings and comments count for nothing; the limit itself is allowed.
  const std::string many(100, '[');
  // The outer object counts as a level: 63 arrays inside it make 64, which is allowed, while the
  // 64 arrays in the last case above make 65. The 300 brackets in the two comments and the tag add
  // nothing.
  const auto shallow = guardProfile(
      T::xray, "{ /* " + many + " */ \"outbounds\": [{\"tag\": \"" + many + "\"}], // " + many +
                   "\n \"routing\":" + std::string(63, '[') + std::string(63, ']') + "}");
  EXPECT_TRUE(shallow.accepted()) << shallow.refusal;
}

}  // namespace
}  // namespace quelvo

namespace quelvo {
namespace {

// The "up" line inside <ca> is there on purpose: as inline data it must not be refused, and most
// of the cases below build on this text.
constexpr const char* kOpenVpn =
    "client\ndev tun\nproto udp\nremote vpn.example.com 1194\n<ca>\n-----BEGIN "
    "CERTIFICATE-----\nup /bin/sh\n-----END CERTIFICATE-----\n</ca>\n";

// Names are compared after dashes, quotes, backslashes and case are removed, so "--UP" and "u\p"
// are both reported as "up". The WireGuard refusals keep the profile's own spelling instead.
TEST(ProfileGuardOpenVpn, RefusesDirectivesThatRunProgramsOrTouchHostFilesHoweverWritten) {
  struct Case {
    const char* name;
    std::string text;
    const char* refused;  // the directive named in the refusal; null when accepted
  };
  const std::string base = kOpenVpn;
  // The last two cases check where an inline block ends. "</key> junk" and "</KEY>" both close it,
  // so the directive on the next line is seen; taken as block content, it would slip through.
  const Case cases[] = {
      {"inline material only looks like a directive", base, nullptr},
      {"comments", base + "# up /bin/sh\n  ; script-security 2\n", nullptr},
      {"a directive named only as a value", base + "verify-x509-name up name\n", nullptr},
      {"script-security", base + "script-security 2\n", "script-security"},
      {"up", base + "up /bin/sh\n", "up"},
      {"leading dashes and upper case", base + "--UP /bin/sh\n", "up"},
      {"quoted", base + "\"up\" /bin/sh\n", "up"},
      {"escaped", base + "u\\p /bin/sh\n", "up"},
      {"after a lone carriage return", base + "verb 3\rroute-up /bin/sh\n", "route-up"},
      {"CRLF", "client\r\nplugin /lib/x.so\r\n", "plugin"},
      {"management prefix", base + "management-client-user root\n", "management-client-user"},
      {"config", base + "config /etc/other.conf\n", "config"},
      {"log file", base + "log-append /etc/cron.d/x\n", "log-append"},
      {"as an inline block", base + "<up>\n/bin/sh\n</up>\n", "up"},
      {"inside a connection block", base + "<connection>\nremote h 1\nup /bin/sh\n</connection>\n",
       "up"},
      {"after a closing tag with trailing text", "<key>\nx\n</key> junk\nup /bin/sh\n", "up"},
      {"after a closing tag in upper case", "<key>\nx\n</KEY>\ndown /bin/sh\n", "down"},
  };
  for (const auto& c : cases) {
    // Both types take OpenVPN text and must give the same answer.
    for (T type : {T::openvpn, T::softether}) {
      const auto guarded = guardProfile(type, c.text);
      if (!c.refused) {
        ASSERT_TRUE(guarded.accepted()) << c.name << ": " << guarded.refusal;
        EXPECT_EQ(*guarded.text, c.text) << c.name;
      } else {
        ASSERT_FALSE(guarded.accepted()) << c.name;
        EXPECT_NE(guarded.refusal.find(std::string("\"") + c.refused + "\""), std::string::npos)
            << c.name << ": " << guarded.refusal;
      }
    }
  }
}

TEST(ProfileGuardOtherTexts, PppAndOpenConnectOptionsThatRunProgramsRefuse) {
  struct Case {
    const char* protocol;
    std::string text;
    bool accepted;
  };
  // PPP options may share a line, so "plugin" is found behind "noauth", while an option in a
  // comment is skipped. OpenConnect options are recognised both as "script=..." and as
  // "--csd-wrapper ...". The hysteria text passes with its "script" key, since these lists are
  // chosen by protocol.
  const Case cases[] = {
      {"pptp", "noauth\nrefuse-eap require-mppe-128\nname user\n", true},
      {"pptp", "noauth plugin pptp.so\n", false},
      {"pptp", "# pty \"pptp h\"\nnoauth\n", true},
      {"pptp", "noauth\n\"ip-up-script\" /tmp/x\n", false},
      {"l2tp", "lock connect '/bin/chat -f x'\n", false},
      {"pptp", "defaultroute\rwelcome /tmp/x\n", false},
      {"openconnect", "server=vpn.example.com\nuser=me\n", true},
      {"openconnect", "server=vpn.example.com\nscript=/tmp/x\n", false},
      {"openconnect", "--csd-wrapper /tmp/x\n", false},
      {"hysteria", "server: h:443\nscript: x\n", true},
  };
  for (const auto& c : cases) {
    // Calls the guard directly, because the cases hold protocol names and the helper above takes a
    // VPNProtocolType.
    EXPECT_EQ(kestrix::core::guard::guardProfile(c.protocol, c.text).accepted(), c.accepted)
        << c.protocol << ": " << c.text;
  }
}

}  // namespace
}  // namespace quelvo
