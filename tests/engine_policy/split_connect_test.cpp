#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine_policy_fixture.h"
#include "services/my_vpn/split/split_tunnel_xray_config.h"

namespace quelvo::testing_support {
namespace {

using Target = RelayRuleTargetType;
using Dest = RelayRuleDestinationType;
using fakes::DaemonAnswer;
using nlohmann::json;

RelayRoutingRule rule(std::string target, Target type, Dest destination,
                      std::optional<std::string> exit = std::nullopt) {
  RelayRoutingRule r;
  r.target = std::move(target);
  r.targetType = type;
  r.destinationType = destination;
  r.destinationServiceId = std::move(exit);
  return r;
}

// A summary that announces a vless record under its own id.
ActiveService vlessSummary(const std::string& id) {
  ActiveServiceFields f;
  f.id = id;
  f.location = "Oslo";
  f.configurationSummary = true;
  ServiceProtocol p = testing::record("vless-main", {});
  p.name = "vless";
  p.artefactKinds = {"client_url_txt"};
  f.protocols = {p};
  return ActiveService(std::move(f));
}

class SplitConnectTest : public EnginePolicyTest {
 protected:
  Task<bool> split(ActiveServiceList services, std::vector<RelayRoutingRule> rules) {
    return MyVPN::connectSplitTunnel(std::move(services), std::move(rules));
  }
  json sentProfile() { return json::parse(connectParams(0)["config_text"].get<std::string>()); }

  const std::string linkA = vlessLink("a.example.net");
  const std::string linkB = vlessLink("b.example.net");
};

TEST_F(SplitConnectTest, OneXrayTunnelWithoutServiceCarriesTheResolvedRules) {
  setPref(kActiveServiceIdKey, "old");
  record.configurationAnswer = withLink("s2", "vless", linkB);
  const ActiveServiceList services = {shared(withLink("s1", "vless", linkA)),
                                      shared(vlessSummary("s2"))};
  const std::vector<RelayRoutingRule> rules = {
      rule("A.com", Target::domain, Dest::service, "s2"),
      rule("missing.com", Target::domain, Dest::service, "gone"),
      rule("10.0.0.0/8", Target::ip, Dest::direct),
      rule("b.com", Target::domain, Dest::service, "s1"),
  };
  EXPECT_TRUE(drive(split(services, rules)));

  EXPECT_EQ(record.configurationKeys, std::vector<std::string>{"vless-main"});
  ASSERT_EQ(daemon->requests("connect").size(), 1u);
  const json params = connectParams(0);
  EXPECT_EQ(params["protocol"], "xray");
  EXPECT_FALSE(params.contains("service"));
  EXPECT_FALSE(params.contains("app_routes"));
  const auto expected =
      SplitTunnelXrayConfigBuilder::build({{"A.com", Target::domain, linkB},
                                           {"10.0.0.0/8", Target::ip, std::nullopt},
                                           {"b.com", Target::domain, linkA}});
  ASSERT_TRUE(expected);
  EXPECT_EQ(sentProfile(), json::parse(*expected));

  EXPECT_TRUE(vpn().splitTunnelActive);
  EXPECT_EQ(vpn().activeServiceId, std::nullopt);
  EXPECT_EQ(vpn()._selectedProtocol, VPNProtocolType::xray);
  EXPECT_EQ(pref(kActiveServiceIdKey), std::nullopt);
  EXPECT_EQ(forgotten, std::vector<std::string>{"split_tunnel"});
  EXPECT_EQ(MyVPN::connectionRevision().value(), 1);
  EXPECT_TRUE(failures.empty());
  EXPECT_TRUE(record.reports.empty());
}

TEST_F(SplitConnectTest, AFailedStartStillClearsTheActiveServiceAndReportsTheBridgeReason) {
  vpn().activeServiceId = "s1";
  vpn().splitTunnelActive = true;
  daemon->on("connect", DaemonAnswer::error("tunnel_failed", "handshake never came"));
  const ActiveServiceList services = {shared(withLink("s1", "vless", linkA))};
  EXPECT_FALSE(drive(split(services, {rule("a.com", Target::domain, Dest::service, "s1"),
                                      rule("b.com", Target::domain, Dest::direct)})));
  EXPECT_FALSE(vpn().splitTunnelActive);
  EXPECT_EQ(vpn().activeServiceId, std::nullopt);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].reason, "bridge_timeout");
  EXPECT_EQ(failures[0].detail, "handshake never came");
  EXPECT_EQ(failures[0].rules, 2);
  EXPECT_TRUE(forgotten.empty());
  EXPECT_EQ(MyVPN::connectionRevision().value(), 1);
}

