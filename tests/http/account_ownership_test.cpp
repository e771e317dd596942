/*
 * Checks how requests are tied to the account that started them. The owner is read from the access
 * token's client_id, a scope captured from MyAPI remembers that owner together with the session's
 * counters, and the options built from a scope carry a guard that is asked again for each request.
 * The tests capture a scope first, then change the token, revision or generation, and look at
 * whether the scope, the guard and a KESTRIX authorization still hold. MyAPI keeps this session
 * state statically, so the order of these steps matters.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "services/my_api/access_token_owner.h"
#include "services/my_api/my_api.h"
#include "services/my_api/state_error.h"

namespace quelvo {
namespace {

using nlohmann::json;

// GLib writes standard base64, while token parts use the URL alphabet without padding, so two
// characters are swapped and the "=" tail is cut. The 14-byte header used below encodes to 20
// characters with one "=", which leaves 19. The buffer belongs to the caller and is freed after
// the copy.
std::string b64url(const std::string& s) {
  gchar* e = g_base64_encode(reinterpret_cast<const guchar*>(s.data()), s.size());
  std::string out(e);
  g_free(e);
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  while (!out.empty() && out.back() == '=') out.pop_back();
  return out;
}

// The signature is plain text, which is enough because the owner is read without verification.
// Changing another claim, such as "v", gives a different token string with the same owner.
std::string token(const json& claims, const std::string& sig = "sig") {
  return b64url(R"({"alg":"none"})") + "." + b64url(claims.dump()) + "." + sig;
}

// A numeric client_id is turned into text, and two parts are enough, since only the payload is
// read. Bad base64, text that is not JSON, a payload that is not an object and a missing token all
// mean no owner, without an exception.
TEST(AccessTokenOwner, ReadsClientIdWithoutVerifying) {
  struct Case {
    std::optional<std::string> token;
    std::string owner;
  } cases[] = {
      {token({{"client_id", "acc-1"}}), "acc-1"},
      {token({{"client_id", 42}}), "42"},
      {token({{"client_id", "ü-ß"}, {"pad", "x"}}), "ü-ß"},  // base64url alphabet and no "=" tail
      {"x." + b64url(R"({"client_id":"two-parts"})"), "two-parts"},
      {token({{"sub", "no-client"}}), ""},
      {token(json::array({1, 2})), ""},
      {"x." + b64url("not json") + ".y", ""},
      {"x.@@@.y", ""},
      {"single-part", ""},
      {std::nullopt, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MyAPI::_accessTokenOwner(c.token), c.owner) << c.token.value_or("<none>");
  }
}

// The session is static and outlives the fixture, so it is reset on both sides of a test;
// otherwise one test's token would sign the next one in.
class OwnershipTest : public ::testing::Test {
 protected:
  void SetUp() override { MyAPI::resetForTest(); }
  void TearDown() override { MyAPI::resetForTest(); }
  void signIn(std::string t) { MyAPI::_setAccessToken(std::move(t)); }
};

TEST_F(OwnershipTest, ScopeSurvivesARefreshOfTheSameOwnerOnly) {
  signIn(token({{"client_id", "a"}, {"v", 1}}));
  const auto scope = MyAPI::captureAccountRequestScope();
  EXPECT_TRUE(scope.isCurrent());
  signIn(token({{"client_id", "a"}, {"v", 2}}));
  EXPECT_TRUE(scope.isCurrent());
  signIn(token({{"client_id", "b"}}));
  EXPECT_FALSE(scope.isCurrent());
  EXPECT_THROW(scope.requireCurrent(), StateError);
}

// A token without dots has no readable owner. There is then nothing but its text to compare, so
// even a plain refresh ends the scope.
TEST_F(OwnershipTest, OwnerlessTokensTieTheScopeToTheExactToken) {
  signIn("opaque-1");
  const auto scope = MyAPI::captureAccountRequestScope();
  EXPECT_TRUE(scope.isCurrent());
  signIn("opaque-2");
  EXPECT_FALSE(scope.isCurrent());
}

TEST_F(OwnershipTest, RevisionGenerationAndSignOutMakeTheScopeStale) {
  signIn(token({{"client_id", "a"}}));
  const auto byRevision = MyAPI::captureAccountRequestScope();
  const auto byGeneration = MyAPI::captureAccountRequestScope();
  const auto bySignOut = MyAPI::captureAccountRequestScope();
  // The argument is the revision the scope expects. After the reset 1 is still ahead, so this
  // scope starts out stale and becomes current once the revision is raised.
  const auto expectedLater = MyAPI::captureAccountRequestScope(1);
  EXPECT_FALSE(expectedLater.isCurrent());
  MyAPI::_raiseAccountRevision();
  EXPECT_FALSE(byRevision.isCurrent());
  EXPECT_TRUE(expectedLater.isCurrent());
  // The earlier scopes are stale by now, so each further trigger needs a fresh capture to show its
  // own effect.
  const auto afterRevision = MyAPI::captureAccountRequestScope();
  MyAPI::_raiseAuthGeneration();
  EXPECT_FALSE(afterRevision.isCurrent());
  const auto last = MyAPI::captureAccountRequestScope();
  MyAPI::_setAccessToken(std::nullopt);
  EXPECT_FALSE(last.isCurrent());
  (void)byGeneration;
  (void)bySignOut;
}

// isCurrent needs an account, so it is false for a signed-out capture, while
// isCurrentNativeSession accepts it until someone signs in. For a signed-in capture the native
// session survives a refresh by the same owner and ends at sign-out.
TEST_F(OwnershipTest, SignedOutScopeServesOnlyNativeSessionWork) {
  const auto signedOut = MyAPI::captureAccountRequestScope();
  EXPECT_FALSE(signedOut.isCurrent());
  EXPECT_TRUE(signedOut.isCurrentNativeSession());
  signIn(token({{"client_id", "a"}}));
  EXPECT_FALSE(signedOut.isCurrentNativeSession());

  const auto signedIn = MyAPI::captureAccountRequestScope();
  EXPECT_TRUE(signedIn.isCurrentNativeSession());
  signIn(token({{"client_id", "a"}, {"v", 2}}));
  EXPECT_TRUE(signedIn.isCurrentNativeSession());
  MyAPI::_setAccessToken(std::nullopt);
  EXPECT_FALSE(signedIn.isCurrentNativeSession());
}

TEST_F(OwnershipTest, AccountOptionsCarryBearerAndAGuardThatFollowsTheOwner) {
  const std::string t = token({{"client_id", "a"}});
  signIn(t);
  const auto scope = MyAPI::captureAccountRequestScope();
  bool callerCurrent = true;
  AccountOptionsArgs args;
  args.headers.set("X-Checkout-Reasons", "1");
  args.extra.setFlag(request_flag::kIdempotentRetry);
  // The flag is captured by reference, so flipping it later also affects options that are already
  // built.
  args.isCurrent = [&]() -> std::optional<bool> { return callerCurrent; };
  Options o = MyAPI::_accountOptions(scope, args);
  EXPECT_EQ(o.headers.get("Authorization"), "Bearer " + t);
  EXPECT_EQ(o.headers.get("X-Checkout-Reasons"), "1");
  EXPECT_TRUE(o.extra.flag(request_flag::kIdempotentRetry));

  RequestOptions request;
  // The guard travels in extra, so copying that alone is enough to bind the request.
  request.extra = o.extra;
  EXPECT_TRUE(MyAPI::_accountRequestIsCurrent(request));
  callerCurrent = false;
  EXPECT_FALSE(MyAPI::_accountRequestIsCurrent(request));
  EXPECT_THROW(MyAPI::_accountOptions(scope, args), StateError);
  // Restored so that the next refusal can come only from the raised revision.
  callerCurrent = true;
  MyAPI::_raiseAccountRevision();
  EXPECT_FALSE(MyAPI::_accountRequestIsCurrent(request));
  EXPECT_THROW(MyAPI::_accountOptions(scope), StateError);

  // Requests of no account carry no guard and stay current; an inbox guard decides for itself.
  RequestOptions anonymous;
  EXPECT_TRUE(MyAPI::_accountRequestIsCurrent(anonymous));
  anonymous.extra.set(request_flag::kInboxOwnerGuard, RequestGuard([] { return false; }));
  EXPECT_FALSE(MyAPI::_accountRequestIsCurrent(anonymous));
}

TEST_F(OwnershipTest, KestrixAuthorizationIsBoundToItsScopeServiceAndHeader) {
  const std::string t = token({{"client_id", "a"}});
  signIn(t);
  const auto scope = MyAPI::captureAccountRequestScope();
  // In order: the capture it was issued under, the issuer's own check, the access token of that
  // moment, the header value and the service id. The id contains a slash, which must appear as %2F
  // in the path to stay one segment.
  auto auth = std::make_shared<const KestrixOwnedAuthorization>(
      KestrixOwnedAuthorization{scope, [] { return true; }, t, "Kestrix abc", "svc/1"});

  AccountOptionsArgs args;
  args.authorization = auth;
  Options o = MyAPI::_accountOptions(scope, args);
  // The authorization replaces the bearer header that _accountOptions would otherwise set.
  EXPECT_EQ(o.headers.get("Authorization"), "Kestrix abc");

  auto requestTo = [&](std::string method, std::string path) {
    RequestOptions r;
    r.method = std::move(method);
    r.url = "https://api.test/api" + path;
    r.headers = o.headers;
    r.extra = o.extra;
    return r;
  };
  EXPECT_TRUE(
      MyAPI::_accountRequestIsCurrent(requestTo("POST", "/services/svc%2F1/kestrix/challenge")));
  EXPECT_TRUE(
      MyAPI::_accountRequestIsCurrent(requestTo("POST", "/services/svc%2F1/kestrix/enroll")));
  EXPECT_FALSE(
      MyAPI::_accountRequestIsCurrent(requestTo("GET", "/services/svc%2F1/kestrix/enroll")));
  EXPECT_FALSE(MyAPI::_accountRequestIsCurrent(requestTo("POST", "/services/svc2/kestrix/enroll")));
  auto twoHeaders = requestTo("POST", "/services/svc%2F1/kestrix/enroll");
  // Header names ignore case, so this is a second Authorization. It is refused although its value
  // is the same.
  twoHeaders.headers.add("authorization", "Kestrix abc");
  EXPECT_FALSE(MyAPI::_accountRequestIsCurrent(twoHeaders));

  // Issued under another capture of the same account: refused before anything is sent.
  const auto otherScope = MyAPI::captureAccountRequestScope();
  // The message is compared as well, because a StateError alone would not tell which check
  // refused.
  try {
    MyAPI::_accountOptions(otherScope, args);
    FAIL();
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), "KESTRIX original account scope changed");
  }
  // A rotated token (same owner) keeps the scope but not the authorization.
  signIn(token({{"client_id", "a"}, {"v", 2}}));
  EXPECT_TRUE(auth->originalScopeIsCurrent());
  // The scope compares owners, but the authorization also compares the token it was issued with,
  // and that one has been replaced.
  EXPECT_FALSE(auth->isCurrent());
  EXPECT_THROW(auth->_requireCurrent(), KestrixOwnedAuthorizationChanged);
  EXPECT_FALSE(
      MyAPI::_accountRequestIsCurrent(requestTo("POST", "/services/svc%2F1/kestrix/enroll")));

  // An issuer check that throws, here even a plain int, counts as not current and does not escape.
  // The error is then StateError, as for a lost scope, not the one for a changed authorization.
  auto throwingIssuer = KestrixOwnedAuthorization{scope, []() -> bool { throw 1; }, t, "K", "s"};
  EXPECT_FALSE(throwingIssuer.originalScopeIsCurrent());
  EXPECT_THROW(throwingIssuer._requireCurrent(), StateError);
}

}  // namespace
}  // namespace quelvo
