// The application section of the location split editor: the mode cards with and without groups,
// the trip to the group editor and back, the cards of the groups, deleting, the destination of the
// allowlist mode, and the routes that the next connect hands the daemon.
#include <gtest/gtest.h>

#include "app_routes/app_routes_fixture.h"
#include "localization/translations.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/split_routing/app_routes.h"

namespace quelvo::testing {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kWireGuardProfile =
    "[Interface]\nPrivateKey = aGVsbG8=\nAddress = 10.0.0.2/32\n[Peer]\nEndpoint = "
    "203.0.113.5:51820\n";

ActiveServiceList services() {
  return {makeService({.id = "11", .pairedExit = 12}), makeService({.id = "12", .flag = "nl"}),
          makeService({.id = "13", .flag = "fi"}), makeService({.id = "14", .access = "guest"})};
}

class LocationSplitAppsTest : public AppRoutesTest {
 protected:
  void storeGroups(std::vector<AppRoutePreset> groups) {
    ASSERT_TRUE(SplitTest::result(AppRoutePresetStore::instance().save(std::move(groups))));
  }
  std::vector<nlohmann::json> splitEvents(const std::string& action) {
    std::vector<nlohmann::json> out;
    for (const auto& e : eventsNamed("split_rule_changed"))
      if (e["props"].value("action", "") == action) out.push_back(e["props"]);
    return out;
  }
};

TEST_F(LocationSplitAppsTest, AllowlistWithoutGroupsOpensTheEditorAndTheGroupReachesTheDaemon) {
  fixtureDesktop();
  LocationSplitConfig config;
  config.entryServiceId = "11";
  config.others = "13";
  auto& s = open(argsWith(config, services()));
  EXPECT_TRUE(shown("split-app-hero-card"));
  EXPECT_FALSE(s._appModeSelected("allowlist"));

  tapKey("split-app-mode-allowlist");
  ASSERT_TRUE(editorShown());
  EXPECT_EQ(editor()._selectedMode, "allowlist");
  // This desktop's programs, by name.
  EXPECT_EQ(rowKeys(), (std::vector<std::string>{"flatpak:org.x.Chat", "/usr/bin/gimp"}));
  tapItem("flatpak:org.x.Chat");
  tapKey("app-routes-done");

  ASSERT_FALSE(editorShown());
  ASSERT_EQ(s.appPresets.size(), 1u);
  const AppRoutePreset& group = s.appPresets[0];
  EXPECT_TRUE(group.id.starts_with("app:"));
  EXPECT_EQ(group.packages, std::vector<std::string>{"flatpak:org.x.Chat"});
  EXPECT_EQ(group.destination, "11");  // no app destinations: the entry itself
  EXPECT_EQ(s.c->others, "direct");
  EXPECT_TRUE(s.othersExplicit);
  EXPECT_TRUE(s._appModeSelected("allowlist"));
  EXPECT_TRUE(shown(group.id));
  const auto created = splitEvents("app_preset_created");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0]["target_type"], "apps");
  EXPECT_EQ(created[0]["count"], 1);
  EXPECT_EQ(created[0]["service_id"], 11);

  // Bypass sends the group directly. The page's save is not built yet; the store gets the groups
  // as the save would store them, and the next connect hands them to the daemon.
  tapKey("split-app-mode-bypass");
  EXPECT_EQ(s.appPresets[0].destination, "direct");
  storeGroups(s.appPresets);
  Task<AppRoutes> routes = appRoutesForConnect(makeService({.id = "11"}), std::nullopt);
  auto engine = LinuxDaemonVPNProtocol::create(VPNProtocolType::wireguard);
  engine->setServiceId("11");
  engine->setAppRoutes(SplitTest::result(routes));
  SplitTest::result(engine->connect(kWireGuardProfile));
  const auto lines = daemon->requests("connect");
  ASSERT_FALSE(lines.empty());
  const Json params = Json::parse(lines.back().line)["params"];
  EXPECT_EQ(params["app_routes"], Json::parse(R"({"flatpak:org.x.Chat":"direct"})"));
}

