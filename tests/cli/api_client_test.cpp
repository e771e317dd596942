// The backend pipeline against the fake backend on loopback: identity, tokens, refresh and
// retry, cookies, envelope and error typing, session generations, fail-over between bases.
#include <gtest/gtest.h>

#include <atomic>

#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "internal/api/claims.h"
#include "internal/api/client.h"
#include "temp_dir.h"

using namespace quelvovpn;
using base::Context;
using nlohmann::json;
using quelvo::fakes::FakeBackend;
using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;

namespace {

// The values come back as headers in the first test: platform, version, install and device, in
// this order.
const api::Identity kIdentity{"linux", "1.2.92", "linux", "host-1"};

// A client on one base that is not built in: no probing, no switching.
std::unique_ptr<api::Client> singleBase(const FakeBackend& fb) {
  // An empty list is set on purpose, which is not the same as leaving the option unset. With no
  // built-in bases, the fake backend's address cannot count as one of them.
  api::Client::Options o;
  o.builtins = std::vector<std::string>{};
  // The slash is added so that each test also passes through the trimming of the base; Base() is
  // expected to equal the origin without it.
  return api::Client::New(fb.origin() + "/", kIdentity, o);
}

// Calls made with these options send the bearer token and may refresh it after a 401. Default
// options do neither.
api::CallOptions authed() {
  api::CallOptions o;
  o.authenticated = true;
  return o;
}

}  // namespace

TEST(BackendClient, SendsIdentityHeadersAndDecodesThePayload) {
  auto fb = FakeBackend::started();
  // Routes are registered without the /api prefix that the client's paths carry; the same holds
  // when the recorded requests are looked up.
  fb->on("GET", "/services/active", FakeResponse::success({{"services", json::array({1, 2})}}));
  auto c = singleBase(*fb);
  EXPECT_EQ(c->Base(), fb->origin());
  c->SetTokens("acc", "ref");
  base::Json out;
  // An error converts to true, so ASSERT_FALSE means that the call succeeded.
  ASSERT_FALSE(
      c->Do(Context::background(), "GET", "/api/services/active", std::nullopt, &out, authed()));
  // The out value holds the payload itself: "services" is found at its top level, with no envelope
  // around it.
  EXPECT_EQ(out["services"].size(), 2u);
  const auto reqs = fb->requests("/services/active");
  // Asserted rather than expected, because the next line indexes the list and must not run on an
  // empty one.
  ASSERT_EQ(reqs.size(), 1u);
  const FakeRequest& r = reqs[0];
  EXPECT_EQ(r.header("X-Client-Features"), "split_block");
  EXPECT_EQ(r.header("X-Client-Platform"), "linux");
  EXPECT_EQ(r.header("X-Client-Version"), "1.2.92");
  EXPECT_EQ(r.header("X-Client-Install"), "linux");
  EXPECT_EQ(r.header("X-Client-Device"), "host-1");
  EXPECT_EQ(r.header("User-Agent"), "QuelvoVPN-CLI/1.2.92 (linux)");
  EXPECT_EQ(r.header("Accept"), "application/json");
  EXPECT_EQ(r.bearer(), "acc");
  EXPECT_FALSE(r.cookie("refresh_token"));  // only calls that ask for it carry the cookie
  EXPECT_FALSE(r.header("Content-Type"));
}

