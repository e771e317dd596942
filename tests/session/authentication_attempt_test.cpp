/*
 * Drives sign-in attempts from their start to adopted or refused tokens and checks that memory,
 * keyring and daemon agree on the outcome. An attempt comes from beginAuthenticationAttempt and
 * travels either in a request's options or straight into adoption. It is bound to the session
 * state it began in, so a newer attempt or a cancel makes its tokens unwelcome. Adoption answers
 * only true or false; the reason for a refusal is asked from the same attempt afterwards. The fake
 * backend, keyring and daemon record what reached them, and the order of those records matters as
 * much as their content.
 */
#include <nlohmann/json.hpp>

#include "services/my_api/state_error.h"
#include "session_harness.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;

class AuthenticationAttemptTest : public SessionTest {
 protected:
  // Hands back the task without awaiting it, so a test can move the clock while the adoption is
  // still waiting.
  Task<bool> adopt(std::string access, std::optional<std::string> refresh, AuthenticationAttemptPtr attempt) {
    auto t = MyAPI::_adoptTokens(std::move(access), std::move(refresh), std::move(attempt));
    return t;
  }
  // Needs a stored list: operator[] on a missing key inserts an empty string, which parse rejects
  // with an exception.
  nlohmann::json savedSessions() { return nlohmann::json::parse(keyring->values["saved_account_sessions"]); }
};

TEST_F(AuthenticationAttemptTest, AdoptionMakesThePairTheSessionAndHandsItToTheDaemon) {
  const std::string access = token("acc-1", "a", 3600, "me@quelvovpn.test");
  auto attempt = MyAPI::beginAuthenticationAttempt();
  EXPECT_EQ(attempt->generation, MyAPI::_authGeneration());
  // Read after the attempt has begun, so the step of one checked below belongs to the adoption
  // alone.
  const int64_t revision = MyAPI::accountRevision().value();
  int notified = 0;
  // Counts calls apart from the value, because a listener told twice about one raise would still
  // see the right revision.
  auto sub = MyAPI::accountRevision().addListener([&] { ++notified; });

  EXPECT_TRUE(await(adopt(access, "R1", attempt)));
  EXPECT_EQ(MyAPI::_accessToken(), access);
  EXPECT_EQ(MyAPI::_heldRefreshToken(), "R1");
  EXPECT_EQ(MyAPI::accountRevision().value(), revision + 1);
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(attempt->adopted);
  EXPECT_TRUE(attempt->completed);
  // The revision has moved since the attempt began, yet an attempt's own adoption must not make it
  // stale.
  EXPECT_TRUE(attempt->isCurrent());
  EXPECT_EQ(keyring->values["access_token"], access);
  // Compared as text, so field order counts: ordered_json keeps email, access, refresh, where
  // plain json would sort access first.
  EXPECT_EQ(keyring->values["saved_account_sessions"],
            nlohmann::ordered_json(
                {{"acc-1", {{"email", "me@quelvovpn.test"}, {"access", access}, {"refresh", "R1"}}}})
                .dump());
  const auto logins = daemon->requests("auth.login");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].params, (nlohmann::json{{"access_token", access}, {"refresh_token", "R1"}}));

  // Cancelling afterwards never undoes the session.
  attempt->cancel();
  EXPECT_FALSE(attempt->cancelled);
  EXPECT_EQ(MyAPI::_accessToken(), access);
}

TEST_F(AuthenticationAttemptTest, ASecondAttemptSupersedesAReplyTheFirstIsWaitingFor) {
  const std::string access = token("acc-1", "late");
  // The delay leaves a gap between the request's arrival and its answer, in which the second
  // attempt can begin.
  backend->on("POST", "/sign-in", FakeResponse::success({{"token", access}}).after(std::chrono::milliseconds(150)));
  auto first = MyAPI::beginAuthenticationAttempt();
  // Building the options from the first attempt ties the request to it, which is how its reply can
  // be turned away later.
  Options options = MyAPI::_authenticationOptions(first);
  options.method = "POST";
  auto request = MyAPI::_client().request(backend->apiBase() + "/sign-in", options);
  // The second attempt must not start before the backend holds the request, or nothing would be in
  // flight to supersede.
  ASSERT_TRUE(waitFor([&] { return backend->requests("/sign-in").size() == 1; }));
  auto second = MyAPI::beginAuthenticationAttempt();

  std::exception_ptr error;
  try {
    await(request);
  } catch (...) {
    error = std::current_exception();
  }
  ASSERT_TRUE(error) << "the superseded reply was let through";
  const auto failure = MyAPI::_ownedAuthenticationError(*first, error);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code(), "auth_superseded");
  EXPECT_EQ(failure->message()->key, "session_expired_sign_in_again");
  EXPECT_FALSE(MyAPI::auth());
  EXPECT_TRUE(keyring->values.empty());
  EXPECT_TRUE(second->isCurrent());

  // Tokens that reach a stale attempt some other way are refused as well.
  EXPECT_FALSE(await(adopt(access, "R", first)));
  EXPECT_EQ(MyAPI::_authenticationCommitFailure(*first).code(), "auth_superseded");
  EXPECT_TRUE(keyring->values.empty());
  EXPECT_TRUE(daemonMethods().empty());
}

