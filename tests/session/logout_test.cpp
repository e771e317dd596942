/*
 * Checks what a logout removes and when it has to leave everything alone. The fixture signs in as
 * acc-a with acc-b saved beside it, and replaces the clean-up hooks with recorders that append to
 * one list, so order can be compared. Only a confirmed answer from the backend ends the session in
 * memory, keyring, saved list and daemon. A refusal or lost connection keeps it, a 401 leads to
 * one refresh and one repeat, and a sign-in that overtakes the request wins.
 */
#include <nlohmann/json.hpp>

#include "services/my_api/kestrix_api.h"
#include "session_harness.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;

class LogoutTest : public SessionTest {
 protected:
  LogoutTest() {
    accessA = token("acc-a", "a", 3600, "a@quelvovpn.test");
    // Same account as accessA but another token, for telling a match on the account from a match
    // on the token.
    accessA2 = token("acc-a", "a2", 3600, "a@quelvovpn.test");
    accessB = token("acc-b", "b", 3600, "b@quelvovpn.test");
    signIn(accessA, "RA");
    // Put straight into the map, past write(), so the seeding neither counts as a write nor runs
    // onWrite.
    keyring->values["saved_account_sessions"] =
        nlohmann::ordered_json{
            {"acc-b", {{"email", "b@quelvovpn.test"}, {"access", accessB}, {"refresh", "RB"}}},
            {"acc-a", {{"email", "a@quelvovpn.test"}, {"access", accessA}, {"refresh", "RA"}}}}
            .dump();
    auto& seams = MyAPI::sessionSeams();
    // Records the reason after the colon, so a test checks both that the step ran and why.
    seams.forgetDesiredState = [this](const std::string& r) {
      calls.push_back("forget:" + r);
      return readyTask();
    };
    seams.dropAutoRestoreBounded = [this](std::string r) {
      calls.push_back("drop:" + r);
      return readyTask();
    };
    KestrixApi::identitySeams().invalidateProfileCache = [this] {
      calls.push_back("kestrix");
      return readyTask();
    };
    MyAPI::pushHooks().unregister = [this] {
      // The text depends on whether the backend has already seen the logout, so unregistering
      // after the request shows up as a different entry.
      calls.push_back(backend->requests("/logout").empty() ? "unregister" : "unregister late");
      return readyTask();
    };
  }
  DataOrFailure<Nothing> logout() {
    Task<DataOrFailure<Nothing>> out = MyAPI::logout();
    return await(out);
  }
  nlohmann::ordered_json saved() {
    return nlohmann::ordered_json::parse(keyring->values["saved_account_sessions"]);
  }
  // Covers memory, both stored tokens, the saved entry and the daemon, since a partial clean-up
  // could hide in any one of them.
  void expectStillSignedInAsA() {
    EXPECT_EQ(MyAPI::_accessToken(), accessA);
    EXPECT_EQ(keyring->values["access_token"], accessA);
    EXPECT_EQ(keyring->values["refresh_token"], "RA");
    EXPECT_TRUE(saved().contains("acc-a"));
    EXPECT_TRUE(daemonMethods().empty());
  }
  std::string accessA, accessA2, accessB;
  std::vector<std::string> calls;
};

TEST_F(LogoutTest, AConfirmedLogoutEndsTheSessionEverywhereButNeverStopsTheTunnel) {
  backend->on("POST", "/logout", FakeResponse::success());
  const int64_t revision = MyAPI::accountRevision().value();
  const int64_t generation = MyAPI::_authGeneration();
  const auto result = logout();
  ASSERT_TRUE(result.isSuccess());

  const auto sent = backend->requests("POST", "/logout");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].bearer(), accessA);
  EXPECT_FALSE(MyAPI::accountKey());
  EXPECT_FALSE(MyAPI::_heldRefreshToken());
  EXPECT_EQ(keyring->values.count("access_token"), 0u);
  EXPECT_EQ(keyring->values.count("refresh_token"), 0u);
  EXPECT_FALSE(saved().contains("acc-a"));
  EXPECT_TRUE(saved().contains("acc-b"));
  EXPECT_EQ(daemonMethods(), (std::vector<std::string>{"auth.logout"}));
  // Ending the daemon's session and stopping its tunnel are separate calls, and a logout makes
  // only the first.
  EXPECT_TRUE(daemon->requests("disconnect").empty());
  EXPECT_EQ(MyAPI::accountRevision().value(), revision + 1);
  EXPECT_EQ(MyAPI::_authGeneration(), generation + 1);
  // The exact order matters: push is unregistered before the logout request goes out, and the
  // local state is dropped afterwards with "logout" as its reason.
  EXPECT_EQ(calls,
            (std::vector<std::string>{"unregister", "kestrix", "forget:logout", "drop:logout"}));
}

TEST_F(LogoutTest, ASameAccountEntryHoldingAnotherTokenSurvives) {
  backend->on("POST", "/logout", FakeResponse::success());
  nlohmann::ordered_json sessions = saved();
  // The entry now holds a token the session does not. Removal must match the token as well as the
  // account, or this other sign-in would be lost.
  sessions["acc-a"]["access"] = accessA2;
  keyring->values["saved_account_sessions"] = sessions.dump();
  ASSERT_TRUE(logout().isSuccess());
  EXPECT_EQ(saved()["acc-a"]["access"], accessA2);
}

