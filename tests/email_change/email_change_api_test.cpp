// The e-mail change requests against the fake backend (real HTTP on loopback, fake time): the
// refresh rules of a 401, the failure codes read from the replies, the records and the adoption of
// the new tokens.
#include "services/email_change_api/email_change_api.h"

#include <gtest/gtest.h>

#include "localization/translations.h"
#include "session/session_harness.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using json = nlohmann::json;
using namespace std::chrono_literals;

// Runs the gateway over MyAPI's session, so the tests can compare the tokens in memory with those
// in the keyring, at the backend and at the daemon.
class EmailChangeApiTest : public SessionTest {
 protected:
  EmailChangeApiTest() : gateway(EmailChangeApiGateway::overMyApi()) {}
  // Keeps the access token in `access`, so a test can tell requests sent with it from those sent
  // with a renewed one.
  void signedIn() {
    access = token("acc-1", "s1");
    signIn(access, "refresh-1");
  }
  // An absent failure becomes an empty optional, so a wrongly successful call fails the comparison
  // instead of being dereferenced.
  std::optional<std::string> failureOf(std::optional<EmailChangeFailure> f) {
    return f ? std::optional<std::string>(f->errorCode) : std::nullopt;
  }
  // The keyring must already hold the saved sessions, because parsing an empty text throws. An
  // account without an entry reads as null.
  json savedEntry(const std::string& account) {
    return json::parse(keyring->values["saved_account_sessions"])[account];
  }
  EmailChangeApiGateway gateway;
  std::string access;
};

TEST_F(EmailChangeApiTest, SignedOutEveryOperationAsksForASignInWithoutARequest) {
  EXPECT_EQ(failureOf(await(gateway.state()).failure), "session_confirmation_required");
  EXPECT_EQ(failureOf(await(gateway.start("en", "new@x.io", "pw", "profile")).failure),
            "session_confirmation_required");
  EXPECT_EQ(failureOf(await(gateway.confirm("c1", "123456")).failure),
            "session_confirmation_required");
  await(gateway.cancel("c1"));
  // Covers all four operations, including the cancel, which has no result to compare.
  EXPECT_EQ(backend->requestCount(), 0u);
}

TEST_F(EmailChangeApiTest, A401RefreshesOnlyWithoutAFinalCode) {
  signedIn();
  const std::string renewed = token("acc-1", "s2");
  // The refresh would succeed, so an empty list of refresh requests below means that none was
  // tried.
  backend->on("POST", "/refresh-token", FakeResponse::success({{"access_token", renewed}}));
  // With these codes the 401 is the backend's answer to the request itself, such as a wrong
  // password, and a new token would not change it. The code is passed on after one request.
  for (const char* code : {"session_confirmation_required", "invalid_password",
                           "provider_reauth_required", "invalid_code"}) {
    // The counts below are per code, so the requests of the previous round have to go.
    backend->clearRequests();
    backend->on("POST", "/account/email-change/start",
                FakeResponse::json(401, {{"error_code", code}}));
    const auto result = await(gateway.start("en", "new@x.io", "pw", "profile"));
    EXPECT_EQ(failureOf(result.failure), code);
    EXPECT_TRUE(backend->requests("/refresh-token").empty()) << code;
    EXPECT_EQ(backend->requests("/account/email-change/start").size(), 1u) << code;
  }

  // Another 401 refreshes once and repeats with the new token, whatever the repeat answers.
  backend->clearRequests();
  // The same 401 answers the repeat as well, which shows that a second refusal starts no second
  // refresh.
  backend->on("POST", "/account/email-change/start",
              FakeResponse::json(401, {{"error_code", "token_invalid"}}));
  const auto repeated = await(gateway.start("en", "new@x.io", "pw", "profile"));
  // The code of this 401 is not passed on as it stands; it reads as the general "error".
  EXPECT_EQ(failureOf(repeated.failure), "error");
  const auto sent = backend->requests("/account/email-change/start");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].bearer(), access);
  EXPECT_EQ(sent[1].bearer(), renewed);
  EXPECT_EQ(backend->requests("/refresh-token").size(), 1u);
}

