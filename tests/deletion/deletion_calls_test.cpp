// The deletion requests against the fake backend: the confirmation channel goes only to the
// primary base, with its own client and the bound session checked on both sides of the wire; the
// gateway refuses unusable grants before any deletion; and a confirmed deletion signs this device
// out everywhere while a doubtful one keeps everything.
#include <nlohmann/json.hpp>

#include "services/my_api/account_deletion_api.h"
#include "services/my_api/account_deletion_gateway.h"
#include "services/my_api/endpoint_config.h"
#include "session/session_harness.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using json = nlohmann::json;
using namespace std::chrono_literals;

// 47 characters: the prefix and 43 more. Replies, launch addresses and request bodies use this
// same id, so the tests can compare them exactly.
const std::string kId = "p05_" + std::string(43, 'c');
// 40 letters and three more characters make 43, one more than the 42-character grant that is
// refused below. The tail shows that an underscore, a hyphen and a digit are accepted.
const std::string kGrant = std::string(40, 'g') + "_-9";

// Two accounts are saved and acc-a is the one signed in, so a test can tell what a deletion
// removes from what it must leave alone. The local clean-up steps are replaced by recorders that
// write to calls.
class DeletionCalls : public SessionTest {
 protected:
  // The default reply confirms the deletion, so a test about refusals has to replace it, and a
  // request sent by mistake would succeed visibly. Both access tokens live for 3600 s, which keeps
  // a renewal out of the tests that don't ask for one.
  DeletionCalls() {
    EndpointConfig config = EndpointConfig::builtIn();
    config.api.primary = backend->apiBase(0);
    EndpointConfig::setCurrentForTest(config);
    accessA = token("acc-a", "sid-a", 3600, "a@quelvovpn.test");
    accessB = token("acc-b", "sid-b", 3600, "b@quelvovpn.test");
    signIn(accessA, "RA");
    // The saved list names acc-a with the same tokens as the live session. A confirmed deletion
    // must take out this entry and keep acc-b.
    keyring->values["saved_account_sessions"] =
        nlohmann::ordered_json{
            {"acc-b", {{"email", "b@quelvovpn.test"}, {"access", accessB}, {"refresh", "RB"}}},
            {"acc-a", {{"email", "a@quelvovpn.test"}, {"access", accessA}, {"refresh", "RA"}}}}
            .dump();
    // The recorders finish at once and note their argument where they take one, so calls shows
    // which steps ran, in which order and for whom: "kestrix:acc-a", for example, means that the
    // identity of acc-a was dropped.
    auto& seams = MyAPI::sessionSeams();
    seams.forgetDesiredState = [this](const std::string& r) {
      calls.push_back("forget:" + r);
      return readyTask();
    };
    seams.clearServiceConfigurationCache = [this] {
      calls.push_back("configurations");
      return readyTask();
    };
    seams.kestrix.forgetIdentity = [this](std::string owner) {
      calls.push_back("kestrix:" + owner);
      return readyTask();
    };
    backend->on("POST", "/account/delete",
                FakeResponse::success({{"deleted", true}, {"status", "deleted"}}));
  }
  // Undoes the static configuration set by the constructor or by setPrimary(), so that it doesn't
  // reach the next test.
  ~DeletionCalls() override { EndpointConfig::resetForTest(); }