TEST_F(LogoutTest, ASignInDuringTheRequestWinsAndNothingOfItIsRemoved) {
  backend->on("POST", "/logout", FakeResponse::success().after(std::chrono::milliseconds(150)));
  Task<DataOrFailure<Nothing>> out = MyAPI::logout();
  ASSERT_TRUE(waitFor([&] { return backend->requests("/logout").size() == 1; }));
  // The tokens and then the revision change while the logout answer is still on its way, so that
  // answer belongs to a session that is gone.
  signIn(accessB, "RB");
  MyAPI::_raiseAccountRevision();
  const auto result = await(out);
  EXPECT_EQ(result.code(), "auth_superseded");
  EXPECT_EQ(MyAPI::_accessToken(), accessB);
  EXPECT_EQ(keyring->values["access_token"], accessB);
  EXPECT_EQ(keyring->values["refresh_token"], "RB");
  // Even the entry of the account being logged out stays once the logout is superseded.
  EXPECT_TRUE(saved().contains("acc-a"));
  EXPECT_TRUE(daemonMethods().empty());
}

TEST_F(LogoutTest, A401RefreshesOnceAndRepeatsOnce) {
  struct Case {
    const char* name;
    bool acceptsNewToken;
    bool succeeds;
  };
  for (const Case c :
       {Case{"the repeat is accepted", true, true}, Case{"the repeat is refused", false, false}}) {
    SCOPED_TRACE(c.name);
    // The counts below are per case, and a successful case ends signed out, so requests and
    // session are both set up again.
    backend->clearRequests();
    signIn(accessA, "RA");
    const std::string renewed = token("acc-a", "renewed");
    backend->on("POST", "/refresh-token", FakeResponse::success({{"access_token", renewed}}));
    const bool accepts = c.acceptsNewToken;
    // Answers by bearer: the old token gets 401 in both cases, the renewed one succeeds only where
    // the case accepts it.
    backend->on("POST", "/logout", [renewed, accepts](const FakeRequest& r) {
      return accepts && r.bearer() == renewed ? FakeResponse::success()
                                              : FakeResponse::refusal(401, "expired");
    });
    const auto result = logout();
    EXPECT_EQ(backend->requests("/refresh-token").size(), 1u);
    const auto sent = backend->requests("/logout");
    // Exactly two, even when the repeat is refused as well: a second 401 must not start another
    // round.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].bearer(), accessA);
    EXPECT_EQ(sent[1].bearer(), renewed);
    EXPECT_EQ(result.isSuccess(), c.succeeds);
    if (!c.succeeds) {
      EXPECT_EQ(result.message(), MyAPI::_getErrorMessage(401));
      // The refresh itself succeeded, so the renewed token stays the session's token although the
      // logout failed.
      EXPECT_EQ(MyAPI::_accessToken(), renewed);
    } else {
      EXPECT_FALSE(MyAPI::auth());
    }
  }
}

TEST_F(LogoutTest, FailedLogoutsRemoveNothing) {
  struct Case {
    const char* name;
    FakeResponse reply;
    std::optional<std::string> key;  // the translation key of the text, when fixed
  };
  const std::vector<Case> cases = {
      {"server error", FakeResponse::refusal(500, "down"), std::nullopt},
      {"closed connection", FakeResponse::closeEarly(), std::nullopt},
      {"answer without success", FakeResponse::json(200, {{"status", "error"}}),
       "unexpected_error"},
      {"refused refresh after 401", FakeResponse::refusal(401, "expired"), std::nullopt},
  };
  // Makes the refresh after the 401 case fail, so no renewed token is available for a repeat.
  backend->on("POST", "/refresh-token", FakeResponse::refusal(500, "down"));
  // Cases run on one session without signing in again, which works only because each failure
  // leaves it intact.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend->on("POST", "/logout", c.reply);
    const auto result = logout();
    EXPECT_FALSE(result.isSuccess());
    // "auth_superseded" is kept for a session that is no longer the one being logged out; here it
    // still is.
    EXPECT_NE(result.code(), "auth_superseded");
    ASSERT_TRUE(result.message());
    if (c.key) {
      EXPECT_EQ(result.message()->key, *c.key);
    }
    expectStillSignedInAsA();
  }
}

TEST_F(LogoutTest, AStoreThatCannotConfirmTheDeletionAnswersSupersededOnceSignedOut) {
  backend->on("POST", "/logout", FakeResponse::success());
  // Only remove() throws. Writes still work, which is why the saved list can lose acc-a below
  // while the token deletion stays unconfirmed.
  keyring->removeFails = true;
  haveDirectory = false;  // no file to fall back to either
  const auto result = logout();
  // A failed result does not mean still signed in: memory, saved entry and daemon session are
  // already cleared here.
  EXPECT_FALSE(result.isSuccess());
  EXPECT_EQ(result.code(), "auth_superseded");
  EXPECT_FALSE(MyAPI::auth());
  EXPECT_FALSE(MyAPI::accountKey());
  EXPECT_FALSE(saved().contains("acc-a"));
  EXPECT_EQ(daemonMethods(), (std::vector<std::string>{"auth.logout"}));
}

}  // namespace
}  // namespace quelvo::testing