// The whole path is: "stale" gets a 401, the refresh sends ref-1 as a cookie and receives "fresh",
// and the repeated call is accepted. That makes two calls to the endpoint and one refresh.
TEST(BackendClient, A401RefreshesOnceWithTheCookieAndRetries) {
  auto fb = FakeBackend::started();
  // The reply depends on the bearer token alone, so the call can succeed only if the retry really
  // carries the new token.
  fb->on("GET", "/account/sessions", [](const FakeRequest& r) {
    return r.bearer() == "fresh" ? FakeResponse::success({{"sessions", json::array()}})
                                 : FakeResponse::refusal(401, "token expired");
  });
  fb->on("POST", "/refresh-token", FakeResponse::success({{"access_token", "fresh"}}));
  auto c = singleBase(*fb);
  c->SetTokens("stale", "ref-1");
  std::vector<std::pair<std::string, std::string>> told;
  // Registered after SetTokens, so the list starts empty and the starting pair is not in it.
  c->OnTokens([&](const std::string& a, const std::string& r) { told.emplace_back(a, r); });
  // Read after SetTokens and before the call, so a difference at the end could come only from the
  // refresh.
  const auto gen = c->Generation();
  base::Json out;
  ASSERT_FALSE(
      c->Do(Context::background(), "GET", "/api/account/sessions", std::nullopt, &out, authed()));
  const auto refreshes = fb->requests("POST", "/refresh-token");
  ASSERT_EQ(refreshes.size(), 1u);
  EXPECT_EQ(refreshes[0].cookie("refresh_token"), "ref-1");
  EXPECT_FALSE(refreshes[0].bearer());
  EXPECT_FALSE(refreshes[0].header("Content-Type"));  // an empty POST, not a form
  // Accepts both ways of sending an empty POST: no length header at all, or a length of 0.
  EXPECT_EQ(refreshes[0].header("Content-Length").value_or("0"), "0");
  EXPECT_EQ(fb->requests("/account/sessions").size(), 2u);
  // The refresh reply brought an access token and no new cookie, so the listener gets the new
  // access token together with the old refresh token.
  EXPECT_EQ(told, (std::vector<std::pair<std::string, std::string>>{{"fresh", "ref-1"}}));
  EXPECT_EQ(c->Generation(), gen);  // a refresh renews the same session
}

TEST(BackendClient, A401OnTheRetryIsFinalAndUnauthenticatedCallsAreNotRetried) {
  auto fb = FakeBackend::started();
  // This endpoint refuses the new token as well, which would make a client without a limit refresh
  // for ever. Two calls and one refresh show that it stops after a single retry.
  fb->on("GET", "/services/active", FakeResponse::refusal(401, "revoked"));
  fb->on("POST", "/refresh-token", FakeResponse::success({{"access_token", "fresh"}}));
  fb->on("POST", "/sign-in", FakeResponse::refusal(401, "wrong password"));
  auto c = singleBase(*fb);
  c->SetTokens("a", "r");
  const base::Error err =
      c->Do(Context::background(), "GET", "/api/services/active", std::nullopt, nullptr, authed());
  ASSERT_NE(base::as<api::APIError>(err), nullptr);
  EXPECT_EQ(base::as<api::APIError>(err)->Status, 401);
  EXPECT_EQ(fb->requests("/refresh-token").size(), 1u);
  EXPECT_EQ(fb->requests("/services/active").size(), 2u);

  // Without the authenticated option a 401 speaks of the password and not of the session, so its
  // message must reach the caller unchanged. The refresh count stays at the 1 left by the first
  // half.
  const base::Error signIn =
      c->Do(Context::background(), "POST", "/api/sign-in", json{{"email", "x"}}, nullptr, {});
  EXPECT_EQ(signIn.text(), "wrong password");
  EXPECT_EQ(fb->requests("/refresh-token").size(), 1u);
}

// Each block has its own backend and client, so request counts and tokens do not carry over from
// one case to the next.
TEST(BackendClient, RefreshFailuresThatAreNotTheSessionsKeepTheirMeaning) {
  // No refresh token: the caller sees the first 401.
  {
    auto fb = FakeBackend::started();
    fb->on("GET", "/services/active", FakeResponse::refusal(401, "expired"));
    auto c = singleBase(*fb);
    c->SetTokens("a", "");
    const base::Error err = c->Do(Context::background(), "GET", "/api/services/active",
                                  std::nullopt, nullptr, authed());
    EXPECT_EQ(err.text(), "expired");
    EXPECT_TRUE(fb->requests("/refresh-token").empty());
  }
  // A refresh that fails on the network reports the network, not an invalid session.
  {
    auto fb = FakeBackend::started();
    fb->on("GET", "/services/active", FakeResponse::refusal(401, "expired"));
    // The connection closes without a reply, so nothing is known about whether the session is
    // still valid.
    fb->on("POST", "/refresh-token", FakeResponse::closeEarly());
    auto c = singleBase(*fb);
    c->SetTokens("a", "r");
    const base::Error err = c->Do(Context::background(), "GET", "/api/services/active",
                                  std::nullopt, nullptr, authed());
    ASSERT_TRUE(err);
    // A caller that takes an APIError 401 as the end of the session must not see one here, or a
    // dropped connection would look like a sign-out.
    EXPECT_EQ(base::as<api::APIError>(err), nullptr) << err.text();
    EXPECT_NE(base::as<api::TransportFailure>(err), nullptr);
    // rfind with position 0 can match only at the start, so this checks the prefix. What follows
    // it depends on the network error and is left open.
    EXPECT_EQ(err.text().rfind("renewing the session: POST /api/refresh-token: ", 0), 0u)
        << err.text();
  }
  // A refresh reply without an access token: the first 401.
  {
    auto fb = FakeBackend::started();
    fb->on("GET", "/services/active", FakeResponse::refusal(401, "expired"));
    // The refresh itself succeeds, but an empty token cannot be used for a retry, so it counts as
    // no renewal.
    fb->on("POST", "/refresh-token", FakeResponse::success({{"access_token", ""}}));
    auto c = singleBase(*fb);
    c->SetTokens("a", "r");
    const base::Error err = c->Do(Context::background(), "GET", "/api/services/active",
                                  std::nullopt, nullptr, authed());
    ASSERT_NE(base::as<api::APIError>(err), nullptr);
    EXPECT_EQ(base::as<api::APIError>(err)->Status, 401);
  }
}

