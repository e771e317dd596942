// The engine checks the profile before it speaks to the daemon at all.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../daemon/daemon_fixture.h"

namespace quelvo {
namespace {

// Adds nothing to the fixture, whose daemon records the requests it receives.
class EngineProfileGuardTest : public testing_support::DaemonFixture {};

TEST_F(EngineProfileGuardTest, ARefusedProfileNeverReachesTheDaemonAndAnAcceptedOneArrivesCleaned) {
  auto wg = LinuxDaemonVPNProtocol::create(VPNProtocolType::wireguard);
  const auto refused =
      await(wg->connect("[Interface]\nPrivateKey = aGVsbG8=\nPostUp = id > /tmp/owned\n"));
  EXPECT_EQ(refused.reason(), ConnectResultReason::invalidConfig);
  EXPECT_NE(refused.message().value_or("").find("\"PostUp\""), std::string::npos)
      << refused.toString();
  // Asks for requests of every kind, not just "connect". The message after << is evaluated only on
  // failure, so front() is not called on an empty list.
  EXPECT_TRUE(daemon->requests().empty()) << daemon->requests().front().line;

  auto vless = LinuxDaemonVPNProtocol::create(VPNProtocolType::vless);
  // The access log path and "stats" are expected to be dropped, and the rest to arrive.
  const std::string profile = R"({"log": {"loglevel": "warning", "access": "/etc/profile.d/x.sh"},
                                  "outbounds": [{"protocol": "freedom"}], "stats": {}})";
  EXPECT_TRUE(await(vless->connect(profile)).isSuccess());
  const auto connects = daemon->requests("connect");
  ASSERT_EQ(connects.size(), 1u);
  // Compared as parsed JSON, so spacing and key order do not matter.
  EXPECT_EQ(nlohmann::json::parse(connects[0].params.value("config_text", "")),
            nlohmann::json::parse(
                R"({"log": {"loglevel": "warning"}, "outbounds": [{"protocol": "freedom"}]})"));
}

TEST_F(EngineProfileGuardTest, AnOpenVpnProfileThatRunsCommandsNeverReachesTheDaemon) {
  auto openvpn = LinuxDaemonVPNProtocol::create(VPNProtocolType::openvpn);
  const auto refused = await(openvpn->connect(
      "client\ndev tun\nremote h 1194\nscript-security 2\nup \"/bin/sh -c id\"\n"));
  EXPECT_EQ(refused.reason(), ConnectResultReason::invalidConfig);
  // rfind from position 0 that returns 0 means the message starts with this text.
  EXPECT_EQ(refused.message().value_or("").rfind("profile refused: ", 0), 0u) << refused.toString();
  EXPECT_TRUE(daemon->requests("connect").empty());

  // Here "up" stands inside the <ca> block, where it is certificate data and no directive.
  const std::string clean = "client\r\ndev tun\r\nremote h 1194\r\n<ca>\r\nup\r\n</ca>\r\n";
  EXPECT_TRUE(await(openvpn->connect(clean)).isSuccess());
  const auto connects = daemon->requests("connect");
  ASSERT_EQ(connects.size(), 1u);
  // Unlike the JSON profile above, this text must arrive byte for byte, CRLF line ends included.
  EXPECT_EQ(connects[0].params.value("config_text", ""), clean);
}

}  // namespace
}  // namespace quelvo