TEST_F(AuthenticationAttemptTest, TokensWithoutARefreshOrAnOwnerAreAdoptedWithWhatTheyHave) {
  // A leftover from an earlier session. If adoption without a refresh token left it in place, it
  // would be paired with the new access token.
  keyring->values["refresh_token"] = "OLD";
  const std::string noEmail = token("acc-9", "a", 3600, "");
  // An empty access token is refused before the keyring is touched, hence zero writes.
  EXPECT_FALSE(await(adopt("", "R", MyAPI::beginAuthenticationAttempt())));
  EXPECT_EQ(keyring->writes, 0);

  EXPECT_TRUE(await(adopt(noEmail, "", MyAPI::beginAuthenticationAttempt())));
  EXPECT_FALSE(keyring->values.count("refresh_token"));
  // An empty refresh token counts as none and is saved as null. With no email in the token, the
  // account id "acc-9" fills that field.
  EXPECT_EQ(savedSessions()["acc-9"], (nlohmann::json{{"email", "acc-9"}, {"access", noEmail}, {"refresh", nullptr}}));
  // No pair to hand over, and the daemon keeps no earlier account's session either.
  EXPECT_EQ(daemonMethods(), (std::vector<std::string>{"auth.logout"}));

  keyring->values.erase("saved_account_sessions");
  // The payload carries an email but no account id, so there is no key to file a saved entry
  // under. The tokens are still adopted.
  const std::string ownerless = "eyJhbGciOiJub25lIn0." + fakes::base64UrlEncode(R"({"email":"x@y.z"})") + ".s";
  EXPECT_TRUE(await(adopt(ownerless, "R2", MyAPI::beginAuthenticationAttempt())));
  EXPECT_EQ(MyAPI::_accessToken(), ownerless);
  EXPECT_FALSE(keyring->values.count("saved_account_sessions"));
}

TEST_F(AuthenticationAttemptTest, CompletionAndCurrencyFollowTheSessionState) {
  auto attempt = MyAPI::beginAuthenticationAttempt();
  EXPECT_TRUE(attempt->isCurrent());  // signed out, still signed out
  // Moves the session state under a running attempt: complete() then has no effect, while cancel()
  // still does.
  MyAPI::_raiseAccountRevision();
  attempt->complete();
  EXPECT_FALSE(attempt->completed);
  attempt->cancel();
  EXPECT_TRUE(attempt->cancelled);

  auto fresh = MyAPI::beginAuthenticationAttempt();
  fresh->cancel();
  EXPECT_FALSE(fresh->isCurrent());
  EXPECT_FALSE(await(adopt(token("acc-1", "a"), "R", fresh)));
}

TEST_F(AuthenticationAttemptTest, AStoreThatCannotKeepTheSessionFailsTheSignInAsPersistence) {
  keyring->values = {{"access_token", "OLD"}};
  keyring->mode = FakeKeyring::Mode::readsBackOther;  // keeps "OLD" whatever is written
  auto attempt = MyAPI::beginAuthenticationAttempt();
  // The write seems to succeed and only reading back shows that "OLD" is still there, so adoption
  // has to verify what it stored.
  EXPECT_FALSE(await(adopt(token("acc-1", "a"), "R", attempt)));
  EXPECT_FALSE(MyAPI::auth());
  EXPECT_FALSE(attempt->adopted);
  const auto failure = MyAPI::_authenticationCommitFailure(*attempt);
  EXPECT_EQ(failure.code(), "session_persistence_failed");
  EXPECT_EQ(failure.message()->key, "unexpected_error");

  const auto mapped = MyAPI::_ownedAuthenticationError(
      *attempt, std::make_exception_ptr(StateError(kSessionRollbackUnconfirmed)));
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->code(), kSessionRollbackUnconfirmed);
  // An error that is not an authentication failure maps to nothing, so callers must handle an
  // empty result.
  EXPECT_FALSE(MyAPI::_ownedAuthenticationError(*attempt, std::make_exception_ptr(std::runtime_error("x"))));
}

