// The free account of the simulator program, as a new user meets it: signed in with the demo
// password, its saved route becomes a free session that the simulator signs with its own key.
#include "free_connection_fixture.h"
#include "support/simulator_process.h"

namespace quelvo::testing {
namespace {

using json = nlohmann::json;

std::string freeSimUnquoted(std::string value) {
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
    return value.substr(1, value.size() - 2);
  return value;
}

class FreeSimulator : public HomeHarness {
 protected:
  FreeSimulator() { FreeVpnConnection::resetForTest(); }
  ~FreeSimulator() override { FreeVpnConnection::resetForTest(); }
};

TEST_F(FreeSimulator, TheFreeAccountsSavedRouteBecomesASignedSession) {
  auto sim = std::make_unique<SimulatorProcess>();
  const std::string base = sim->desktopBase();
  ASSERT_FALSE(base.empty());
  MyAPI::hooks().endpoint.currentBase = [base] { return base; };
  setenv("QUELVOVPN_SOCKET", freeSimUnquoted(sim->env("QUELVOVPN_SOCKET")).c_str(), 1);
  const std::map<std::string, std::string> env = {
      {"QUELVO_KESTRIX_SIGNING_KEYS", freeSimUnquoted(sim->env("QUELVO_KESTRIX_SIGNING_KEYS"))},
      {"QUELVO_KESTRIX_DOMAIN", freeSimUnquoted(sim->env("QUELVO_KESTRIX_DOMAIN"))}};
  KestrixSigningKeysOverride simulatorKeys(
      KestrixSigningKeys::fromEnvironment([&env](const char* name) -> const char* {
        const auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
      }));

  Options options = MyAPI::_options();
  options.method = "POST";
  auto sent = MyAPI::_client().request(
      base + "/sign-in", options,
      RequestBody::ofJson({{"email", "free@quelvovpn.test"}, {"password", "demo1234"}}));
  const HttpResponse reply = await(sent);
  ASSERT_TRUE(reply.data().contains("data"));
  MyAPI::_setAccessToken(reply.data()["data"].value("token", ""));
  MyAPI::_setHeldRefreshToken(reply.data()["data"].value("refresh_token", ""));

  const auto first = await(FreeVpnConnection::allocateSavedDetailed([] { return true; }));
  ASSERT_TRUE(first.service) << (first.error ? first.error->reason : "");
  EXPECT_TRUE(isFreeSessionId(first.service->id)) << first.service->id;
  // The second allocation refreshes the session the simulator now runs for the same route.
  const auto again = await(FreeVpnConnection::allocateSavedDetailed([] { return true; }));
  ASSERT_TRUE(again.service) << (again.error ? again.error->reason : "");
  EXPECT_EQ(again.service->id, first.service->id);
}

}  // namespace
}  // namespace quelvo::testing
