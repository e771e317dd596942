// The settings keys and the config command: the writers' rules in-process, and the real program
// editing a settings file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_world.h"
#include "internal/cliapp/config_keys.h"

namespace quelvovpn::test {
namespace {

using ::testing::HasSubstr;
using json = nlohmann::json;

// Covers the settings at two levels: configSet, configGet and formatConfigValue called directly on
// a Config, then the real program reading and editing a JSON file. The in-process tables pin down
// which values are accepted and in what form they are stored. The command tests pin down what
// reaches the file, its mode, and the messages. Runs within one test share a world, so later steps
// build on the file and environment that earlier ones left.
TEST(ConfigKeys, WritersValidateAndNormalise) {
  // The MTU rows sit on both sides of each limit: 575 and 9001 fail, 576 and 9000 pass, and 0 is a
  // value of its own, stored as 0 and not as unset. Blank input clears a setting to null, as does
  // a list with nothing between its commas. Lists are split within each argument and then joined
  // across them, so two dns arguments give three servers. A single-valued key such as service
  // takes the first value and ignores the rest.
  const struct {
    std::string key;
    std::vector<std::string> values;
    std::string error;  // empty: accepted
    json stored;        // the key's value after a success
  } cases[] = {
      {"mtu",
       {"575"},
       "an MTU of 575 will not work; use a value between 576 and 9000, or 0 to let the profile "
       "decide"},
      {"mtu",
       {"9001"},
       "an MTU of 9001 will not work; use a value between 576 and 9000, or 0 to let the profile "
       "decide"},
      {"mtu", {"576"}, "", 576},
      {"mtu", {" 9000 "}, "", 9000},
      {"mtu", {"0"}, "", 0},
      {"mtu", {"1e3"}, "mtu must be a number, not \"1e3\""},
      {"mtu", {"+-1400"}, "mtu must be a number, not \"+-1400\""},
      {"Kill-Switch", {"yes"}, "expected true or false, not \"yes\""},
      {"kill-switch", {"True"}, "", true},
      {"ipv6", {"  "}, "", nullptr},
      {"dns", {"1.1.1.1,8.8.8.8", " 9.9.9.9 "}, "", json({"1.1.1.1", "8.8.8.8", "9.9.9.9"})},
      {"routes", {" , "}, "", nullptr},
      {"protocol", {"vless2"}, "", "vless-xhttp"},
      {"protocol",
       {"carrier-pigeon"},
       "unknown protocol \"carrier-pigeon\"; known protocols are: quelvo-kestrix, quelvo, "
       "vless, vless-xhttp, wireguard, openvpn, xray, v2ray, outline-vpn, shadowsocks, "
       "hysteria, socks5, ikev2-ipsec, strongswan, softether, openconnect"},
      {"log_level", {"DEBUG"}, "", "debug"},
      {"policy_mode", {"Router"}, "policy_mode must be all_vpn or selected_vpn (not \"router\")"},
      {"POLICY_MODE", {"Selected_VPN"}, "", "selected_vpn"},
      {"service", {" 1485 ", "ignored"}, "", "1485"},
      {"colour",
       {"red"},
       "unknown setting \"colour\"; the settings are: api_base, auto_connect, dns, exclude_routes, "
       "ipv6, kill_switch, log_level, mtu, policy_mode, protocol, proxy_lan_allow, "
       "proxy_listen_http, "
       "proxy_listen_socks, proxy_only, routes, service, socket"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + " " + (c.values.empty() ? "" : c.values[0]));
    // A fresh Config for each row, with MTU and kill switch preset, so a failed writer that reset
    // or half-wrote them would show in the comparison with the copy.
    cliconfig::Config config;
    config.MTU = 1400;
    config.KillSwitch = false;
    const cliconfig::Config before = config;
    const auto err = cliapp::configSet(config, c.key, c.values);
    if (!c.error.empty()) {
      EXPECT_EQ(err.text(), c.error);
      EXPECT_EQ(config, before);  // a failed writer changes nothing
      continue;
    }
    ASSERT_FALSE(err) << err.text();
    // Reading back under the key as typed shows that configGet accepts the same spellings as
    // configSet, such as POLICY_MODE. The result is dereferenced, so the success asserted above
    // has to come first.
    EXPECT_EQ(*cliapp::configGet(config, c.key), c.stored);
  }
}

// Lists are joined by bare commas, a form that configSet splits again, and strings carry no
// quotes. Null prints as nothing, which keeps an unset value apart from false.
TEST(ConfigKeys, ValuesPrintAsConfigGetShowsThem) {
  EXPECT_EQ(cliapp::formatConfigValue(json({"1.1.1.1", "9.9.9.9"})), "1.1.1.1,9.9.9.9");
  EXPECT_EQ(cliapp::formatConfigValue(nullptr), "");
  EXPECT_EQ(cliapp::formatConfigValue(false), "false");
  EXPECT_EQ(cliapp::formatConfigValue(1420), "1420");
  EXPECT_EQ(cliapp::formatConfigValue("wireguard"), "wireguard");
}

class ConfigCommand : public ::testing::Test {
 protected:
  CliWorld world;
  // The default settings path under the world's own HOME; nothing exists there until a set
  // succeeds.
  std::string file() const { return world.userDir() + "/config.json"; }
};

TEST_F(ConfigCommand, WithoutAFileShowsTheUserPathAndAnEmptyObject) {
  auto r = world.run({"config"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, file() + "\n{}\n");
  // The path is printed bare even with --json, and the flag is also accepted after the command.
  EXPECT_EQ(world.run({"config", "path", "--json"}).out, file() + "\n");
}

TEST_F(ConfigCommand, SetAndUnsetChangeOnlyTheirKey) {
  auto bad = world.run({"config", "set", "mtu", "575"});
  EXPECT_EQ(bad.code, 1);
  // A rejected value must not leave even an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(file()));

  auto set = world.run({"config", "set", "Kill-Switch", "true"});
  EXPECT_EQ(set.code, 0);
  // The message repeats the key as typed, while the file below holds it as kill_switch.
  EXPECT_EQ(set.err, "Kill-Switch written to " + file() + "\n");
  // The whole object is compared: only the key that was set is written, with no defaults beside
  // it.
  EXPECT_EQ(json::parse(world.dir().read("home/.config/quelvovpn/config.json")),
            json({{"kill_switch", true}}));
  EXPECT_EQ(CliWorld::modeOf(file()), 0600u);

  EXPECT_EQ(world.run({"config", "set", "dns", "1.1.1.1,8.8.8.8", "9.9.9.9"}).code, 0);
  EXPECT_EQ(world.run({"config", "get", "DNS"}).out, "1.1.1.1,8.8.8.8,9.9.9.9\n");

  // Set to false first, so that the unset has something to remove and a stored false cannot pass
  // for a cleared key.
  EXPECT_EQ(world.run({"config", "set", "ipv6", "false"}).code, 0);
  auto unset = world.run({"config", "unset", "ipv6"});
  EXPECT_EQ(unset.err, "ipv6 cleared in " + file() + "\n");
  EXPECT_FALSE(
      json::parse(world.dir().read("home/.config/quelvovpn/config.json")).contains("ipv6"));
  // An unset key is no error: plain output is an empty line, and --json gives null.
  EXPECT_EQ(world.run({"config", "get", "ipv6"}).out, "\n");
  EXPECT_EQ(world.run({"--json", "config", "get", "ipv6"}).out, "null\n");
}

TEST_F(ConfigCommand, AnEditKeepsUnknownKeysAndLeavesTheEnvironmentOut) {
  const std::string path = world.dir().file("system.json");
  // "future_key" is not among the known settings, so it survives only if the edit works on the
  // file's own JSON and not on a Config written out again.
  world.dir().write("system.json", R"({"future_key": {"a": 1}, "mtu": 1400, "service": "1485"})");
  ::chmod(path.c_str(), 0644);
  // These stay set for every later run in this test.
  world.env("QUELVOVPN_DNS", "9.9.9.9").env("QUELVOVPN_KILL_SWITCH", "true");

  auto r = world.run({"--config", path, "config", "set", "protocol", "wg"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Neither environment value may appear here: saving the settings in force would have made them
  // permanent in the file. The alias wg is stored as wireguard.
  EXPECT_EQ(
      json::parse(world.dir().read("system.json")),
      json::parse(
          R"({"future_key": {"a": 1}, "mtu": 1400, "service": "1485", "protocol": "wireguard"})"));
  EXPECT_EQ(CliWorld::modeOf(path), 0644u);  // a file meant for every user stays readable

  // What is in force still shows the environment.
  EXPECT_EQ(world.run({"--config", path, "config", "get", "dns"}).out, "9.9.9.9\n");
  // Unsetting goes by the same rule: mtu alone disappears, and the unknown key stays.
  EXPECT_EQ(world.run({"--config", path, "config", "unset", "mtu"}).code, 0);
  EXPECT_EQ(json::parse(world.dir().read("system.json")),
            json::parse(R"({"future_key": {"a": 1}, "service": "1485", "protocol": "wireguard"})"));
}

TEST_F(ConfigCommand, UsageErrorsNameWhatIsMissing) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"config", "get"}, "give a key"},
      {{"config", "set", "mtu"}, "give a key and a value"},
      {{"config", "unset"}, "give a key"},
      {{"config", "frob"}, "unknown config command \"frob\""},
  };
  // The whole of standard error is compared, so a usage text printed after the error would fail
  // the test.
  for (const auto& [args, error] : cases)
    EXPECT_EQ(world.run(args).err, "quelvovpn: " + error + "\n");
  auto help = world.run({"config", "--help"});
  // Help is expected on standard error, not on standard output.
  EXPECT_THAT(help.err, HasSubstr("  quelvovpn config set <key> <value>...\n"));
}

}  // namespace
}  // namespace quelvovpn::test
