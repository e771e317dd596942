// Sign-in, token refresh and sign-out.
#include <glib.h>

#include "sim_routes.h"

namespace {

using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;

// Max-Age is 30 days in seconds (30 * 86400 = 2592000). Sign-in and refresh both set the cookie
// through here, so its attributes stay the same.
std::string refreshCookie(const std::string& token) {
  return "refresh_token=" + token + "; Path=/; Max-Age=2592000; HttpOnly; SameSite=Strict";
}

// g_strstrip works in place on the by-value copy, so the caller's string is untouched; the result
// is built anew from the returned C string.
std::string trimmed(std::string s) { return g_strstrip(s.data()); }

}  // namespace

QUELVO_SIM_ROUTES(auth) {
  auto& world = sim.world;
  sim.backend.on("POST", "/sign-in", [&world](const FakeRequest& r) {
    const auto body = r.json();
    if (!body.is_object() || !body.contains("email") || !body["email"].is_string() ||
        !body.contains("password") || !body["password"].is_string())
      return FakeResponse::refusal(400, "Email and password are required", "bad_request");
    // Only the e-mail is trimmed; the password is compared exactly as sent. An unknown account and
    // a wrong password get the same 401.
    const auto account = world.account(trimmed(body["email"].get<std::string>()));
    if (!account || account->password != body["password"].get<std::string>())
      return FakeResponse::refusal(401, "Invalid email or password", "invalid_credentials");
    const auto session = world.openSession(*account);
    return FakeResponse::success(
               {{"token", world.accessTokenFor(session)}, {"refresh_token", session.refreshToken}})
        .setCookie(refreshCookie(session.refreshToken));
  });

  sim.backend.on("POST", "/refresh-token", [&world](const FakeRequest& r) {
    // The cookie wins: the body is read only when the cookie is absent or empty, so a stale cookie
    // is refused even if the body holds a good token.
    std::string token = r.cookie("refresh_token").value_or("");
    if (token.empty()) {
      const auto body = r.json();
      if (body.is_object() && body.contains("refresh_token") && body["refresh_token"].is_string())
        token = body["refresh_token"].get<std::string>();
    }
    if (token.empty())
      return FakeResponse::refusal(401, "Refresh token missing", "refresh_token_missing");
    const auto session = world.sessionForRefresh(token);
    if (!session)
      return FakeResponse::refusal(401, "Invalid refresh token", "invalid_refresh_token");
    // The new access token goes in the body, under another name than sign-in's "token"; the
    // refresh token returns only in the cookie.
    return FakeResponse::success({{"access_token", world.accessTokenFor(*session)}})
        .setCookie(refreshCookie(session->refreshToken));
  });

  sim.backend.on("POST", "/logout", [&world](const FakeRequest& r) {
    // The bearer's session is closed first; the cookie is tried only when the bearer matches none.
    // With neither, the answer is still a success.
    if (const auto session = world.sessionForBearer(r))
      world.closeSession(session->sid);
    else if (const auto byCookie = world.sessionForRefresh(r.cookie("refresh_token").value_or("")))
      world.closeSession(byCookie->sid);
    // Path must match the one in refreshCookie, or the client would keep the old cookie.
    return FakeResponse::success().setCookie("refresh_token=; Path=/; Max-Age=0");
  });
}
