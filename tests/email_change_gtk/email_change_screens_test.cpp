// Saves email_change_form.png, email_change_code.png (with the resend bar), email_change_done.png
// and email_change_unavailable.png.
#include <nlohmann/json.hpp>

#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "pages/email_change_page.h"
#include "services/my_api/my_api.h"
#include "support/screen_shots.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using json = nlohmann::json;
using namespace std::chrono_literals;

// The expiry is one hour past the scheduler's wall time, so the token is current by the app's own
// clock. Only the client id varies between tokens; email and sid stay equal, so acc-1 and acc-9
// differ by account alone.
std::string tokenOf(const std::string& clientId) {
  fakes::JwtClaims c;
  c.exp = std::chrono::duration_cast<std::chrono::seconds>(
              (scheduler().wallNow() + std::chrono::hours(1)).time_since_epoch())
              .count();
  c.clientId = clientId;
  c.email = "user@quelvovpn.test";
  c.sid = "s1";
  return fakes::makeUnsignedJwt(c);
}

class EmailChangeScreens : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // A skip inside the base SetUp only returns from that function, so this one has to stop by
    // itself before touching MyAPI.
    if (IsSkipped()) return;
    MyAPI::resetForTest();
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(0); };
    MyAPI::_setAccessToken(tokenOf("acc-1"));
  }
  void TearDown() override {
    // MyAPI goes back first, while the backend that its currentBase hook reaches through this
    // fixture still exists.
    MyAPI::resetForTest();
    ScreenTest::TearDown();
  }
  // Polls for up to five seconds and gives false on a timeout, so callers assert on it before
  // using the widget.
  bool shows(const std::string& key) {
    return runMainLoopUntil([&] { return driver->find(key) != nullptr; }, 5s);
  }
  std::unique_ptr<fakes::FakeBackend> backend = fakes::FakeBackend::started();
};

TEST_F(EmailChangeScreens, FormCodeDoneAndUnavailable) {
  // Answers are registered before the page opens. The confirm value "password" goes with the
  // password field filled in below.
  backend->on("GET", "/account/email-change",
              FakeResponse::success({{"email", "user@quelvovpn.test"}, {"confirm", "password"}}));
  // A resend_in of 60 gives the code step a running wait, which the test looks for before its
  // second picture.
  backend->on("POST", "/account/email-change/start",
              FakeResponse::success(
                  {{"challenge_id", "c1"}, {"new_email_masked", "n***@x.io"}, {"resend_in", 60}}));
  // Another client's token: the change succeeds and the session here stays as it is.
  backend->on("POST", "/account/email-change/confirm",
              FakeResponse::success({{"email", "new@x.io"}, {"access_token", tokenOf("acc-9")}}));

  open(kEmailChangePageRoute, MakeEmailChangePage("profile"));
  ASSERT_TRUE(shows("email-change-new"));
  ASSERT_TRUE(driver->type("email-change-new", "new@x.io"));
  ASSERT_TRUE(driver->type("email-change-password", "secret"));
  settle();
  EXPECT_GT(shoot("email_change_form.png", 0xFFFFFF, 8), 0.002);

  ASSERT_TRUE(driver->tap("email-change-get-code"));
  ASSERT_TRUE(shows("email-change-resend-wait"));
  settle();
  EXPECT_GT(shoot("email_change_code.png", 0xFFFFFF, 8), 0.002);

  // The fake gives the same success whatever code arrives, so the digits only have to satisfy the
  // page.
  ASSERT_TRUE(driver->type("email-change-code", "123456"));
  ASSERT_TRUE(driver->tap("email-change-confirm"));
  ASSERT_TRUE(shows("email-change-success"));
  settle();
  EXPECT_GT(shoot("email_change_done.png", 0x2EAD6B, 30), 0.002);  // the green badge and card
  backToFirst();

  // Registering the same method and path again changes the answer for the next page: a 500 with an
  // empty body must lead to the unavailable view, not to the form.
  backend->on("GET", "/account/email-change", FakeResponse::text(500, ""));
  open(kEmailChangePageRoute, MakeEmailChangePage("profile"));
  ASSERT_TRUE(shows("email-change-unavailable"));
  settle();
  // The red mark covers little of the picture, so its bound is a tenth of the one used for the
  // other shots.
  EXPECT_GT(shoot("email_change_unavailable.png", 0xE53935, 40), 0.0002);  // the red mark
}

}  // namespace
}  // namespace quelvo::testing
