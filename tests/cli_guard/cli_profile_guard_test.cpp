// The command-line client's check of a profile file before the privileged daemon sees it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../cli_commands/app_fixture.h"
#include "fakes/fake_daemon.h"
#include "internal/cliapp/commands.h"
#include "kestrix/core/guard/profile_guard.h"

namespace quelvovpn::test {
namespace {

namespace guard = kestrix::core::guard;

using nlohmann::json;

// Checks how the guard accepts, refuses or trims a profile's text, and that the connect command
// obeys it. The first two tests call guardProfile directly with a protocol name and a text. The
// last two run cmdConnect in-process on a file in a temporary home, with a fake daemon whose
// request count shows whether anything got past the guard. The WireGuard text below is accepted as
// it stands, and tests append one line to it to make a refused variant.
constexpr const char* kWireGuard =
    "[Interface]\nPrivateKey = aGVsbG8=\n[Peer]\nEndpoint = 203.0.113.5:51820\n";

TEST(CliProfileGuard, ReadsTheProfileAsItsProtocolOrItsShapeSays) {
  struct Case {
    const char* protocol;
    std::string text;
    bool accepted;
  };
  // Indented, in lower case and with no space before the equals sign: the directive has to be
  // recognised however it is spelled.
  const std::string hook = std::string(kWireGuard) + "  postdown= rm -rf /\n";
  // The two inbound texts differ only in the listen address, so a differing verdict can come only
  // from that.
  const std::string wideInbound =
      R"({"outbounds": [], "inbounds": [{"port": 1080, "listen": "0.0.0.0"}]})";
  const std::string loopInbound =
      R"({"outbounds": [], "inbounds": [{"port": 1080, "listen": "127.0.0.1"}]})";
  // The protocol picks the reader and the text alone does not: the same hook text is refused as
  // WireGuard and accepted as OpenVPN. A commented-out SaveConfig passes, while text that is not
  // JSON is refused for a protocol read as JSON.
  const Case cases[] = {
      {"wireguard", kWireGuard, true},
      {"wireguard", hook, false},
      {"quelvo", std::string(kWireGuard) + "Table = 1234\n", false},
      {"quelvo", std::string(kWireGuard) + "# SaveConfig = true\n", true},
      {"", hook, false},                    // no protocol given: lines are read as WireGuard
      {"", "client\nup /bin/sh\n", false},  // ... and as OpenVPN
      {"", wideInbound, false},             // ... and a JSON object as xray
      {"", loopInbound, true},
      {"vless", wideInbound, false},
      {"vless-xhttp", loopInbound, true},
      {"socks5", R"({"api": {"tag": "api"}})", false},
      {"shadowsocks", "{ not json", false},
      {"outline-vpn", "ss://YWVzLTI1Ni1nY206cGFzcw@203.0.113.5:8388", true},
      {"openvpn", hook, true},  // read as OpenVPN lines, where none of these is a directive
      {"openvpn", "client\nscript-security 2\n", false},
      {"softether", "client\n--up /bin/sh\n", false},
      {"pptp", "noauth plugin x.so\n", false},
      {"openconnect", "script=/tmp/x\n", false},
  };
  for (const auto& c : cases) {
    const auto guarded = guard::guardProfile(c.protocol, c.text);
    EXPECT_EQ(guarded.accepted(), c.accepted)
        << c.protocol << ": " << c.text << " -> " << guarded.refusal;
  }
  // Some content is dropped instead of refused: the log file path, "stats" and "Metrics" go, the
  // last despite its capital letter, while the log level stays.
  const auto cleaned = guard::guardProfile(
      "xray",
      R"({"log": {"loglevel": "info", "error": "/root/x"}, "stats": {}, "outbounds": [], "Metrics": {}})");
  ASSERT_TRUE(cleaned.accepted()) << cleaned.refusal;
  // Parsed values are compared, so key order and spacing in the cleaned text do not matter. The
  // text may be dereferenced only after the acceptance asserted above.
  EXPECT_EQ(json::parse(*cleaned.text),
            json::parse(R"({"log": {"loglevel": "info"}, "outbounds": []})"));
}

// A comment holding a quote hides no bracket from the depth check: the file is refused, never
// parsed.
TEST(CliProfileGuard, DeeplyNestedFilesAreRefusedWhateverTheirComments) {
  const std::string deep(100000, '[');
  for (const char* protocol : {"", "xray", "vless"}) {
    // Every bracket and the outer brace are closed here, so a refusal cannot be explained by the
    // text merely being cut short.
    const std::string closed = deep + std::string(deep.size(), ']') + "}";
    // Each comment holds a single quote. A depth check that took it for the start of a string
    // would skip all the brackets after it and count a depth of one.
    for (const std::string& text :
         {"{\"routing\": /* \" */ " + deep, "{\"routing\": /* \" */ " + closed,
          "{\"routing\": // \"\n" + deep}) {
      const auto guarded = guard::guardProfile(protocol, text);
      EXPECT_FALSE(guarded.accepted()) << protocol;
      // The reason matters as well as the refusal: an ordinary syntax error would mean that the
      // parser had already been given the nested text.
      EXPECT_NE(guarded.refusal.find("nested too deeply"), std::string::npos) << guarded.refusal;
    }
  }
}

TEST(CliProfileGuard, ConnectWithARefusedFileNeverReachesTheDaemon) {
  auto daemon = quelvo::fakes::FakeDaemon::started();
  // The daemon is ready to answer connect with success, so a failure of the command cannot be
  // blamed on the daemon.
  daemon->on("connect",
             quelvo::fakes::DaemonAnswer::ok({{"state", "connecting"}, {"protocol", "wireguard"}}));
  TestApp t;
  t.app.SocketPath = daemon->socketPath();
  t.home.write("hook.conf", std::string(kWireGuard) + "PostUp = id > /tmp/owned\n");
  // No protocol is given, so the guard has to find the hook from the lines themselves.
  auto err = cliapp::cmdConnect(t.context(), t.app, {"--config-file", t.home.file("hook.conf")});
  ASSERT_TRUE(err);
  EXPECT_NE(err.text().find("\"PostUp\""), std::string::npos) << err.text();
  // Counts requests of every kind, so not even a status query may precede the refusal.
  EXPECT_EQ(daemon->requestCount(), 0u);

  t.home.write("proxy.json",
               R"({"log": {"access": "/etc/x"}, "outbounds": [{"protocol": "freedom"}]})");
  // An accepted file goes through the same path, which shows that the daemon is reachable and that
  // the zero above is meaningful.
  ASSERT_FALSE(cliapp::cmdConnect(
      t.context(), t.app, {"--protocol", "vless", "--config-file", t.home.file("proxy.json")}));
  const auto connects = daemon->requests("connect");
  ASSERT_EQ(connects.size(), 1u);
  // The daemon gets the cleaned text, not the file's: "access" is gone and its emptied "log"
  // object remains.
  EXPECT_EQ(json::parse(connects[0].params.value("config_text", "")),
            json::parse(R"({"log": {}, "outbounds": [{"protocol": "freedom"}]})"));
}

TEST(CliProfileGuard, AnOpenVpnFileThatRunsCommandsIsRefusedBeforeDialling) {
  auto daemon = quelvo::fakes::FakeDaemon::started();
  TestApp t;
  t.app.SocketPath = daemon->socketPath();
  t.home.write("hook.ovpn", "client\ndev tun\nremote h 1194\nscript-security 2\nup /bin/sh\n");
  auto err = cliapp::cmdConnect(
      t.context(), t.app, {"--config-file", t.home.file("hook.ovpn"), "--protocol", "openvpn"});
  ASSERT_TRUE(err);
  EXPECT_NE(err.text().find("profile refused: "), std::string::npos) << err.text();
  EXPECT_EQ(daemon->requestCount(), 0u);
}

}  // namespace
}  // namespace quelvovpn::test
