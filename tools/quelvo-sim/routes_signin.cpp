// Sign-up, password reset, browser sign-in with Google (a consent page of its own standing in for
// Google's, and the code exchange), the trial welcome eligibility and the account's site base.
#include <glib.h>

#include <map>
#include <mutex>

#include "seed.h"
#include "sim_routes.h"
#include "sim_time.h"

namespace {

using nlohmann::json;
using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;

// The lifetime is in seconds: 2592000 is 30 days of 86400. The token is joined in unescaped, so it
// must hold no semicolon, which would end the cookie value early.
std::string refreshCookie(const std::string& token) {
  return "refresh_token=" + token + "; Path=/; Max-Age=2592000; HttpOnly; SameSite=Strict";
}

// A body that is no object, an absent key and a value of another type all read as an empty string,
// so the handlers need one emptiness test for each field. The key is checked before the lookup
// because a const json may not be indexed with a key it lacks.
std::string routesSigninText(const json& body, const char* key) {
  return body.is_object() && body.contains(key) && body[key].is_string()
             ? body[key].get<std::string>()
             : "";
}

// Turns a code verifier into the S256 challenge of PKCE, so that the exchange can compare it with
// the challenge the consent page stored. The 32 digest bytes become 44 base64 characters, and 43
// once the one padding sign is gone.
std::string s256(const std::string& verifier) {
  guint8 digest[32];
  gsize size = sizeof digest;
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(verifier.data()),
                    static_cast<gssize>(verifier.size()));
  // The size goes in as the room in the buffer and comes back as the bytes written. Reading the
  // digest closes the checksum, so every update has to come before this.
  g_checksum_get_digest(sum, digest, &size);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, size);
  std::string out(b64);
  g_free(b64);
  // Base64url differs from plain base64 in two characters and here drops the padding. The
  // challenge is compared as text, so a single "+" left in place would refuse a correct verifier.
  for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!out.empty() && out.back() == '=') out.pop_back();
  return out;
}

// With no reserved characters allowed through, "a&b" becomes "a%26b", so a value cannot start a
// query parameter of its own.
std::string escaped(const std::string& value) {
  gchar* out = g_uri_escape_string(value.c_str(), nullptr, FALSE);
  std::string s(out);
  g_free(out);
  return s;
}

// Makes a URL fit for a quoted href: its "&" is written as "&amp;", which the browser turns back
// when the link is followed.
std::string htmlEscaped(const std::string& value) {
  gchar* out = g_markup_escape_text(value.c_str(), -1);
  std::string s(out);
  g_free(out);
  return s;
}

// Codes the consent page handed out: code -> (challenge, redirect URI).
struct PendingCodes {
  // Held for each use of the map and the counter, which the consent page and the exchange share.
  std::mutex mu;
  std::map<std::string, std::pair<std::string, std::string>> byCode;
  int next = 1;
};

// Both ways of signing in end here. The body and the cookie must carry the refresh token of the
// same new session.
FakeResponse signedInReply(quelvo::sim::SimWorld& world, const SimAccount& account) {
  const SimSession session = world.openSession(account);
  return FakeResponse::success(
             {{"token", world.accessTokenFor(session)}, {"refresh_token", session.refreshToken}})
      .setCookie(refreshCookie(session.refreshToken));
}

}  // namespace

