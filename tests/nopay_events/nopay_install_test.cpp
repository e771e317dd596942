#include "features/nopay/nopay_install.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/nopay/events/nopay_events.h"
#include "features/nopay/events/nopay_test_cart.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_vpn/vpn_neighbours.h"
#include "services/telemetry/telemetry_switches.h"
#include "services/telemetry/trial_offer_analytics.h"

namespace quelvo {
namespace {

class NopayInstallTest : public ::testing::Test {
 protected:
  NopayInstallTest() {
    ClientDiagnostics::resetForTest();
    VpnNeighbours::resetForTest();
    installNopayNeighbours();
    // Every recorded event with what the trial added, ahead of the bridge.
    auto& observers = ClientDiagnostics::observers();
    observers.observeEvent = [this, bridge = observers.observeEvent](
                                 std::string_view name, const nlohmann::ordered_json& props) {
      recorded.push_back({std::string(name), props});
      bridge(name, props);
    };
    NopayCheckoutBridge::sink() = [this](std::string step, std::optional<std::string>,
                                         std::optional<int64_t>) { steps.push_back(step); };
    NopayCorrelation::set("att-1", 42, true);
  }
  ~NopayInstallTest() override {
    NopayCorrelation::clear();
    NopayCheckoutBridge::sink().reset();
    NopayCheckoutBridge::trialChosen() = false;
    NopayCheckoutBridge::oneTimeChosen() = false;
    TrialOfferAnalytics::setAuthCorrelation({});
    VpnNeighbours::resetForTest();
    ClientDiagnostics::resetForTest();
  }

  TestModeSwitch::Force diagnosticsOff{TelemetrySwitches::diagnostics, false};
  std::vector<std::pair<std::string, nlohmann::ordered_json>> recorded;
  std::vector<std::string> steps;
};

TEST_F(NopayInstallTest, TheAppsOwnEventsCarryTheLiveAttempt) {
  const auto tunnel = vpnNeighbours().nopayPropsFor("disconnected");
  EXPECT_EQ(tunnel.dump(),
            R"({"nopay_attempt_id":"att-1","nopay_trial_id":42,"nopay_mode":"nopay"})");
  EXPECT_TRUE(vpnNeighbours().nopayPropsFor("connect_failed").empty());

  ClientDiagnostics::record("checkout_attempt_started", {{"method", "card"}, {"trial", false}});
  ClientDiagnostics::record("connect_failed", {{"reason", "x"}});
  ASSERT_EQ(recorded.size(), 2u);
  const auto& checkout = recorded[0].second;
  EXPECT_EQ(checkout.value("nopay_attempt_id", ""), "att-1");
  EXPECT_EQ(checkout.value("nopay_trial_id", 0), 42);
  EXPECT_EQ(checkout.value("nopay_mode", ""), "nopay");
  EXPECT_EQ(checkout.value("method", ""), "card");
  EXPECT_FALSE(recorded[1].second.contains("nopay_attempt_id"));
  // The checkout's own event reached the keep flow although diagnostics are off.
  EXPECT_EQ(steps, std::vector<std::string>{"method_selected"});

  NopayCorrelation::clear();
  EXPECT_TRUE(vpnNeighbours().nopayPropsFor("disconnected").empty());
}

}  // namespace
}  // namespace quelvo