  // Starts from the current configuration, so only the primary base changes and the other settings
  // stay as the test left them.
  void setPrimary(const std::string& base) {
    EndpointConfig config = EndpointConfig::current();
    config.api.primary = base;
    EndpointConfig::setCurrentForTest(config);
  }
  // Binds the request to the session of this moment and waits for the answer. A test that changes
  // the account while the request is under way has to create the task itself. Without arguments
  // the request is a GET.
  DataOrFailure<json> confirm(std::string path, ConfirmationRequestArgs args = {}) {
    Task<DataOrFailure<json>> out = AccountDeletionApi::accountConfirmationRequest(
        std::move(path), AccountDeletionApi::accountDeletionSession(), args);
    return await(out);
  }
  // Calls the API directly, without the gateway and without a grant, so the mode alone decides
  // whether a request goes out and how its refusal is read.
  DataOrFailure<Nothing> deleteIn(AccountDeletionMode mode,
                                  std::optional<std::string> password = std::nullopt) {
    Task<DataOrFailure<Nothing>> out = AccountDeletionApi::deleteAccount(
        {"regular", mode, false}, AccountDeletionApi::accountDeletionSession(),
        DeleteAccountArgs{.deletionGrant = std::nullopt, .password = std::move(password)});
    return await(out);
  }
  // The two flows differ in their purpose and in whether an e-mail code is needed. The launch
  // address is relative, as the client is expected to resolve it against the origin of the primary
  // base.
  json challengeReply(bool enroll = false) const {
    return {{"challenge_id", kId},
            {"expires_in", 300},
            {"purpose", enroll ? "oauth_identity_enroll" : "account_delete"},
            {"email_code_required", enroll},
            {"proof", "new_provider_authorization_response"},
            {"launch_url", "/api/account/oauth-action/browser?challenge_id=" + kId}};
  }
  // The deletion challenge as a successful start would give it, with the launch address already
  // absolute. Tests of the later steps can therefore begin without a start request.
  AccountDeletionChallenge challenge() const {
    return {kId, backend->origin(0) + "/api/account/oauth-action/browser?challenge_id=" + kId,
            "account_delete", 300};
  }
  nlohmann::ordered_json saved() {
    return nlohmann::ordered_json::parse(keyring->values["saved_account_sessions"]);
  }
  // Checks each place that holds the session: memory, the keyring, the saved accounts and the
  // daemon, which must not have been called. The comparison uses accessA, so a test that signs in
  // with another token for acc-a has to update that field first.
  void expectStillSignedInAsA() {
    EXPECT_EQ(MyAPI::_accessToken(), accessA);
    EXPECT_EQ(MyAPI::_heldRefreshToken(), "RA");
    EXPECT_EQ(keyring->values["access_token"], accessA);
    EXPECT_EQ(keyring->values["refresh_token"], "RA");
    EXPECT_TRUE(saved().contains("acc-a"));
    EXPECT_TRUE(daemonMethods().empty());
  }

  std::string accessA, accessB;
  // Clean-up steps in the order they ran. It stays empty as long as no deletion has been
  // confirmed.
  std::vector<std::string> calls;
  AccountDeletionApiGateway gateway;
};

TEST_F(DeletionCalls, TheChannelGoesToThePrimaryBaseWithItsOwnClientAndIdentity) {
  // The version and the package type appear in the headers below. The device name is set here only
  // to prove that this channel leaves it out.
  MyAPI::applyClientIdentity({"2.3.4", "Work laptop", "deb"});
  current = 1;  // the shared client has failed over; the channel stays on the primary base
  backend->on("POST", "/account/delete/reauth/start", FakeResponse::success({{"ok", 1}}));
  const auto reply =
      confirm("/account/delete/reauth/start", {.body = json{{"language", "en"}}, .method = "POST"});
  ASSERT_TRUE(reply.isSuccess()) << reply.code().value_or("");
  EXPECT_EQ(*reply.value(), (json{{"ok", 1}}));
  const auto sent = backend->requests("/account/delete/reauth/start");
  ASSERT_EQ(sent.size(), 1u);
  // The shared client stands on base 1, so base 0 shows that the channel picks its base from the
  // configuration and not from the failover state.
  EXPECT_EQ(sent[0].base, 0);
  EXPECT_EQ(sent[0].bearer(), accessA);
  EXPECT_EQ(sent[0].json(), (json{{"language", "en"}}));
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  EXPECT_EQ(sent[0].header("X-Client-Platform"), "linux");
  EXPECT_EQ(sent[0].header("X-Client-Version"), "2.3.4");
  EXPECT_EQ(sent[0].header("X-Client-Install"), "deb");
  EXPECT_FALSE(sent[0].header("X-Device-Name"));
  EXPECT_FALSE(sent[0].header("X-Client-Request-ID")) << "the shared pipeline ran";
  EXPECT_EQ(backend->privateMarkerLeaks(), "");
}

