// The reinstall and external-server calls against the fake backend: empty ids, a refused token
// refresh, encoded ids, statuses other than 200 and a sign-out while the answer is on its way.
#include <gtest/gtest.h>

#include "localization/translations.h"
#include "services/my_api/external_server_api.h"
#include "services/my_api/server_reinstall_api.h"
#include "session/session_harness.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using namespace std::chrono_literals;

class ServerCallsTest : public SessionTest {
 protected:
  // Each test starts signed in, so a call that fails does so for the reason under test and not for
  // want of a token.
  ServerCallsTest() { signIn(token("C-1001", "s-1", 3600), "R-1"); }
  // A success carries no message, and an empty text stands for that.
  std::string text(const DataOrFailure<bool>& r) {
    return r.message() ? r.message()->display() : "";
  }
};

TEST_F(ServerCallsTest, AReinstallWithoutAnIdAsksNothing) {
  // The id is two spaces: it is trimmed before the check for emptiness, so blanks count as no id.
  const auto result = await(ServerReinstallApi::reinstallService("  "));
  ASSERT_FALSE(result.isSuccess());
  EXPECT_EQ(result.message()->display(), "service_id is required");
  EXPECT_EQ(backend->requestCount(), 0u);
}

TEST_F(ServerCallsTest, AReinstallRefusedWith401AndAFailedRefreshShowsTheRefreshsMessage) {
  backend->on("POST", "/services/reinstall", FakeResponse::refusal(401, "expired"));
  // The refresh itself fails with its own message, which must win over the "expired" of the 401.
  MyAPI::hooks().session.refreshToken = [](std::function<bool()>) -> Task<RefreshOutcome> {
    co_return RefreshOutcome{.success = false, .message = UserText::of("Please sign in again")};
  };
  const auto result = await(ServerReinstallApi::reinstallService("7"));
  ASSERT_FALSE(result.isSuccess());
  EXPECT_EQ(result.message()->display(), "Please sign in again");
  // One request means that the call is not sent again after a failed refresh.
  EXPECT_EQ(backend->requests("POST", "/services/reinstall").size(), 1u);
}

TEST_F(ServerCallsTest, AnExternalServerDeleteCountsOnlyA200) {
  struct Case {
    FakeResponse response;
    bool deleted;
  };
  // The 204 is also a 2xx status but does not count as a deletion, and the closed connection
  // brings no status at all. All three failures give the same text.
  const Case cases[] = {{FakeResponse::success(), true},
                        {FakeResponse::text(204, ""), false},
                        {FakeResponse::refusal(404, "gone"), false},
                        {FakeResponse::closeEarly(), false}};
  for (const auto& c : cases) {
    backend->on("DELETE", "/external-servers/{id}", c.response);
    // The slash and the space must be percent-encoded. A bare slash would split the id into two
    // path segments and miss the route.
    const auto result = await(ExternalServerApi::deleteExternalServer("ext/1 a"));
    EXPECT_EQ(result.isSuccess(), c.deleted);
    if (!c.deleted) {
      EXPECT_EQ(text(result), tr("external_server_delete_failed"));
    }
  }
  // (The connection closed early may be sent twice.)
  ASSERT_GE(backend->requests().size(), std::size(cases));
  const auto sent = backend->requests()[0];
  EXPECT_EQ(sent.method, "DELETE");
  EXPECT_EQ(sent.rawPath.substr(sent.rawPath.find("/external-servers/")),
            "/external-servers/ext%2F1%20a");
  // With position 0, rfind tests for a prefix. A missing header becomes an empty text, which fails
  // the check.
  EXPECT_EQ(sent.header("Authorization").value_or("").rfind("Bearer ", 0), 0u);
}

TEST_F(ServerCallsTest, ASignOutWhileTheDeleteIsAnsweredFailsIt) {
  // The 200 ms delay leaves time to change the account while the answer is pending.
  backend->on("DELETE", "/external-servers/{id}", FakeResponse::success().after(200ms));
  auto deleting = ExternalServerApi::deleteExternalServer("ext-1");
  // The request must have arrived first, otherwise the call could stop before sending and the late
  // answer would not be tested.
  ASSERT_TRUE(
      waitFor([&] { return !backend->requests("DELETE", "/external-servers/ext-1").empty(); }));
  MyAPI::_raiseAccountRevision();
  const auto result = await(deleting);
  // The backend did answer with success, but the answer belongs to an account revision that is
  // over, so it is reported as a failure.
  EXPECT_EQ(text(result), tr("external_server_delete_failed"));

  // Without a token the call gives the sign-in text instead of the delete failure.
  MyAPI::_setAccessToken(std::nullopt);
  const auto signedOut = await(ExternalServerApi::deleteExternalServer("ext-1"));
  EXPECT_EQ(text(signedOut), tr("unauthorized_please_try_again"));
}

}  // namespace
}  // namespace quelvo::testing
