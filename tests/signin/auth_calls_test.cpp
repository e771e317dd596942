// Sign-in, sign-up, identity-provider exchange, password reset and trial eligibility against the
// fake backend and daemon.
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "foundation/test_mode.h"
#include "services/install_attribution.h"
#include "services/my_api/error_texts.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/state_error.h"
#include "services/my_api/trial_analytics_owner.h"
#include "services/prefs/prefs.h"
#include "session/session_harness.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

// The call helpers are public because the table below names them as &AuthCalls::callSignIn from a
// test body. A test body is a derived class, and C++ does not let it form such a pointer to a
// protected member through the base's name.
class AuthCalls : public SessionTest {
 public:
  // Runs after the SessionTest constructor, so preferences and the trial owner start empty
  // whatever the test before left behind. The destructor clears them again for the next test.
  AuthCalls() {
    Prefs::resetForTest();
    resetTrialOfferOwnerForTest();
  }
  ~AuthCalls() override {
    Prefs::resetForTest();
    resetTrialOfferOwnerForTest();
  }

  // Begins its own attempt on each call, which makes any attempt begun earlier out of date. A test
  // that needs two overlapping attempts has to call MyAPI itself.
  DataOrFailure<Nothing> callSignIn() {
    return await(MyAPI::signIn(MyAPI::beginAuthenticationAttempt(), "a@b.test", "pw"));
  }
  DataOrFailure<Nothing> callSignUp() {
    return await(
        MyAPI::signUp(MyAPI::beginAuthenticationAttempt(), "pw", "a@b.test", "en_us", "pw"));
  }
  // The arguments are the code, the verifier and the redirect address, as the body compared
  // further down shows.
  DataOrFailure<Nothing> callGoogle() {
    return await(MyAPI::googleDesktopAuth(MyAPI::beginAuthenticationAttempt(), "c", "v",
                                          "http://localhost:1"));
  }
  // The one helper without an attempt: a password reset does not try to open a session.
  DataOrFailure<Nothing> callReset() { return await(MyAPI::requestPasswordReset("a@b.test")); }
};

// The description tells a translated key from literal text, so comparing it checks which kind was
// chosen as well as the words. No message gives an empty string.
std::string keyOf(const DataOrFailure<Nothing>& r) {
  return r.message() ? r.message()->describe() : "";
}