TEST_F(AuthenticationAttemptTest, SigningInToAnotherAccountHandsDiagnosticsOverFirst) {
  // Hand-overs and keyring writes go into one list, which makes their relative order visible.
  std::vector<std::string> order;
  std::optional<std::string> telemetryOwner = "acc-1";
  auto& seams = MyAPI::sessionSeams();
  seams.trialAnalyticsOwner = [&] { return telemetryOwner; };
  seams.handOverBeforeAccountChange = [&](Duration limit) {
    order.push_back("hand-over " + std::to_string(limit.count()));
    return readyTask();
  };
  keyring->onWrite = [&](const std::string& key) { order.push_back("write " + key); };
  signIn(token("acc-1", "a"), "R1");

  EXPECT_TRUE(await(adopt(token("acc-1", "again"), "R2", MyAPI::beginAuthenticationAttempt())));
  EXPECT_EQ(order.front(), "write access_token");  // the same account: no hand-over

  // Emptied so that the front entry is the first event of the next adoption.
  order.clear();
  EXPECT_TRUE(await(adopt(token("acc-2", "b"), "R3", MyAPI::beginAuthenticationAttempt())));
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), "hand-over 2000");
  EXPECT_EQ(order[1], "write access_token");

  // A hand-over that never ends holds the sign-in for 2 s at most.
  Completer<void> never;
  seams.handOverBeforeAccountChange = [&](Duration) { return never.future(); };
  // Follows the account just adopted, so the next sign-in is again a change of owner, from acc-2
  // to acc-3.
  telemetryOwner = "acc-2";
  auto adoption = adopt(token("acc-3", "c"), "R4", MyAPI::beginAuthenticationAttempt());
  // Checks both sides of the limit: at 1999 ms the adoption still waits, at 2000 ms it goes on
  // without the hand-over.
  clock.advance(std::chrono::milliseconds(1999));
  EXPECT_FALSE(adoption.done());
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(await(adoption));
}

TEST_F(AuthenticationAttemptTest, TheTokensOfASignInReplyComeFromItsDataAndCookie) {
  const std::string access = token("acc-1", "a");
  backend->on("POST", "/sign-in",
              FakeResponse::success({{"token", access}}).setCookie("refresh_token=RC; Path=/; HttpOnly"));
  auto attempt = MyAPI::beginAuthenticationAttempt();
  Options options = MyAPI::_authenticationOptions(attempt);
  options.method = "POST";
  const HttpResponse reply = await(MyAPI::_client().request(backend->apiBase() + "/sign-in", options));
  // The body holds only the access token. The refresh token is the cookie's value up to the first
  // semicolon, "RC".
  EXPECT_TRUE(await(MyAPI::_storeTokens(reply, attempt)));
  EXPECT_EQ(MyAPI::_heldRefreshToken(), "RC");
  EXPECT_EQ(daemon->requests("auth.login").at(0).params["refresh_token"], "RC");
}

TEST_F(AuthenticationAttemptTest, TheDaemonHandOverNeedsBothTokensAndAnUnchangedSession) {
  EXPECT_FALSE(await(MyAPI::syncLinuxDaemonSession()));  // signed out
  // Sets the access token in memory only, so the refresh token has to come from the keyring, which
  // then throws.
  MyAPI::_setAccessToken(token("acc-1", "a"));
  keyring->mode = FakeKeyring::Mode::throws;  // the refresh token cannot be read
  EXPECT_FALSE(await(MyAPI::syncLinuxDaemonSession()));
  EXPECT_TRUE(daemon->requests().empty());

  keyring->mode = FakeKeyring::Mode::keeps;
  MyAPI::_setHeldRefreshToken("R");
  daemon->on("auth.login", fakes::DaemonAnswer::error("session_rejected", "no"));
  // A rejection by the daemon comes back as false, not as an exception, and does not stop the same
  // pair from succeeding afterwards.
  EXPECT_FALSE(await(MyAPI::syncLinuxDaemonSession()));
  daemon->restoreDefault("auth.login");
  EXPECT_TRUE(await(MyAPI::syncLinuxDaemonSession()));
  // The engine's hand-over before a connect goes through the same path.
  EXPECT_TRUE(await(linuxDaemonEngineHooks().syncDaemonSession()));
}

}  // namespace
}  // namespace quelvo::testing
