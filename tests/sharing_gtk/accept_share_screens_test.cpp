// The page of a share invitation against the fake backend: saves accept_share_loading.png,
// accept_share_sign_in.png, accept_share_preview.png (nine services), accept_share_error.png and
// accept_share_accepted.png in the build directory.
#include <nlohmann/json.hpp>

#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "pages/accept_share_page.h"
#include "services/my_api/my_api.h"
#include "services/prefs/prefs.h"
#include "services/startup/startup_seams.h"
#include "support/screen_shots.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using json = nlohmann::json;

constexpr const char* kScreenToken = "QuelvoShareToken_0123456789abcdefghij";

// An account-wide invitation with ids "1480" to "1488". Nine services make the preview show its
// "more" element, which the test waits for.
json ninePlaces() {
  const char* cities[] = {"Frankfurt, Germany", "Amsterdam, Netherlands", "Helsinki, Finland",
                          "Warsaw, Poland",     "Madrid, Spain",          "Riga, Latvia",
                          "Tallinn, Estonia",   "Vienna, Austria",        "Oslo, Norway"};
  json list = json::array();
  for (int i = 0; i < 9; ++i) {
    list.push_back({{"id", std::to_string(1480 + i)},
                    {"location", cities[i]},
                    {"protocols", {"WireGuard", "VLESS", "Kestrix"}}});
  }
  return {{"scope", "account"}, {"owner_email_masked", "d***@quelvovpn.test"}, {"services", list}};
}

// Each test gets a fresh backend, and MyAPI and the startup state are reset on both sides of it,
// since both outlive the fixture object.
class AcceptShareScreens : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // A skip in the base SetUp only returns from that function, so it has to be checked again
    // here. TearDown still runs after a skip and therefore never touches backend, which is null
    // then.
    if (IsSkipped()) return;
    MyAPI::resetForTest();
    StartupSeams::resetForTest();
    Prefs::resetForTest();
    backend = fakes::FakeBackend::started();
    // The lambda dereferences backend, so the backend has to be started first.
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(0); };
  }
  void TearDown() override {
    ScreenTest::TearDown();
    MyAPI::resetForTest();
    StartupSeams::resetForTest();
  }
  void signIn() {
    fakes::JwtClaims c;
    // The hour is counted from the scheduler's wall clock rather than the system's, so the token
    // is unexpired by the time the scheduler reports.
    c.exp = std::chrono::duration_cast<std::chrono::seconds>(
                (scheduler().wallNow() + std::chrono::hours(1)).time_since_epoch())
                .count();
    c.clientId = "acc-1";
    c.email = "second@quelvovpn.test";
    c.sid = "s1";
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt(c));
  }
  std::unique_ptr<fakes::FakeBackend> backend;
};

TEST_F(AcceptShareScreens, LoadingSignInPreviewErrorAndAccepted) {
  // The preview request never gets its answer, which holds the page in its checking state for as
  // long as the picture needs.
  backend->on("GET", "/shares/preview", FakeResponse::hang());
  signIn();
  open(kAcceptShareRoute, MakeAcceptSharePage(kScreenToken));
  ASSERT_TRUE(settleOn("accept-share-checking"));
  EXPECT_GT(shoot("accept_share_loading.png", 0xFFFFFF, 60), 0.0001);
  backToFirst();

  // With no access token the same link leads to the sign-in prompt instead of the preview.
  MyAPI::_setAccessToken(std::nullopt);
  open(kAcceptShareRoute, MakeAcceptSharePage(kScreenToken));
  ASSERT_TRUE(settleOn("accept-share-login"));
  EXPECT_GT(shoot("accept_share_sign_in.png", 0xFFFFFF, 60), 0.002);
  backToFirst();

  // The step before dropped the token, so without this the page would ask for a sign-in again and
  // never show the refusal.
  signIn();
  // Takes the place of the hanging answer for the same route; each page opened later asks again
  // and gets what is registered by then.
  backend->on("GET", "/shares/preview", FakeResponse::refusal(410, "expired"));
  open(kAcceptShareRoute, MakeAcceptSharePage(kScreenToken));
  ASSERT_TRUE(settleOn("accept-share-error-close"));
  EXPECT_GT(shoot("accept_share_error.png", 0xE53935, 40), 0.0003);  // the danger mark
  backToFirst();

  backend->on("GET", "/shares/preview", FakeResponse::success(ninePlaces()));
  // Not used by the nine-service page, which is only looked at; the claim is sent by the tap on
  // the one-service page below.
  backend->on(
      "POST", "/shares/claim",
      FakeResponse::success({{"share_id", 77}, {"scope", "account"}, {"service_ids", {"1480"}}}));
  open(kAcceptShareRoute, MakeAcceptSharePage(kScreenToken));
  ASSERT_TRUE(settleOn("accept-share-more"));
  EXPECT_GT(shoot("accept_share_preview.png", 0x4B6EF0, 30), 0.002);  // the avatar and globes
  backToFirst();

  // One service, so that the buttons are above the fold.
  json one = ninePlaces();
  // json::array makes this a list with one element; plain braces around a single json value can be
  // read as a copy of that value.
  one["services"] = json::array({one["services"][0]});
  // Kept in step with the list: one shared service instead of the whole account.
  one["scope"] = "service";
  backend->on("GET", "/shares/preview", FakeResponse::success(one));
  open(kAcceptShareRoute, MakeAcceptSharePage(kScreenToken));
  ASSERT_TRUE(settleOn("accept-share-accept"));
  ASSERT_TRUE(driver->tap("accept-share-accept"));
  // Shot at once: the page closes itself 900 ms after the claim.
  ASSERT_TRUE(driver->waitFor("accept-share-success"));
  EXPECT_GT(shoot("accept_share_accepted.png", 0x43A047, 30), 0.0002);
}

}  // namespace
}  // namespace quelvo::testing
