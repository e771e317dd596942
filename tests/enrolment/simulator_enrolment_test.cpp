// A recovery enrolment and the node revision against the simulator program, trusting the key its
// environment names.
#include "enrolment_fixture.h"
#include "services/my_api/active_services_api.h"
#include "support/simulator_process.h"

namespace quelvo::testing {
namespace {

using nlohmann::json;

// An environment file's value without its shell quotes (the simulator's values hold none inside).
std::string unquoted(std::string value) {
  // The size check keeps a lone quote, which is both front and back, from counting as a pair. A
  // quoted abc has size 5, and substr(1, 3) gives abc.
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

TEST_F(EnrolmentTest, TheSimulatorEnrolsThisDeviceWithItsOwnSigningKey) {
  auto sim = std::make_unique<SimulatorProcess>();
  const std::string base = sim->desktopBase();
  ASSERT_FALSE(base.empty());
  // Sends the API calls that follow to the simulator in place of the fake backend.
  MyAPI::hooks().endpoint.currentBase = [base] { return base; };
  Options options = MyAPI::_options();
  options.method = "POST";
  auto sent = MyAPI::_client().request(
      base + "/sign-in", options,
      RequestBody::ofJson({{"email", "demo@quelvovpn.test"}, {"password", "demo1234"}}));
  const HttpResponse reply = await(sent);
  ASSERT_TRUE(reply.data().contains("data"));
  // From here owner() names the simulator's account, which the cached profile is compared with
  // below.
  MyAPI::_setAccessToken(reply.data()["data"].value("token", ""));

  const auto listed = await(ActiveServicesApi::getActiveServices());
  ASSERT_TRUE(listed.isSuccess());
  const std::string id = listed.value()->at(0)->id;

  const std::map<std::string, std::string> env = {
      {"QUELVO_KESTRIX_SIGNING_KEYS", unquoted(sim->env("QUELVO_KESTRIX_SIGNING_KEYS"))},
      {"QUELVO_KESTRIX_DOMAIN", unquoted(sim->env("QUELVO_KESTRIX_DOMAIN"))}};
  // Replaces the fixture's trusted key until the test body ends, which is before TearDown drops
  // the fixture's own override. The lookup gives null for an unknown name, as getenv does, and the
  // pointers it returns stay valid because `env` is not changed.
  KestrixSigningKeysOverride simulatorKeys(
      KestrixSigningKeys::fromEnvironment([&env](const char* name) -> const char* {
        const auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
      }));
  const std::string envelope = await(KestrixVPNProtocol::_enrollShared(id));
  ASSERT_TRUE(KestrixVPNProtocol::verifyEnvelope(envelope).ok());
  const auto cached = KestrixProfileCache::load(id);
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->owner, owner());

  const auto node = await(KestrixApi::kestrixNodeRevision(id));
  EXPECT_EQ(node.status, 200);
  EXPECT_EQ(node.node, "node-" + id + "-1");
  // The two hosts come from separate replies, the signed profile and the node revision, and must
  // name the same server.
  EXPECT_EQ(node.host, cached->host);
}

}  // namespace
}  // namespace quelvo::testing
