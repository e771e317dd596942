// The desktop and the command line share the backend's split configuration and nothing else: a
// configuration the desktop saved keeps its application groups through `quelvovpn split off`.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>
#include <sstream>

#include "cli_more/cli_world.h"
#include "fakes/wait.h"
#include "foundation/scheduler.h"
#include "models/location_split_config.h"
#include "quelvo_build_paths.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/location_split_api.h"
#include "services/my_api/my_api.h"
#include "services/my_api/relay_routing_api.h"
#include "support/simulator_process.h"

namespace quelvo {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Both clients sign in with this one account, which is what makes them share a split
// configuration.
constexpr const char* kEmail = "demo@quelvovpn.test";
constexpr const char* kPassword = "demo1234";

using Simulator = testing::SimulatorProcess;

// Reads a whole fixture from the source tree. A file that cannot be opened gives an empty string,
// and the failure then shows up where the text is parsed.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(QUELVO_SOURCE_DIR) + "/tests/fixtures/split/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class CrossClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MyAPI::resetForTest();
    resetAccountCallsForTest();
    // The hook asks the simulator for its address on each call and holds a pointer to this
    // fixture. TearDown resets MyAPI before the members are destroyed, so the hook never outlives
    // them.
    MyAPI::hooks().endpoint.currentBase = [this] { return sim.desktopBase(); };
  }
  void TearDown() override {
    resetAccountCallsForTest();
    MyAPI::resetForTest();
  }

  // Runs the main loop until the task is done and then returns its result by value. A task passed
  // as a temporary lives to the end of the calling statement, which covers the whole wait.
  template <class T>
  T await(const Task<T>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] { return task.done(); })) << "task did not finish";
    return task.get();
  }

  // The desktop's sign-in, reduced to what the split calls need: the access token.
  void signInDesktop() {
    Options options = MyAPI::_options();
    options.method = "POST";
    auto sent =
        MyAPI::_client().request(sim.desktopBase() + "/sign-in", options,
                                 RequestBody::ofJson({{"email", kEmail}, {"password", kPassword}}));
    const HttpResponse reply = await(sent);
    const json& body = reply.data();
    // Any reply of another shape yields an empty token instead of an exception, so the assertion
    // below can print the body the server sent.
    const std::string token = body.is_object() && body.contains("data") && body["data"].is_object()
                                  ? body["data"].value("token", "")
                                  : "";
    ASSERT_FALSE(token.empty()) << reply.bodyText();
    MyAPI::_setAccessToken(token);
  }

  // The empty path addresses the configuration itself. With default arguments the call reads it;
  // with a body it saves that body. The account scope is captured for each call, so signInDesktop
  // has to come first.
  json desktopSplit(LocationSplitRequestArgs args = {}) {
    auto call = LocationSplitApi::locationSplitRequest(
        "", MyAPI::captureAccountRequestScope(), [] { return true; }, std::move(args));
    return await(call);
  }

  // Members are built in this order and destroyed in reverse, so the fake scheduler is in place
  // for the simulator's whole life.
  ScopedFakeScheduler clock;
  Simulator sim;
};

TEST_F(CrossClientTest, SplitOffOnTheCommandLineKeepsTheDesktopsApplicationGroups) {
  ASSERT_FALSE(sim.desktopBase().empty());
  signInDesktop();
  const auto saved =
      LocationSplitConfig::fromJson(RecordJson::parse(fixture("desktop_saved.json")));
  // Both fields must be present in the fixture. Otherwise the comparisons at the end could pass by
  // finding nothing on either side.
  ASSERT_TRUE(saved.appPresets && saved.appDestinations);
  desktopSplit({.body = saved.toJson()});

  // The command line gets the simulator's API bases and socket but not the desktop's token. It
  // signs in on its own, so the backend is the only thing the two have in common.
  quelvovpn::test::CliWorld user;
  user.env("QUELVOVPN_API_BASES", sim.env("QUELVOVPN_API_BASES"))
      .socket(sim.env("QUELVOVPN_SOCKET"));
  // The password goes in through standard input, ended by a newline, as --password-stdin asks.
  const auto login =
      user.run({"login", "--email", kEmail, "--password-stdin"}, std::string(kPassword) + "\n");
  ASSERT_EQ(login.code, 0) << login.err;
  const auto off = user.run({"split", "off"});
  ASSERT_EQ(off.code, 0) << off.err;

  // Read back through the desktop's call, so the test sees what the backend stored and not what
  // the command reported.
  const json reply = desktopSplit();
  const auto after = LocationSplitConfig::fromJson(RecordJson(reply["data"]));
  // Off means an empty entry id; the rules, the remaining-traffic exit and the application groups
  // have to survive it.
  EXPECT_EQ(after.entryServiceId, "");
  // Compared as JSON values: an object's member order is not part of the wire.
  const auto plain = [](const LocationSplitConfig& c) { return json(c.toJson()); };
  EXPECT_EQ(plain(after)["app_presets"], plain(saved)["app_presets"]);
  EXPECT_EQ(plain(after)["app_destinations"], plain(saved)["app_destinations"]);
  ASSERT_TRUE(after.appPresets);
  EXPECT_EQ(after.appPresets->size(), 3u);
  EXPECT_EQ(after.rules, saved.rules);
  EXPECT_EQ(after.others, saved.others);
}