TEST_F(SplitConnectTest, OnlyDirectApplicationsLeaveThroughTheFirstServiceAsDefaultExit) {
  const ActiveServiceList services = {shared(withLink("s1", "vless", linkA))};
  EXPECT_TRUE(drive(split(services, {rule("org.mail", Target::app, Dest::direct),
                                     rule("c.com", Target::domain, Dest::direct)})));
  const json profile = sentProfile();
  EXPECT_EQ(profile["outbounds"][0]["tag"], "exit_0");
  EXPECT_EQ(profile["outbounds"][0]["settings"]["vnext"][0]["address"], "a.example.net");
  EXPECT_EQ(profile["routing"]["rules"].size(), 2u);  // the control-plane rules alone
}

TEST_F(SplitConnectTest, FailuresBeforeTheStartReportTheirReasonWithoutDetail) {
  ActiveServiceFields wgOnly;
  wgOnly.id = "w";
  wgOnly.configurationSummary = true;
  wgOnly.protocols = {testing::record("wireguard", {})};
  wgOnly.protocols[0].artefactKinds = {"peer_conf"};
  const auto wireguard = shared(withProfile("w", "wireguard", "peer_conf", quelvoOn(51820)));
  struct Case {
    std::string reason;
    ActiveServiceList services;
    std::vector<RelayRoutingRule> rules;
  };
  const std::vector<Case> cases = {
      {"no_usable_rule",
       {shared(withLink("s1", "vless", linkA))},
       {rule("a.com", Target::domain, Dest::direct), rule("x.com", Target::domain, Dest::relay)}},
      {"exit_config_unavailable",
       {shared(vlessSummary("s2"))},
       {rule("a.com", Target::domain, Dest::service, "s2")}},
      {"no_exit_protocol",
       {shared(ActiveService(wgOnly))},
       {rule("a.com", Target::domain, Dest::service, "w")}},
      {"no_fallback_exit", {wireguard}, {rule("org.mail", Target::app, Dest::direct)}},
  };
  for (const Case& c : cases) {
    failures.clear();
    EXPECT_FALSE(drive(split(c.services, c.rules))) << c.reason;
    ASSERT_EQ(failures.size(), 1u) << c.reason;
    EXPECT_EQ(failures[0].reason, c.reason);
    EXPECT_EQ(failures[0].detail, std::nullopt) << c.reason;
    EXPECT_EQ(failures[0].rules, static_cast<int64_t>(c.rules.size())) << c.reason;
  }
  EXPECT_TRUE(daemon->requests("connect").empty());
}

TEST_F(SplitConnectTest, ANewerIntentOvertakesTheExitLoadingSilently) {
  record.configurationAnswer = withLink("s2", "vless", linkB);
  myVpnConnectNeighbours().getServiceConfiguration.replace(
      [](ActiveService, std::string, AccountRequestScope, std::function<bool()>) {
        ++MyVPN::state()._intentRevision;
        return readyTask(DataOrFailure<ActiveService>::data(*connectRecord()->configurationAnswer));
      });
  EXPECT_FALSE(drive(
      split({shared(vlessSummary("s2"))}, {rule("a.com", Target::domain, Dest::service, "s2")})));
  EXPECT_TRUE(failures.empty());
  EXPECT_TRUE(daemon->requests("connect").empty());
  EXPECT_EQ(MyVPN::connectionRevision().value(), 0);
}

}  // namespace
}  // namespace quelvo::testing_support