TEST_F(EmailChangeApiTest, AFailedRefreshAsksForASignIn) {
  signedIn();
  // The refresh fails, so there is no new token to repeat with: the state is requested once, and
  // the result asks for a sign-in although the 401 itself carried no code.
  backend->on("POST", "/refresh-token", FakeResponse::refusal(500, "down"));
  backend->on("GET", "/account/email-change", FakeResponse::text(401, "nope"));
  EXPECT_EQ(failureOf(await(gateway.state()).failure), "session_confirmation_required");
  EXPECT_EQ(backend->requests("/account/email-change").size(), 1u);
}

TEST_F(EmailChangeApiTest, RepliesWithoutDataReadAsTheirFailure) {
  signedIn();
  // Each reply is one way of not delivering a state. A code that is recognised wins over the
  // status, so a 404 with "account_unavailable" keeps it, while a 404 with an unknown code means
  // "not_supported". A success needs both the status and the data; either one alone is an error.
  struct Case {
    const char* name;
    FakeResponse reply;
    const char* code;
  };
  const std::vector<Case> cases = {
      {"404 without a code", FakeResponse::json(404, {{"error_code", "nope"}}), "not_supported"},
      {"500 without a body", FakeResponse::text(500, ""), "error"},
      {"no reply", FakeResponse::closeEarly(), "network"},
      {"a known code", FakeResponse::json(404, {{"error_code", "account_unavailable"}}),
       "account_unavailable"},
      {"success without data", FakeResponse::json(200, {{"status", "success"}}), "error"},
      {"data but no success", FakeResponse::json(200, {{"data", json::object()}}), "error"},
  };
  for (const auto& c : cases) {
    backend->on("GET", "/account/email-change", c.reply);
    EXPECT_EQ(failureOf(await(gateway.state()).failure), c.code) << c.name;
  }
}

TEST(EmailChangeRecords, FailureCountsAndWaitsComeFromTheBodyDataOrMessage) {
  // Empty optionals mean that no usable number was found, which is different from 0.
  struct Case {
    const char* name;
    json body;
    std::optional<int64_t> attempts, retry;
  };
  // The message is searched just for "invalid_code", and its last number counts, so "2 tries of 5
  // left: 5" gives 5. Whole numbers are also accepted as text, and a float is cut, 2.9 to 2. The
  // text "2.5" and a value beyond 64 bits give nothing. Fields inside "data" are read too, and an
  // explicit 0 is kept.
  const std::vector<Case> cases = {
      {"the last number of the message",
       {{"error_code", "invalid_code"}, {"message", "2 tries of 5 left: 5"}},
       5,
       std::nullopt},
      {"a message without digits", {{"error_code", "invalid_code"}, {"message", "wrong"}}, {}, {}},
      {"digits of another code's message",
       {{"error_code", "same_email"}, {"message", "7"}},
       {},
       {}},
      {"text", {{"error_code", "invalid_code"}, {"attempts_left", "3"}}, 3, {}},
      {"a whole float", {{"error_code", "invalid_code"}, {"attempts_left", 3.0}}, 3, {}},
      {"a float truncated", {{"attempts_left", 2.9}}, 2, {}},
      {"a fractional text", {{"attempts_left", "2.5"}}, {}, {}},
      {"too large", {{"attempts_left", 1e30}}, {}, {}},
      {"inside data",
       {{"error_code", "email_change_rate_limited"},
        {"data", {{"retry_after", 61}, {"attempts_left", 0}}}},
       0,
       61},
  };
  for (const auto& c : cases) {
    const auto f = EmailChangeFailure::fromResponse(422, c.body);
    EXPECT_EQ(f.attemptsLeft, c.attempts) << c.name;
    EXPECT_EQ(f.retryAfter, c.retry) << c.name;
  }
  // Without a status there was no reply, so the failure is "network" even though the body names a
  // code.
  EXPECT_EQ(
      EmailChangeFailure::fromResponse(std::nullopt, {{"error_code", "invalid_code"}}).toString(),
      "EmailChangeFailure(network)");
  // A body that is not an object has no fields to read and ends as the general error.
  EXPECT_EQ(EmailChangeFailure::fromResponse(400, json::array({1})).errorCode, "error");

  // The rate limit's minutes: rounded up, an hour without a wait, held within a day.
  const auto limited = [](json body) {
    // The body is taken by value, so adding the code leaves the caller's JSON alone.
    body["error_code"] = "email_change_rate_limited";
    return emailChangeFailureText(EmailChangeFailure::fromResponse(429, body), "regular");
  };
  // 61 seconds are just over one minute and show as 2.
  EXPECT_EQ(limited({{"retry_after", 61}}),
            tr("email_change_err_rate_limited", {{"minutes", "2"}}));
  EXPECT_EQ(limited(json::object()), tr("email_change_err_rate_limited", {{"minutes", "60"}}));
  // A wait of 0 is a given value, not a missing one: it rises to the minimum of 1 minute instead
  // of becoming 60.
  EXPECT_EQ(limited({{"retry_after", 0}}), tr("email_change_err_rate_limited", {{"minutes", "1"}}));
  // 10,000,000 seconds would be 166,667 minutes; the text stops at 1440, which is 24 hours.
  EXPECT_EQ(limited({{"retry_after", 10'000'000}}),
            tr("email_change_err_rate_limited", {{"minutes", "1440"}}));
  EXPECT_EQ(emailChangeFailureText({.errorCode = "invalid_code", .attemptsLeft = 4}, ""),
            tr("email_change_err_invalid_code", {{"count", "4"}}));
  // The provider's lower-case identifier turns into its display name in the text.
  EXPECT_EQ(emailChangeFailureText({.errorCode = "provider_reauth_required"}, "apple"),
            tr("email_change_reauth_text", {{"provider", "Apple"}}));
  // Telemetry has its own shorter names, and a code without one is reported as "error".
  EXPECT_EQ(emailChangeTelemetryResult("email_change_rate_limited"), "rate_limited");
  EXPECT_EQ(emailChangeTelemetryResult("same_email"), "error");
}

