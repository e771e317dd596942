#include <gtest/gtest.h>

#include "engine_policy_fixture.h"
#include "foundation/base64.h"
#include "services/my_api/control_plane_config.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_vpn/split/split_tunnel_xray_config.h"

namespace quelvo::testing_support {
namespace {

using B = SplitTunnelXrayConfigBuilder;
using T = VPNProtocolType;
using Target = RelayRuleTargetType;
using Dest = RelayRuleDestinationType;

// The parser's vless outbound for vlessLink(host), with the builder's tag.
std::string vlessOutbound(const std::string& tag, const std::string& host) {
  return R"({"tag":")" + tag + R"(","protocol":"vless","settings":{"vnext":[{"address":")" + host +
         R"(","port":443,"users":[{"id":"6f1c3a52-8e0b-4d7e-9a51-000000000001","encryption":"none"}]}]},)" +
         R"("streamSettings":{"network":"raw","security":"tls","tlsSettings":{"serverName":")" +
         host + R"("}}})";
}

std::string shadowsocksLink(const std::string& host) {
  return "ss://" + base64Encode("chacha20-ietf-poly1305:secret") + "@" + host + ":8388";
}

RelayRoutingRule xrayConfigRule(std::string target, Target type, Dest destination,
                                std::optional<std::string> exit = std::nullopt) {
  RelayRoutingRule r;
  r.target = std::move(target);
  r.targetType = type;
  r.destinationType = destination;
  r.destinationServiceId = std::move(exit);
  return r;
}

class XrayConfigTest : public ::testing::Test {
 protected:
  XrayConfigTest() {
    EndpointConfig config = EndpointConfig::builtIn();
    config.api = ApiBaseList{"https://api.quelvo.test/api", "", "", {}};
    EndpointConfig::setCurrentForTest(std::move(config));
    ControlPlaneConfig::setCurrentForTest(ControlPlaneConfig{{"192.0.2.1", "192.0.2.2"}});
  }
  ~XrayConfigTest() override {
    EndpointConfig::resetForTest();
    ControlPlaneConfig::resetForTest();
  }
};

TEST_F(XrayConfigTest, TwoExitsAndADirectRuleGiveTheExactConfiguration) {
  const std::string a = vlessLink("a.example.net");
  const std::string b = vlessLink("b.example.net");
  const std::vector<ResolvedSplitTunnelRule> rules = {
      {"*.Example.COM.", Target::domain, a},
      {"refused.example", Target::domain, "vless://not-a-uuid@x.example:443"},
      {" 10.0.0.0/8 ", Target::ip, b},
      {"full:x", Target::domain, a},
      {"192.168.0.0/16", Target::ip, std::nullopt},
  };
  const std::string control =
      R"({"type":"field","domain":["domain:api.quelvo.test"],"outboundTag":"direct"},)"
      R"({"type":"field","ip":["192.0.2.1","192.0.2.2"],"outboundTag":"direct"},)";
  const std::string userRules =
      R"({"type":"field","domain":["domain:example.com"],"outboundTag":"exit_0"},)"
      R"({"type":"field","ip":[" 10.0.0.0/8 "],"outboundTag":"exit_2"},)"
      R"({"type":"field","domain":["full:x"],"outboundTag":"exit_0"},)"
      R"({"type":"field","ip":["192.168.0.0/16"],"outboundTag":"direct"})";
  const std::string fixed = R"({"tag":"direct","protocol":"freedom","settings":{}},)"
                            R"({"tag":"blackhole","protocol":"blackhole","settings":{}})";
  const auto config = [&](const std::string& outbounds) {
    return R"({"log":{"loglevel":"warning"},"outbounds":[)" + outbounds + "," + fixed +
           R"(],"routing":{"domainStrategy":"AsIs","rules":[)" + control + userRules + "]}}";
  };

  EXPECT_EQ(B::build(rules), config(vlessOutbound("exit_0", "a.example.net") + "," +
                                    vlessOutbound("exit_2", "b.example.net")));
  // The default exit goes first: it takes what no rule matches.
  EXPECT_EQ(B::build(rules, b), config(vlessOutbound("exit_2", "b.example.net") + "," +
                                       vlessOutbound("exit_0", "a.example.net")));
}