TEST(BackendClient, RotatedRefreshCookieIsStoredOnceAndAnEmptyOneIgnored) {
  auto fb = FakeBackend::started();
  // The replies are used in order, one per call. The first replaces "old" with "rotated", the
  // second repeats the stored value and the third clears the cookie. Only the first changes
  // anything, hence one notification for three calls.
  fb->onSequence(
      "GET", "/account/sessions",
      {FakeResponse::success().setCookie("refresh_token=rotated; Path=/; HttpOnly"),
       FakeResponse::success().setCookie("refresh_token=rotated; Path=/"),
       FakeResponse::success().setCookie("refresh_token=; Max-Age=0").setCookie("other=x")});
  auto c = singleBase(*fb);
  c->SetTokens("a", "old");
  int calls = 0;
  // The listener checks the value each time it runs; the count below catches a repeated
  // notification with the same value.
  c->OnTokens([&](const std::string&, const std::string& r) {
    ++calls;
    EXPECT_EQ(r, "rotated");
  });
  for (int i = 0; i < 3; ++i) {
    ASSERT_FALSE(c->Do(Context::background(), "GET", "/api/account/sessions", std::nullopt, nullptr,
                       authed()));
  }
  EXPECT_EQ(c->Tokens().second, "rotated");
  EXPECT_EQ(calls, 1);
}

TEST(BackendClient, EnvelopeAndStatusBecomeTypedErrors) {
  auto fb = FakeBackend::started();
  // The leading spaces and the final newline are there to be trimmed, and the length of 2000 is
  // there to be cut in the error text.
  const std::string html = "  <html>" + std::string(2000, 'x') + "</html>\n";
  fb->on("GET", "/a", FakeResponse::json(200, {{"status", "error"}}));
  fb->on("GET", "/b", FakeResponse::text(502, html, "text/html"));
  fb->on("GET", "/c", FakeResponse::text(503, ""));
  fb->on("GET", "/d", FakeResponse::refusal(409, "already there", "duplicate"));
  fb->on("GET", "/e", FakeResponse::text(200, "plain, no envelope"));
  fb->on("GET", "/f", FakeResponse::json(200, {{"id", 7}}));
  fb->on(
      "GET", "/g",
      FakeResponse::json(200, {{"status", "success"}, {"has_free_vpn", true}, {"data", nullptr}}));
  auto c = singleBase(*fb);
  const Context ctx = Context::background();

  // A 200 can still be a failure when the envelope's status says so. This one has no message, so
  // the raw body becomes the text while Status keeps the 200.
  auto a = c->Do(ctx, "GET", "/api/a", std::nullopt, nullptr, {});
  ASSERT_NE(base::as<api::APIError>(a), nullptr);
  EXPECT_EQ(base::as<api::APIError>(a)->Status, 200);
  EXPECT_EQ(a.text(), R"({"status":"error"})");

  auto b = c->Do(ctx, "GET", "/api/b", std::nullopt, nullptr, {});
  // The text is cut to 300 characters after trimming: "<html>" takes 6, which leaves 294 of the
  // x's, and then the dots are added.
  EXPECT_EQ(b.text(), "<html>" + std::string(294, 'x') + "...");
  // With an empty body there is nothing to quote, so the standard phrase for the status is used.
  EXPECT_EQ(c->Do(ctx, "GET", "/api/c", std::nullopt, nullptr, {}).text(), "Service Unavailable");
  auto d = c->Do(ctx, "GET", "/api/d", std::nullopt, nullptr, {});
  EXPECT_EQ(base::as<api::APIError>(d)->Code, "duplicate");
  EXPECT_EQ(d.text(), "already there");

  base::Json out;
  // The error names the method and the path, since a decoding failure has no message from the
  // backend to show.
  EXPECT_EQ(c->Do(ctx, "GET", "/api/e", std::nullopt, &out, {}).text(),
            "GET /api/e: the backend's reply is not JSON");
  EXPECT_FALSE(
      c->Do(ctx, "GET", "/api/e", std::nullopt, nullptr, {}));  // fine when no payload is wanted
  ASSERT_FALSE(c->Do(ctx, "GET", "/api/f", std::nullopt, &out, {}));  // no envelope: the whole body
  EXPECT_EQ(out["id"], 7);
  // Read between the two calls: the reply of /f has no such flag, so it is still false, and the
  // reply of /g then turns it on.
  EXPECT_FALSE(c->HasFreeVpn());
  // The flag stands beside "data" in the envelope, so it is taken even though the payload is null.
  // The out value still held the object from /f and is overwritten with null.
  ASSERT_FALSE(c->Do(ctx, "GET", "/api/g", std::nullopt, &out, {}));
  EXPECT_TRUE(out.is_null());
  EXPECT_TRUE(c->HasFreeVpn());
  // Built directly with neither message nor code, which leaves the number as the last thing to
  // report.
  EXPECT_EQ(api::APIError(500, "", "").text(), "backend returned HTTP 500");
}