// Walks a table of replies and checks the user's text, the machine code and that no session came
// of it.
TEST_F(AuthCalls, FailuresCarryTheirTextsAndMachineCodes) {
  struct Case {
    const char* name;
    const char* path;
    FakeResponse reply;
    // Holds a pointer to a member function; std::function takes the object as its first argument,
    // hence the call with *this.
    std::function<DataOrFailure<Nothing>(AuthCalls&)> call;
    std::string message;
    std::optional<std::string> code;
  };
  // The rows differ in small ways that matter. A token that is the number 7 is rejected despite
  // the 200. A 401 gives different texts for sign-in and sign-up but the same code, http_401. A
  // 400 of sign-up gives email_taken when its message matches "email already registered" in any
  // case, and http_400 with a general text for "weak password". The reset rows expect no code at
  // all.
  const std::vector<Case> cases = {
      {"a 200 without a text token", "/sign-in",
       FakeResponse::json(200, {{"status", "success"}, {"data", {{"token", 7}}}}),
       &AuthCalls::callSignIn, UserText::translated("unexpected_error").describe(), "rejected"},
      {"a 2xx with a message", "/sign-in", FakeResponse::json(202, {{"message", "later"}}),
       &AuthCalls::callSignIn, UserText::of("later").describe(), "rejected"},
      {"sign-in 401", "/sign-in", FakeResponse::refusal(401, "nope"), &AuthCalls::callSignIn,
       UserText::translated("invalid_email_or_password").describe(), "http_401"},
      {"sign-up 401", "/signup", FakeResponse::refusal(401, "nope"), &AuthCalls::callSignUp,
       UserText::translated("401_unauthorized_invalid_or_expired_token").describe(), "http_401"},
      {"e-mail taken in any case", "/signup",
       FakeResponse::json(400, {{"message", "Email Already Registered"}}), &AuthCalls::callSignUp,
       UserText::of("email_already_registered").describe(), "email_taken"},
      {"another 400 of sign-up", "/signup", FakeResponse::json(400, {{"message", "weak password"}}),
       &AuthCalls::callSignUp,
       UserText::translated("400_bad_request_incorrect_or_missing_parameters").describe(),
       "http_400"},
      {"identity provider 401", "/oauth/google/desktop", FakeResponse::refusal(401, "nope"),
       &AuthCalls::callGoogle, UserText::translated("invalid_email_or_password").describe(),
       "http_401"},
      {"reset 400 without a message", "/password-reset/request",
       FakeResponse::json(400, json::object()), &AuthCalls::callReset,
       UserText::translated("400_bad_request_incorrect_or_missing_parameters").describe(),
       std::nullopt},
      {"reset 400 with a message", "/password-reset/request",
       FakeResponse::json(400, {{"message", "no such"}}), &AuthCalls::callReset,
       UserText::of("no such").describe(), std::nullopt},
      {"reset 404", "/password-reset/request", FakeResponse::json(404, json::object()),
       &AuthCalls::callReset,
       UserText::translated("404_not_found_requested_resource_not_found").describe(), std::nullopt},
      {"reset 200 that is no success", "/password-reset/request",
       FakeResponse::json(200, {{"status", "error"}}), &AuthCalls::callReset,
       UserText::translated("unexpected_error").describe(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Several rows share a path, so each row replaces the answer of the row before.
    backend->on("POST", c.path, c.reply);
    const auto result = c.call(*this);
    // Stops at the first unexpected success, as the message and code compared next belong to
    // failures.
    ASSERT_FALSE(result.isSuccess());
    EXPECT_EQ(keyOf(result), c.message);
    EXPECT_EQ(result.code(), c.code);
    EXPECT_FALSE(MyAPI::auth());
  }
}

TEST_F(AuthCalls, ARequestWithoutAnAnswerIsNamedByItsNetworkReason) {
  // A port nobody listens on: refused at once.
  bases = {"http://127.0.0.1:1/api"};
  // The list now has a single address, so the index has to point at its first entry.
  current = 0;
  const auto refused = callSignIn();
  // Text and code differ in detail here: the user reads that the connection is filtered, while the
  // code keeps the exact reason, connectionRefused.
  EXPECT_EQ(keyOf(refused), UserText::translated("network_connection_filtered").describe());
  EXPECT_EQ(refused.code(), "net_connectionRefused");
  const auto provider = callGoogle();
  EXPECT_EQ(provider.code(), "net_connectionRefused");

  // Host lookup failures, as the platform reports them.
  auto request = std::make_shared<RequestOptions>();
  // Built by hand so that no real name lookup decides the outcome. The kind says just
  // connectionError; the words "Failed host lookup" in the cause are what set it apart from a
  // refused connection.
  const HttpClientError lookup(
      HttpErrorKind::connectionError, request,
      ErrorCause{CauseKind::Socket, "Failed host lookup: nowhere.test", {}, {}, 0});
  EXPECT_EQ(MyAPI::authFailureMessage(lookup).describe(),
            UserText::translated("network_host_lookup_failed").describe());
  EXPECT_EQ(MyAPI::authFailureCode(std::make_exception_ptr(lookup)), "net_hostLookupFailed");
  // Failures that are no HTTP errors are named by what was thrown: a StateError by its type,
  // another standard exception as "Exception", and a value such as 42 as "Object". Passing an
  // exception_ptr is what allows for the last case.
  EXPECT_EQ(MyAPI::authFailureCode(std::make_exception_ptr(StateError("x"))), "StateError");
  EXPECT_EQ(MyAPI::authFailureCode(std::make_exception_ptr(std::runtime_error("x"))), "Exception");
  EXPECT_EQ(MyAPI::authFailureCode(std::make_exception_ptr(42)), "Object");
}

// Follows one successful sign-in to each place it must reach: memory, keyring, account revision
// and daemon.
TEST_F(AuthCalls, ASignInBecomesTheStoredSessionAndReachesTheDaemon) {
  const std::string access = token("acc-1", "s1");
  // The two tokens travel apart: the access token in the body, the refresh token R1 in a cookie.
  backend->on(
      "POST", "/sign-in",
      FakeResponse::success({{"token", access}}).setCookie("refresh_token=R1; Path=/; HttpOnly"));
  // Read before the call, so that the check below can demand exactly one step and not merely a
  // change.
  const int64_t revision = MyAPI::accountRevision().value();
  const auto result = callSignIn();
  ASSERT_TRUE(result.isSuccess()) << keyOf(result);
  EXPECT_EQ(MyAPI::_accessToken(), access);
  EXPECT_EQ(keyring->values["access_token"], access);
  EXPECT_EQ(keyring->values["refresh_token"], "R1");
  EXPECT_EQ(MyAPI::accountRevision().value(), revision + 1);
  // The whole list is compared, so a second call to the daemon would fail as well.
  EXPECT_EQ(daemonMethods(), std::vector<std::string>{"auth.login"});
  const auto sent = backend->requests("/sign-in");
  ASSERT_EQ(sent.size(), 1u);
  // Compared as text, which also fixes the order of the keys.
  EXPECT_EQ(sent[0].body, R"({"email":"a@b.test","password":"pw"})");
}

// Starting a new attempt must end the one in flight without a session and without sending its
// request again.
TEST_F(AuthCalls, ASupersededAttemptIsSentOnceAndEndsSuperseded) {
  // The delay leaves time to begin the second attempt while the first still waits for its reply.
  // The reply itself is a success, so it is the newer attempt that makes the result void.
  backend->on("POST", "/sign-in",
              FakeResponse::success({{"token", token("acc-1", "s")}})
                  .after(std::chrono::milliseconds(150)));
  auto attempt = MyAPI::beginAuthenticationAttempt();
  auto pending = MyAPI::signIn(attempt, "a@b.test", "pw");
  // Waits until the request has arrived; superseded any earlier, the attempt might send nothing
  // and the count of one would not hold.
  ASSERT_TRUE(waitFor([&] { return backend->requests("/sign-in").size() == 1; }));
  // The new attempt is not used for a call: beginning it is enough to supersede the first.
  MyAPI::beginAuthenticationAttempt();
  const auto result = await(pending);
  EXPECT_EQ(result.code(), "auth_superseded");
  EXPECT_EQ(backend->requests("/sign-in").size(), 1u);
  EXPECT_FALSE(MyAPI::auth());
  // An attempt that is no longer current sends nothing at all.
  const auto stale = await(MyAPI::signUp(attempt, "pw", "a@b.test", "en_us", "pw"));
  EXPECT_EQ(stale.code(), "auth_superseded");
  EXPECT_TRUE(backend->requests("/signup").empty());
}

TEST_F(AuthCalls, TheSignUpBodyKeepsItsKeyOrderAndCarriesAWaitingAttribution) {
  // The test is about what is sent, so the answer may fail; a refusal also keeps a session from
  // being stored.
  backend->on("POST", "/signup", FakeResponse::refusal(500, "down"));
  callSignUp();
  auto sent = backend->requests("/signup");
  ASSERT_EQ(sent.size(), 1u);
  // Compared as text because parsing into nlohmann::json sorts the keys and would hide a changed
  // order. No attribution is stored yet, so the body has none.
  EXPECT_EQ(
      sent[0].body,
      R"({"username":"a@b.test","new_password":"pw","confirm_password":"pw","language":"en_us","platform":"linux"})");

  // The attribution is stored as JSON text but has to arrive in the body as an object, from which
  // "source" can be read.
  Prefs::resetForTest({{kInstallAttributionPreference, std::string(R"({"source":"site"})")}});
  // Written out and parsed again to look up single keys; their order no longer matters in this
  // half.
  const json withAttribution = json::parse(await(MyAPI::signUpBody("c", "e", "ru_ru", "p")).dump());
  EXPECT_EQ(withAttribution.value("install_attribution", json()).value("source", ""), "site");
  // The same attribution is still stored, but it is marked as reported, so it must not be sent a
  // second time.
  Prefs::resetForTest({{kInstallAttributionPreference, std::string(R"({"source":"site"})")},
                       {kInstallAttributionReportedPreference, true}});
  EXPECT_FALSE(json::parse(await(MyAPI::signUpBody("c", "e", "ru_ru", "p")).dump())
                   .contains("install_attribution"));
}

// Changes LC_ALL for the whole process, so the old value is saved first and put back at the end.
TEST_F(AuthCalls, TheIdentityProviderBodyCarriesTheLanguageOfThePlatformLocale) {
  backend->on("POST", "/oauth/google/desktop", FakeResponse::refusal(500, "down"));
  const char* saved = std::getenv("LC_ALL");
  // Copied into a string at once, since the pointer from getenv may no longer be valid after
  // setenv.
  const std::optional<std::string> previous =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  // A locale without a territory ("C", "POSIX") names no language: English goes instead.
  for (const auto& [locale, language] : std::vector<std::pair<std::string, std::string>>{
           {"de_DE.UTF-8", "de"}, {"pt_BR", "pt"}, {"C.UTF-8", "en"}, {"POSIX", "en"}}) {
    SCOPED_TRACE(locale);
    setenv("LC_ALL", locale.c_str(), 1);
    callGoogle();
    // Each round adds a request to the same list, so the newest is the one made under this locale.
    // For "pt_BR" it has to end in "language":"pt".
    EXPECT_EQ(
        backend->requests("/oauth/google/desktop").back().body,
        R"({"code":"c","redirect_uri":"http://localhost:1","code_verifier":"v","language":")" +
            language + R"("})");
  }
  // An unset variable is not the same as an empty one, so it is removed again if it did not exist
  // before.
  if (previous) {
    setenv("LC_ALL", previous->c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

// Checks the signed-out answer, then how the fields are read, then the confirmed owner, and last
// an answer that comes too late.
TEST_F(AuthCalls, TrialEligibilityReadsOnlyAnAnswerOfTheSameAccount) {
  EXPECT_EQ(await(MyAPI::trialWelcomeEligibility()).offerWindow, true);
  EXPECT_TRUE(backend->requests("/subscriptions/trial-eligibility").empty())
      << "signed out sends nothing";

  signIn(token("acc-1", "s"), "R");
  struct Case {
    json data;
    std::string status;
    bool eligible, offerWindow;
  };
  // Eligibility needs a real true: the text "true" does not count. The offer window works the
  // other way round and stays open unless it is denied, so a missing value or "yes" leaves it open
  // while "0" or false closes it. With the status "error" the data is ignored, which gives not
  // eligible but an open window.
  const std::vector<Case> cases = {
      {{{"eligible", true}}, "success", true, true},
      {{{"eligible", "true"}}, "success", false, true},
      {{{"eligible", true}, {"offer_window", "0"}}, "success", true, false},
      {{{"eligible", true}, {"offer_window", false}}, "success", true, false},
      {{{"eligible", true}, {"offer_window", "yes"}}, "success", true, true},
      {{{"eligible", true}}, "error", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data.dump());
    backend->on("GET", "/subscriptions/trial-eligibility",
                FakeResponse::json(200, {{"status", c.status}, {"data", c.data}}));
    const auto answer = await(MyAPI::trialWelcomeEligibility());
    EXPECT_EQ(answer.eligible, c.eligible);
    EXPECT_EQ(answer.offerWindow, c.offerWindow);
  }
  EXPECT_EQ(backend->requests("/subscriptions/trial-eligibility").back().header("Authorization"),
            "Bearer " + *MyAPI::_accessToken());

  // The backend's client id becomes the confirmed owner at the asked revision.
  backend->on("GET", "/subscriptions/trial-eligibility",
              FakeResponse::success({{"eligible", true}, {"client_id", "acc-confirmed"}}));
  // The token names "acc-1", but the owner checked next is the id the backend sent.
  EXPECT_TRUE(await(MyAPI::trialWelcomeEligible()));
  EXPECT_EQ(trialAnalyticsOwner(), "acc-confirmed");

  // An answer that arrives after the account moved counts for nothing.
  backend->on("GET", "/subscriptions/trial-eligibility",
              FakeResponse::success({{"eligible", true}}).after(std::chrono::milliseconds(100)));
  auto late = MyAPI::trialWelcomeEligibility();
  // Six requests from the table, one for the confirmed owner and this one make eight; the
  // signed-out call sent none. Raising the revision before the request had gone out would not test
  // a late answer.
  ASSERT_TRUE(waitFor([&] {
    return backend->requests("/subscriptions/trial-eligibility").size() == cases.size() + 2;
  }));
  // The answer on its way says eligible, yet it belongs to the revision before this one and must
  // be dropped.
  MyAPI::_raiseAccountRevision();
  EXPECT_FALSE(await(late).eligible);
}

}  // namespace
}  // namespace quelvo::testing