TEST_F(XrayConfigTest, WithoutAnyExitOutboundThereIsNoConfiguration) {
  EXPECT_EQ(B::build({{"example.com", Target::domain, std::nullopt},
                      {"10.0.0.1", Target::ip, std::nullopt}}),
            std::nullopt);
  EXPECT_EQ(B::build({{"example.com", Target::domain, "vless://broken"}}), std::nullopt);
  EXPECT_EQ(B::build({}, std::string("not a link")), std::nullopt);
  // Only the default exit: the control-plane rules and nothing else.
  const auto onlyDefault = B::build({}, vlessLink("a.example.net"));
  ASSERT_TRUE(onlyDefault);
  const auto parsed = nlohmann::json::parse(*onlyDefault);
  EXPECT_EQ(parsed["routing"]["rules"].size(), 2u);
  EXPECT_EQ(parsed["outbounds"][0]["tag"], "exit_0");
}

TEST_F(XrayConfigTest, TheControlPlaneDomainRuleIsWrittenEvenWithoutHosts) {
  EndpointConfig config = EndpointConfig::builtIn();
  config.api = ApiBaseList{"", "", "", {}};
  EndpointConfig::setCurrentForTest(std::move(config));
  const auto rules = B::controlPlaneRules();
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].dump(), R"({"type":"field","domain":[],"outboundTag":"direct"})");
}

TEST(SplitDomainTargetTest, TargetsBecomeXrayMatchers) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"*.Example.COM.", "domain:example.com"},
      {"  .Example.com", "domain:example.com"},
      {"example.com...", "domain:example.com"},
      {"full:x", "full:x"},
      {"Geosite:CN", "geosite:cn"},
      {"regexp:^a.*$", "regexp:^a.*$"},
      {"domain:keep.me", "domain:keep.me"},
      {"*.ПРИМЕР.Рф.", "domain:пример.рф"},
      {"Straße.DE", "domain:straße.de"},
  };
  for (const auto& [target, expected] : cases) {
    EXPECT_EQ(B::formatDomainTarget(target), expected) << target;
  }
}

TEST(SplitRuleResolutionTest, ExitIdsAndDirectApplications) {
  ActiveServiceFields first;
  first.id = "first";
  const ActiveServiceList services = {std::make_shared<const ActiveService>(first)};
  const std::vector<RelayRoutingRule> rules = {
      xrayConfigRule("a.com", Target::domain, Dest::service, "s2"),
      xrayConfigRule("b.com", Target::domain, Dest::service, ""),
      xrayConfigRule("org.app", Target::app, Dest::service, "s3"),
      xrayConfigRule("10.0.0.1", Target::ip, Dest::service, "s2"),
      xrayConfigRule("1.1.1.1", Target::ip, Dest::service, "s4"),
      xrayConfigRule(" org.mail ", Target::app, Dest::direct),
      xrayConfigRule("org.mail", Target::app, Dest::direct),
      xrayConfigRule("  ", Target::app, Dest::direct),
  };
  EXPECT_EQ(androidExcludedPackages(rules), (std::vector<std::string>{"org.mail"}));
  EXPECT_EQ(splitTunnelExitServiceIds(services, rules),
            (std::vector<std::string>{"s2", "s4", "first"}));
  EXPECT_EQ(splitTunnelExitServiceIds({}, rules), (std::vector<std::string>{"s2", "s4"}));
}