QUELVO_SIM_ROUTES(signin) {
  auto& world = sim.world;
  auto& backend = sim.backend;

  sim.backend.on("POST", "/signup", [&world](const FakeRequest& r) {
    const json body = r.json();
    const std::string email = routesSigninText(body, "username"),
                      password = routesSigninText(body, "new_password");
    if (email.empty() || password.empty() || email.find('@') == std::string::npos)
      return FakeResponse::refusal(400, "Email and password are required", "bad_request");
    // A missing confirmation reads as empty and is refused here too, since the password is known
    // not to be empty by now.
    if (password != routesSigninText(body, "confirm_password"))
      return FakeResponse::refusal(400, "Passwords do not match", "password_mismatch");
    if (world.account(email))
      return FakeResponse::refusal(400, "Email already registered", "email_taken");
    SimAccount account;
    const auto existing = world.accounts();
    account.email = email;
    account.password = password;
    // The count is taken before the account is added: with two accounts present the new one
    // becomes "client-sim-3".
    account.clientId = "client-sim-" + std::to_string(existing.size() + 1);
    // A new account of its own: no services, no credit, opened now.
    account.info = quelvo::sim::seedAccountInfo(email, account.clientId, 0);
    account.info["total_credits"] = "0.00";
    account.info["created_at"] = quelvo::sim::isoUtc(quelvo::sim::SimClock::now());
    account.services = json::array();
    world.addAccount(account);
    return signedInReply(world, account);
  });

  sim.backend.on("POST", "/password-reset/request", [](const FakeRequest& r) {
    // Any address that is not empty gets the same answer; it is not looked up among the accounts.
    if (routesSigninText(r.json(), "email").empty())
      return FakeResponse::refusal(400, "Email is required", "bad_request");
    return FakeResponse::success({{"sent", true}});
  });

  // Both handlers hold a copy of this pointer, which keeps the codes alive after the registration
  // returns.
  auto codes = std::make_shared<PendingCodes>();
  // The consent page: "Allow" goes back with a code for the demo account, "Deny" with an error.
  sim.backend.onSite("GET", "/o/oauth2/v2/auth", [codes](const FakeRequest& r) {
    const std::string redirect = r.param("redirect_uri").value_or("");
    const std::string challenge = r.param("code_challenge").value_or("");
    const std::string state = r.param("state").value_or("");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // An absent challenge method is an empty optional, which differs from "S256" and is refused as
    // well.
    if (redirect.rfind("http://localhost:", 0) != 0 || challenge.empty() ||
        r.param("code_challenge_method") != std::optional<std::string>("S256"))
      return FakeResponse::text(400, "This sign-in request is not valid.\n");
    std::string code;
    {
      std::lock_guard lock(codes->mu);
      code = "sim-code-" + std::to_string(codes->next++);
      codes->byCode[code] = {challenge, redirect};
    }
    const std::string suffix = state.empty() ? "" : "&state=" + escaped(state);
    const std::string allow = redirect + "/?code=" + escaped(code) + suffix;
    const std::string deny = redirect + "/?error=access_denied" + suffix;
    return FakeResponse::text(
        200,
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Sign in</title></head><body>"
        "<h1>QuelvoVPN simulator</h1><p>Sign in to QuelvoVPN as the demo account?</p>"
        "<p><a id=\"allow\" href=\"" +
            htmlEscaped(allow) +
            "\">Allow</a> &nbsp; "
            "<a id=\"deny\" href=\"" +
            htmlEscaped(deny) + "\">Deny</a></p></body></html>",
        "text/html; charset=utf-8");
  });

  sim.backend.on("POST", "/oauth/google/desktop", [&world, codes](const FakeRequest& r) {
    const json body = r.json();
    const std::string code = routesSigninText(body, "code");
    std::optional<std::pair<std::string, std::string>> pending;
    {
      // Finding and erasing under one lock keeps two requests from both getting the same code. The
      // entry goes before the checks below, so a wrong verifier uses the code up and a new consent
      // is needed.
      std::lock_guard lock(codes->mu);
      if (auto it = codes->byCode.find(code); it != codes->byCode.end()) {
        pending = it->second;
        codes->byCode.erase(it);  // a code is exchanged once
      }
    }
    if (!pending || pending->first != s256(routesSigninText(body, "code_verifier")) ||
        pending->second != routesSigninText(body, "redirect_uri"))
      return FakeResponse::refusal(401, "Google sign-in was not accepted", "oauth_invalid_grant");
    const auto accounts = world.accounts();
    if (accounts.empty()) return FakeResponse::refusal(500, "No account", "no_account");
    return signedInReply(world, accounts.front());
  });

  sim.backend.on(
      "GET", "/subscriptions/trial-eligibility",
      sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount& account) {
        return FakeResponse::success(
            {{"eligible", true}, {"offer_window", true}, {"client_id", account.clientId}});
      }));

  // The backend names the second site base, so the mirror is tried first.
  sim.backend.on("GET", "/site-base", [&backend](const FakeRequest&) {
    const std::string base = backend.baseCount() > 1 ? backend.origin(1) : backend.origin(0);
    return FakeResponse::success({{"site_base_url", base}});
  });
}
