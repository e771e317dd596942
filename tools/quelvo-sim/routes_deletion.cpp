// Account deletion: the billing notice, the proof each account needs, the browser confirmation
// (its page marks the challenge verified), the e-mailed enrolment code and the deletion itself.
// Throwaway accounts carry the ways of deleting, so the demo account need not be deleted.
#include <glib.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include "sim_routes.h"

namespace {

using json = nlohmann::json;
using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;
using Clock = std::chrono::steady_clock;

constexpr const char* kThrowawayEmail = "delete-me@quelvovpn.test";
constexpr const char* kThrowawayPassword = "delete1234";
constexpr const char* kProviderEmail = "provider-delete@quelvovpn.test";
constexpr const char* kProviderPassword = "provider1234";
constexpr const char* kEnrolEmail = "enrol-delete@quelvovpn.test";
constexpr const char* kEnrolPassword = "enrol1234";
// The code "sent by e-mail" for an enrolment; the browser page shows it too.
constexpr const char* kEnrolCode = "246810";
// Lifetime of a challenge, counted from its creation. It is both sent to the client as expires_in
// and enforced through Challenge::left().
constexpr int kChallengeSeconds = 300;
constexpr int kGrantSeconds = 120;
constexpr const char* kProof = "new_provider_authorization_response";

// One browser confirmation, from the start call to its use. The handlers below move status from
// "created" to "verified" when the page is opened and to "consumed" when a complete call uses it.
// The purpose is fixed at the start, so a challenge made for enrolment cannot pay for a deletion.
struct Challenge {
  std::string email;
  std::string purpose;
  std::string status = "created";
  // Set when the object is constructed, and kept when it is copied into the map. The steady clock
  // makes the lifetime immune to changes of the system time.
  Clock::time_point created = Clock::now();
  // Whole seconds left, never below 0. Elapsed time is truncated first: after 120.7 s, gone is 120
  // and the result 180; at 299.9 s it is still 1, and from 300 s on it is 0, which the handlers
  // treat as expired.
  int left() const {
    const auto gone = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - created);
    return std::max(0, kChallengeSeconds - static_cast<int>(gone.count()));
  }
};

// Which proof an account gives ("password", "legacy_confirmation", "provider_confirmation",
// "identity_enrollment_required"), its challenges and the grants issued. The handlers run on the
// backend's thread.
struct DeletionState {
  // Guards the four maps. The helpers below and the consume lambda do not lock it themselves, so
  // the handler calling them must hold it; locking again inside them would be an error, as
  // std::mutex is not recursive.
  std::mutex mu;
  std::map<std::string, std::string> providers;  // email -> registration provider
  std::map<std::string, std::string> modes;      // email -> mode
  // Keyed by challenge id. Used entries stay here as "consumed", which lets a second use be told
  // apart from an unknown id.
  std::map<std::string, Challenge> challenges;
  // An entry is erased when a deletion spends it, so each grant works once.
  std::map<std::string, std::string> grants;  // grant -> email

  // Accounts without an entry fall back to "password", so only accounts that need another proof
  // have to be listed.
  std::string modeOf(const std::string& email) {
    const auto it = modes.find(email);
    return it == modes.end() ? "password" : it->second;
  }
  std::string providerOf(const std::string& email) {
    const auto it = providers.find(email);
    return it == providers.end() ? "regular" : it->second;
  }
};

// Joins random UUID strings until there is enough, then cuts. A UUID string has 36 characters, so
// a length of 43 takes two of them, 72 characters, and keeps the first 43. The result can contain
// hyphens.
std::string randomTail(size_t length) {
  std::string out;
  while (out.size() < length) {
    gchar* uuid = g_uuid_string_random();
    out += uuid;
    // GLib hands over ownership of the string, and out already has its own copy.
    g_free(uuid);
  }
  return out.substr(0, length);
}

// Reads a string field, giving an empty string when the body is not an object or the field is
// missing or of another type. The checks must come first: operator[] on a const json must not be
// used with a missing key, and get would throw on a wrong type.
std::string text(const json& body, const char* key) {
  if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return {};
  return body[key].get<std::string>();
}

FakeResponse refused(int status, const char* code) {
  return FakeResponse::refusal(status, code, code);
}

// Builds an account with no services and a zero balance. The info block names the provider "email"
// where the caller passes "regular"; other providers go in unchanged.
SimAccount throwaway(const std::string& email, const std::string& password,
                     const std::string& clientId, const std::string& provider) {
  json info = {{"email", email},
               {"client_id", clientId},
               {"language", "en_us"},
               {"balance", 0},
               {"currency", "USD"},
               {"total_credits", "0.00"},
               {"services_count", 0},
               {"has_free_vpn", false},
               {"email_verified", true},
               {"registration_provider", provider == "regular" ? "email" : provider}};
  return {.email = email,
          .password = password,
          .clientId = clientId,
          .info = std::move(info),
          .services = json::array()};
}