TEST_F(DeletionCalls, AnUnsafeBaseOrPathIsRefusedWithoutSending) {
  struct Case {
    const char* name;
    std::string base;
    std::string path;
  };
  // The first three cases spoil only the base and the last two only the path, so each refusal has
  // a single cause. The base must use https unless it is on loopback, end in /api and carry no
  // query; the path must begin with "/account/".
  const std::vector<Case> cases = {
      {"plain http off loopback", "http://api.quelvovpn.test/api", "/account/delete/reauth/start"},
      {"base path not /api", backend->apiBase(0) + "/v2", "/account/delete/reauth/start"},
      {"base with a query", backend->apiBase(0) + "?x=1", "/account/delete/reauth/start"},
      {"path outside /account/", backend->apiBase(0), "/services/1/delete"},
      {"path without its slash", backend->apiBase(0), "account/delete/reauth/start"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setPrimary(c.base);
    EXPECT_EQ(confirm(c.path).code(), "confirmation_unavailable");
  }
  // Counted over all cases together: the check comes before the network, and the fake backend has
  // seen nothing.
  EXPECT_EQ(backend->requestCount(), 0u);
}

TEST_F(DeletionCalls, RefusalsMapToTheirCodesAndNothingIsRefreshedOrFollowed) {
  // The refresh and the redirect target would both succeed if they were called. Their empty
  // request lists at the end therefore show that the channel didn't try, not that it tried and
  // failed.
  backend->on("POST", "/refresh-token", FakeResponse::success({{"access_token", accessA}}));
  backend->on("GET", "/account/elsewhere", FakeResponse::success());
  struct Case {
    const char* name;
    FakeResponse reply;
    const char* code;
  };
  // A known error code wins over the HTTP status, even on a 200 reply. Without one, a 401 asks for
  // a new session confirmation. An unknown code, a malformed success, a redirect and a lost
  // connection all end as confirmation_unavailable.
  const std::vector<Case> cases = {
      {"401 without a code", FakeResponse::refusal(401, "expired"),
       "session_confirmation_required"},
      {"401 with a known code", FakeResponse::refusal(401, "x", "confirmation_rate_limited"),
       "confirmation_rate_limited"},
      {"unknown code", FakeResponse::refusal(400, "x", "made_up"), "confirmation_unavailable"},
      {"success without a data map", FakeResponse::json(200, {{"status", "success"}}),
       "confirmation_unavailable"},
      {"a code on a 200 reply", FakeResponse::json(200, {{"error_code", "invalid_challenge"}}),
       "invalid_challenge"},
      {"redirect",
       FakeResponse::text(302, "").header("Location", backend->apiBase(0) + "/account/elsewhere"),
       "confirmation_unavailable"},
      {"closed connection", FakeResponse::closeEarly(), "confirmation_unavailable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend->on("GET", "/account/step", c.reply);
    const auto reply = confirm("/account/step");
    EXPECT_EQ(reply.code(), c.code);
    ASSERT_TRUE(reply.message());
    // The API puts "p05_" before the code to form the text key, so invalid_challenge becomes
    // "p05_invalid_challenge". The gateway's own failures use the bare code instead.
    EXPECT_EQ(reply.message()->key, std::string("p05_") + c.code);
  }
  EXPECT_TRUE(backend->requests("/account/elsewhere").empty()) << "a redirect was followed";
  EXPECT_TRUE(backend->requests("/refresh-token").empty());

  // A primary base that is down fails the step; it never moves to another base.
  backend->clearRequests();
  // The list was cleared above, so what it holds now stems from this step alone. A request on
  // another base or a counted switch would mean that the shared failover had taken part.
  backend->setBaseDown(0, true);
  EXPECT_EQ(confirm("/account/step").code(), "confirmation_unavailable");
  for (const auto& r : backend->requests()) EXPECT_EQ(r.base, 0);
  EXPECT_EQ(switches, 0);
}

TEST_F(DeletionCalls, ASignInToAnotherAccountDuringARequestDropsItsReply) {
  // The delay leaves time to change the account between the sending of the request and its reply.
  backend->on("GET", "/account/step", FakeResponse::success({{"ok", 1}}).after(150ms));
  Task<DataOrFailure<json>> out = AccountDeletionApi::accountConfirmationRequest(
      "/account/step", AccountDeletionApi::accountDeletionSession());
  // The request has to reach the backend before the switch. Otherwise the check before sending
  // would catch the change, and the check after the reply would go untested.
  ASSERT_TRUE(waitFor([&] { return backend->requests("/account/step").size() == 1; }));
  signIn(accessB, "RB");
  MyAPI::_raiseAccountRevision();
  // The reply was a success, yet it is dropped, because the session it was bound to is no longer
  // the current one.
  EXPECT_EQ(await(out).code(), "account_identity_changed");

  // A session bound before the switch never sends.
  const AccountDeletionSession stale{MyAPI::accountRevision().value() - 1, "acc-b", "sid-b"};
  Task<DataOrFailure<json>> late =
      AccountDeletionApi::accountConfirmationRequest("/account/step", stale);
  EXPECT_EQ(await(late).code(), "account_identity_changed");
  EXPECT_EQ(backend->requests("/account/step").size(), 1u);
}

TEST_F(DeletionCalls, ABrowserStartNeedsTextClaimsAndAUsableChallenge) {
  backend->on("POST", "/account/delete/reauth/start", FakeResponse::success(challengeReply()));
  backend->on("POST", "/account/oauth-identity/enroll/start",
              FakeResponse::success(challengeReply(true)));
  Task<DataOrFailure<AccountDeletionChallenge>> started = gateway.start(false, "de");
  const auto challenge = await(started);
  ASSERT_TRUE(challenge.isSuccess()) << challenge.code().value_or("");
  // The relative launch address from the reply has become absolute on the origin of the primary
  // base, without a second /api.
  EXPECT_EQ(challenge.value()->uri,
            backend->origin(0) + "/api/account/oauth-action/browser?challenge_id=" + kId);
  EXPECT_EQ(backend->requests("/account/delete/reauth/start").at(0).json(),
            (json{{"language", "de"}}));
  Task<DataOrFailure<AccountDeletionChallenge>> enrolling = gateway.start(true, "en");
  EXPECT_EQ(await(enrolling).value()->purpose, "oauth_identity_enroll");

  // Path and challenge id are correct and only the host is foreign, so the refusal can come from
  // nothing but the origin check.
  json outside = challengeReply();
  outside["launch_url"] = "https://evil.test/api/account/oauth-action/browser?challenge_id=" + kId;
  backend->on("POST", "/account/delete/reauth/start", FakeResponse::success(outside));
  Task<DataOrFailure<AccountDeletionChallenge>> refused = gateway.start(false, "en");
  EXPECT_EQ(await(refused).code(), "confirmation_unavailable");
  // The gateway's own failures carry the bare code.
  EXPECT_EQ(refused.get().message(), UserText::of("confirmation_unavailable"));

  backend->clearRequests();
  // The client id is a JSON number here. It is read as absent, not turned into "42", so the
  // session has no client to bind to and the start is refused before a request goes out.
  fakes::JwtClaims numeric;
  numeric.sid = "sid-n";
  numeric.extra = {{"client_id", 42}};
  signIn(fakes::makeUnsignedJwt(numeric), "RN");
  EXPECT_EQ(AccountDeletionApi::accountDeletionSession().clientId, "");
  Task<DataOrFailure<AccountDeletionChallenge>> unbound = gateway.start(false, "en");
  EXPECT_EQ(await(unbound).code(), "session_confirmation_required");
  EXPECT_EQ(unbound.get().message(), UserText::of("session_confirmation_required"));
  EXPECT_EQ(backend->requestCount(), 0u);
}

TEST_F(DeletionCalls, StatusAndEnrolmentReadTheirRepliesStrictly) {
  backend->on("GET", "/account/delete/reauth/status",
              FakeResponse::success(
                  {{"status", "verified"}, {"expires_in", 200}, {"purpose", "account_delete"}}));
  Task<DataOrFailure<AccountDeletionStatus>> polling = gateway.status(challenge());
  const auto status = await(polling);
  ASSERT_TRUE(status.isSuccess());
  EXPECT_EQ(status.value()->expiresIn, 200);
  EXPECT_EQ(backend->requests("/account/delete/reauth/status").at(0).param("challenge_id"), kId);
  // The same challenge id, but for enrolment. The backend still answers with the purpose
  // account_delete, and a status whose purpose differs from that of the challenge is refused even
  // though it says "verified".
  AccountDeletionChallenge enrolment = challenge();
  enrolment.purpose = "oauth_identity_enroll";
  Task<DataOrFailure<AccountDeletionStatus>> otherPurpose = gateway.status(enrolment);
  EXPECT_EQ(await(otherPurpose).code(), "confirmation_unavailable");
  EXPECT_EQ(otherPurpose.get().message(), UserText::of("confirmation_unavailable"));

  struct Case {
    const char* name;
    json data;
    bool succeeds;
  };
  // Enrolment counts as done only with the boolean true and the exact next step. The text "true"
  // or another next step fails, although the backend answered with a success each time.
  for (const Case& c : {
           Case{"enrolled", {{"enrolled", true}, {"next", "start_new_delete_confirmation"}}, true},
           Case{"not enrolled",
                {{"enrolled", false}, {"next", "start_new_delete_confirmation"}},
                false},
           Case{"enrolled as text",
                {{"enrolled", "true"}, {"next", "start_new_delete_confirmation"}},
                false},
           Case{"another next step", {{"enrolled", true}, {"next", "delete"}}, false},
       }) {
    SCOPED_TRACE(c.name);
    backend->on("POST", "/account/oauth-identity/enroll/complete", FakeResponse::success(c.data));
    Task<DataOrFailure<Nothing>> enrolling = gateway.enroll(enrolment, "123456");
    const auto result = await(enrolling);
    EXPECT_EQ(result.isSuccess(), c.succeeds);
    if (!c.succeeds) {
      EXPECT_EQ(result.code(), "confirmation_unavailable");
      EXPECT_EQ(result.message(), UserText::of("confirmation_unavailable"));
    }
  }
  // The first recorded request is enough, since every case sends the same id and code.
  EXPECT_EQ(backend->requests("/account/oauth-identity/enroll/complete").at(0).json(),
            (json{{"challenge_id", kId}, {"email_code", "123456"}}));
}

TEST_F(DeletionCalls, AnUnusableGrantNeverReachesTheDeletion) {
  // The provider deletion that requires a grant. The gateway first exchanges the challenge for a
  // grant and sends the deletion only if that grant passes its checks.
  const AccountDeletionConfirmation provider{"google", AccountDeletionMode::providerConfirmation,
                                             true};
  // Takes JSON values, so each case can spoil one field while the others stay valid.
  auto grantReply = [](json grant, json expires, json purpose = "account_delete") {
    return FakeResponse::success({{"deletion_grant", std::move(grant)},
                                  {"expires_in", std::move(expires)},
                                  {"purpose", std::move(purpose)}});
  };
  // Each case breaks one rule. 42 letters are one too few; 42 letters and a dot have the right
  // length of 43 but a character that isn't allowed. A lifetime of 0 s or 121 s lies outside the
  // limits, and the last grant was issued for enrolment.
  const std::vector<std::pair<const char*, FakeResponse>> refused = {
      {"42-character grant", grantReply(std::string(42, 'g'), 60)},
      {"grant with a dot", grantReply(std::string(42, 'g') + ".", 60)},
      {"lives 0 s", grantReply(kGrant, 0)},
      {"lives 121 s", grantReply(kGrant, 121)},
      {"enrolment purpose", grantReply(kGrant, 60, "oauth_identity_enroll")},
  };
  for (const auto& [name, reply] : refused) {
    SCOPED_TRACE(name);
    backend->on("POST", "/account/delete/reauth/complete", reply);
    Task<DataOrFailure<Nothing>> deleting = gateway.deleteAccount(
        challenge(), provider, std::nullopt, AccountDeletionApi::accountDeletionSession());
    EXPECT_EQ(await(deleting).code(), "confirmation_required");
    EXPECT_EQ(deleting.get().message(), UserText::of("confirmation_required"));
  }
  // Nor does provider mode without a grant.
  Task<DataOrFailure<Nothing>> bare = gateway.deleteAccount(
      std::nullopt, provider, std::nullopt, AccountDeletionApi::accountDeletionSession());
  EXPECT_EQ(await(bare).code(), "confirmation_required");
  // The fixture would have confirmed a deletion, so the empty list and the untouched session show
  // that each of the attempts above stopped before it.
  EXPECT_TRUE(backend->requests("/account/delete").empty());
  expectStillSignedInAsA();

  // 120 s is the longest lifetime accepted, next to the 121 s refused above.
  backend->on("POST", "/account/delete/reauth/complete", grantReply(kGrant, 120));
  Task<DataOrFailure<Nothing>> deleting = gateway.deleteAccount(
      challenge(), provider, std::nullopt, AccountDeletionApi::accountDeletionSession());
  ASSERT_TRUE(await(deleting).isSuccess());
  // The refused cases also asked for a grant and the list was not cleared, so the last entry is
  // the one that belongs to this attempt.
  EXPECT_EQ(backend->requests("/account/delete/reauth/complete").back().json(),
            (json{{"challenge_id", kId}}));
  // Only the grant is sent: the challenge id has done its work in the exchange, and no password
  // goes along.
  EXPECT_EQ(backend->requests("/account/delete").at(0).json(), (json{{"deletion_grant", kGrant}}));
}

TEST_F(DeletionCalls, AConfirmedDeletionSignsThisDeviceOutOfTheAccount) {
  // Of the premium protocol only the deleted client's device identity goes.
  auto& kestrix = MyAPI::sessionSeams().kestrix;
  // These two recorders exist to stay silent. If the deletion also dropped the profiles or the
  // always-on setting, their names would turn up in calls and break the exact comparison at the
  // end.
  kestrix.invalidateProfileCache = [this] {
    calls.push_back("kestrix profiles");
    return readyTask();
  };
  kestrix.forgetAlwaysOnOrOwe = [this](std::string) {
    calls.push_back("kestrix always-on");
    return readyTask(true);
  };
  // Read before the deletion, because the sign-out must raise the revision exactly once; other
  // requests bound to the old session are recognised by that change.
  const int64_t revision = MyAPI::accountRevision().value();
  const auto result = deleteIn(AccountDeletionMode::password, "secret-pass");
  ASSERT_TRUE(result.isSuccess()) << result.code().value_or("");
  const auto sent = backend->requests("POST", "/account/delete");
  ASSERT_EQ(sent.size(), 1u);
  // The deletion itself still carries the token of the account, so the local sign-out comes after
  // the confirmed answer and not before it.
  EXPECT_EQ(sent[0].bearer(), accessA);
  EXPECT_EQ(sent[0].json(), (json{{"password", "secret-pass"}}));
  EXPECT_EQ(MyAPI::accountRevision().value(), revision + 1);
  EXPECT_FALSE(MyAPI::_accessToken());
  EXPECT_FALSE(MyAPI::_heldRefreshToken());
  EXPECT_EQ(keyring->values.count("access_token"), 0u);
  EXPECT_EQ(keyring->values.count("refresh_token"), 0u);
  // Only the deleted account leaves the saved list; acc-b can still be chosen afterwards.
  EXPECT_FALSE(saved().contains("acc-a"));
  EXPECT_TRUE(saved().contains("acc-b"));
  EXPECT_EQ(daemonMethods(), (std::vector<std::string>{"auth.logout"}));
  // The order counts as well: first the device identity of the deleted client, then the desired
  // state with its reason, and last the cached configurations.
  EXPECT_EQ(calls, (std::vector<std::string>{"kestrix:acc-a", "forget:account_deleted",
                                             "configurations"}));
}

TEST_F(DeletionCalls, LegacyModeDeletesWithoutABodyAndTheCapabilityRefreshesFirst) {
  const std::string renewed = token("acc-a", "sid-a", 3600);
  // The token is still valid for 30 s, but the capability request renews it first instead of
  // sending one that is about to lapse. The bearer check below expects the renewed token.
  signIn(token("acc-a", "sid-a", 30), "RA");  // lapses within the minute
  accessA = renewed;
  backend->on("POST", "/refresh-token", FakeResponse::success({{"access_token", renewed}}));
  // The reply names a provider but has no deletion_confirmation block. For a google account this
  // leads to the legacy mode, which needs no grant.
  backend->on("GET", "/account/registration-provider",
              FakeResponse::success({{"registration_provider", "google"}}));
  Task<DataOrFailure<AccountDeletionConfirmation>> asking = gateway.capability();
  const auto confirmation = await(asking);
  ASSERT_TRUE(confirmation.isSuccess());
  EXPECT_EQ(confirmation.value()->mode, AccountDeletionMode::legacyConfirmation);
  EXPECT_EQ(backend->requests("/refresh-token").size(), 1u);
  EXPECT_EQ(backend->requests("/account/registration-provider").at(0).bearer(), renewed);

  // A password is handed over on purpose. Legacy mode has to drop it, which the empty body below
  // confirms.
  Task<DataOrFailure<Nothing>> deleting =
      gateway.deleteAccount(std::nullopt, *confirmation.value(), std::string("ignored"),
                            AccountDeletionApi::accountDeletionSession());
  ASSERT_TRUE(await(deleting).isSuccess());
  EXPECT_EQ(backend->requests("/account/delete").at(0).body, "");
}

TEST_F(DeletionCalls, ACapabilityRefusalMapsLikeAConfirmationStep) {
  // A 401 without a code gets the same meaning here as in the confirmation steps.
  backend->on("GET", "/account/registration-provider", FakeResponse::refusal(401, "expired"));
  Task<DataOrFailure<AccountDeletionConfirmation>> asking =
      AccountDeletionApi::getDeletionConfirmation();
  EXPECT_EQ(await(asking).code(), "session_confirmation_required");
  // The block contradicts itself: it asks for a provider confirmation but says that no grant is
  // required, and the account is a regular one. The client refuses the whole reply and does not
  // fall back to the password or legacy mode.
  backend->on("GET", "/account/registration-provider",
              FakeResponse::success({{"registration_provider", "regular"},
                                     {"deletion_confirmation",
                                      {{"version", 1},
                                       {"grant_required", false},
                                       {"mode", "provider_confirmation"},
                                       {"transport", "purpose_bound_browser"},
                                       {"proof", "new_provider_authorization_response"}}}}));
  Task<DataOrFailure<AccountDeletionConfirmation>> inconsistent =
      AccountDeletionApi::getDeletionConfirmation();
  EXPECT_EQ(await(inconsistent).code(), "confirmation_unavailable");
}

TEST_F(DeletionCalls, ADeletionThatIsRefusedOrDoubtfulKeepsTheSession) {
  struct Case {
    const char* name;
    AccountDeletionMode mode;
    FakeResponse reply;
    const char* code;
  };
  // Only a reply with both the flag and the status "deleted" counts as a deletion. A 403 means a
  // wrong password in password mode, but just an unavailable confirmation in legacy mode. After a
  // 503 or a lost connection the account may or may not be gone, hence
  // deletion_status_unavailable. A known code overrides the status, as the 503 with
  // confirmation_rate_limited shows.
  const std::vector<Case> cases = {
      {"deleted without the deleted status", AccountDeletionMode::password,
       FakeResponse::success({{"deleted", true}}), "deletion_status_unavailable"},
      {"403 in password mode", AccountDeletionMode::password, FakeResponse::refusal(403, "no"),
       "password_rejected"},
      {"403 in legacy mode", AccountDeletionMode::legacyConfirmation,
       FakeResponse::refusal(403, "no"), "confirmation_unavailable"},
      {"a known code", AccountDeletionMode::password,
       FakeResponse::refusal(429, "slow", "confirmation_rate_limited"),
       "confirmation_rate_limited"},
      {"503", AccountDeletionMode::password, FakeResponse::refusal(503, "down"),
       "deletion_status_unavailable"},
      {"503 in legacy mode", AccountDeletionMode::legacyConfirmation,
       FakeResponse::refusal(503, "down"), "deletion_status_unavailable"},
      {"503 naming its code", AccountDeletionMode::password,
       FakeResponse::refusal(503, "slow", "confirmation_rate_limited"),
       "confirmation_rate_limited"},
      {"closed connection", AccountDeletionMode::password, FakeResponse::closeEarly(),
       "deletion_status_unavailable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend->on("POST", "/account/delete", c.reply);
    const auto result = deleteIn(c.mode, "secret-pass");
    EXPECT_EQ(result.code(), c.code);
    // Checked after every case and not once at the end, so the trace names the reply that cost the
    // session.
    expectStillSignedInAsA();
  }
  backend->on("POST", "/account/delete", FakeResponse::refusal(403, "no"));
  // A rejected password shows the general text for a 403 and not a "p05_" key.
  EXPECT_EQ(deleteIn(AccountDeletionMode::password).message(), MyAPI::_getErrorMessage(403, true));
  // These modes can't delete anything yet: they stand for a step the user still has to take or for
  // no way at all. They are refused before the network.
  for (auto mode :
       {AccountDeletionMode::unavailable, AccountDeletionMode::sessionConfirmationRequired,
        AccountDeletionMode::identityEnrollmentRequired}) {
    SCOPED_TRACE(std::string(accountDeletionModeWireName(mode)));
    // The earlier cases did send deletions, so the list has to be emptied for the check below to
    // mean something.
    backend->clearRequests();
    EXPECT_EQ(deleteIn(mode).code(), "confirmation_required");
    EXPECT_TRUE(backend->requests("/account/delete").empty());
  }
  // Covers the whole test: none of the refused or doubtful deletions started a clean-up step.
  EXPECT_TRUE(calls.empty());
}

TEST_F(DeletionCalls, ADeletionWithoutAnAnswerInTimeHasAnUnknownOutcome) {
  // The backend accepts the request and stays silent, so only the client's own time limit can end
  // it.
  backend->on("POST", "/account/delete", FakeResponse::hang());
  Task<DataOrFailure<Nothing>> out =
      AccountDeletionApi::deleteAccount({"regular", AccountDeletionMode::password, false},
                                        AccountDeletionApi::accountDeletionSession(),
                                        DeleteAccountArgs{.password = std::string("secret-pass")});
  // The clock may move only once the request has arrived; otherwise the time could run out before
  // anything was sent, which is a different case.
  ASSERT_TRUE(waitFor([&] { return backend->requests("/account/delete").size() == 1; }));
  // The fake clock moves one second per turn until the task ends, so the test depends neither on
  // the exact limit nor on real waiting.
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.advance(1s);
    return out.done();
  }));
  // Silence doesn't prove that the account still exists. The outcome is reported as unknown, and
  // the session stays so that the user can look again.
  EXPECT_EQ(out.get().code(), "deletion_status_unavailable");
  expectStillSignedInAsA();
}

