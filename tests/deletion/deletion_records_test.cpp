// The deletion records read the backend strictly: anything they do not fully understand is
// "confirmation_unavailable", and the browser link is only ever the backend's own page.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fakes/unsigned_jwt.h"
#include "localization/translations.h"
#include "services/account_deletion.h"
#include "services/my_api/endpoint_config.h"

namespace quelvo::testing {
namespace {

using json = nlohmann::json;

// 43 characters after the prefix is the exact length the parser wants; the challenge test below
// shows 42 being refused.
const std::string kDeletionRecordsId = "p05_" + std::string(43, 'a');
// Just as well formed as the first id, so a link that carries it can be refused only because it
// belongs to another challenge.
const std::string kOtherId = "p05_" + std::string(43, 'b');
const std::string kPrimary = "https://api.quelvovpn.test/api";
// Already begins with /api, as the base does. The full link must therefore join it to the origin
// of the base, or /api would appear twice.
const std::string kLink = "/api/account/oauth-action/browser?challenge_id=" + kDeletionRecordsId;

// Challenge parsing takes no base argument and builds the browser link from the current endpoint
// configuration, so the fixture fixes the primary address. The destructor resets it so that later
// tests do not inherit it.
class DeletionRecords : public ::testing::Test {
 protected:
  DeletionRecords() {
    EndpointConfig config = EndpointConfig::builtIn();
    config.api.primary = kPrimary;
    EndpointConfig::setCurrentForTest(config);
  }
  ~DeletionRecords() override { EndpointConfig::resetForTest(); }
};

// Whatever is wrong with the token, the result is a session with empty claims, never a failure,
// and the revision is kept as given.
TEST_F(DeletionRecords, TheSessionTakesOnlyTextClaimsOfTheToken) {
  struct Case {
    const char* name;
    std::optional<std::string> token;
    std::string clientId, sid;
  };
  // Claims are read one by one: a numeric client_id is dropped while the sid beside it survives.
  // The payload in the padding case has 28 bytes, which make 38 base64url characters, two short of
  // a multiple of four, so decoding works only once the padding is restored.
  const std::vector<Case> cases = {
      {"text claims", fakes::makeUnsignedJwt({.clientId = "acc-1", .sid = "s-1"}), "acc-1", "s-1"},
      {"numeric client id", fakes::makeUnsignedJwt({.sid = "s-1", .extra = {{"client_id", 42}}}),
       "", "s-1"},
      {"payload without padding needs it restored",
       "x." + fakes::base64UrlEncode(R"({"client_id":"ab","sid":"c"})") + ".y", "ab", "c"},
      {"one part only", "abc", "", ""},
      {"undecodable payload", "x.%%%.y", "", ""},
      {"payload is a list", "x." + fakes::base64UrlEncode("[1]") + ".y", "", ""},
      {"no token", std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto session = AccountDeletionSession::of(7, c.token);
    EXPECT_EQ(session.revision, 7);
    EXPECT_EQ(session.clientId, c.clientId);
    EXPECT_EQ(session.sid, c.sid);
  }
  // A different revision or a different sid alone makes it another session, even when the client
  // id is the same.
  const auto a = AccountDeletionSession{1, "x", "y"};
  EXPECT_TRUE(a.sameAs({1, "x", "y"}));
  EXPECT_FALSE(a.sameAs({2, "x", "y"}));
  EXPECT_FALSE(a.sameAs({1, "x", "z"}));
}

TEST_F(DeletionRecords, TheCapabilityKeepsProviderAndModeConsistent) {
  // A complete and valid browser confirmation. The cases below change one field of it at a time,
  // so that each refusal has a single cause.
  const json browser = {{"version", 1},
                        {"grant_required", true},
                        {"mode", "provider_confirmation"},
                        {"transport", "purpose_bound_browser"},
                        {"proof", "new_provider_authorization_response"}};
  // Takes the base by value, so a case changes its own copy and the shared record stays valid for
  // the next one.
  auto with = [&](json base, const char* key, json value) {
    base[key] = std::move(value);
    return base;
  };
  struct Case {
    const char* name;
    json data;
    std::optional<AccountDeletionMode> mode;  // none: refused
  };
  // Without deletion_confirmation the provider decides: regular means password, google means the
  // legacy mode. A confirmation that is present but null is not the same as a missing one and is
  // refused. Where there is a confirmation, provider, mode and grant flag must fit together, and
  // the transport and proof count only for modes that use them.
  const std::vector<Case> cases = {
      {"regular without confirmation",
       {{"registration_provider", "regular"}},
       AccountDeletionMode::password},
      {"google without confirmation is legacy",
       {{"registration_provider", "google"}},
       AccountDeletionMode::legacyConfirmation},
      {"apple with provider confirmation",
       {{"registration_provider", "apple"}, {"deletion_confirmation", browser}},
       AccountDeletionMode::providerConfirmation},
      {"unknown provider", {{"registration_provider", "email"}}, std::nullopt},
      {"regular with provider confirmation",
       {{"registration_provider", "regular"}, {"deletion_confirmation", browser}},
       std::nullopt},
      {"google in password mode",
       {{"registration_provider", "google"},
        {"deletion_confirmation", with(browser, "mode", "password")}},
       std::nullopt},
      {"grant required with password",
       {{"registration_provider", "regular"},
        {"deletion_confirmation",
         {{"version", 1}, {"grant_required", true}, {"mode", "password"}}}},
       std::nullopt},
      {"grant required with legacy",
       {{"registration_provider", "google"},
        {"deletion_confirmation", with(browser, "mode", "legacy_confirmation")}},
       std::nullopt},
      {"version 2",
       {{"registration_provider", "google"},
        {"deletion_confirmation", with(browser, "version", 2)}},
       std::nullopt},
      {"grant flag as text",
       {{"registration_provider", "google"},
        {"deletion_confirmation", with(browser, "grant_required", "true")}},
       std::nullopt},
      {"unknown mode",
       {{"registration_provider", "google"},
        {"deletion_confirmation", with(browser, "mode", "sms")}},
       std::nullopt},
      {"another transport",
       {{"registration_provider", "google"},
        {"deletion_confirmation", with(browser, "transport", "popup")}},
       std::nullopt},
      {"another proof",
       {{"registration_provider", "google"},
        {"deletion_confirmation", with(browser, "proof", "password")}},
       std::nullopt},
      {"unavailable needs no transport",
       {{"registration_provider", "google"},
        {"deletion_confirmation",
         {{"version", 1}, {"grant_required", false}, {"mode", "unavailable"}}}},
       AccountDeletionMode::unavailable},
      {"confirmation not a map",
       {{"registration_provider", "google"}, {"deletion_confirmation", nullptr}},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = AccountDeletionConfirmation::fromJson(c.data);
    // All refusals share one code, so the caller cannot tell which field was at fault.
    if (!c.mode) {
      EXPECT_EQ(parsed.code(), "confirmation_unavailable");
      continue;
    }
    ASSERT_TRUE(parsed.isSuccess());
    EXPECT_EQ(parsed.value()->mode, *c.mode);
    EXPECT_EQ(parsed.value()->provider, c.data.at("registration_provider").get<std::string>());
  }
  // The table compares only mode and provider, so the grant flag is checked here separately.
  const auto grant = AccountDeletionConfirmation::fromJson(
      {{"registration_provider", "apple"}, {"deletion_confirmation", browser}});
  EXPECT_TRUE(grant.value()->grantRequired);
  // Each mode must survive the trip to its wire name and back, which fails if two modes share a
  // name or one is missing from either direction.
  for (auto mode :
       {AccountDeletionMode::password, AccountDeletionMode::legacyConfirmation,
        AccountDeletionMode::unavailable, AccountDeletionMode::sessionConfirmationRequired,
        AccountDeletionMode::identityEnrollmentRequired, AccountDeletionMode::providerConfirmation})
    EXPECT_EQ(accountDeletionModeFromWire(accountDeletionModeWireName(mode)), mode);
}

TEST_F(DeletionRecords, OnlyTheBackendsOwnBrowserLinkForThisChallengeIsOpened) {
  struct Case {
    const char* name;
    std::string link;
    // Defaults to the valid base, so only the cases about the base itself have to name one.
    std::string base = kPrimary;
  };
  // Each case departs from an accepted pair of link and base in one respect. The dot segments
  // would resolve to exactly the right path and are refused all the same, so the path is compared
  // as written. The scheme relative link starts with a slash like a path, but a browser would take
  // evil.test as its host.
  const std::vector<Case> refused = {
      {"absolute", "https://api.quelvovpn.test" + kLink},
      {"scheme relative", "//evil.test" + kLink},
      {"second parameter", kLink + "&next=x"},
      {"repeated id", kLink + "&challenge_id=" + kDeletionRecordsId},
      {"another id", "/api/account/oauth-action/browser?challenge_id=" + kOtherId},
      {"another path", "/api/account/oauth-action/other?challenge_id=" + kDeletionRecordsId},
      {"dot segments", "/api/account/x/../oauth-action/browser?challenge_id=" + kDeletionRecordsId},
      {"no query", "/api/account/oauth-action/browser"},
      {"another parameter name",
       "/api/account/oauth-action/browser?challenge=" + kDeletionRecordsId},
      {"fragment", kLink + "#top"},
      {"outside /api/", "/account/oauth-action/browser?challenge_id=" + kDeletionRecordsId},
      {"plain http base", kLink, "http://api.quelvovpn.test/api"},
      {"base with another path", kLink, "https://api.quelvovpn.test/api/v2"},
      {"base with user information", kLink, "https://me@api.quelvovpn.test/api"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(AccountDeletionChallenge::launchUri(c.link, kDeletionRecordsId, c.base));
  }
  // The origin of the base plus the link as given; the /api of the base is not repeated.
  EXPECT_EQ(AccountDeletionChallenge::launchUri(kLink, kDeletionRecordsId, kPrimary),
            "https://api.quelvovpn.test" + kLink);
  // Plain http passes for the loopback addresses, with the port kept and the brackets of the IPv6
  // form intact. The same scheme with a host name is among the refused cases above.
  EXPECT_EQ(
      AccountDeletionChallenge::launchUri(kLink, kDeletionRecordsId, "http://127.0.0.1:8123/api"),
      "http://127.0.0.1:8123" + kLink);
  EXPECT_EQ(AccountDeletionChallenge::launchUri(kLink, kDeletionRecordsId, "http://[::1]:8123/api"),
            "http://[::1]:8123" + kLink);
}

TEST_F(DeletionRecords, AChallengeMustMatchItsPurposeAndLimits) {
  // A valid deletion challenge, whose 300 seconds are the longest life accepted. The variants
  // below copy it and change what they test.
  const json start = {{"challenge_id", kDeletionRecordsId},
                      {"expires_in", 300},
                      {"purpose", "account_delete"},
                      {"email_code_required", false},
                      {"proof", "new_provider_authorization_response"},
                      {"launch_url", kLink}};
  // The second argument says whether an enrolment was asked for: false expects account_delete and
  // no e-mail code, true expects the enrolment purpose with a code.
  const auto parsed = AccountDeletionChallenge::fromJson(start, false);
  ASSERT_TRUE(parsed.isSuccess());
  EXPECT_EQ(parsed.value()->uri, "https://api.quelvovpn.test" + kLink);
  EXPECT_EQ(parsed.value()->expiresIn, 300);
  EXPECT_EQ(parsed.value()->purpose, "account_delete");

  // Purpose and code flag change together, since an enrolment needs both. The same record is
  // reused below as a refused deletion challenge.
  json enrol = start;
  enrol["purpose"] = "oauth_identity_enroll";
  enrol["email_code_required"] = true;
  EXPECT_TRUE(AccountDeletionChallenge::fromJson(enrol, true).isSuccess());

  auto with = [&](const char* key, json value) {
    json changed = start;
    changed[key] = std::move(value);
    return changed;
  };
  // The lifetime must be a whole number from 1 to 300, so 0 and 301 fail, and 30.0 fails because
  // JSON holds it as a float. The id with a dot has the right length of 43 after the prefix and
  // fails for its character alone.
  const std::vector<std::pair<const char*, json>> refused = {
      {"enrolment purpose for a deletion", enrol},
      {"lives 301 s", with("expires_in", 301)},
      {"lives 0 s", with("expires_in", 0)},
      {"lifetime as a float", with("expires_in", 30.0)},
      {"id too short", with("challenge_id", "p05_" + std::string(42, 'a'))},
      {"id with another prefix", with("challenge_id", "p06_" + std::string(43, 'a'))},
      {"id with a dot", with("challenge_id", "p05_" + std::string(42, 'a') + ".")},
      {"code required for a deletion", with("email_code_required", true)},
      {"another proof", with("proof", "password")},
      {"absolute launch link", with("launch_url", "https://evil.test" + kLink)},
  };
  for (const auto& [name, data] : refused) {
    SCOPED_TRACE(name);
    EXPECT_EQ(AccountDeletionChallenge::fromJson(data, false).code(), "confirmation_unavailable");
  }
}

TEST_F(DeletionRecords, AStatusMustNameThePurposeAndStayWithinItsTime) {
  // Zero seconds left is valid in a status, although a new challenge with zero is refused. The
  // controller relies on this to learn that a confirmation has run out.
  const json ok = {{"status", "verified"}, {"expires_in", 0}, {"purpose", "account_delete"}};
  const auto status = AccountDeletionStatus::fromJson(ok, "account_delete");
  ASSERT_TRUE(status.isSuccess());
  EXPECT_EQ(status.value()->status, "verified");
  EXPECT_EQ(status.value()->expiresIn, 0);
  // The same record is refused when the caller expects the other purpose, so a status cannot be
  // taken for a challenge of a different kind.
  EXPECT_FALSE(AccountDeletionStatus::fromJson(ok, "oauth_identity_enroll").isSuccess());
  json late = ok;
  late["expires_in"] = 301;
  EXPECT_FALSE(AccountDeletionStatus::fromJson(late, "account_delete").isSuccess());
  // A status word outside the known set is a failure and is not passed on to the caller.
  json odd = ok;
  odd["status"] = "pending";
  EXPECT_FALSE(AccountDeletionStatus::fromJson(odd, "account_delete").isSuccess());
}

TEST_F(DeletionRecords, BillingKeepsTheUnderstoodEntriesAndSaysWhenItIsIncomplete) {
  // Two of five entries survive. Dropped are stripe as an unknown provider, "maybe" as an unknown
  // renewal and the bare string, which is not an object. An unknown renewal spelled "unknown" is a
  // valid value and stays.
  const auto billing = AccountDeletionBilling::fromJson(
      {{"complete", true},
       {"subscriptions", json::array({{{"provider", "apple"}, {"renewal", "on"}},
                                      {{"provider", "stripe"}, {"renewal", "on"}},
                                      {{"provider", "googleplay"}, {"renewal", "unknown"}},
                                      {{"provider", "site"}, {"renewal", "maybe"}},
                                      "site"})}});
  // The reply claims to be complete, but entries were dropped, so the result must not say that the
  // list is whole.
  EXPECT_FALSE(billing.complete);
  EXPECT_EQ(billing.subscriptions,
            (std::vector<DeletionBillingSubscription>{{"apple", "on"}, {"googleplay", "unknown"}}));
  // An empty list is a full answer: no subscriptions at all. It differs from the missing list
  // below, where nothing is known.
  EXPECT_TRUE(
      AccountDeletionBilling::fromJson({{"complete", true}, {"subscriptions", json::array()}})
          .complete);
  // Only the JSON boolean counts; the text "true" leaves the result incomplete.
  EXPECT_FALSE(
      AccountDeletionBilling::fromJson({{"complete", "true"}, {"subscriptions", json::array()}})
          .complete);
  const auto unknown = AccountDeletionBilling::fromJson({{"complete", true}});
  EXPECT_FALSE(unknown.complete);
  EXPECT_TRUE(unknown.subscriptions.empty());
}

// Three things must agree: the outer status, the boolean deleted flag and the inner status word.
// The refused replies each break one of them, by leaving out the inner status, by sending the flag
// as text or by an outer error.
TEST_F(DeletionRecords, OnlyAReplyThatSaysDeletedTwiceIsADeletion) {
  EXPECT_TRUE(AccountDeletionReceipt::confirmed(
      {{"status", "success"}, {"data", {{"deleted", true}, {"status", "deleted"}}}}));
  EXPECT_FALSE(
      AccountDeletionReceipt::confirmed({{"status", "success"}, {"data", {{"deleted", true}}}}));
  EXPECT_FALSE(AccountDeletionReceipt::confirmed(
      {{"status", "success"}, {"data", {{"deleted", "true"}, {"status", "deleted"}}}}));
  EXPECT_FALSE(AccountDeletionReceipt::confirmed(
      {{"status", "error"}, {"data", {{"deleted", true}, {"status", "deleted"}}}}));
  // A reply that is not an object counts as not confirmed and must not throw.
  EXPECT_FALSE(AccountDeletionReceipt::confirmed(json::array()));
}

TEST_F(DeletionRecords, EveryCodeHasItsEnglishText) {
  // Codes the backend may send. Each text key is the code behind the p05_ prefix, so a new code
  // needs an English entry under exactly that key.
  for (const char* code :
       {"confirmation_unavailable", "provider_confirmation_unavailable",
        "session_confirmation_required", "account_identity_changed", "identity_enrollment_required",
        "confirmation_required", "confirmation_rate_limited", "account_code_delivery_failed",
        "invalid_payload", "invalid_challenge", "challenge_already_used",
        "provider_confirmation_failed", "invalid_account_code", "identity_enrollment_conflict",
        "deletion_status_unavailable"}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(isBackendDeletionCode(code));
    EXPECT_EQ(deletionCodeText(code).key, std::string("p05_") + code);
    EXPECT_TRUE(Translations::has("en", deletionCodeText(code).key));
  }
  // Codes the app raises itself, the first two in the deletion controller. They must not be
  // recognised when a backend sends them, but they still need a text to show.
  for (const char* code :
       {"confirmation_expired", "confirmation_browser_failed", "password_rejected"}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(isBackendDeletionCode(code));
    EXPECT_TRUE(Translations::has("en", deletionCodeText(code).key));
  }
}

}  // namespace
}  // namespace quelvo::testing
