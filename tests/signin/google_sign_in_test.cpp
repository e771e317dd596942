// The browser sign-in with Google: PKCE values, the loopback server's answers (real HTTP on
// 127.0.0.1, fake time) and the whole flow with a fake browser.
#include <glib.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "fake/fake_platform.h"
#include "foundation/scheduler.h"
#include "services/google_sign_in_desktop.h"
#include "services/my_api/http/http_client.h"
#include "services/my_api/my_api.h"
#include "support/url_query.h"

namespace quelvo::testing {
namespace {

// Forty-three characters is what 32 bytes give in base64url without padding: 256 bits at 6 bits
// per character, rounded up. A SHA-256 digest has that size.
bool urlSafe43(const std::string& s) {
  return s.size() == 43 && std::all_of(s.begin(), s.end(), [](char c) {
           return g_ascii_isalnum(c) || c == '-' || c == '_';
         });
}

// Combines a fake clock with real sockets, so await has to drive both. The 180 second limit can
// then be tested without waiting for it.
class GoogleSignIn : public ::testing::Test {
 protected:
  void SetUp() override { MyAPI::resetForTest(); }
  void TearDown() override { MyAPI::resetForTest(); }

  template <class T>
  T await(const Task<T>& task) {
    // Each pass of the real main loop moves the sockets, and runUntilIdle then runs what became
    // ready on the fake scheduler. With one of the two missing, a task that needs both would never
    // finish.
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    })) << "the task did not finish";
    return task.get();
  }
  // What a browser gets from the loopback server; nothing for a connection that failed.
  std::optional<HttpResponse> browse(const std::string& url) {
    BaseOptions options;
    // Without this a 404 might be thrown as an error and be lost in the catch below, where it
    // would look like a failed connection.
    options.validateStatus = acceptEveryStatus;
    options.responseType = ResponseType::Text;
    HttpClient client(options);
    try {
      return await(client.get(url));
    } catch (...) {
      return std::nullopt;
    }
  }
  GoogleSignInDesktop flow() {
    return GoogleSignInDesktop({"client-1", "https://accounts.example.test"});
  }

  // Declared before platform, so the fake scheduler is in place when the platform is built and
  // outlives it.
  ScopedFakeScheduler clock;
  fake::FakePlatform platform;
};

// Checks the challenge against a published pair of values, then the shape of generated ones and
// that two verifiers in a row differ.
TEST_F(GoogleSignIn, VerifierAndChallengeFollowS256) {
  // RFC 7636, appendix B.
  EXPECT_EQ(
      GoogleSignInDesktop::_generateCodeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
      "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  const std::string a = GoogleSignInDesktop::_generateCodeVerifier(),
                    b = GoogleSignInDesktop::_generateCodeVerifier();
  EXPECT_TRUE(urlSafe43(a)) << a;
  EXPECT_TRUE(urlSafe43(GoogleSignInDesktop::_generateCodeChallenge(a)));
  EXPECT_NE(a, b);
}

TEST_F(GoogleSignIn, TheFirstRedirectWithACodeOrAnErrorSettlesAndTheFirstWins) {
  // The port is not fixed in the test but read back from the bound server.
  auto server = GoogleSignInDesktop::_bind();
  const std::string base =
      "http://127.0.0.1:" + std::to_string(GoogleSignInDesktop::_port(*server));
  auto code = GoogleSignInDesktop::_waitForAuthCode(server);

  // The last path has a query but neither a code nor an error, so having a query is not enough to
  // settle the wait.
  for (const char* path : {"/", "/favicon.ico", "/?scope=email"}) {
    const auto reply = browse(base + path);
    ASSERT_TRUE(reply) << path;
    EXPECT_EQ(reply->status, 404) << path;
    EXPECT_EQ(reply->bodyText(), "Not found");
  }
  // Gives a task that was wrongly settled the chance to finish before it is checked.
  clock.runUntilIdle();
  EXPECT_FALSE(code.done()) << "still waiting";

  const auto first = browse(base + "/?code=first-code");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  EXPECT_NE(first->bodyText().find("You can close this window and return to QuelvoVPN."),
            std::string::npos);
  EXPECT_EQ(first->bodyText().find("first-code"), std::string::npos)
      << "the page never repeats the query";
  // Sent before the first result is collected, so the second code could still replace it. The
  // browser gets a 200 all the same, but the result has to stay "first-code".
  const auto second = browse(base + "/?code=second-code");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 200);
  EXPECT_EQ(await(code), std::optional<std::string>("first-code"));

  // A denial settles with nothing, even with a code beside the error.
  auto other = GoogleSignInDesktop::_bind();
  auto denied = GoogleSignInDesktop::_waitForAuthCode(other);
  const auto page =
      browse("http://127.0.0.1:" + std::to_string(GoogleSignInDesktop::_port(*other)) +
             "/?error=access_denied&code=c");
  ASSERT_TRUE(page);
  EXPECT_NE(page->bodyText().find("Authorization denied."), std::string::npos);
  // The request carried code=c as well, and the error has to win over it.
  EXPECT_EQ(await(denied), std::nullopt);
}

