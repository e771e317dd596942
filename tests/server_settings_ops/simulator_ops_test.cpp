// The redeploy, reinstall and external-server removal against a spawned quelvo-sim, through the
// desktop's own pipeline: a redeploy reads as applying for three IP family reads.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/scheduler.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/change_ip_api.h"
#include "services/my_api/external_server_api.h"
#include "services/my_api/my_api.h"
#include "services/my_api/server_reinstall_api.h"
#include "services/my_api/service_api.h"
#include "services/my_api/share_load_api.h"
#include "support/simulator_process.h"

namespace quelvo {
namespace {

using json = nlohmann::json;

// Each test signs in to a simulator process that belongs to the fixture, then drives the API
// classes over real requests. MyAPI and the account call state are reset both before and after a
// test, as they outlive the fixture object.
class SimulatorServerOps : public ::testing::Test {
 protected:
  void SetUp() override {
    MyAPI::resetForTest();
    resetAccountCallsForTest();
    // The lambda reads sim through the fixture whenever a base address is wanted, so it must not
    // be called once the test object is gone.
    MyAPI::hooks().endpoint.currentBase = [this] { return sim.desktopBase(); };
  }
  void TearDown() override {
    resetAccountCallsForTest();
    MyAPI::resetForTest();
  }
  template <class T>
  T await(const Task<T>& task) {
    // A non-fatal check is needed here, since gtest's ASSERT macros do not compile in a function
    // that returns a value.
    EXPECT_TRUE(runMainLoopUntil([&] { return task.done(); })) << "task did not finish";
    return task.get();
  }
  void signIn(const char* email) {
    Options options = MyAPI::_options();
    options.method = "POST";
    auto sent =
        MyAPI::_client().request(sim.desktopBase() + "/sign-in", options,
                                 RequestBody::ofJson({{"email", email}, {"password", "demo1234"}}));
    const HttpResponse reply = await(sent);
    const json& body = reply.data();
    // A body without an object under "data", or without a token in it, gives an empty string, so
    // the assertion below fails and prints the reply.
    const std::string token = body.is_object() && body.contains("data") && body["data"].is_object()
                                  ? body["data"].value("token", "")
                                  : "";
    ASSERT_FALSE(token.empty()) << reply.bodyText();
    MyAPI::_setAccessToken(token);
  }

  ScopedFakeScheduler clock;
  testing::SimulatorProcess sim;
};

TEST_F(SimulatorServerOps, ARedeployAppliesOverThreeReadsAndAServerIsReinstalled) {
  signIn("demo@quelvovpn.test");
  // The scope is captured after signIn, so the new access token is already set.
  const auto scope = MyAPI::captureAccountRequestScope();
  ASSERT_TRUE(await(ServiceApi::redeployService(scope, {}, "1488")).isSuccess());
  std::vector<bool> applying;
  for (int i = 0; i < 4; ++i) {
    const auto family = await(ServiceApi::getIpFamily("1488"));
    ASSERT_TRUE(family.isSuccess());
    applying.push_back(family.value()->ipFamilyApplying);
  }
  // Reads 0 to 2 are expected to report applying and read 3 to report the end, hence one more read
  // than the applying state lasts.
  EXPECT_EQ(applying, (std::vector<bool>{true, true, true, false}));
  // The padded id must still reach server 1485.
  EXPECT_TRUE(await(ServerReinstallApi::reinstallService(" 1485 ")).isSuccess());
  EXPECT_FALSE(await(ServerReinstallApi::reinstallService("999")).isSuccess());
}

TEST_F(SimulatorServerOps, AnImportedServerIsRemovedOnce) {
  signIn("kinds@quelvovpn.test");
  const auto removed = await(ExternalServerApi::deleteExternalServer("k-external"));
  ASSERT_TRUE(removed.isSuccess()) << removed.message()->display();
  // The same id a second time must fail, which shows that the first call really changed the
  // simulator's state.
  EXPECT_FALSE(await(ExternalServerApi::deleteExternalServer("k-external")).isSuccess());
}

TEST_F(SimulatorServerOps, ASecondChangeOfIpWithinTheHourCountsDownAndTheShareLoadReads) {
  signIn("kinds@quelvovpn.test");
  EXPECT_TRUE(await(ChangeIpApi::changeServiceIp("k-own")).success);
  const ChangeIpResult again = await(ChangeIpApi::changeServiceIp("k-own"));
  EXPECT_TRUE(again.isCooldown);
  ASSERT_TRUE(again.remainingSeconds);
  // The wait is an hour, 3600 s, so this bound leaves about 100 s for a slow run between the two
  // calls.
  EXPECT_GT(*again.remainingSeconds, 3500);
  // A shared server refuses the change of IP, yet its load can be read.
  EXPECT_FALSE(await(ChangeIpApi::changeServiceIp("k-shared")).success);
  EXPECT_TRUE(await(ShareLoadApi::getServiceShareLoad("k-shared")).isSuccess());

  const auto cities = await(ServiceApi::getServiceEntryCities("k-paired"));
  ASSERT_TRUE(cities.isSuccess());
  EXPECT_TRUE(cities.value()->paired);
  EXPECT_EQ(cities.value()->currentCity, "led");
  // Fatal, because the lines below index the second city.
  ASSERT_EQ(cities.value()->cities.size(), 3u);
  EXPECT_EQ(cities.value()->cities[1].code, "led");
  // The current city stays in the list even when it cannot be chosen.
  EXPECT_FALSE(cities.value()->cities[1].available) << "no ready entry node there";
}

}  // namespace
}  // namespace quelvo
