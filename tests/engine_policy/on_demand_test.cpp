#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <nlohmann/json.hpp>

#include "engine_policy_fixture.h"
#include "services/my_vpn/kill_switch_settings.h"

namespace quelvo::testing_support {
namespace {

using fakes::FakeResponse;
using T = VPNProtocolType;

ActiveService twoProtocols(const std::string& id) {
  ActiveServiceFields f;
  f.id = id;
  f.location = "Amsterdam";
  f.protocols = {
      testing::record("quelvo", {{"peer_conf", testing::b64(quelvoOn(51820))}}),
      testing::record("wireguard", {{"peer_conf", testing::b64(testing::wireGuardProfile())}})};
  return ActiveService(std::move(f));
}

class OnDemandTest : public EnginePolicyTest {
 protected:
  OnDemandTest() { EXPECT_TRUE(await(KillSwitchSettings::setEnabled(true))); }
  size_t fetches() { return backend->requests("/services/active").size(); }
};

TEST_F(OnDemandTest, ASecondCallWhileOneRunsAnswersFalseAtOnce) {
  serveServices({twoProtocols("p1")});
  const Task<bool> first = MyVPN::connectForOnDemand();
  const Task<bool> second = MyVPN::connectForOnDemand();
  ASSERT_TRUE(second.done());
  EXPECT_FALSE(second.get());
  EXPECT_EQ(fetches(), 0u);
  EXPECT_TRUE(drive(first));
  EXPECT_EQ(fetches(), 1u);
  EXPECT_EQ(daemon->requests("connect").size(), 1u);
  EXPECT_FALSE(vpn()._onDemandConnectInFlight);
}

TEST_F(OnDemandTest, AConnectedTunnelIsStoppedAndComesBackWithItsProtocol) {
  const ActiveService service = twoProtocols("p1");
  ConnectArgs args;
  args.protocol = T::wireguard;
  ASSERT_TRUE(drive(MyVPN::connectService(service, args)));
  serveServices({twoProtocols("other"), service});

  EXPECT_TRUE(drive(MyVPN::connectForOnDemand()));
  EXPECT_EQ(daemon->requests("disconnect").size(), 1u);
  ASSERT_EQ(daemon->requests("connect").size(), 2u);
  EXPECT_EQ(connectParams(1)["protocol"], "wireguard");
  EXPECT_EQ(connectParams(1)["service"], "p1");
  EXPECT_TRUE(traced("on-demand: start p1"));
}

TEST_F(OnDemandTest, AKillSwitchTurnedOffDuringTheFetchEndsTheRun) {
  std::atomic<bool> arrived{false};
  // Let go of the server thread however the test ends.
  struct Release {
    std::promise<void> promise;
    bool given = false;
    void give() {
      if (!given) promise.set_value();
      given = true;
    }
    ~Release() { give(); }
  } release;
  std::shared_future<void> released = release.promise.get_future().share();
  backend->on("GET", "/services/active", [&arrived, released](const fakes::FakeRequest&) {
    arrived = true;
    released.wait();
    return FakeResponse::json(
        200, {{"status", "success"},
              {"data", nlohmann::json::array({record_json::plain(twoProtocols("p1").toJson())})}});
  });
  const Task<bool> run = MyVPN::connectForOnDemand();
  ASSERT_TRUE(runMainLoopUntil([&] { return arrived.load(); }));
  EXPECT_TRUE(await(KillSwitchSettings::setEnabled(false)));
  release.give();
  EXPECT_FALSE(drive(run));
  EXPECT_TRUE(daemon->requests("connect").empty());
}

TEST_F(OnDemandTest, WithoutAKillSwitchOrServicesNothingConnects) {
  serveServices({});
  EXPECT_FALSE(drive(MyVPN::connectForOnDemand()));
  EXPECT_EQ(fetches(), 1u);
  EXPECT_TRUE(await(KillSwitchSettings::setEnabled(false)));
  EXPECT_FALSE(drive(MyVPN::connectForOnDemand()));
  EXPECT_EQ(fetches(), 1u);
  EXPECT_TRUE(daemon->requests("connect").empty());
}

TEST(OnDemandTargetTest, ActiveThenHomeSelectionThenSplitThenFirst) {
  const auto make = [](std::string id, bool split) {
    ActiveServiceFields f;
    f.id = std::move(id);
    f.splitTunneling = split;
    return shared(ActiveService(std::move(f)));
  };
  const ActiveServiceList services = {make("a", false), make("b", true), make("c", false),
                                      make("d", true)};
  struct Case {
    std::optional<std::string> active, home;
    std::string target;
  };
  const std::vector<Case> cases = {
      {"c", "a", "c"},
      {std::nullopt, "c", "c"},
      {"", "a", "a"},
      {"gone", std::nullopt, "b"},
      {std::nullopt, std::nullopt, "b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MyVPN::onDemandTarget(services, c.active, c.home)->id, c.target);
  }
  EXPECT_EQ(MyVPN::onDemandTarget({make("x", false), make("y", false)}, std::nullopt, "z")->id,
            "x");
}

}  // namespace
}  // namespace quelvo::testing_support
