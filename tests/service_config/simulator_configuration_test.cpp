// The desktop's services list and one service's configuration against the simulator program.
#include "config_fixture.h"
#include "services/my_api/active_services_api.h"
#include "support/simulator_process.h"

namespace quelvo::testing {
namespace {

using nlohmann::json;

class SimulatorConfigurationTest : public ConfigCallsTest {
 protected:
  void signIn(const std::string& base) {
    Options options = MyAPI::_options();
    options.method = "POST";
    auto sent = MyAPI::_client().request(
        base + "/sign-in", options,
        RequestBody::ofJson({{"email", "demo@quelvovpn.test"}, {"password", "demo1234"}}));
    const HttpResponse reply = await(sent);
    const json& body = reply.data();
    ASSERT_TRUE(body.is_object() && body.contains("data") && body["data"].is_object());
    MyAPI::_setAccessToken(body["data"].value("token", ""));
  }
};

TEST_F(SimulatorConfigurationTest, ASummaryServiceLoadsOnceAndThenComesFromTheCache) {
  auto sim = std::make_unique<SimulatorProcess>();
  const std::string base = sim->desktopBase();
  ASSERT_FALSE(base.empty());
  MyAPI::hooks().endpoint.currentBase = [base] { return base; };
  signIn(base);
  ASSERT_TRUE(MyAPI::accountKey());

  const auto listed = await(ActiveServicesApi::getActiveServices());
  ASSERT_TRUE(listed.isSuccess()) << listed.code().value_or("");
  const ActiveServicePtr summary = listed.value()->at(0);
  ASSERT_TRUE(summary->configurationSummary);
  EXPECT_TRUE(summary->protocols.at(0).artefacts.empty());

  const auto loaded = await(ServiceConfigurationApi::getServiceConfiguration(summary, "wireguard"));
  ASSERT_TRUE(loaded.isSuccess()) << loaded.code().value_or("");
  EXPECT_FALSE((*loaded.value())->protocols.at(0).artefacts.empty());

  sim.reset();  // the backend is gone: only the cache can answer now
  const auto again = await(ServiceConfigurationApi::getServiceConfiguration(summary, "wireguard"));
  ASSERT_TRUE(again.isSuccess()) << again.code().value_or("");
  EXPECT_EQ((*again.value())->id, summary->id);
}

}  // namespace
}  // namespace quelvo::testing