TEST(EmailChangeRecords, PendingAndStartedChallengesWaitDifferentlyForAResend) {
  // One and the same JSON goes through both readers, so the differences below come from their
  // defaults. A pending challenge has no wait for a resend, while a started one waits 60 seconds.
  const json open = {{"challenge_id", "c1"}, {"new_email_masked", "n***@x.io"}};
  const auto pending = EmailChangePending::fromJson(open);
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->resendIn, 0);
  EXPECT_EQ(pending->expiresIn, 900);
  const auto started = EmailChangeChallenge::fromJson(open);
  ASSERT_TRUE(started);
  EXPECT_EQ(started->resendIn, 60);
  EXPECT_EQ(started->codeLength, 6);
  // The conversion keeps the pending challenge's 0 and does not apply the 60 of a fresh start.
  EXPECT_EQ(EmailChangeChallenge::fromPending(*pending).resendIn, 0);
  // The challenge id is required: an empty one or one that is not a string gives no record at all.
  EXPECT_FALSE(EmailChangePending::fromJson({{"challenge_id", ""}}));
  EXPECT_FALSE(EmailChangeChallenge::fromJson({{"challenge_id", 5}}));

  // Mixes value types on purpose. Flags count just as JSON booleans, so the text "true" and the
  // number 1 read as false. The lifetime is more lenient and takes the text "600" as 600.
  const auto state = EmailChangeState::fromJson({{"email", "a@x.io"},
                                                 {"confirm", "provider"},
                                                 {"provider", "google"},
                                                 {"provider_fresh", "true"},
                                                 {"typo_fix", true},
                                                 {"typo_fix_until", "2027-01-01T00:00:00Z"},
                                                 {"email_verified", 1},
                                                 {"pending", {{"challenge_id", "c9"}}},
                                                 {"code_ttl_seconds", "600"}});
  EXPECT_EQ(state.confirm, EmailChangeConfirm::provider);
  EXPECT_FALSE(state.providerFresh);
  EXPECT_TRUE(state.typoFix);
  EXPECT_TRUE(state.typoFixUntil);
  EXPECT_FALSE(state.emailVerified);
  ASSERT_TRUE(state.pending);
  EXPECT_EQ(state.pending->challengeId, "c9");
  EXPECT_EQ(state.codeTtlSeconds, 600);
  // The reply does not name this limit, so the default applies.
  EXPECT_EQ(state.attemptsPerHour, 3);
  EXPECT_EQ(EmailChangeState::fromJson(json::object()).provider, "regular");
}

