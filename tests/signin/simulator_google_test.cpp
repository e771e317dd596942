// End to end against quelvo-sim: its consent page's "Allow" comes back to the loopback server,
// the backend exchanges the code and the demo account's session is adopted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "fake/fake_platform.h"
#include "services/google_sign_in_desktop.h"
#include "services/my_api/http/http_client.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/daemon_client.h"
#include "session/store_fixture.h"
#include "support/simulator_process.h"

namespace quelvo::testing {
namespace {

// Runs the desktop Google sign-in against a simulator process, with the test itself playing the
// browser. The fixture points the daemon socket variable and the API base at the simulator and
// puts the environment back afterwards. The sign-in launches a URL, the test fetches that page and
// follows its "Allow" link, and the resulting code is exchanged for a session through MyAPI. Real
// sockets and fake time are both in play, so waiting has to drive the main loop and the fake clock
// together.
class SimulatorGoogle : public StoreTest {
 protected:
  // sim is a member, so it is already constructed when this body asks for its environment. The old
  // socket value is read before setenv overwrites it. The base hook reads sim through this and is
  // therefore valid only while the fixture lives.
  SimulatorGoogle() {
    if (const char* saved = std::getenv(kDaemonSocketEnv)) savedSocket_ = saved;
    setenv(kDaemonSocketEnv, sim.env("QUELVOVPN_SOCKET").c_str(), 1);
    MyAPI::resetForTest();
    MyAPI::installSession();
    MyAPI::_setSession(makeStore());
    MyAPI::hooks().endpoint.currentBase = [this] { return sim.desktopBase(); };
  }
  ~SimulatorGoogle() override {
    MyAPI::resetForTest();
    if (savedSocket_) {
      setenv(kDaemonSocketEnv, savedSocket_->c_str(), 1);
    } else {
      // A variable that was not set before is removed, since setting it to an empty string would
      // leave a different environment behind.
      unsetenv(kDaemonSocketEnv);
    }
  }
  // Each turn of the main loop also runs the due work of the fake clock; a task waiting on a fake
  // timer would not finish through the loop alone.
  template <class T>
  T await(const Task<T>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    })) << "the task did not finish";
    return task.get();
  }
  HttpResponse browse(const std::string& url) {
    BaseOptions options;
    // An error page then comes back as a response like any other, so the test can check its status
    // and print its body.
    options.validateStatus = acceptEveryStatus;
    options.responseType = ResponseType::Text;
    HttpClient client(options);
    return await(client.get(url));
  }

  SimulatorProcess sim;
  fake::FakePlatform platform;

 private:
  std::optional<std::string> savedSocket_;
};

TEST_F(SimulatorGoogle, AllowOnTheConsentPageEndsInTheDemoAccountsSession) {
  ASSERT_FALSE(sim.env("QUELVO_GOOGLE_ACCOUNTS_BASE").empty());
  GoogleSignInDesktop google({"sim-client", sim.env("QUELVO_GOOGLE_ACCOUNTS_BASE")});
  // Not awaited yet: the sign-in finishes only after the "Allow" link has been visited, which
  // happens further down.
  auto signing = google.signIn();
  ASSERT_TRUE(runMainLoopUntil([&] { return !platform.urls->launched.empty(); }));

  // The user's browser: the consent page, then its "Allow" link.
  const HttpResponse consent = browse(platform.urls->launched.front());
  ASSERT_EQ(consent.status, 200) << consent.bodyText();
  std::smatch allow;
  const std::string page = consent.bodyText();
  ASSERT_TRUE(std::regex_search(page, allow, std::regex("id=\"allow\" href=\"([^\"]+)\"")));
  // The link is cut out of HTML, where an ampersand is escaped: "?a=1&amp;b=2" has to become
  // "?a=1&b=2" before it can be requested.
  const std::string link = std::regex_replace(allow[1].str(), std::regex("&amp;"), "&");
  EXPECT_EQ(browse(link).status, 200);

  const auto code = await(signing);
  ASSERT_TRUE(code);
  // The code is exchanged together with the verifier and redirect URI of the same sign-in, since
  // it was issued for those two.
  const auto session = await(MyAPI::googleDesktopAuth(
      MyAPI::beginAuthenticationAttempt(), code->code, code->codeVerifier, code->redirectUri));
  ASSERT_TRUE(session.isSuccess()) << session.message()->describe();
  EXPECT_EQ(MyAPI::_accessTokenOwner(MyAPI::_accessToken()), "client-demo-1");

  // A code is exchanged once.
  const auto again = await(MyAPI::googleDesktopAuth(MyAPI::beginAuthenticationAttempt(), code->code,
                                                    code->codeVerifier, code->redirectUri));
  EXPECT_EQ(again.code(), "http_401");
}

}  // namespace
}  // namespace quelvo::testing