TEST(SplitProtocolPlanTest, ThePlanKeepsSwitchesOrCannotRun) {
  const auto vless = shared(withLink("v", "vless", vlessLink("v.example.net")));
  const auto ss =
      shared(withProfile("s", "shadowsocks", "client_key_txt", shadowsocksLink("s.example.net")));
  const auto wg = shared(withProfile("w", "wireguard", "peer_conf", testing::quelvoProfile()));
  using O = SplitTunnelProtocolOutcome;
  struct Case {
    std::string name;
    std::optional<T> current;
    std::vector<RelayRoutingRule> rules;
    ActiveServiceList services;
    SplitTunnelProtocolPlan plan;
  };
  const std::vector<Case> cases = {
      {"vless and shadowsocks exits switch",
       T::vless,
       {xrayConfigRule("a.com", Target::domain, Dest::service, "v"),
        xrayConfigRule("b.com", Target::domain, Dest::service, "s")},
       {vless, ss},
       {O::switchesProtocol, T::vless, T::shadowsocks}},
      {"vless-only exits keep vless",
       T::vless,
       {xrayConfigRule("a.com", Target::domain, Dest::service, "v")},
       {ss, vless},
       {O::keepsProtocol, T::vless, T::vless}},
      {"no current protocol plans the first service's, which leads when it is an exit",
       std::nullopt,
       {xrayConfigRule("b.com", Target::domain, Dest::service, "s"),
        xrayConfigRule("a.com", Target::domain, Dest::service, "v")},
       {vless, ss},
       {O::keepsProtocol, std::nullopt, T::vless}},
      {"a wireguard-only exit is unavailable",
       T::quelvo,
       {xrayConfigRule("a.com", Target::domain, Dest::service, "w")},
       {vless, wg},
       {O::unavailable, T::quelvo, std::nullopt}},
      {"without rules the first service is the exit",
       T::shadowsocks,
       {},
       {ss, vless},
       {O::keepsProtocol, T::shadowsocks, T::shadowsocks}},
      {"exits that are not owned leave nothing",
       T::vless,
       {xrayConfigRule("a.com", Target::domain, Dest::service, "elsewhere")},
       {vless},
       {O::unavailable, T::vless, std::nullopt}},
  };
  for (const Case& c : cases) {
    const auto plan = planSplitTunnelProtocol(c.current, c.rules, std::string("x"), c.services);
    EXPECT_EQ(plan, c.plan) << c.name << ": " << toString(plan.outcome);
  }
  EXPECT_TRUE((SplitTunnelProtocolPlan{O::unavailable, T::quelvo, {}}).currentCannotExclude());
  EXPECT_FALSE(
      (SplitTunnelProtocolPlan{O::keepsProtocol, T::outlineVpn, {}}).currentCannotExclude());
  EXPECT_FALSE((SplitTunnelProtocolPlan{O::keepsProtocol, {}, T::vless}).currentCannotExclude());
}

TEST(ControlPlaneConfigTest, TheEnvironmentReplacesTheAddressesOnlyWithAReadableList) {
  const auto with = [](std::optional<std::string> value) {
    return ControlPlaneConfig::fromEnvironment(
               [value](const char*) -> std::optional<std::string> { return value; })
        .addresses;
  };
  EXPECT_EQ(ControlPlaneConfig::builtIn().addresses.size(), kControlPlaneAddressCount);
  EXPECT_EQ(with(std::nullopt), ControlPlaneConfig::builtIn().addresses);
  EXPECT_EQ(with(" 10.1.2.3 ,10.0.0.255"), (std::vector<std::string>{"10.1.2.3", "10.0.0.255"}));
  for (const char* bad :
       {"", "10.1.2.3,", "10.1.2", "10.1.2.256", "1.2.3.4.5", "a.b.c.d", "0001.1.1.1"}) {
    EXPECT_EQ(with(std::string(bad)), ControlPlaneConfig::builtIn().addresses) << bad;
  }
}

}  // namespace
}  // namespace quelvo::testing_support
