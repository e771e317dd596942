// The network check's report through the real telemetry pipeline, delivered to the fake backend.
#include "services/my_vpn/watch/tunnel_network_check.h"

#include <set>

#include "services/my_vpn/events/connection_events.h"
#include "services/prefs/prefs.h"
#include "telemetry/telemetry_fixture.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;

// Lets checks report through ConnectionEvents and reads back what the backend received. The switch
// in the events field is forced on before SetUp runs and stays on as long as the fixture lives;
// without it the tests would depend on the default.
class TunnelNetworkCheckTest : public TelemetryTest {
 protected:
  void SetUp() override {
    TelemetryTest::SetUp();
    ConnectionEvents::resetForTest();
    signIn("42");
  }
  void TearDown() override {
    ConnectionEvents::resetForTest();
    TelemetryTest::TearDown();
  }
  std::vector<nlohmann::json> checks() {
    // Events are delivered later than they are sent, so time has to pass and the pipeline come to
    // rest before the received ones are read.
    clock.advance(3s);
    settle();
    std::vector<nlohmann::json> out;
    for (const auto& e : receivedEvents()) {
      if (e["name"] == "tunnel_network_check") out.push_back(e["props"]);
    }
    return out;
  }
  // Without what the pipeline adds to every event.
  static std::set<std::string> keys(const nlohmann::json& props) {
    std::set<std::string> out;
    for (const auto& [key, value] : props.items()) {
      // Left out so that the exact comparison of keys covers just what the check itself reports.
      if (key != "session_id") out.insert(key);
    }
    return out;
  }

  TestModeSwitch::Force events{ConnectionEvents::enabled, true};
};

TEST_F(TunnelNetworkCheckTest, ACheckFinishedTwiceReportsItsBasePropertiesOnce) {
  auto begun = TunnelNetworkCheck::begin({NetworkWakeReason::networkChanged, std::nullopt});
  ASSERT_TRUE(begun.done());
  auto check = begun.get();
  // The time between begin and finish is what check_after_s reports, here 20.
  clock.advance(20s);
  check->noteStatus(true);
  check->noteStatus(false);
  await(check->takeSnapshot());
  await(check->finish("reconnect", "wireguard", "dead"));
  // The first finish has sent the report, so this verdict is dropped and the result stays dead
  // instead of alive.
  await(check->finish("none", "wireguard", "alive"));
  check->noteStatus(true);

  const auto reported = checks();
  ASSERT_EQ(reported.size(), 1u);
  const auto& props = reported[0];
  // The full set is compared, so an extra key fails too: asleep_s and skipped must be absent when
  // there was no sleep and no reason to skip.
  EXPECT_EQ(keys(props),
            (std::set<std::string>{"trigger", "result", "action", "protocol", "platform",
                                   "check_after_s", "ne_status_changed", "network"}));
  EXPECT_EQ(props["trigger"], "network_change");
  EXPECT_EQ(props["result"], "dead");
  EXPECT_EQ(props["action"], "reconnect");
  EXPECT_EQ(props["protocol"], "wireguard");
  EXPECT_EQ(props["platform"], "linux");
  EXPECT_EQ(props["check_after_s"], 20);
  // The two notes made before the finish differ. In the wake test below none is made, and the same
  // property is false.
  EXPECT_EQ(props["ne_status_changed"], true);
}

TEST_F(TunnelNetworkCheckTest, AWakeCheckCarriesItsSleepAndASkippedVerdictSaysWhy) {
  // The 90 s of sleep are given at the start and come back as asleep_s.
  auto check = TunnelNetworkCheck::begin({NetworkWakeReason::woke, Duration(90s)}).get();
  await(check->finish("none", "xray", "unknown", "not_connected"));
  await(TunnelNetworkCheck::reportWhileClosed());
  const auto reported = checks();
  ASSERT_EQ(reported.size(), 1u) << "nothing is reported for the time the app was closed";
  EXPECT_EQ(reported[0]["trigger"], "wake");
  EXPECT_EQ(reported[0]["asleep_s"], 90);
  EXPECT_EQ(reported[0]["skipped"], "not_connected");
  EXPECT_EQ(reported[0]["ne_status_changed"], false);
  Task<Prefs*> prefs = Prefs::instance();
  await(prefs);
  // The call for the closed time leaves no trace in the preferences either.
  EXPECT_FALSE(prefs.get()->containsKey("tunnel_network_check.seen_core_nudges.v1"));
}

}  // namespace
}  // namespace quelvo::testing
