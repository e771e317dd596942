/*
 * Drives MyAPI's token refresh from a refused request to its effects on memory, the store and the
 * daemon, with fake servers and fake time. The fixture signs in, a test scripts the reply of
 * /refresh-token, and await pumps real I/O together with the fake clock until the task is done.
 * The checks then cover the message for the caller, the outcome, the held tokens, the account
 * revision, the keyring and the calls the daemon received. A reply on its way can be overtaken by
 * a sign-out or a lapsed caller, so several tests wait until the backend has the request before
 * they change anything. The last two tests call the token and reply parsers directly, without the
 * fixture.
 */
#include <nlohmann/json.hpp>

#include "services/my_api/call_support.h"
#include "session_harness.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;

// Starts each test signed in with access token A and refresh token "R1", both in memory and in the
// keyring.
class TokenRefreshTest : public SessionTest {
 protected:
  TokenRefreshTest() {
    // Both tokens name the same account and expire at the same time; the sid alone makes them
    // differ. A reply with B is therefore accepted as a renewal of A.
    accessA = token("acc-1", "a");
    accessB = token("acc-1", "b");
    signIn(accessA, "R1");
  }
  // The refresh answers B and rotates the refresh token through a cookie.
  void refreshAnswersB(std::chrono::milliseconds latency = std::chrono::milliseconds(0)) {
    // "R2" travels in the cookie alone and the body carries just the access token, so a test that
    // finds "R2" stored has also shown that the cookie was read.
    auto reply = FakeResponse::success({{"access_token", accessB}})
                     .setCookie("refresh_token=R2; Path=/; Max-Age=2592000; HttpOnly");
    if (latency.count() > 0) reply.after(latency);
    backend->on("POST", "/refresh-token", reply);
  }
  // The scope is captured at the moment of the call, so the request belongs to the account signed
  // in then.
  Task<HttpResponse> accountCall() {
    return MyAPI::_callerAccountRequest(backend->apiBase() + "/account/info",
                                        MyAPI::captureAccountRequestScope());
  }
  std::string accessA, accessB;
};

// The backend refuses every bearer but B, so a 200 for all ten calls means that each was sent
// again with the new token.
TEST_F(TokenRefreshTest, TenSimultaneous401sCauseOneRefreshThatEveryCallerUses) {
  refreshAnswersB();
  // The handler gets its own copy and does not depend on the fixture's member while it answers.
  const std::string b = accessB;
  backend->on("GET", "/account/info", [b](const FakeRequest& r) {
    return r.bearer() == b ? FakeResponse::success() : FakeResponse::refusal(401, "expired");
  });
  std::vector<Task<HttpResponse>> calls;
  for (int i = 0; i < 10; ++i) calls.push_back(accountCall());
  for (auto& c : calls) EXPECT_EQ(await(c).status, 200);

  const auto refreshes = backend->requests("POST", "/refresh-token");
  // The one refresh carries the old pair: "R1" as a cookie and A as the bearer, with an empty
  // body.
  ASSERT_EQ(refreshes.size(), 1u);
  EXPECT_EQ(refreshes[0].cookie("refresh_token"), "R1");
  EXPECT_EQ(refreshes[0].bearer(), accessA);
  EXPECT_EQ(refreshes[0].header("Content-Type"), "application/json");
  EXPECT_TRUE(refreshes[0].body.empty());

  // The rotated pair is in memory, in the store and at the daemon (as a renewal).
  EXPECT_EQ(MyAPI::_accessToken(), accessB);
  EXPECT_EQ(MyAPI::_heldRefreshToken(), "R2");
  EXPECT_EQ(keyring->values["access_token"], accessB);
  EXPECT_EQ(keyring->values["refresh_token"], "R2");
  EXPECT_EQ(nlohmann::json::parse(keyring->values["saved_account_sessions"])["acc-1"]["refresh"],
            "R2");
  // The hand-over to the daemon may still be under way when the calls have their answers, so it is
  // waited for.
  ASSERT_TRUE(waitFor([&] { return !daemon->requests("auth.login").empty(); }));
  const auto login = daemon->requests("auth.login").back().params;
  EXPECT_EQ(login, (nlohmann::json{
                       {"access_token", accessB}, {"refresh_token", "R2"}, {"renewal", true}}));
  // Ten callers, one refresh, one hand-over.
  EXPECT_EQ(daemon->requests("auth.login").size(), 1u);
}

