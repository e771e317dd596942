// The delete-account page in its states, in a real 400 x 720 window against the fake backend:
// saves delete_account_password.png (billing notices), delete_account_browser_pending.png,
// delete_account_email_code.png, delete_account_provider_verified.png and
// delete_account_outcome_unknown.png in the build directory.
#include <nlohmann/json.hpp>

#include "fake/fake_platform.h"
#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "pages/delete_account_page.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_api/my_api.h"
#include "support/screen_shots.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using json = nlohmann::json;
using namespace std::chrono_literals;

// The challenge id in the faked start reply, 4 + 43 = 47 characters long. The same string is put
// into the launch URL, so both fields of one reply name the same challenge.
const std::string kId = "p05_" + std::string(43, 'e');

// Holds the fake platform and backend that all the states share. A test changes what the page sees
// by registering a route again between steps, through capability() and challenge().
class DeleteAccountScreens : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // A skip in the base SetUp ends only that function, so the rest of this one has to be left by
    // hand.
    if (IsSkipped()) return;
    MyAPI::resetForTest();
    // The hook captures this fixture, so it must not be used once the fixture is gone; TearDown
    // resets MyAPI for that.
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(0); };
    EndpointConfig config = EndpointConfig::builtIn();
    config.api.primary = backend->apiBase(0);
    EndpointConfig::setCurrentForTest(config);
    fakes::JwtClaims c;
    // Expiry counts from the scheduler's clock, not the system's, and is cut to the whole seconds
    // a JWT carries. The token is thus one hour from expiring for code that reads the same clock.
    c.exp = std::chrono::duration_cast<std::chrono::seconds>(
                (scheduler().wallNow() + std::chrono::hours(1)).time_since_epoch())
                .count();
    c.clientId = "acc-1";
    c.sid = "s1";
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt(c));
    backend->on("GET", "/account/deletion-billing",
                FakeResponse::success(
                    {{"complete", true},
                     {"subscriptions",
                      json::array({{{"provider", "apple"}, {"renewal", "on"}},
                                   {{"provider", "googleplay"}, {"renewal", "unknown"}}})}}));
  }
  void TearDown() override {
    ScreenTest::TearDown();
    MyAPI::resetForTest();
    EndpointConfig::resetForTest();
  }
  // Sets which way of confirming the page is offered. "password" sends the provider alone; other
  // modes add deletion_confirmation, where grant_required is true for "provider_confirmation" and
  // false for "identity_enrollment_required".
  void capability(const std::string& provider, const std::string& mode) {
    json data = {{"registration_provider", provider}};
    if (mode != "password")
      data["deletion_confirmation"] = {{"version", 1},
                                       {"grant_required", mode == "provider_confirmation"},
                                       {"mode", mode},
                                       {"transport", "purpose_bound_browser"},
                                       {"proof", "new_provider_authorization_response"}};
    backend->on("GET", "/account/registration-provider", FakeResponse::success(data));
  }
  // Fakes both halves of the browser step. Enrolling changes the start path, the purpose and the
  // need for an email code, while the status path stays the same. Calling it again with another
  // status moves a running challenge on, since the id is constant.
  void challenge(bool enroll, const std::string& status) {
    const std::string purpose = enroll ? "oauth_identity_enroll" : "account_delete";
    backend->on("POST",
                enroll ? "/account/oauth-identity/enroll/start" : "/account/delete/reauth/start",
                FakeResponse::success(
                    {{"challenge_id", kId},
                     {"expires_in", 300},
                     {"purpose", purpose},
                     {"email_code_required", enroll},
                     {"proof", "new_provider_authorization_response"},
                     {"launch_url", "/api/account/oauth-action/browser?challenge_id=" + kId}}));
    backend->on(
        "GET", "/account/delete/reauth/status",
        FakeResponse::success({{"status", status}, {"expires_in", 280}, {"purpose", purpose}}));
  }
  bool until(const std::string& key) {
    return runMainLoopUntil([&] { return driver->find(key) != nullptr; });
  }
  // Settling comes first so that the picture is not taken while the page is still changing. EXPECT
  // rather than ASSERT lets the later states be saved even when one picture falls short.
  void shootPage(const char* name) {
    settle();
    EXPECT_GT(shoot(name, 0xFFFFFF, 8), 0.002);  // the texts
  }

  fake::FakePlatform platform;
  std::unique_ptr<fakes::FakeBackend> backend = fakes::FakeBackend::started();
};

TEST_F(DeleteAccountScreens, ThePageInItsStates) {
  capability("regular", "password");
  open(kDeleteAccountRoute, MakeDeleteAccountPage());
  ASSERT_TRUE(until("delete"));
  ASSERT_NE(driver->find("delete-billing-apple"), nullptr);
  shootPage("delete_account_password.png");

  // A 503 to the delete request leaves open whether the account is gone, which is the state of the
  // next picture.
  backend->on("POST", "/account/delete", FakeResponse::refusal(503, "down"));
  // The alert's answer is queued before the tap, so that it is already there when the delete step
  // asks.
  platform.alerts->answers.push_back(0);
  ASSERT_TRUE(driver->type("delete-password", "secret-pass"));
  ASSERT_TRUE(driver->tap("delete"));
  ASSERT_TRUE(until("delete-flow-error"));
  shootPage("delete_account_outcome_unknown.png");
  backToFirst();

  capability("google", "provider_confirmation");
  challenge(false, "launched");
  open(kDeleteAccountRoute, MakeDeleteAccountPage());
  ASSERT_TRUE(until("p05_open_provider"));
  ASSERT_TRUE(driver->tap("p05_open_provider"));
  ASSERT_TRUE(until("p05_check_status"));
  shootPage("delete_account_browser_pending.png");
  // The browser step is now finished on the backend's side; the page learns it from the tap on the
  // status button below.
  challenge(false, "verified");
  ASSERT_TRUE(driver->tap("p05_check_status"));
  ASSERT_TRUE(until("confirm_delete"));
  shootPage("delete_account_provider_verified.png");
  backToFirst();

  capability("apple", "identity_enrollment_required");
  // Verified from the start, as the pending state already has its picture. With
  // email_code_required true, the status check leads to the code field instead of the final
  // confirmation.
  challenge(true, "verified");
  open(kDeleteAccountRoute, MakeDeleteAccountPage());
  ASSERT_TRUE(until("p05_open_provider"));
  ASSERT_TRUE(driver->tap("p05_open_provider"));
  ASSERT_TRUE(until("p05_check_status"));
  ASSERT_TRUE(driver->tap("p05_check_status"));
  ASSERT_TRUE(until("p05-email-code"));
  ASSERT_TRUE(driver->type("p05-email-code", "24a68"));
  shootPage("delete_account_email_code.png");
}

}  // namespace
}  // namespace quelvo::testing