TEST_F(CrossClientTest, TheSimulatorServesThePresetCatalogueAndTheRelayRules) {
  signInDesktop();
  auto catalogue = LocationSplitApi::locationSplitRequest(
      "/presets", MyAPI::captureAccountRequestScope(), [] { return true; });
  // The same request function with the path /presets returns the catalogue in place of the
  // configuration.
  const json presets = await(catalogue)["data"];
  std::map<std::string, TrafficPreset> byId;
  for (const auto& p : presets)
    byId.emplace(p["id"].get<std::string>(), TrafficPreset::fromJson(RecordJson(p)));
  ASSERT_TRUE(byId.count("country:RU") && byId.count("country:IR"));
  EXPECT_EQ(byId.at("country:RU").localizedName("ru"), "Россия");
  // At least one preset must come without networks, so that clients meet a count of 0 too.
  EXPECT_TRUE(std::any_of(byId.begin(), byId.end(),
                          [](const auto& p) { return p.second.networkCount == 0; }));

  const auto seeded = await(RelayRoutingApi::getRoutingRules());
  ASSERT_TRUE(seeded.isSuccess()) << seeded.message()->describe();
  // The simulator starts with rules of its own. Later counts are compared with this number, so the
  // seed can grow without breaking the test.
  const size_t count = seeded.value()->size();
  EXPECT_GE(count, 1u);

  const auto added = await(RelayRoutingApi::addRelayRoutingRule(
      {.serviceId = "1485", .target = "a.example", .action = RelayRuleAction::direct}));
  ASSERT_TRUE(added.isSuccess()) << added.message()->describe();
  EXPECT_FALSE(added.value()->id.empty());
  EXPECT_EQ(added.value()->serviceId, "1485");
  EXPECT_EQ(added.value()->destinationType, RelayRuleDestinationType::direct);

  // Turns the direct rule into one that leads to service 1486, under the id the server gave it.
  const auto moved = await(RelayRoutingApi::updateRelayRoutingRule(
      added.value()->id, {.serviceId = "1485",
                          .target = "a.example",
                          .destinationType = RelayRuleDestinationType::service,
                          .destinationServiceId = "1486"}));
  ASSERT_TRUE(moved.isSuccess()) << moved.message()->describe();
  EXPECT_EQ(moved.value()->destinationServiceId, "1486");
  // Still one more than the seed: the update changed the added rule and did not create a second.
  EXPECT_EQ(await(RelayRoutingApi::getRoutingRules()).value()->size(), count + 1);

  // Removes the added rule, which must bring the count back to the seeded one.
  EXPECT_TRUE(await(RelayRoutingApi::deleteRelayRoutingRule(
                        {.serviceId = "1485", .ruleId = added.value()->id}))
                  .isSuccess());
  EXPECT_EQ(await(RelayRoutingApi::getRoutingRules()).value()->size(), count);
  // The account has no service 999, so the add is refused and the server's own message reaches the
  // caller.
  const auto foreign =
      await(RelayRoutingApi::addRelayRoutingRule({.serviceId = "999", .target = "a.example"}));
  EXPECT_EQ(foreign.message()->describe(), "Service not found");
}

}  // namespace
}  // namespace quelvo