TEST_F(TokenRefreshTest, ASecondCallWithTheSameTestJoinsTheRefreshInFlight) {
  refreshAnswersB(std::chrono::milliseconds(100));
  // One RefreshTest object is passed to both calls. That is what lets the second join; separate
  // objects with equal lambdas do not share a refresh, as the failure test below shows.
  RefreshTest test([] { return std::optional<bool>(true); });
  auto first = MyAPI::refreshToken(test);
  auto joined = MyAPI::refreshToken(test);
  // Equal states mean that both callers hold the same running task, not two tasks with equal
  // results.
  EXPECT_EQ(first.state(), joined.state());
  EXPECT_TRUE(await(first).isSuccess());
  EXPECT_EQ(await(first).outcome, TokenRefreshOutcome::refreshed);
  EXPECT_EQ(backend->requests("/refresh-token").size(), 1u);
}

// The call wrappers' one refresh when no hook is installed: MyAPI's own, under the caller's test
// only, so a caller that no longer holds sends nothing and callers without one share a refresh.
TEST_F(TokenRefreshTest, TheWrappersRefreshWithoutAHookKeepsTheCallersTest) {
  MyAPI::hooks().session.refreshToken = nullptr;
  refreshAnswersB(std::chrono::milliseconds(100));
  // The caller's test already says no, so the refresh fails before anything is sent.
  EXPECT_FALSE(await(call_support::refreshOnce([] { return false; })).success);
  EXPECT_TRUE(backend->requests("/refresh-token").empty());
  auto first = call_support::refreshOnce();
  auto second = call_support::refreshOnce();
  EXPECT_TRUE(await(first).success);
  EXPECT_TRUE(await(second).success);
  EXPECT_EQ(backend->requests("/refresh-token").size(), 1u);
  EXPECT_EQ(MyAPI::_accessToken(), accessB);
}

// Each call wraps its lambda in a RefreshTest of its own, so none may take over another's failure.
// Three callers make three requests in total: one each, with no further retry after a 500.
TEST_F(TokenRefreshTest, AfterAFailedRefreshEachWaitingCallerWithItsOwnTestTriesOnceMore) {
  backend->on("POST", "/refresh-token",
              FakeResponse::refusal(500, "down").after(std::chrono::milliseconds(20)));
  std::vector<Task<RefreshResult>> calls;
  for (int i = 0; i < 3; ++i)
    calls.push_back(MyAPI::refreshToken(RefreshTest([] { return std::optional<bool>(true); })));
  for (auto& c : calls) EXPECT_FALSE(await(c).isSuccess());
  EXPECT_EQ(backend->requests("/refresh-token").size(), 3u);
  EXPECT_EQ(MyAPI::_accessToken(), accessA);
}

TEST_F(TokenRefreshTest, ACallerWhoseTokenWasAlreadyRotatedNeedsNoRequest) {
  refreshAnswersB();
  ASSERT_TRUE(await(MyAPI::refreshToken()).isSuccess());
  // A 401 for a request sent with the old token: the held token lives long enough.
  EXPECT_TRUE(MyAPI::_alreadyRotatedSince("Bearer " + accessA));
  EXPECT_FALSE(MyAPI::_alreadyRotatedSince("Bearer " + accessB));
  EXPECT_FALSE(MyAPI::_alreadyRotatedSince(accessA));

  // A held token that expires within 30 s does not count: a new refresh is needed.
  accessB = token("acc-1", "b2", 20);
  // Registered again because the earlier reply holds a copy of the previous accessB.
  refreshAnswersB();
  ASSERT_TRUE(await(MyAPI::refreshToken()).isSuccess());
  // The held token differs from A, but with 20 s left it is under the 30 s limit, so the answer is
  // false.
  EXPECT_FALSE(MyAPI::_alreadyRotatedSince("Bearer " + accessA));
}

