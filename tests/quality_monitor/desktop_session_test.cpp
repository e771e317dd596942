// A whole premium session through the connection events with this desktop's quality reader,
// which answers nothing: the monitor runs and sends nothing of its own.
#include "services/diagnostics/tunnel_quality_monitor.h"
#include "services/my_vpn/connection_failure_memory.h"
#include "services/my_vpn/events/connection_events.h"
#include "services/my_vpn/protocols/kestrix_attempt_facts.h"
#include "services/my_vpn/vpn_neighbours.h"
#include "telemetry/telemetry_fixture.h"

namespace quelvo::testing {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Runs the real connection events with the monitor installed and both switches forced on, and
// counts in reviews each time the monitor reports a review moment.
class DesktopQualitySessionTest : public TelemetryTest {
 protected:
  // These classes are used through static calls, so their state outlives a single test and is
  // reset first. The monitor is installed after its own reset, and the sign-in comes last.
  void SetUp() override {
    TelemetryTest::SetUp();
    ConnectionEvents::resetForTest();
    VpnNeighbours::resetForTest();
    ConnectionFailureMemory::resetForTesting();
    KestrixAttemptFacts::resetForTest();
    KestrixTunnelQualityMonitor::resetForTest();
    KestrixTunnelQualityMonitor::install();
    KestrixTunnelQualityMonitor::reviewHook() = [this](int64_t, std::function<bool()>) {
      ++reviews;
    };
    signIn("42");
  }
  // The review hook captured this fixture, so it is cleared before the fixture is destroyed; the
  // base is torn down last.
  void TearDown() override {
    ConnectionEvents::resetForTest();
    VpnNeighbours::resetForTest();
    ConnectionFailureMemory::resetForTesting();
    KestrixTunnelQualityMonitor::reviewHook() = nullptr;
    TelemetryTest::TearDown();
  }

  // Members are constructed before SetUp runs, so both switches are already forced when the
  // monitor is installed.
  TestModeSwitch::Force events{ConnectionEvents::enabled, true};
  TestModeSwitch::Force quality{TunnelQualityMonitor::enabled, true};
  int reviews = 0;
};

TEST_F(DesktopQualitySessionTest, APremiumSessionSendsNoQualityEventsAndNoErrorCode) {
  // Empty parts leave the monitor with its own defaults. The cast proves that install made the
  // neighbours build this type.
  auto made = vpnNeighbours().newQualityMonitor(QualityMonitorParts{});
  EXPECT_TRUE(std::dynamic_pointer_cast<KestrixTunnelQualityMonitor>(made));
  EXPECT_EQ(vpnNeighbours().kestrixLastErrorCode("Protocol_9"), "network");

  await(ConnectionEvents::connectAttempt(
      MyAPI::captureAccountRequestScope(), "attempt-1", "42", std::nullopt, [] { return true; },
      [] { return true; }, 443, "quelvo-kestrix", ConnectResultReason::success, "7",
      clock.wallNow(), true));
  ASSERT_TRUE(ConnectionEvents::sessionOpen());
  clock.advance(3s);
  ASSERT_TRUE(delivered(1));
  // Twenty of the monitor's polls, each let finish before the clock moves on.
  for (int minute = 0; minute < 20; ++minute) {
    clock.advance(1min);
    ASSERT_TRUE(until([] { return !TrialOfferAnalytics::_deliveryInFlight(); }));
  }
  await(ConnectionEvents::disconnected("quelvo-kestrix", "7", DisconnectSource::user, false));
  clock.advance(3s);
  ASSERT_TRUE(delivered(2));
  settle();
  std::vector<Json> sent;
  // Flattens the events of all posts, so a stray event in any of them breaks the exact list of
  // names below.
  for (size_t i = 0; i < posts().size(); ++i)
    for (const auto& e : eventsOf(i)) sent.push_back(e);
  std::vector<std::string> names;
  for (const auto& e : sent) names.push_back(e["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"connected", "disconnected"}));
  // Stops the test here if the count is wrong, since the next line reads the second entry.
  ASSERT_EQ(sent.size(), 2u);
  const auto& props = sent[1]["props"];
  // An absent code and a null one both count as no error code.
  EXPECT_TRUE(!props.contains("last_error_code") || props["last_error_code"].is_null());
  EXPECT_FALSE(props.contains("battery_opt_on"));
  EXPECT_EQ(reviews, 0);
}

}  // namespace
}  // namespace quelvo::testing