TEST_F(DeletionCalls, BillingIsEmptyUnlessThereIsAPlainSuccess) {
  backend->on("GET", "/account/deletion-billing",
              FakeResponse::success(
                  {{"complete", true},
                   {"subscriptions", json::array({{{"provider", "apple"}, {"renewal", "on"}}})}}));
  Task<AccountDeletionBilling> reading = AccountDeletionApi::getAccountDeletionBilling();
  const auto billing = await(reading);
  EXPECT_TRUE(billing.complete);
  EXPECT_EQ(billing.subscriptions.size(), 1u);
  // Each reply misses a plain success in its own way: a 202 with otherwise valid data, a server
  // error, and a 200 whose fields aren't wrapped as a success. All of them give an incomplete,
  // empty billing instead of an error, so the caller has no failure to handle.
  for (const FakeResponse& reply :
       {FakeResponse::success({{"complete", true}, {"subscriptions", json::array()}}, 202),
        FakeResponse::refusal(500, "down"), FakeResponse::json(200, {{"complete", true}})}) {
    backend->on("GET", "/account/deletion-billing", reply);
    Task<AccountDeletionBilling> again = AccountDeletionApi::getAccountDeletionBilling();
    const auto empty = await(again);
    EXPECT_FALSE(empty.complete);
    EXPECT_TRUE(empty.subscriptions.empty());
  }
  backend->on("GET", "/account/deletion-billing", FakeResponse::hang());
  Task<AccountDeletionBilling> silent = AccountDeletionApi::getAccountDeletionBilling();
  // One good read, three poor ones and this one make five. Waiting for the fifth makes sure that
  // the silent request is out before the clock moves.
  ASSERT_TRUE(waitFor([&] { return backend->requests("/account/deletion-billing").size() == 5; }));
  // After 9 s the read is still waiting, so its limit lies beyond that. The loop then adds single
  // seconds until it gives up, which counts as incomplete billing like the other cases.
  clock.advance(9s);
  EXPECT_FALSE(silent.done());
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.advance(1s);
    return silent.done();
  }));
  EXPECT_FALSE(silent.get().complete);
}

}  // namespace
}  // namespace quelvo::testing
