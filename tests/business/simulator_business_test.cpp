// The company routes of the simulator program as the desktop reads them.
#include "business_fixture.h"
#include "features/business/corporate_policy_watch.h"
#include "support/simulator_process.h"

namespace quelvo::testing {
namespace {

using nlohmann::json;

// Drives the app's company state against a running simulator instead of canned replies. The test
// first points the endpoint hook at the simulator's base, then signs in over HTTP and refreshes,
// in that order for each account, since a refresh loads the data of the account whose token was
// stored last. Both accounts use one simulator process.
class SimulatorBusinessTest : public BusinessTest {
 protected:
  void signIn(const std::string& base, const std::string& email, const std::string& password) {
    Options options = MyAPI::_options();
    options.method = "POST";
    auto sent =
        MyAPI::_client().request(base + "/sign-in", options,
                                 RequestBody::ofJson({{"email", email}, {"password", password}}));
    const HttpResponse reply = await(sent);
    const json& body = reply.data();
    ASSERT_TRUE(body.is_object() && body.contains("data") && body["data"].is_object());
    MyAPI::_setAccessToken(body["data"].value("token", ""));
    // Raised only after the token is stored, so listeners of the revision find the new account's
    // token.
    MyAPI::_raiseAccountRevision();
  }
};

TEST_F(SimulatorBusinessTest, TheDemoBelongsToACompanyAndTheSecondAccountIsInvited) {
  auto sim = std::make_unique<SimulatorProcess>();
  const std::string base = sim->desktopBase();
  ASSERT_FALSE(base.empty());
  // Copies base into the hook, which therefore depends on no local of this test.
  MyAPI::hooks().endpoint.currentBase = [base] { return base; };

  signIn(base, "demo@quelvovpn.test", "demo1234");
  await(state().refresh());
  ASSERT_TRUE(state().loaded) << state().error.value_or("");
  EXPECT_TRUE(state().hasCompany());
  EXPECT_EQ(state().organizationForService("9001"), "501");
  EXPECT_TRUE(state().speedLimitForService("9001"));
  EXPECT_EQ(state().unreadReplies(), 1);
  EXPECT_TRUE(await(CorporatePolicyWatch::policyTest("9001", "501", 3)()));
  ASSERT_TRUE(await(state().markReplyRead("reply-1")).isSuccess());
  // One reply was unread above; marking reply-1 leaves 1 - 1 = 0.
  EXPECT_EQ(state().unreadReplies(), 0);

  signIn(base, "second@quelvovpn.test", "second1234");
  await(state().refresh());
  ASSERT_TRUE(state().loaded);
  EXPECT_FALSE(state().hasCompany());
  EXPECT_EQ(state().invitations.size(), 1u);
  EXPECT_TRUE(state().entryVisible());
}

}  // namespace
}  // namespace quelvo::testing