// Plays both sides: starts the sign-in, takes the address from the fake browser, and then makes
// the redirect that Google would cause.
TEST_F(GoogleSignIn, TheFlowOpensTheBrowserAndAnswersTheCodeWithItsRedirect) {
  auto sign = flow();
  auto result = sign.signIn();
  // The task is not awaited yet, as it cannot finish before the redirect is made further down.
  ASSERT_TRUE(runMainLoopUntil([&] { return !platform.urls->launched.empty(); }));
  const std::string url = platform.urls->launched.front();
  // rfind with position 0 looks at the start of the text alone, so this is a test for a prefix.
  EXPECT_EQ(
      url.rfind("https://accounts.example.test/o/oauth2/v2/auth?client_id=client-1&redirect_uri=",
                0),
      0u)
      << url;
  // Reading a missing key with [] gives an empty text, so the comparison fails instead of
  // throwing. It also adds the key, which is why the absence of "state" is tested with count.
  auto q = queryOf(url);
  EXPECT_EQ(q["response_type"], "code");
  EXPECT_EQ(q["scope"], "openid email profile");
  EXPECT_EQ(q["code_challenge_method"], "S256");
  EXPECT_EQ(q["access_type"], "offline");
  ASSERT_TRUE(std::regex_match(q["redirect_uri"], std::regex("http://localhost:[0-9]+")));
  EXPECT_EQ(q.count("state"), 0u) << "the verifier binds the code to this run";

  ASSERT_TRUE(browse(q["redirect_uri"] + "/?code=the-code"));
  const auto answer = await(result);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->code, "the-code");
  EXPECT_EQ(answer->redirectUri, q["redirect_uri"]);
  // Recomputes the challenge from the returned verifier, which proves that both come from the same
  // run; a verifier of another run would not match the address that was opened.
  EXPECT_EQ(GoogleSignInDesktop::_generateCodeChallenge(answer->codeVerifier), q["code_challenge"]);
  EXPECT_FALSE(browse(q["redirect_uri"] + "/")) << "the server closed with the answer";
}

TEST_F(GoogleSignIn, NothingComesBackAfter180SecondsOrWithoutABrowser) {
  auto sign = flow();
  auto result = sign.signIn();
  ASSERT_TRUE(runMainLoopUntil([&] { return !platform.urls->launched.empty(); }));
  const std::string redirect = queryOf(platform.urls->launched.front())["redirect_uri"];
  // 179 seconds must leave the sign-in pending, and one more reaches the limit of 180, which pins
  // the limit to the second.
  clock.advance(std::chrono::seconds(179));
  EXPECT_FALSE(result.done());
  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(await(result), std::nullopt);
  EXPECT_FALSE(browse(redirect + "/?code=late")) << "a late redirect finds no listener";

  // The platform now reports that no browser could be opened. The clock is not moved forward here,
  // so the sign-in has to give up by itself and not through the time limit.
  platform.urls->answer = false;
  auto noBrowser = flow();
  EXPECT_EQ(await(noBrowser.signIn()), std::nullopt);
}

}  // namespace
}  // namespace quelvo::testing