// Both strings go into the markup as they are, so callers must pass text that is already valid
// HTML.
std::string browserPage(const std::string& heading, const std::string& line) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>QuelvoVPN</title></head>"
         "<body><h1>" +
         heading + "</h1><p>" + line + "</p></body></html>\n";
}

}  // namespace

QUELVO_SIM_ROUTES(deletion) {
  auto& world = sim.world;
  // Shared ownership, because the handlers run after this function has returned. Each lambda
  // copies the pointer, and the state lives as long as any of them.
  auto state = std::make_shared<DeletionState>();
  world.addAccount(throwaway(kThrowawayEmail, kThrowawayPassword, "client-delete-1", "regular"));
  world.addAccount(throwaway(kProviderEmail, kProviderPassword, "client-provider-1", "google"));
  world.addAccount(throwaway(kEnrolEmail, kEnrolPassword, "client-enrol-1", "apple"));
  // The password account is left out of both maps and gets the defaults, "regular" and "password".
  state->providers = {{kProviderEmail, "google"}, {kEnrolEmail, "apple"}};
  state->modes = {{kProviderEmail, "provider_confirmation"},
                  {kEnrolEmail, "identity_enrollment_required"}};

  sim.backend.on(
      "GET", "/account/deletion-billing",
      sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount& a) {
        json subscriptions = json::array();
        // Only this account shows subscriptions, one for each renewal value: "on", "unknown" and
        // "off". The others get an empty list.
        if (a.email == kThrowawayEmail)
          subscriptions = json::array({{{"provider", "apple"}, {"renewal", "on"}},
                                       {{"provider", "googleplay"}, {"renewal", "unknown"}},
                                       {{"provider", "site"}, {"renewal", "off"}}});
        return FakeResponse::success({{"complete", true}, {"subscriptions", subscriptions}});
      }));

  sim.backend.on(
      "GET", "/account/registration-provider",
      sim.signedIn([state](const FakeRequest&, const SimSession&, const SimAccount& a) {
        std::lock_guard lock(state->mu);
        const std::string mode = state->modeOf(a.email);
        const bool browser =
            mode == "provider_confirmation" || mode == "identity_enrollment_required";
        // A grant is asked for only in provider_confirmation mode. An account still to be enrolled
        // gets false here, and true once enrolment has changed its mode.
        json confirmation = {
            {"version", 1}, {"mode", mode}, {"grant_required", mode == "provider_confirmation"}};
        if (browser) {
          confirmation["transport"] = "purpose_bound_browser";
          confirmation["proof"] = kProof;
        }
        return FakeResponse::success({{"registration_provider", state->providerOf(a.email)},
                                      {"deletion_confirmation", confirmation}});
      }));

  // Makes the handler for both start routes: false starts a deletion confirmation, true an
  // identity enrolment. Each accepts only accounts in the matching mode and answers 409 otherwise.
  // The inner lambda copies state and enroll, since it outlives the call to starter.
  const auto starter = [state](bool enroll) {
    return [state, enroll](const FakeRequest&, const SimSession&, const SimAccount& a) {
      std::lock_guard lock(state->mu);
      const std::string wanted = enroll ? "identity_enrollment_required" : "provider_confirmation";
      if (state->modeOf(a.email) != wanted)
        return refused(409, enroll ? "confirmation_unavailable" : "identity_enrollment_required");
      const std::string id = "p05_" + randomTail(43);
      Challenge challenge;
      challenge.email = a.email;
      challenge.purpose = enroll ? "oauth_identity_enroll" : "account_delete";
      // Stored under a new id, so starting again leaves earlier challenges of the account in
      // place.
      state->challenges[id] = challenge;
      return FakeResponse::success(
          {{"challenge_id", id},
           {"expires_in", kChallengeSeconds},
           {"purpose", challenge.purpose},
           {"email_code_required", enroll},
           {"proof", kProof},
           {"launch_url", "/api/account/oauth-action/browser?challenge_id=" + id}});
    };
  };
  sim.backend.on("POST", "/account/delete/reauth/start", sim.signedIn(starter(false)));
  sim.backend.on("POST", "/account/oauth-identity/enroll/start", sim.signedIn(starter(true)));

  // The provider's consent, reduced to one page: opening it confirms.
  sim.backend.on("GET", "/account/oauth-action/browser", [state](const FakeRequest& r) {
    std::lock_guard lock(state->mu);
    const auto it = state->challenges.find(r.param("challenge_id").value_or(""));
    if (it == state->challenges.end() || it->second.left() == 0)
      return FakeResponse::text(404, browserPage("Not found", "This confirmation is not valid."),
                                "text/html");
    // A consumed challenge must keep its status. Otherwise reloading the page would make it
    // verified again and let it be used twice.
    if (it->second.status == "created" || it->second.status == "launched")
      it->second.status = "verified";
    const bool enroll = it->second.purpose == "oauth_identity_enroll";
    return FakeResponse::text(
        200,
        browserPage("QuelvoVPN simulator",
                    enroll ? std::string("Identity linked. The code we e-mailed you: ") + kEnrolCode
                           : std::string("Deletion confirmed. Return to the app.")),
        "text/html");
  });

  sim.backend.on(
      "GET", "/account/delete/reauth/status",
      sim.signedIn([state](const FakeRequest& r, const SimSession&, const SimAccount& a) {
        std::lock_guard lock(state->mu);
        const auto it = state->challenges.find(r.param("challenge_id").value_or(""));
        // Another account's challenge gets the same answer as an unknown id. An expired one is
        // still reported, with its last status and expires_in 0.
        if (it == state->challenges.end() || it->second.email != a.email)
          return refused(404, "invalid_challenge");
        return FakeResponse::success({{"status", it->second.status},
                                      {"expires_in", it->second.left()},
                                      {"purpose", it->second.purpose}});
      }));

  // Finds a verified, unexpired challenge of the account for a purpose and uses it up.
  const auto consume = [state](const FakeRequest& r, const SimAccount& a,
                               const std::string& purpose) -> std::optional<FakeResponse> {
    // Returns nullopt on success and the refusal to send otherwise. The caller must already hold
    // state->mu, so that the check and the change to "consumed" are one step and two requests
    // cannot both use the challenge.
    const auto it = state->challenges.find(text(r.json(), "challenge_id"));
    if (it == state->challenges.end() || it->second.email != a.email ||
        it->second.purpose != purpose)
      return refused(404, "invalid_challenge");
    // Tested before expiry, so a used challenge keeps this answer even after its 300 seconds have
    // run out.
    if (it->second.status == "consumed") return refused(409, "challenge_already_used");
    if (it->second.left() == 0 || it->second.status != "verified")
      return refused(409, "confirmation_required");
    it->second.status = "consumed";
    return std::nullopt;
  };

  sim.backend.on(
      "POST", "/account/oauth-identity/enroll/complete",
      sim.signedIn([state, consume](const FakeRequest& r, const SimSession&, const SimAccount& a) {
        std::lock_guard lock(state->mu);
        // Checked before consume, so a mistyped code leaves the challenge verified and the client
        // can try again with the same one.
        if (text(r.json(), "email_code") != kEnrolCode) return refused(400, "invalid_account_code");
        if (auto refusal = consume(r, a, "oauth_identity_enroll")) return *refusal;
        // From here on the account follows the provider path. Deleting it takes a fresh challenge,
        // because the one just used is consumed and has the enrolment purpose.
        state->modes[a.email] = "provider_confirmation";
        return FakeResponse::success(
            {{"enrolled", true}, {"next", "start_new_delete_confirmation"}});
      }));

  sim.backend.on(
      "POST", "/account/delete/reauth/complete",
      sim.signedIn([state, consume](const FakeRequest& r, const SimSession&, const SimAccount& a) {
        std::lock_guard lock(state->mu);
        if (auto refusal = consume(r, a, "account_delete")) return *refusal;
        const std::string grant = randomTail(43);
        // Bound to the account, as the delete route compares this e-mail with that of the
        // signed-in user.
        state->grants[grant] = a.email;
        return FakeResponse::success({{"deletion_grant", grant},
                                      {"purpose", "account_delete"},
                                      {"expires_in", kGrantSeconds}});
      }));

  // Last step for every mode: a password account sends its password, a provider account the grant
  // from reauth/complete, and an account awaiting enrolment is turned away. The world is captured
  // by reference and must outlive this handler.
  sim.backend.on(
      "POST", "/account/delete",
      sim.signedIn([state, &world](const FakeRequest& r, const SimSession&, const SimAccount& a) {
        {
          // The inner block ends the lock before removeAccount, so state->mu is not held while the
          // world changes.
          std::lock_guard lock(state->mu);
          const std::string mode = state->modeOf(a.email);
          const json body = r.json();
          if (mode == "password" && text(body, "password") != a.password)
            return FakeResponse::refusal(403, "Invalid password");
          if (mode == "provider_confirmation") {
            const auto grant = state->grants.find(text(body, "deletion_grant"));
            if (grant == state->grants.end() || grant->second != a.email)
              return refused(403, "confirmation_required");
            // Spent before the account is removed, still under the lock, so a repeated request
            // with the same grant is refused.
            state->grants.erase(grant);
          }
          if (mode == "identity_enrollment_required")
            return refused(409, "identity_enrollment_required");
        }
        world.removeAccount(a.email);
        return FakeResponse::success({{"deleted", true}, {"status", "deleted"}});
      }));
}
