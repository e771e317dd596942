// The routes of a connect: the groups each kind of service takes, the exits the services cache
// still holds, and the "app_routes" the daemon receives through the engine, in that order.
#include "foundation/log.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/split_routing/app_routes.h"
#include "split_fixture.h"

namespace quelvo::testing {
namespace {

using Json = nlohmann::ordered_json;

// Follows program groups through a whole connect. The store keeps the account's groups,
// appRoutesForConnect chooses between them and the service's shared ones and drops what does not
// apply, and the engine passes the rest to the fake daemon, whose recorded request lines are
// parsed again. The routes have to be set on the engine before connect, since they travel in that
// request. This profile stays the same for all connects, so differences in the requests come from
// the routes.
constexpr const char* kWireGuardProfile =
    "[Interface]\nPrivateKey = aGVsbG8=\nAddress = 10.0.0.2/32\n[Peer]\nEndpoint = "
    "203.0.113.5:51820\n";

ActiveServicePtr service(std::string id, std::string access = "owner", bool split = false,
                         std::vector<AppRoutePreset> shared = {}) {
  // Designated initialisers must follow the order in which the fields are declared, which is why
  // splitTunneling stands before id.
  return std::make_shared<const ActiveService>(
      ActiveServiceFields{.splitTunneling = split,
                          .sharedAppPresets = std::move(shared),
                          .id = std::move(id),
                          .access = std::move(access)});
}

// The account's own groups: x and y direct, z through 123, w through 456, v through the tunnel. The
// routes' order is not the keys' sorted order.
std::vector<AppRoutePreset> ownGroups() {
  return {AppRoutePreset("app:1", "A", {"snap:x", "/usr/bin/y"}, "direct"),
          AppRoutePreset("app:2", "B", {"/usr/bin/y", "flatpak:org.z.Z"}, "123"),
          AppRoutePreset("app:3", "C", {"flatpak:org.z.Z", "/usr/bin/w"}, "456"),
          AppRoutePreset("app:4", "D", {"/usr/bin/v"}, "vpn")};
}

// What ownGroups gives when no exit is dropped. /usr/bin/y is in two groups and goes direct,
// flatpak:org.z.Z takes 123 as the earlier exit, and /usr/bin/v has no entry because its group
// goes to vpn.
const AppRoutes kOwnRoutes = {{"snap:x", "direct"},
                              {"/usr/bin/y", "direct"},
                              {"flatpak:org.z.Z", "123"},
                              {"/usr/bin/w", "456"}};

class ConnectRoutesTest : public SplitTest {
 protected:
  void SetUp() override {
    SplitTest::SetUp();
    signIn("acc-1");
  }
  void storeGroups(std::vector<AppRoutePreset> presets) {
    ASSERT_TRUE(result(AppRoutePresetStore::instance().save(std::move(presets))));
  }
  // Leaving the cache out passes nullopt, not an empty list, and the exits then go unchecked.
  AppRoutes routesFor(ActiveServicePtr s, std::optional<ActiveServiceList> cache = std::nullopt) {
    Task<AppRoutes> routes = appRoutesForConnect(std::move(s), std::move(cache));
    return result(routes);
  }
  // The "app_routes" of the n-th "connect" line as sent, key order kept; null when left out.
  Json sentRoutes(size_t n) {
    const auto lines = daemon->requests("connect");
    EXPECT_GT(lines.size(), n);
    // EXPECT_GT records a failure but does not leave the function, so the bound is tested again
    // before the index is used.
    if (lines.size() <= n) return nullptr;
    const Json params = Json::parse(lines[n].line)["params"];
    return params.contains("app_routes") ? params["app_routes"] : Json(nullptr);
  }
  ConnectResult connectWith(AppRoutes routes) {
    // A new engine for each call, so that routes set for one connect cannot carry over to the
    // next.
    auto engine = LinuxDaemonVPNProtocol::create(VPNProtocolType::wireguard);
    engine->setServiceId("42");
    engine->setAppRoutes(std::move(routes));
    return result(engine->connect(kWireGuardProfile));
  }
};

TEST_F(ConnectRoutesTest, OwnServicesRouteTheStoredGroupsToExitsTheCacheStillHolds) {
  storeGroups(ownGroups());
  EXPECT_EQ(routesFor(service("42")), kOwnRoutes);  // no cache: nothing dropped

  // 123 is a guest service and still counts as an exit. 456 is in the cache too, but as a company
  // service it does not, so the last route, /usr/bin/w, is dropped.
  const ActiveServiceList cache = {service("42"), service("123", "guest"),
                                   service("456", "corporate")};
  AppRoutes expected = kOwnRoutes;
  expected.pop_back();
  EXPECT_EQ(routesFor(service("42"), cache), expected);
}

TEST_F(ConnectRoutesTest, EachKindOfServiceTakesItsOwnGroups) {
  const std::vector<AppRoutePreset> shared = {
      AppRoutePreset("app:s", "Shared", {"/usr/bin/s"}, "direct"),
      AppRoutePreset("app:t", "Through", {"/usr/bin/t"}, "999")};
  const AppRoutes sharedRoutes = {{"/usr/bin/s", "direct"}, {"/usr/bin/t", "999"}};
  // Holds none of 123, 456 and 999, so where exits are checked only direct routes remain. The
  // guest case keeps its route to 999, which shows that no check was made there.
  const ActiveServiceList cache = {service("42")};
  struct Case {
    const char* name;
    // Whether the account has groups of its own in the store during the connect.
    bool stored;
    ActiveServicePtr service;
    AppRoutes expected;
  };
  const Case cases[] = {
      {"a guest takes what was shared, exits unchecked", true, service("7", "guest", true, shared),
       sharedRoutes},
      {"a guest without split takes nothing", true, service("7", "guest", false, shared), {}},
      {"own groups win over shared ones",
       true,
       service("42", "owner", true, shared),
       {{"snap:x", "direct"}, {"/usr/bin/y", "direct"}}},
      {"without own groups a split service takes the shared ones, exits checked",
       false,
       service("42", "owner", true, shared),
       {{"/usr/bin/s", "direct"}}},
      {"without own groups or split nothing", false, service("42", "owner", false, shared), {}},
      {"a company service never routes programs",
       true,
       service("42", "corporate", true, shared),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Saving an empty list clears what an earlier case stored, so the cases do not depend on their
    // order.
    storeGroups(c.stored ? ownGroups() : std::vector<AppRoutePreset>{});
    EXPECT_EQ(routesFor(c.service, cache), c.expected);
  }
}

TEST_F(ConnectRoutesTest, ProgramsOfAnotherPlatformAreSkippedWithALogLine) {
  // com.x.y has the Android form and firefox fits no platform at all; both count towards the 2 in
  // the log line.
  storeGroups({AppRoutePreset("app:1", "Phone and desktop", {"com.x.y", "/usr/bin/a", "firefox"},
                              "direct")});
  LogCapture log;
  EXPECT_EQ(routesFor(service("42")), (AppRoutes{{"/usr/bin/a", "direct"}}));
  EXPECT_TRUE(
      log.contains("[APP ROUTES] skipped 2 program preset(s) of another platform (linux here)"));
}

TEST_F(ConnectRoutesTest, OffTheLinuxPathOrSignedOutThereAreNoRoutes) {
  storeGroups(ownGroups());
  {
    // Forced in a block of its own, so that the checks after signOut run with the switch on and
    // their empty result comes from being signed out.
    TestModeSwitch::Force off(splitLinuxAppRoutes, false);
    EXPECT_TRUE(routesFor(service("42")).empty());
  }
  signOut();
  EXPECT_TRUE(routesFor(service("42")).empty());
  EXPECT_TRUE(routesFor(nullptr).empty());
}

TEST_F(ConnectRoutesTest, TheDaemonReceivesTheRoutesInTheirOrderAndNoKeyWithoutAny) {
  storeGroups(ownGroups());
  // No cache is passed, so the routes to 123 and 456 both stay in.
  AppRoutes routes = routesFor(service("42"));
  routes.push_back({"com.not.linux", "direct"});  // the engine filters once more
  ASSERT_EQ(connectWith(routes), ConnectResult::success());
  Json expected = Json::object();
  for (const auto& r : kOwnRoutes) expected[r.key] = r.destination;
  // Compared as text, so the order of the keys counts as well as their content.
  EXPECT_EQ(sentRoutes(0).dump(), expected.dump());

  ASSERT_EQ(connectWith({}), ConnectResult::success());
  // Index 1 is the second connect, as each connect adds one line. An empty object would fail here:
  // the key itself has to be left out.
  EXPECT_TRUE(sentRoutes(1).is_null());

  // For a company service the list is already empty before it reaches the engine, although groups
  // are stored.
  ASSERT_EQ(connectWith(routesFor(service("42", "corporate"))), ConnectResult::success());
  EXPECT_TRUE(sentRoutes(2).is_null());

  // Here the list is not empty when it reaches the engine, but its only key fits no platform. The
  // key must be left out after the engine's filter too, not just for an empty input.
  ASSERT_EQ(connectWith({{"firefox", "direct"}}), ConnectResult::success());
  EXPECT_TRUE(sentRoutes(3).is_null());
}

}  // namespace
}  // namespace quelvo::testing