TEST_F(EmailChangeApiTest, StartSendsTheBodyInOrderAndNeedsAChallengeId) {
  signedIn();
  backend->on("POST", "/account/email-change/start",
              FakeResponse::success({{"new_email_masked", "n***@x.io"}}));
  // The reply reports success but has no challenge id, and without one no code could be confirmed,
  // so the start fails.
  EXPECT_EQ(failureOf(await(gateway.start("iw", "new@x.io", "secret", "profile")).failure),
            "error");
  const auto sent = backend->requests("/account/email-change/start");
  ASSERT_EQ(sent.size(), 1u);
  // Compares the raw text, which fixes the order of the fields as well. The language "iw" is sent
  // as "he".
  EXPECT_EQ(sent[0].body,
            R"({"new_email":"new@x.io","password":"secret","language":"he","source":"profile"})");

  backend->clearRequests();
  backend->on("POST", "/account/email-change/start",
              FakeResponse::success({{"challenge_id", "c1"}, {"code_length", 8}}));
  // An empty password is left out of the body altogether, not sent as an empty string.
  const auto started = await(gateway.start("en", "new@x.io", "", "typo_banner"));
  ASSERT_TRUE(started.ok());
  // The length comes from the reply; the wait is missing there and falls back to 60.
  EXPECT_EQ(started.value->codeLength, 8);
  EXPECT_EQ(started.value->resendIn, 60);
  EXPECT_EQ(backend->requests("/account/email-change/start")[0].body,
            R"({"new_email":"new@x.io","language":"en","source":"typo_banner"})");
}

TEST_F(EmailChangeApiTest, AConfirmedChangeKeepsTheRefreshTokenAndRenewsTheDaemon) {
  signedIn();
  // Both counters are read before the change and must be equal afterwards: new tokens for the same
  // account are not a new sign-in.
  const int64_t revision = MyAPI::accountRevision().value();
  const int64_t generation = MyAPI::_authGeneration();
  const std::string fresh = token("acc-1", "s3", 3600, "new@x.io");
  // The reply has no refresh token, so the held one must survive in memory, in the keyring and in
  // the saved account entry.
  backend->on("POST", "/account/email-change/confirm",
              FakeResponse::success({{"email", "new@x.io"}, {"access_token", fresh}}));
  const auto confirmed = await(gateway.confirm("c1", "123456"));
  ASSERT_TRUE(confirmed.ok());
  EXPECT_EQ(confirmed.value->email, "new@x.io");
  EXPECT_EQ(json::parse(backend->requests("/account/email-change/confirm")[0].body),
            (json{{"challenge_id", "c1"}, {"code", "123456"}}));

  EXPECT_EQ(MyAPI::_accessToken(), fresh);
  EXPECT_EQ(MyAPI::_heldRefreshToken(), "refresh-1");
  EXPECT_EQ(keyring->values["access_token"], fresh);
  EXPECT_EQ(keyring->values["refresh_token"], "refresh-1");
  EXPECT_EQ(savedEntry("acc-1"),
            (json{{"email", "new@x.io"}, {"access", fresh}, {"refresh", "refresh-1"}}));
  EXPECT_EQ(MyAPI::accountRevision().value(), revision);
  EXPECT_EQ(MyAPI::_authGeneration(), generation);
  // The daemon's login is not part of the confirmed result, so the test waits for it before
  // reading its parameters.
  ASSERT_TRUE(waitFor([&] { return !daemon->requests("auth.login").empty(); }));
  EXPECT_EQ(daemon->requests("auth.login")[0].params,
            (json{{"access_token", fresh}, {"refresh_token", "refresh-1"}, {"renewal", true}}));
}