TEST(BackendClient, AReplyNestedTooDeeplyIsAnErrorNotACrash) {
  auto fb = FakeBackend::started();
  // The brackets match, so this is valid JSON, and depth alone is the reason to refuse it. A
  // parser that recurses once per level could use up the stack on 200000 levels.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  // Here the nesting sits under "data" in an envelope, while /b sends it bare; both have to be
  // caught before the payload is used.
  fb->on(
      "GET", "/a",
      FakeResponse::text(200, R"({"status":"success","data":)" + deep + "}", "application/json"));
  fb->on("GET", "/b", FakeResponse::text(200, deep, "application/json"));
  // Brackets inside strings do not count, and 64 levels are read.
  fb->on(
      "GET", "/c",
      FakeResponse::text(200, R"({"status":"success","data":")" + std::string(100, '[') + R"("})",
                         "application/json"));
  // Exactly 64 levels with no envelope around them, the deepest reply that must still be accepted.
  fb->on("GET", "/d",
         FakeResponse::text(200, std::string(64, '[') + std::string(64, ']'), "application/json"));
  auto c = singleBase(*fb);
  const Context ctx = Context::background();
  base::Json out;
  EXPECT_EQ(c->Do(ctx, "GET", "/api/a", std::nullopt, &out, {}).text(),
            "GET /api/a: decoding the reply: nested too deeply");
  EXPECT_EQ(c->Do(ctx, "GET", "/api/b", std::nullopt, &out, {}).text(),
            "GET /api/b: decoding the reply: nested too deeply");
  // The 100 brackets are more than the 64 levels allowed, but they are text inside a string and
  // must come back unchanged.
  ASSERT_FALSE(c->Do(ctx, "GET", "/api/c", std::nullopt, &out, {}));
  EXPECT_EQ(out, std::string(100, '['));
  EXPECT_FALSE(c->Do(ctx, "GET", "/api/d", std::nullopt, &out, {}));
}

TEST(BackendClient, ASessionReplacedDuringACallDropsTheReply) {
  auto fb = FakeBackend::started();
  // Created before the route, because the handler below captures this variable by reference and
  // uses it while the call is running.
  std::unique_ptr<api::Client> c = singleBase(*fb);
  fb->on("GET", "/services/active", [&](const FakeRequest&) {
    // Runs after the request has left with the token "a" and before its reply is read, so the
    // reply belongs to a session that the client no longer has.
    c->SetTokens("other", "other-r");  // a sign-in elsewhere in the process
    return FakeResponse::success().setCookie("refresh_token=from-old-session");
  });
  c->SetTokens("a", "r");
  const base::Error err =
      c->Do(Context::background(), "GET", "/api/services/active", std::nullopt, nullptr, authed());
  // The reply was a success, yet the call reports an error: handing over the old account's data as
  // the new one's would be worse than failing.
  EXPECT_TRUE(base::is(err, api::ErrSessionChanged));
  EXPECT_EQ(err.text(), "account session changed while the request was in flight");
  // The cookie of the dropped reply must not overwrite the new session's refresh token.
  EXPECT_EQ(c->Tokens().second, "other-r");
}

