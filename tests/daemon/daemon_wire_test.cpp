/*
 * Checks the translations between the client and the daemon: request lines and connect parameters
 * on the way out, replies, states and error codes on the way back. Most tests are tables whose
 * rows go through one function and are compared with exact text or values, so no daemon has to
 * run. Replies are first reduced to a DaemonReply, and the status and connect results are then
 * derived from that. The remaining tables fix the rules around the exchange, such as time-outs,
 * peer user ids, app-route keys and the socket path.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "services/my_vpn/connect_result.h"
#include "services/my_vpn/daemon_client.h"
#include "services/my_vpn/daemon_reply.h"
#include "services/my_vpn/daemon_transport.h"
#include "services/my_vpn/disconnect_source.h"
#include "services/my_vpn/linux_app_routes.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"

namespace quelvo {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using R = ConnectResultReason;
using T = VPNProtocolType;

// An absent params value and an empty object are different on the wire: nullopt leaves the key
// out, while an empty object is sent as "params":{}. The newline ends the request and belongs to
// the expected text.
TEST(DaemonRequest, LinesCarryIdMethodThenParamsOnlyWhenGiven) {
  EXPECT_EQ(DaemonClient::requestLine("status", std::nullopt),
            "{\"id\":\"1\",\"method\":\"status\"}\n");
  EXPECT_EQ(DaemonClient::requestLine("auth.logout", ordered_json::object()),
            "{\"id\":\"1\",\"method\":\"auth.logout\",\"params\":{}}\n");
  ordered_json params;
  params["source"] = "user";
  EXPECT_EQ(DaemonClient::requestLine("disconnect", params),
            "{\"id\":\"1\",\"method\":\"disconnect\",\"params\":{\"source\":\"user\"}}\n");
}

// The parameters are compared as dumped text, so the order of the keys is checked along with their
// values.
TEST(DaemonRequest, ConnectParamsKeepTheirOrderAndLeaveOutWhatIsNotSet) {
  struct Case {
    const char* name;
    DaemonConnectRequest request;
    const char* expected;
  };
  // Needs ordered_json: a plain json object sorts its keys and would print "enabled" before
  // "schema_version".
  ordered_json notice = ordered_json::object();
  notice["schema_version"] = 1;
  notice["enabled"] = false;
  // Of the four routes in the second case two are sent: "bad,key" is not a routable key, and the
  // later "direct" for the flatpak app loses to the earlier "7". A lower-case free id adds
  // "source" and "client_capabilities"; the same id in upper case adds neither. Company version 0
  // is left out while 3 is sent, and a kill switch appears only when true. The initializers must
  // follow the order in which the request's fields are declared, or they do not compile.
  const Case cases[] = {
      {"wireguard, nothing extra",
       {.configText = "[Interface]\n", .protocol = "wireguard", .serviceId = "42"},
       R"({"service":"42","protocol":"wireguard","config_text":"[Interface]\n","wait":true})"},
      {"free session with routes in their own order and kill switch",
       {.appRoutes = {{"flatpak:org.x.App", "7"},
                      {"bad,key", "direct"},
                      {"/usr/bin/firefox", "direct"},
                      {"flatpak:org.x.App", "direct"}},
        .companyActivityVersion = 0,
        .configText = "cfg",
        .killSwitch = true,
        .protocol = "quelvo",
        .serviceId = "free:0123abcd-4567-89ab-cdef-0123456789ab"},
       R"({"service":"free:0123abcd-4567-89ab-cdef-0123456789ab","protocol":"quelvo","config_text":"cfg","wait":true,)"
       R"("source":"app","client_capabilities":["free_vpn_v1"],)"
       R"("app_routes":{"flatpak:org.x.App":"7","/usr/bin/firefox":"direct"},"killswitch":true})"},
      {"upper-case free id is no free session",
       {.configText = "cfg",
        .protocol = "quelvo",
        .serviceId = "free:0123ABCD-4567-89AB-CDEF-0123456789AB"},
       R"({"service":"free:0123ABCD-4567-89AB-CDEF-0123456789AB","protocol":"quelvo","config_text":"cfg","wait":true})"},
      {"premium with notice and company version",
       {.blockNoticeConfiguration = notice,
        .companyActivityVersion = 3,
        .configText = "envelope",
        .killSwitch = std::nullopt,
        .protocol = "quelvo-kestrix",
        .serviceId = "77"},
       R"({"service":"77","protocol":"quelvo-kestrix","config_text":"envelope","wait":true,)"
       R"("block_notice_configuration":{"schema_version":1,"enabled":false},"company_activity_version":3})"},
      {"empty fields are left out, false kill switch never sent",
       {.killSwitch = false, .serviceId = ""},
       R"({"wait":true})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DaemonClient::connectParams(c.request).dump(), c.expected);
  }
}

// Time-outs are looked up by method name, from 3 seconds for the kestrix calls to 160 for
// trial_start, so one shared limit would not satisfy this table.
TEST(DaemonRequest, MethodsHaveTheirOwnTimeOutsAndSecretsAreKnown) {
  using std::chrono::seconds;
  const std::pair<const char*, Duration> timeouts[] = {
      {"status", seconds(10)},
      {"connect", seconds(60)},
      {"disconnect", seconds(30)},
      {"auth.login", seconds(10)},
      {"kestrix.block_notice", seconds(3)},
      {"kestrix.blocked_events", seconds(3)},
      {"trial_start", seconds(160)},
      {"trial_stop", seconds(30)},
      {"trial_key", seconds(10)},
  };
  for (const auto& [method, timeout] : timeouts)
    EXPECT_EQ(daemonMethodTimeout(method), timeout) << method;
  // auth.login carries both account tokens and connect carries the config text, so these names
  // must be flagged. auth.logout sends an empty object and is not.
  for (const char* m : {"auth.login", "connect", "trial_start", "kestrix.block_notice"})
    EXPECT_TRUE(daemonMethodCarriesSecret(m)) << m;
  for (const char* m : {"status", "auth.logout", "version", "disconnect"})
    EXPECT_FALSE(daemonMethodCarriesSecret(m));
}

// The last argument, 1000, is our own user id. User 0 is accepted on either path, while 1000 is
// accepted only when the path is not the default. Another user, 1001, and a peer whose id is
// unknown are refused.
TEST(DaemonPeer, RootAlwaysAndOwnUserOnlyOnAnOverriddenPath) {
  struct Case {
    std::optional<uint32_t> peer;
    bool defaultPath;
    bool trusted;
  };
  const Case cases[] = {
      {0, true, true},
      {0, false, true},
      {1000, true, false},
      {1000, false, true},
      {1001, false, false},
      {std::nullopt, false, false},
      {std::nullopt, true, false},
  };
  for (const auto& c : cases) {
    // The 999999 appears only in the failure text, when the peer has no id; the function itself
    // receives the empty optional.
    EXPECT_EQ(daemonPeerTrusted(c.peer, c.defaultPath, 1000), c.trusted)
        << c.peer.value_or(999999) << " default=" << c.defaultPath;
  }
}

TEST(LinuxAppRoutes, KeepsOnlyKeysThisPlatformCanRoute) {
  // The long keys sit on both sides of the limits: a path of 1024 characters including its slash
  // passes and 1025 fails, and a snap id of 255 characters passes and 256 fails. The key with a
  // NUL needs its explicit length, since a plain literal would end at the NUL and become "/a". The
  // last key fails because 0xff never occurs in valid UTF-8.
  const std::pair<std::string, bool> keys[] = {
      {"/usr/bin/firefox", true},
      {"flatpak:org.mozilla.firefox", true},
      {"snap:spotify", true},
      {"flatpak:", false},
      {"snap:bad id", false},
      {"firefox", false},
      {"/a,b", false},
      {"/a\nb", false},
      {"/a\rb", false},
      {std::string("/a\0b", 4), false},
      {"/" + std::string(1023, 'x'), true},
      {"/" + std::string(1024, 'x'), false},
      {"snap:" + std::string(255, 'a'), true},
      {"snap:" + std::string(256, 'a'), false},
      {"/bad\xff", false},
  };
  // Both lists are filled in the same loop, so the comparison also checks that the kept routes
  // stay in their original order.
  AppRoutes routes;
  AppRoutes expected;
  for (const auto& [key, ok] : keys) {
    EXPECT_EQ(isLinuxAppRouteKey(key), ok) << key.substr(0, 40);
    routes.push_back({key, "direct"});
    if (ok) expected.push_back({key, "direct"});
  }
  // The callback is told how many routes were dropped: 15 go in, 5 are kept, so it must receive
  // 10.
  size_t skipped = 0;
  EXPECT_EQ(appRoutesForLinux(routes, [&](size_t n) { skipped = n; }), expected);
  EXPECT_EQ(skipped, routes.size() - expected.size());
}

// The text parses and says "ok":true, yet 100 nested arrays turn the reply into a failure with the
// code daemon_transport. Four levels still pass.
TEST(DaemonReply, DataNestedTooDeeplyIsRefusedNotCopied) {
  const auto deep = DaemonReply::fromReplyObject(
      json::parse(R"({"ok":true,"data":)" + std::string(100, '[') + std::string(100, ']') + "}"));
  EXPECT_FALSE(deep.ok());
  EXPECT_EQ(deep.code(), "daemon_transport");
  EXPECT_EQ(deep.message(), "nested too deeply");
  EXPECT_TRUE(DaemonReply::fromReplyObject(json::parse(R"({"ok":true,"data":[[[[1]]]]})")).ok());
}

TEST(DaemonReply, ReadsReplyObjectsStrictly) {
  auto reply = [](const char* text) { return DaemonReply::fromReplyObject(json::parse(text)); };
  const auto ok = reply(R"({"id":"1","ok":true,"data":{"state":"connected"}})");
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(ok.dataMap()["state"], "connected");
  EXPECT_EQ(ok.toString(), "DaemonReply(ok)");

  // Only the JSON boolean counts as success. The string "true" gives a failed reply whose data is
  // dropped, and with no error object there is neither code nor message.
  const auto stringTrue = reply(R"({"ok":"true","data":{}})");
  EXPECT_FALSE(stringTrue.ok());
  EXPECT_EQ(stringTrue.code(), std::nullopt);
  EXPECT_EQ(stringTrue.message(), std::nullopt);
  EXPECT_TRUE(stringTrue.data().is_null());

  // A numeric code is turned into text, 7 into "7". A null message counts as absent, and toString
  // then prints nothing after the colon.
  const auto numeric = reply(R"({"ok":false,"error":{"code":7,"message":null}})");
  EXPECT_EQ(numeric.code(), "7");
  EXPECT_EQ(numeric.message(), std::nullopt);
  EXPECT_EQ(numeric.toString(), "DaemonReply(7: )");

  const auto notObject = reply(R"({"ok":false,"error":"boom"})");
  EXPECT_EQ(notObject.code(), std::nullopt);

  // An array is not a map, so dataMap is empty. dataList keeps just the objects: of the three
  // elements, 3 and "x" are skipped.
  const auto list = reply(R"({"ok":true,"data":[{"name":"wireguard"}, 3, "x"]})");
  EXPECT_TRUE(list.dataMap().empty());
  EXPECT_EQ(list.dataList().size(), 1u);
  // Data sent along with a failed reply is not handed on.
  EXPECT_TRUE(reply(R"({"ok":false,"data":{"a":1}})").dataMap().empty());
}

// A reply about a different protocol means this engine's own tunnel is down: "connected" with
// "wireguard" is disconnected when asked for vless. The rule needs a protocol name that is
// recognised, so with "mystery" or an empty name the state stands as reported. "awg2" counts as
// quelvo's own. States are matched with their case, so "Connected" is unknown, and so is a failed
// reply, which tells nothing about the tunnel.
TEST(LinuxDaemonStatus, MapsDaemonStatesAndTheOtherProtocolRule) {
  // The nested braces in the rows build JSON objects, because nlohmann reads a list of pairs that
  // start with strings as key and value.
  auto ok = [](json data) { return DaemonReply::success(std::move(data)); };
  struct Case {
    DaemonReply reply;
    T engine;
    TunnelStatus expected;
  };
  const Case cases[] = {
      {ok({{"state", "connected"}}), T::wireguard, TunnelStatus::connected},
      {ok({{"state", "connecting"}}), T::wireguard, TunnelStatus::connecting},
      {ok({{"state", "reconnecting"}}), T::wireguard, TunnelStatus::connecting},
      {ok({{"state", "disconnected"}}), T::wireguard, TunnelStatus::disconnected},
      {ok({{"state", "failed"}}), T::wireguard, TunnelStatus::disconnected},
      {ok({{"state", "disconnecting"}}), T::wireguard, TunnelStatus::unknown},
      {ok({{"state", "Connected"}}), T::wireguard, TunnelStatus::unknown},
      {ok(json::object()), T::wireguard, TunnelStatus::unknown},
      {ok(json::array()), T::wireguard, TunnelStatus::unknown},
      {DaemonReply::failure("daemon_timeout", "x"), T::wireguard, TunnelStatus::unknown},
      {ok({{"state", "connected"}, {"protocol", "wireguard"}}), T::vless,
       TunnelStatus::disconnected},
      {ok({{"state", "connecting"}, {"protocol", "WG"}}), T::vless, TunnelStatus::disconnected},
      {ok({{"state", "connected"}, {"protocol", "awg2"}}), T::quelvo, TunnelStatus::connected},
      {ok({{"state", "connected"}, {"protocol", "mystery"}}), T::vless, TunnelStatus::connected},
      {ok({{"state", "connected"}, {"protocol", ""}}), T::vless, TunnelStatus::connected},
      {ok({{"state", "disconnected"}, {"protocol", "wireguard"}}), T::vless,
       TunnelStatus::disconnected},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(LinuxDaemonVPNProtocol::statusFromReply(cases[i].reply, cases[i].engine),
              cases[i].expected);
  }
}

TEST(LinuxDaemonConnect, DaemonCodesBecomeConnectResults) {
  struct Case {
    std::optional<std::string> code;
    std::optional<std::string> message;
    ConnectResult expected;
  };
  // Codes fall into groups: bad requests become invalidConfig, late or failed tunnels timeout, and
  // refusals platformRejected. A code with no rule of its own, such as "busy", ends as unknown
  // with its message kept. The LINUX_DAEMON_ prefixes tell apart codes that share a reason:
  // daemon_timeout and tunnel_failed are both timeout, but only the first is prefixed. Without a
  // message, a prefixed result still shows its prefix, while no_such_service gives a result with
  // no message at all.
  const Case cases[] = {
      {"bad_request", "m", ConnectResult(R::invalidConfig, "m")},
      {"no_such_protocol", "m", ConnectResult(R::invalidConfig, "m")},
      {"no_such_service", std::nullopt, ConnectResult(R::invalidConfig)},
      {"daemon_timeout", "late", ConnectResult(R::timeout, "LINUX_DAEMON_NOT_ANSWERING: late")},
      {"tunnel_failed", "no handshake", ConnectResult(R::timeout, "no handshake")},
      {"daemon_unavailable", "gone",
       ConnectResult(R::platformRejected, "LINUX_DAEMON_NOT_RUNNING: gone")},
      {"daemon_unavailable", std::nullopt,
       ConnectResult(R::platformRejected, "LINUX_DAEMON_NOT_RUNNING: ")},
      {"permission_denied", "no",
       ConnectResult(R::platformRejected, "LINUX_DAEMON_ACCESS_DENIED: no")},
      {"not_supported", "m", ConnectResult(R::platformRejected, "m")},
      {"unknown_method", "m", ConnectResult(R::platformRejected, "m")},
      {"version_mismatch", "m", ConnectResult(R::platformRejected, "m")},
      {"daemon_transport", "eof", ConnectResult(R::unknown, "eof")},
      {"busy", "later", ConnectResult(R::unknown, "later")},
      {std::nullopt, std::nullopt, ConnectResult(R::unknown)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code.value_or("(none)"));
    EXPECT_EQ(LinuxDaemonVPNProtocol::resultForRefusal(DaemonReply::failure(c.code, c.message)),
              c.expected);
  }

  // When the session hand-over fails, only an unreachable daemon and denied access keep their own
  // result. A time-out becomes sessionRequired here, though the same code gives timeout for a
  // refused connect. Even a successful reply maps to sessionRequired.
  const std::pair<DaemonReply, ConnectResult> session[] = {
      {DaemonReply::failure("daemon_unavailable", "m"),
       ConnectResult(R::platformRejected, "LINUX_DAEMON_NOT_RUNNING: m")},
      {DaemonReply::failure("permission_denied", "m"),
       ConnectResult(R::platformRejected, "LINUX_DAEMON_ACCESS_DENIED: m")},
      {DaemonReply::failure("daemon_timeout", "m"), ConnectResult::sessionRequired()},
      {DaemonReply::success(json::object()), ConnectResult::sessionRequired()},
  };
  for (const auto& [reply, expected] : session) {
    EXPECT_EQ(LinuxDaemonVPNProtocol::resultForSessionFailure(reply), expected) << reply.toString();
  }
  EXPECT_EQ(ConnectResult::sessionRequired().message(),
            "LINUX_DAEMON_SESSION_REQUIRED: the VPN service could not accept this account session");
}

TEST(ConnectResult, ComparesPrintsAndClassifies) {
  EXPECT_EQ(ConnectResult::emptyConfig().toString(), "ConnectResult(invalidConfig: empty config)");
  EXPECT_EQ(ConnectResult::success().toString(), "ConnectResult(success)");
  EXPECT_EQ(ConnectResult::noPortCandidate(), ConnectResult(R::timeout, "no port candidate"));
  // The message takes part in equality, and an absent message differs from an empty one.
  EXPECT_NE(ConnectResult(R::unknown, "a"), ConnectResult(R::unknown, "b"));
  EXPECT_NE(ConnectResult(R::unknown), ConnectResult(R::unknown, ""));
  // Equal results must hash alike, or lookups in unordered containers would miss them.
  EXPECT_EQ(std::hash<ConnectResult>()(ConnectResult(R::timeout, "x")),
            std::hash<ConnectResult>()(ConnectResult(R::timeout, "x")));
  EXPECT_EQ(toString(R::platformRejected), "ConnectResultReason.platformRejected");
  // The bridge has fewer outcomes than there are reasons, so superseded is reported as errored.
  EXPECT_EQ(bridgeOutcomeOf(R::success), VpnBridgeOutcome::started);
  EXPECT_EQ(bridgeOutcomeOf(R::timeout), VpnBridgeOutcome::timedOut);
  EXPECT_EQ(bridgeOutcomeOf(R::superseded), VpnBridgeOutcome::errored);
  EXPECT_EQ(toString(VpnBridgeOutcome::timedOut), "VpnBridgeOutcome.timedOut");
}

// The two names differ for checkReconnect alone: its own wire name is "check_reconnect", but the
// daemon is told "autofix".
TEST(DisconnectSource, WireNamesAndDaemonWireNames) {
  using S = DisconnectSource;
  struct Row {
    S source;
    const char* wire;
    const char* daemon;
    const char* text;
  };
  const Row rows[] = {
      {S::app, "app", "app", "DisconnectSource.app"},
      {S::autofix, "autofix", "autofix", "DisconnectSource.autofix"},
      {S::checkReconnect, "check_reconnect", "autofix", "DisconnectSource.checkReconnect"},
      {S::cli, "cli", "cli", "DisconnectSource.cli"},
      {S::oskel, "oskel", "oskel", "DisconnectSource.oskel"},
      {S::switching, "switch", "switch", "DisconnectSource.switching"},
      {S::system, "system", "system", "DisconnectSource.system"},
      {S::user, "user", "user", "DisconnectSource.user"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(disconnect_source::wire(r.source), r.wire);
    EXPECT_EQ(disconnect_source::daemonWire(r.source), r.daemon);
    EXPECT_EQ(toString(r.source), r.text);
    // Reads back the wire name, not the daemon's: "autofix" gives autofix, so checkReconnect
    // cannot be recovered from what the daemon was sent.
    EXPECT_EQ(disconnect_source::fromWire(r.wire), r.source);
  }
  // The enumerator's spelling is not a wire name; the accepted one is "switch".
  EXPECT_EQ(disconnect_source::fromWire("switching"), std::nullopt);
}

TEST(DaemonClient, SocketPathComesFromTheTrimmedEnvironment) {
  const char* saved = std::getenv(kDaemonSocketEnv);
  // Copied into a string before the first setenv, since changing the environment may invalidate
  // the pointer from getenv.
  std::optional<std::string> restore = saved ? std::optional<std::string>(saved) : std::nullopt;
  // A value of nothing but blanks counts as unset and gives the default path. In the next value
  // the blanks on both sides and the newline are cut off.
  setenv(kDaemonSocketEnv, "   ", 1);
  EXPECT_EQ(DaemonClient::socketPath(), "/run/quelvovpn/control.sock");
  setenv(kDaemonSocketEnv, "  /tmp/q/control.sock \n", 1);
  EXPECT_EQ(DaemonClient::socketPath(), "/tmp/q/control.sock");
  unsetenv(kDaemonSocketEnv);
  EXPECT_EQ(DaemonClient::socketPath(), "/run/quelvovpn/control.sock");
  // If the variable was not set at the start, nothing needs restoring, because it has just been
  // unset.
  if (restore) setenv(kDaemonSocketEnv, restore->c_str(), 1);
}

}  // namespace
}  // namespace quelvo