// The held token names "acc-1" in both cases, and the issued one names somebody else or nobody.
// Taking it would put the session under another account, so the held pair stays.
TEST_F(EmailChangeApiTest, TokensOfAnotherOwnerAreNotAdoptedWhileTheChangeSucceeds) {
  struct Case {
    const char* name;
    std::string current;
    std::string issued;
  };
  const std::vector<Case> cases = {
      {"another client", token("acc-1", "s1"), token("acc-2", "s9")},
      {"an issued token without an owner", token("acc-1", "s1"), token("", "s9")},
  };
  for (const auto& c : cases) {
    // Signing in again puts the tokens into a known state for each case.
    signIn(c.current, "refresh-1");
    backend->on("POST", "/account/email-change/confirm",
                FakeResponse::success(
                    {{"email", "new@x.io"}, {"access_token", c.issued}, {"refresh_token", "r9"}}));
    const auto confirmed = await(gateway.confirm("c1", "123456"));
    // The backend has already changed the address, so the result is a success even though its
    // tokens are refused.
    EXPECT_TRUE(confirmed.ok()) << c.name;
    EXPECT_EQ(MyAPI::_accessToken(), c.current) << c.name;
    EXPECT_EQ(MyAPI::_heldRefreshToken(), "refresh-1") << c.name;
  }
  // Tokens that were not adopted must not reach the daemon either.
  EXPECT_TRUE(daemon->requests("auth.login").empty());

  // A reply without a usable access token touches nothing and fails.
  backend->on("POST", "/account/email-change/confirm",
              FakeResponse::success({{"email", "new@x.io"}, {"access_token", ""}}));
  EXPECT_EQ(failureOf(await(gateway.confirm("c1", "123456")).failure), "error");
}

// A held token that names no owner cannot be told apart from the issued one: the backend's
// tokens are taken, and the saved entry is written only under an owner the new token names.
TEST_F(EmailChangeApiTest, TokensAreAdoptedWhenTheHeldTokenNamesNoOwner) {
  struct Case {
    const char* name;
    std::string issued;
    bool savedUnderOwner;
  };
  const std::vector<Case> cases = {
      {"an issued owner", token("acc-1", "s9", 3600, "new@x.io"), true},
      {"no owner on either side", token("", "s9", 3600, "new@x.io"), false},
  };
  for (const auto& c : cases) {
    // The first case writes a saved entry. Without this line it would still be there when the
    // second case checks that none was written.
    keyring->values.erase("saved_account_sessions");
    // The held token is valid for the session but names no owner, which is what separates this
    // test from the previous one.
    signIn(token("", "s1"), "refresh-1");
    backend->on("POST", "/account/email-change/confirm",
                FakeResponse::success(
                    {{"email", "new@x.io"}, {"access_token", c.issued}, {"refresh_token", "r9"}}));
    EXPECT_TRUE(await(gateway.confirm("c1", "123456")).ok()) << c.name;
    EXPECT_EQ(MyAPI::_accessToken(), c.issued) << c.name;
    // This reply brings its own refresh token, so here the pair is replaced as a whole.
    EXPECT_EQ(MyAPI::_heldRefreshToken(), "r9") << c.name;
    EXPECT_EQ(keyring->values["access_token"], c.issued) << c.name;
    // Saved entries are filed by account id, so an issued token without an owner has no key to be
    // written under.
    if (c.savedUnderOwner) {
      EXPECT_EQ(savedEntry("acc-1"),
                (json{{"email", "new@x.io"}, {"access", c.issued}, {"refresh", "r9"}}));
    } else {
      EXPECT_FALSE(keyring->values.contains("saved_account_sessions")) << c.name;
    }
  }
  // Both cases renew the daemon's login, with or without a saved entry, which makes two in total.
  ASSERT_TRUE(waitFor([&] { return daemon->requests("auth.login").size() == 2; }));
}

TEST_F(EmailChangeApiTest, ARefreshRunningWhileTokensAreAdoptedIsJoinedNotRepeated) {
  signedIn();
  const std::string fresh = token("acc-1", "s3");
  // The delay keeps the refresh open while the new tokens are adopted below.
  backend->on("POST", "/refresh-token",
              FakeResponse::success({{"access_token", token("acc-1", "s4")}}).after(300ms));
  Task<RefreshResult> running = MyAPI::refreshToken();
  // The adoption must not begin before the refresh has reached the backend, otherwise the two
  // would not overlap.
  ASSERT_TRUE(waitFor([&] { return !backend->requests("/refresh-token").empty(); }));
  EXPECT_TRUE(await(MyAPI::adoptEmailChangeTokens(fresh, "r9")));
  EXPECT_EQ(MyAPI::_accessToken(), fresh);
  Task<RefreshResult> joined = MyAPI::refreshToken();
  // Equal states show that the second call returned the refresh already under way, although the
  // access token has changed since it began.
  EXPECT_EQ(joined.state(), running.state());
  // Lets the delayed refresh finish before the requests are counted.
  await(running);
  EXPECT_EQ(backend->requests("/refresh-token").size(), 1u);
}

}  // namespace
}  // namespace quelvo::testing