TEST_F(LocationSplitAppsTest, GroupCardsModesDeletingAndLeavingTheEditorByBack) {
  fixtureDesktop();
  storeGroups({AppRoutePreset("app:1", "Six", {"/a", "/b", "/c", "/d", "/e", "/f"}, "12",
                              {{"/a", "Alpha"}}),
               AppRoutePreset("app:2", "Tunnel", {"/usr/bin/gimp"}, "vpn")});
  auto& s = open(argsWith({}, services()));
  ASSERT_EQ(s.appPresets.size(), 2u);
  const std::string six = textOf("app:1");
  EXPECT_TRUE(has(six, "Alpha"));
  EXPECT_TRUE(has(six, "/d"));
  EXPECT_FALSE(has(six, "/e"));
  EXPECT_TRUE(has(six, trArgs("app_routes_more", {"2"})));
  // No entry: the group through the tunnel keeps its own "vpn" choice.
  EXPECT_TRUE(has(textOf("destination-app:2"), tr("app_routes_vpn")));
  EXPECT_FALSE(s._appModeSelected("bypass"));
  EXPECT_FALSE(s._appModeSelected("allowlist"));

  tapKey("edit-app:1");
  ASSERT_TRUE(editorShown());
  // The other group names its program; the edited group's own programs name nothing.
  EXPECT_TRUE(has(textOf("app-routes-item-/usr/bin/gimp"),
                  tr("app_routes_in_preset", {{"name", "Tunnel"}})));
  tapKey("app-routes-back");
  ASSERT_FALSE(editorShown());
  EXPECT_EQ(s.appPresets[0].packages.size(), 6u);

  tapKey("split-app-mode-bypass");
  EXPECT_EQ(s.appPresets[0].destination, "direct");
  EXPECT_EQ(s.appPresets[1].destination, "direct");
  EXPECT_TRUE(s._appModeSelected("bypass"));
  EXPECT_EQ(s.c->others, "");  // no default VPN destination: others stays
  EXPECT_FALSE(s.othersExplicit);

  tapKey("delete-app:2");
  ASSERT_EQ(s.appPresets.size(), 1u);
  EXPECT_FALSE(shown("app:2"));
  const auto deleted = splitEvents("app_preset_deleted");
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0]["count"], 1);
  EXPECT_FALSE(deleted[0].contains("service_id"));
  EXPECT_TRUE(splitEvents("app_preset_updated").empty());  // back recorded nothing
}

TEST_F(LocationSplitAppsTest, TheAllowlistDestinationPrefersPairedExitThenOthersThenRules) {
  LocationSplitConfig config;
  config.appDestinations = std::vector<std::string>{};
  auto& s = open(argsWith(config, services()));
  // With the flag off the premium protocol counts as offered; the choice itself is the same.
  TestModeSwitch::Force off{splitLinuxAppRoutes, false};
  struct Case {
    std::string entry, others;
    std::vector<TrafficRule> rules;
    bool appDestinations;
    std::string expected;
  } cases[] = {
      {"11", "13", {}, true, "12"},                              // the owned paired exit
      {"13", "12", {{"r", "11"}}, true, "12"},                   // then others
      {"13", "direct", {{"r", "14"}, {"s", "11"}}, true, "11"},  // then the first owned rule
      {"13", "direct", {}, true, "13"},                          // else the entry
      {"11", "13", {}, false, "11"},                             // no app destinations
      {"99", "13", {}, true, ""},                                // not an owned entry
      {"14", "13", {}, true, ""},                                // a guest entry
  };
  for (const auto& k : cases) {
    s.c->entryServiceId = k.entry;
    s.c->others = k.others;
    s.c->rules = k.rules;
    s.c->appDestinations = k.appDestinations
                               ? std::optional<std::vector<std::string>>(std::vector<std::string>{})
                               : std::nullopt;
    EXPECT_EQ(s.appAllowlistDestination(), k.expected) << k.entry << " / " << k.others;
  }
}

}  // namespace
}  // namespace quelvo::testing