// One row of the refusal table: the reply to send and what must be left of the session afterwards.
struct RefusalCase {
  const char* name;
  int status;
  nlohmann::json body;      // a string is sent as plain text
  int refreshLivesSeconds;  // > 0: the refresh token sent is a JWT living that long
  // Sets four expectations at once: the outcome, the token in memory, the account revision and the
  // token in the keyring.
  bool endsSession;
  const char* message;  // the translation key answered
  // Whether the endpoint's switchAfterFailure must have been called at least once.
  bool failsOver;
};

// A 401 with an error envelope ends the session, even with an unknown code or none. It is kept
// when the server blames a dependency, or calls the refresh token invalid while that token is a
// JWT with enough life left. A 401 that is no envelope and a 403 keep the session and try the
// other base; a 500 keeps it and stays on its base.
TEST_F(TokenRefreshTest, TheRefusalTableDecidesBetweenEndingKeepingAndFailingOver) {
  using J = nlohmann::json;
  auto refusal = [](std::string code, std::string message = "no") {
    J body = {{"status", "error"}, {"message", message}};
    // An empty code leaves error_code out altogether, so those rows show that the message alone is
    // recognised, with spaces around it ignored.
    if (!code.empty()) body["error_code"] = code;
    return body;
  };
  // The two rows with 61 and 59 seconds sit on either side of the limit. With 61 the token still
  // counts as live, so the refusal is not believed and the next base is tried; with 59 the same
  // reply ends the session.
  const std::vector<RefusalCase> cases = {
      {"revoked", 401, refusal("session_revoked"), 0, true, "session_expired_sign_in_again", false},
      {"expired refresh", 401, refusal("refresh_token_expired"), 0, true,
       "session_expired_sign_in_again", false},
      {"unknown code", 401, refusal("something_new"), 0, true, "session_expired_sign_in_again",
       false},
      {"reason only", 401, J{{"status", "error"}, {"reason", "account_deleted"}}, 0, true,
       "session_expired_sign_in_again", false},
      {"no code", 401, J{{"status", "error"}}, 0, true, "session_expired_sign_in_again", false},
      {"dependency", 401, refusal("dependency_unavailable"), 0, false,
       "server_temporarily_unavailable", true},
      {"invalid, live JWT", 401, refusal("invalid_refresh_token"), 61, false,
       "server_temporarily_unavailable", true},
      {"invalid, dying JWT", 401, refusal("invalid_refresh_token"), 59, true,
       "session_expired_sign_in_again", false},
      {"message, live JWT", 401, refusal("", " Invalid refresh token "), 3600, false,
       "server_temporarily_unavailable", true},
      {"message, opaque token", 401, refusal("", "Invalid refresh token"), 0, true,
       "session_expired_sign_in_again", false},
      {"not an envelope", 401, J("<html>gateway</html>"), 0, false,
       "server_temporarily_unavailable", true},
      {"403 never ends", 403, refusal("session_revoked"), 0, false,
       "server_temporarily_unavailable", true},
      {"server error", 500, refusal("boom"), 0, false,
       "500_internal_server_error_unexpected_server_error", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset comes first, and the session and endpoint hooks are installed after it. The base
    // index and the counter go back to 0 because an earlier row may have moved to the second base.
    MyAPI::resetForTest();
    MyAPI::installSession();
    installEndpoint();
    current = 0;
    switches = 0;
    keyring->values.clear();
    // A new store for each row, so nothing an earlier one remembered, such as having moved to the
    // file, carries over.
    auto caseStore = makeStore();
    MyAPI::_setSession(caseStore);
    const std::string refresh =
        c.refreshLivesSeconds > 0 ? token("acc-1", "r", c.refreshLivesSeconds) : "R1";
    signIn(accessA, refresh);
    backend->on("POST", "/refresh-token",
                c.body.is_string() ? FakeResponse::text(c.status, c.body.get<std::string>())
                                   : FakeResponse::json(c.status, c.body));
    // Read after the sign-in, so the difference measured below is the refresh's own: one more if
    // the session ended, none otherwise.
    const int64_t revision = MyAPI::accountRevision().value();

    const RefreshResult r = await(MyAPI::refreshToken());
    ASSERT_FALSE(r.isSuccess());
    EXPECT_EQ(r.result.message()->key, c.message);
    EXPECT_EQ(r.outcome,
              c.endsSession ? TokenRefreshOutcome::sessionEnded : TokenRefreshOutcome::failed);
    EXPECT_EQ(MyAPI::_accessToken().has_value(), !c.endsSession);
    EXPECT_EQ(MyAPI::accountRevision().value(), c.endsSession ? revision + 1 : revision);
    EXPECT_EQ(keyring->values.count("access_token") == 1, !c.endsSession);
    // Lets work that is still ready on the fake clock run before the switches are counted.
    clock.runUntilIdle();
    EXPECT_EQ(switches > 0, c.failsOver);
  }
}

TEST_F(TokenRefreshTest, RepliesWithoutAnErrorThatAreNoSuccessKeepTheSession) {
  backend->on("POST", "/refresh-token",
              FakeResponse::json(200, {{"status", "error"}, {"message", "Try later"}}));
  RefreshResult r = await(MyAPI::refreshToken());
  // The server's own text reaches the user, so it is compared as text and not as a translation
  // key.
  EXPECT_EQ(r.result.message()->describe(), "Try later");
  EXPECT_EQ(r.outcome, TokenRefreshOutcome::failed);

  backend->on("POST", "/refresh-token",
              FakeResponse::text(200, "<html>portal</html>", "text/html"));
  r = await(MyAPI::refreshToken());
  EXPECT_EQ(r.result.message()->key, "unexpected_error");
  // A page of HTML with status 200 is not the API's answer, so it counts as unreachable, while the
  // JSON error above counts as failed. Neither says anything against the refresh token, and A
  // stays.
  EXPECT_EQ(r.outcome, TokenRefreshOutcome::unreachable);
  EXPECT_EQ(MyAPI::_accessToken(), accessA);
}

// The reply is a success, but its token names "acc-2" while "acc-1" is signed in. Storing it would
// change the account under the user, so memory, keyring and daemon must all stay as they were.
TEST_F(TokenRefreshTest, ATokenOfAnotherAccountIsRefusedAndNothingIsStored) {
  backend->on("POST", "/refresh-token",
              FakeResponse::success({{"access_token", token("acc-2", "x")}}));
  const RefreshResult r = await(MyAPI::refreshToken());
  EXPECT_EQ(r.result.message()->key, "unauthorized_please_try_again");
  EXPECT_EQ(r.outcome, TokenRefreshOutcome::failed);
  EXPECT_EQ(MyAPI::_accessToken(), accessA);
  EXPECT_EQ(keyring->values["access_token"], accessA);
  EXPECT_TRUE(daemon->requests("auth.login").empty());
}

TEST_F(TokenRefreshTest, AReplyAfterSignOutIsDiscardedAndTheNewSessionIsUntouched) {
  refreshAnswersB(std::chrono::milliseconds(150));
  auto refresh = MyAPI::refreshToken();
  // The request must have reached the backend first. Changing the account earlier would test a
  // refresh that was stopped before sending, not a late reply.
  ASSERT_TRUE(waitFor([&] { return backend->requests("/refresh-token").size() == 1; }));
  // Sign out, and another account signs in, while the reply is on its way.
  const std::string other = token("acc-2", "o");
  // Memory, revision and keyring are all moved to the other account by hand, so a late commit of B
  // and "R2" would show up in any of them.
  MyAPI::_setAccessToken(other);
  MyAPI::_setHeldRefreshToken("RO");
  MyAPI::_raiseAccountRevision();
  keyring->values = {{"access_token", other}, {"refresh_token", "RO"}};

  const RefreshResult r = await(refresh);
  EXPECT_EQ(r.result.message()->key, "unauthorized_please_try_again");
  EXPECT_EQ(MyAPI::_accessToken(), other);
  EXPECT_EQ(MyAPI::_heldRefreshToken(), "RO");
  EXPECT_EQ(keyring->values["access_token"], other);
  EXPECT_EQ(keyring->values["refresh_token"], "RO");
  EXPECT_TRUE(daemon->requests("auth.login").empty());
}

// The caller has lost interest, the session has not. A server that rotates has replaced "R1" by
// now, so throwing the reply away could leave the session with a spent token.
TEST_F(TokenRefreshTest, AReplyForALapsedCallerIsStillCommittedAndHandedToTheDaemon) {
  refreshAnswersB(std::chrono::milliseconds(150));
  bool screenOpen = true;
  auto refresh = MyAPI::refreshToken(RefreshTest([&] { return std::optional<bool>(screenOpen); }));
  ASSERT_TRUE(waitFor([&] { return backend->requests("/refresh-token").size() == 1; }));
  screenOpen = false;
  const RefreshResult r = await(refresh);
  // The two results differ on purpose: the caller is refused because its test no longer holds,
  // while the outcome tells that the session was refreshed.
  EXPECT_EQ(r.result.message()->key, "unauthorized_please_try_again");
  EXPECT_EQ(r.outcome, TokenRefreshOutcome::refreshed);
  EXPECT_EQ(MyAPI::_accessToken(), accessB);
  EXPECT_EQ(keyring->values["refresh_token"], "R2");
  EXPECT_EQ(daemon->requests("auth.login").size(), 1u);
}

TEST_F(TokenRefreshTest, WithoutARefreshTokenTheSessionEndsAndTheDaemonIsSignedOut) {
  signIn(accessA, std::nullopt);
  // signIn with no refresh token clears the held one but does not touch the keyring, where the
  // constructor put "R1". Without this line the refresh would find it there.
  keyring->values.erase("refresh_token");
  RefreshResult r = await(MyAPI::refreshToken());
  EXPECT_EQ(r.result.message()->key, "session_expired_sign_in_again");
  EXPECT_EQ(r.outcome, TokenRefreshOutcome::sessionEnded);
  EXPECT_FALSE(MyAPI::auth());
  EXPECT_FALSE(keyring->values.count("access_token"));
  EXPECT_TRUE(backend->requests("/refresh-token").empty());
  // There is no waitFor: the daemon is expected to have the logout by the time the refresh task is
  // done.
  EXPECT_EQ(daemonMethods(), std::vector<std::string>{"auth.logout"});

  // Signed out already: nothing more to end.
  r = await(MyAPI::refreshToken());
  // The outcome is still sessionEnded, but the code differs, and no request is needed to find out.
  EXPECT_EQ(r.result.code(), "not_signed_in");
  EXPECT_EQ(r.outcome, TokenRefreshOutcome::sessionEnded);
}

TEST_F(TokenRefreshTest, ARefusedSessionWhoseRefreshTokenWasOnlyStoredIsDeletedFromTheStore) {
  signIn(accessA, std::nullopt);  // restored: the refresh token is read from the store
  backend->on("POST", "/refresh-token", FakeResponse::refusal(401, "gone", "session_revoked"));
  const RefreshResult r = await(MyAPI::refreshToken());
  EXPECT_EQ(r.outcome, TokenRefreshOutcome::sessionEnded);
  // Memory holds no refresh token, so the "R1" in the cookie came from the keyring. Ending the
  // session must then delete it there too, or the next start would pick up a revoked token.
  EXPECT_EQ(backend->requests("/refresh-token").at(0).cookie("refresh_token"), "R1");
  EXPECT_FALSE(keyring->values.count("access_token"));
  EXPECT_FALSE(keyring->values.count("refresh_token"));
}

// In the other order the daemon would end up signed in to a session that is already over.
TEST_F(TokenRefreshTest, ARefreshFollowedBySessionEndReachesTheDaemonInThatOrder) {
  refreshAnswersB();
  ASSERT_TRUE(await(MyAPI::refreshToken()).isSuccess());
  await(MyAPI::_expireSession());
  EXPECT_EQ(daemonMethods(), (std::vector<std::string>{"auth.login", "auth.logout"}));
  EXPECT_EQ(daemon->requests("auth.login")[0].params["renewal"], true);
  EXPECT_FALSE(keyring->values.count("access_token"));
  // The saved sessions stay for switching back.
  EXPECT_TRUE(keyring->values.count("saved_account_sessions"));
}

// A connection closed without a reply says nothing about the tokens, so the session stays and the
// outcome tells the caller that the server was not reached.
TEST_F(TokenRefreshTest, ANoReplyFailureIsUnreachableAndKeepsTheSession) {
  backend->on("POST", "/refresh-token", FakeResponse::closeEarly());
  const RefreshResult r = await(MyAPI::refreshToken());
  EXPECT_FALSE(r.isSuccess());
  EXPECT_EQ(r.outcome, TokenRefreshOutcome::unreachable);
  EXPECT_EQ(MyAPI::_accessToken(), accessA);
}

// A store that does not keep the new pair leaves the session as it was: the old tokens stay and
// nothing reaches the daemon.
TEST_F(TokenRefreshTest, ACommitTheStoreDoesNotKeepLeavesTheOldSession) {
  refreshAnswersB();
  const int64_t revision = MyAPI::accountRevision().value();
  // The keyring goes on answering with A, an older value, so the commit fails its verification and
  // is undone instead of moving to the file.
  keyring->mode = FakeKeyring::Mode::readsBackOther;
  const RefreshResult r = await(MyAPI::refreshToken());
  EXPECT_FALSE(r.isSuccess());
  EXPECT_EQ(r.result.message()->key, "unauthorized_please_try_again");
  EXPECT_EQ(r.outcome, TokenRefreshOutcome::failed);
  // A failed commit does not lead to a second request.
  EXPECT_EQ(backend->requests("/refresh-token").size(), 1u);
  EXPECT_EQ(MyAPI::_accessToken(), accessA);
  EXPECT_EQ(MyAPI::_heldRefreshToken(), "R1");
  EXPECT_EQ(MyAPI::accountRevision().value(), revision);
  EXPECT_TRUE(daemonMethods().empty());
  EXPECT_EQ(keyring->values["access_token"], accessA);
}

// The daemon is handed a session only while it is still the live one, also when the hand-over
// had to wait behind another daemon call.
TEST_F(TokenRefreshTest, AHandOverWaitingBehindAnotherCallIsDroppedWhenTheAccountChanges) {
  // The slow answer keeps the first hand-over in flight, so the second has to wait behind it.
  daemon->on("auth.login", fakes::DaemonAnswer::ok().after(std::chrono::milliseconds(100)));
  Task<bool> running = MyAPI::syncLinuxDaemonSession(true);
  Task<bool> waiting = MyAPI::syncLinuxDaemonSession();
  // The account may change only after the first login has arrived. One call is then already sent
  // and the other still waiting, which are the two cases to tell apart.
  ASSERT_TRUE(waitFor([&] { return daemon->requests("auth.login").size() == 1; }));
  MyAPI::_raiseAccountRevision();
  EXPECT_FALSE(await(running));  // sent, but its session ended meanwhile
  EXPECT_FALSE(await(waiting));
  // A single login: the waiting call looked again when its turn came and sent nothing.
  EXPECT_EQ(daemonMethods(), std::vector<std::string>{"auth.login"});
  EXPECT_EQ(daemon->requests("auth.login")[0].params["renewal"], true);
}

// The sources are tried in order: data, top level, cookie. An empty string counts as missing, so
// in the second row the empty value in data gives way to "T", and the cookie's "C" is not used.
TEST(RefreshTokenExtraction, TheRotatedTokenComesFromDataTopLevelOrCookie) {
  struct Case {
    const char* name;
    nlohmann::json body;
    std::vector<std::string> cookies;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"data",
       {{"data", {{"refresh_token", "D"}}}, {"refresh_token", "T"}},
       {"refresh_token=C"},
       "D"},
      {"top level",
       {{"data", {{"refresh_token", ""}}}, {"refresh_token", "T"}},
       {"refresh_token=C"},
       "T"},
      {"cookie with attributes", {{"data", {}}}, {"refresh_token=C; Path=/; HttpOnly"}, "C"},
      {"later cookie piece",
       nlohmann::json::object(),
       {"a=b", "sid=1;  refresh_token=C2 ; Secure"},
       "C2"},
      {"cleared cookie", nlohmann::json::object(), {"refresh_token=; Max-Age=0"}, std::nullopt},
      {"none", nlohmann::json::object(), {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpResponse reply;
    reply.status = 200;
    reply.json = std::make_shared<const nlohmann::json>(c.body);
    // Each value becomes a header of its own. In the "later cookie piece" row the first has no
    // match; the second is split at its semicolons and trimmed, which gives "C2".
    for (const auto& v : c.cookies) reply.headers.add("Set-Cookie", v);
    EXPECT_EQ(MyAPI::_extractRefreshToken(reply), c.expected);
  }
  // A body that came as text is read when it looks like an object.
  HttpResponse text;
  // Only the text is set and json is left alone; the leading spaces show that they do not stop the
  // text from being taken for an object.
  text.text = "  {\"refresh_token\":\"X\"}";
  EXPECT_EQ(MyAPI::_extractRefreshToken(text), "X");
}

TEST(TokenClaims, ExpiryAndLapseAreReadFromTheUnverifiedPayload) {
  // Must exist before now is read: the expiry times are built from the fake wall clock, so the
  // claims and the checks agree to the second.
  ScopedFakeScheduler clock;
  MyAPI::resetForTest();
  const int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(clock.wallNow().time_since_epoch()).count();
  auto jwt = [](nlohmann::json payload) {
    // The last part is no real signature, which shows that the claims are read without checking
    // one.
    return "eyJhbGciOiJub25lIn0." + fakes::base64UrlEncode(payload.dump()) + ".sig";
  };
  // Fractions are cut off, not rounded: 10.9 s from now becomes 10 s.
  EXPECT_EQ(MyAPI::accessTokenExpiry(jwt({{"exp", now + 10.9}})),
            WallTime(std::chrono::seconds(now + 10)));
  // An expiry that is no number, or a payload that cannot be read, gives none instead of an
  // exception.
  EXPECT_EQ(MyAPI::accessTokenExpiry(jwt({{"exp", "soon"}})), std::nullopt);
  EXPECT_EQ(MyAPI::accessTokenExpiry(std::string("a.b")), std::nullopt);
  EXPECT_EQ(MyAPI::accessTokenExpiry(std::string("a.!!.c")), std::nullopt);

  MyAPI::_setAccessToken(jwt({{"client_id", "c"}}));
  EXPECT_FALSE(MyAPI::accessTokenLapsed());  // no expiry never lapses
  MyAPI::_setAccessToken(jwt({{"exp", now}}));
  // The boundary counts as lapsed: a token that expires exactly now is no longer usable.
  EXPECT_TRUE(MyAPI::accessTokenLapsed());

  // The same limit as in the refusal table: 61 s left is live, 59 s is not. An opaque token has no
  // expiry to read and does not count as live.
  EXPECT_TRUE(MyAPI::isUnexpiredRefreshJwt(jwt({{"exp", now + 61}})));
  EXPECT_FALSE(MyAPI::isUnexpiredRefreshJwt(jwt({{"exp", now + 59}})));
  EXPECT_FALSE(MyAPI::isUnexpiredRefreshJwt(std::string("opaque-refresh")));

  // Two parts are enough here; the signature may be missing altogether.
  EXPECT_EQ(
      MyAPI::_savedClaims(std::string("x.") + fakes::base64UrlEncode(R"({"email":"e"})"))["email"],
      "e");
  // No token and an unreadable one both give empty claims, so callers need no special case for
  // either.
  EXPECT_TRUE(MyAPI::_savedClaims(std::nullopt).empty());
  EXPECT_TRUE(MyAPI::_savedClaims(std::string("garbage")).empty());
  // The session state is static, so the token set above would otherwise reach the next test.
  MyAPI::resetForTest();
}

}  // namespace
}  // namespace quelvo::testing
