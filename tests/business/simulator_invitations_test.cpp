// The simulator's invitation and request routes as the company screens call them: the second
// account previews and joins Blue Harbor through its link, the demo account reads its request's
// replies and sends a new one.
#include "business_fixture.h"
#include "features/business/business_links.h"
#include "support/simulator_process.h"

namespace quelvo::testing {
namespace {

using nlohmann::json;

// Plays one invitation through both accounts of a running simulator. The token is cut out of the
// link once; the demo account must be refused with it, while the second account previews it,
// claims the invitation by its id and then refreshes its state to see the company. In between, the
// demo account's request list grows by one. Each sign-in replaces the token that the following
// calls use.
constexpr const char* kLink =
    "quelvovpn://business/join?token=BlueHarbor-invite_for-the-second-account-42";

class SimulatorInvitationsTest : public BusinessTest {
 protected:
  void signIn(const std::string& base, const std::string& email, const std::string& password) {
    Options options = MyAPI::_options();
    options.method = "POST";
    auto sent =
        MyAPI::_client().request(base + "/sign-in", options,
                                 RequestBody::ofJson({{"email", email}, {"password", password}}));
    const HttpResponse reply = await(sent);
    const json& body = reply.data();
    // A failed check returns from signIn alone and stores no token; the calling test still runs
    // on.
    ASSERT_TRUE(body.is_object() && body.contains("data") && body["data"].is_object());
    MyAPI::_setAccessToken(body["data"].value("token", ""));
    MyAPI::_raiseAccountRevision();
  }
  BusinessReply call(std::string path, std::string method = "GET",
                     std::optional<json> body = std::nullopt) {
    // Blocks until the reply is in, so calls written one after another reach the simulator in that
    // order.
    return await(BusinessApi::businessRequest(std::move(path), std::move(method), std::move(body)));
  }
};

TEST_F(SimulatorInvitationsTest, TheSecondAccountJoinsThroughItsLinkAndTheDemoAsksItsCompany) {
  auto sim = std::make_unique<SimulatorProcess>();
  const std::string base = sim->desktopBase();
  ASSERT_FALSE(base.empty());
  MyAPI::hooks().endpoint.currentBase = [base] { return base; };
  const auto token = BusinessLinks::tokenFromUri(kLink);
  ASSERT_TRUE(token);

  signIn(base, "demo@quelvovpn.test", "demo1234");
  // The same token succeeds further down for the second account, so the refusal depends on who
  // asks, not on a malformed token.
  EXPECT_FALSE(
      call("/me/invitations/preview", "POST", json::object({{"token", *token}})).isSuccess())
      << "the invitation is not the demo's";
  const BusinessReply requests = call("/me/requests");
  ASSERT_TRUE(requests.isSuccess());
  ASSERT_EQ((*requests.data)["items"].size(), 1u);
  const BusinessReply replies = call("/me/requests/req-1/comments");
  ASSERT_TRUE(replies.isSuccess());
  EXPECT_EQ((*replies.data)["items"].size(), 1u);
  ASSERT_TRUE(call("/me/requests", "POST",
                   json::object({{"organization_id", "501"},
                                 {"subject", "general"},
                                 {"body", "Please add the lab network"},
                                 {"diagnostics_consent", false}}))
                  .isSuccess());
  // One request existed before the post, so the list now holds 1 + 1 = 2.
  EXPECT_EQ((*call("/me/requests").data)["items"].size(), 2u);

  signIn(base, "second@quelvovpn.test", "second1234");
  const BusinessReply preview =
      call("/me/invitations/preview", "POST", json::object({{"token", *token}}));
  ASSERT_TRUE(preview.isSuccess());
  EXPECT_EQ((*preview.data)["id"], "inv-1");
  ASSERT_TRUE(call("/me/invitations/claim", "POST",
                   json::object({{"invitation_id", "inv-1"}, {"consent", true}}))
                  .isSuccess());
  // The claim went through call(), so the state has to be loaded again before it can show the new
  // company.
  await(state().refresh());
  ASSERT_TRUE(state().loaded);
  EXPECT_TRUE(state().invitations.empty());
  ASSERT_EQ(state().organizations.size(), 1u);
  EXPECT_EQ(state().organizations[0]["name"], "Blue Harbor");
}

}  // namespace
}  // namespace quelvo::testing