TEST(BackendClient, AnInterruptEndsAHangingCallAsACancellation) {
  auto fb = FakeBackend::started();
  auto cc = base::withCancel(Context::background());
  fb->on("GET", "/services/active", [&](const FakeRequest&) {
    // Cancelling inside the handler means that the request has already reached the backend, so
    // this tests a call in flight and not one cancelled before it began. The reply then hangs, and
    // the cancel is what ends the call.
    cc.cancel();
    return FakeResponse::hang();
  });
  auto c = singleBase(*fb);
  const base::Error err = c->Do(cc.ctx, "GET", "/api/services/active", std::nullopt, nullptr, {});
  EXPECT_TRUE(base::is(err, base::ErrCanceled)) << err.text();
  fb->clearRoutes();  // the call ends at the cancel, while the handler may still be inside it
}

TEST(BackendClient, PlainHttpIsOnlyForThisMachine) {
  const std::pair<const char*, bool> cases[] = {
      {"https://api.example.com", true}, {"http://127.0.0.1:8080", true},
      {"http://localhost/x", true},      {"http://[::1]:9", true},
      {"http://api.example.com", false}, {"http://127.0.0.1.evil.com", false},
      {"ftp://api.example.com", false},  {"https://", false},
  };
  // checkBase returns an error, so its negation is true for an accepted base.
  for (const auto& [b, ok] : cases) EXPECT_EQ(!api::checkBase(b), ok) << b;
  // The constructor still returns a client for a refused base; the refusal appears as the error of
  // the first call.
  auto c = api::Client::New("http://backend.example.com", kIdentity);
  const base::Error err =
      c->Do(Context::background(), "GET", "/api/services/active", std::nullopt, nullptr, {});
  ASSERT_TRUE(err);
  EXPECT_NE(err.text().find("plain-http"), std::string::npos);
}

TEST(BackendClient, QueryDropsEmptyValuesAndSortsByName) {
  EXPECT_EQ(api::Client::Query("/api/x", {}), "/api/x");
  // When the last value is dropped, the question mark goes too.
  EXPECT_EQ(api::Client::Query("/api/x", {{"b", ""}}), "/api/x");
  // The names are given as z, a and come out as a, z, so the same query gives the same path
  // whatever the order. The space becomes + and the & becomes %26, or it would start a new
  // parameter.
  EXPECT_EQ(api::Client::Query("/api/x", {{"z", "a b&c"}, {"a", "1"}}), "/api/x?a=1&z=a+b%26c");
}

TEST(BackendClient, TokenClaims) {
  using quelvo::fakes::JwtClaims;
  using quelvo::fakes::makeUnsignedJwt;
  JwtClaims cl;
  cl.exp = 1767268800;
  cl.clientId = "42";
  cl.email = "me@example.com";
  cl.sid = "s-1";
  // The token has no signature: the claims are read for the client's own use, and these functions
  // take no key to check one with.
  const std::string tok = makeUnsignedJwt(cl);
  EXPECT_EQ(api::AccessExpiry(tok).unix, 1767268800);
  const auto claims = api::AccessClaims(tok);
  EXPECT_EQ(claims.ClientID, "42");
  EXPECT_EQ(claims.Email, "me@example.com");
  EXPECT_EQ(claims.SessionID, "s-1");
  // The list includes tokens of two and of four parts and an empty one. None may throw: an
  // unreadable token gives a zero expiry and empty claims, which the caller has to treat as
  // unknown.
  for (const char* bad : {"a.b", "x.bm90IGpzb24.y", "a.b.c.d", ""}) {
    EXPECT_TRUE(api::AccessExpiry(bad).isZero()) << bad;
    EXPECT_EQ(api::AccessClaims(bad).Email, "") << bad;
  }
  // A well-formed token whose claims were left at their defaults gives the same zero expiry as an
  // unreadable one.
  EXPECT_TRUE(api::AccessExpiry(makeUnsignedJwt(JwtClaims{})).isZero());
}
