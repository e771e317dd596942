// The sharing page and the share speed-limit page against the fake backend: saves
// sharing_outgoing.png (share load, a capped share, invites), sharing_incoming.png,
// share_speed_limit.png and share_speed_limit_sheet.png in the build directory.
#include <nlohmann/json.hpp>

#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "localization/translations.h"
#include "pages/settings/share_speed_limit_page.h"
#include "pages/settings/sharing_page.h"
#include "services/my_api/my_api.h"
#include "services/prefs/prefs.h"
#include "support/screen_shots.h"
#include "utils/app_routes.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using json = nlohmann::json;

// Two devices that differ in each respect the page shows. "dev-f1" inherits, so its effective
// 10000 kbps equals the guest's own limit, and it is applied. "dev-f2" sets 2000 kbps itself, has
// an empty label and no "effective" entry, and its state is unsupported.
json sharingScreensLimits() {
  return {{"available", true},
          {"guest", {{"speed_limit", {{"mode", "limit"}, {"download_kbps", 10000}}}}},
          {"devices",
           {{{"device_id", "dev-f1"},
             {"service_name", "Amsterdam"},
             {"label", "Laptop"},
             {"speed_limit", {{"mode", "inherit"}}},
             {"effective", {{"download_kbps", 10000}}},
             {"status", {{"state", "applied"}}}},
            {{"device_id", "dev-f2"},
             {"service_name", "Amsterdam"},
             {"label", ""},
             {"speed_limit", {{"mode", "limit"}, {"download_kbps", 2000}}},
             {"status", {{"state", "unsupported"}}}}}}};
}

// All answers are registered in SetUp, so the test only walks through the pages. The ids tie the
// answers together: service "1485" is the one share 78 and invite 502 refer to, and 78 is also
// part of the speed-limit path.
class SharingScreens : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Nothing below may run after a skip, since the base has not prepared a screen to draw on.
    if (IsSkipped()) return;
    MyAPI::resetForTest();
    Prefs::resetForTest();
    backend = fakes::FakeBackend::started();
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(0); };
    fakes::JwtClaims c;
    // The token is made against the scheduler's wall clock, so it is still valid for an hour by
    // that clock.
    c.exp = std::chrono::duration_cast<std::chrono::seconds>(
                (scheduler().wallNow() + std::chrono::hours(1)).time_since_epoch())
                .count();
    c.clientId = "acc-1";
    c.email = "demo@quelvovpn.test";
    c.sid = "s1";
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt(c));
    // The load is chosen to lie past both marks: now_pct 88 is above red_pct 85 and so above
    // yellow_pct 60, and the peak of 95 is higher still. It is marked as measured and fresh, so
    // the figures count as current.
    json service = {{"id", "1485"},
                    {"location", "Amsterdam, Netherlands"},
                    {"flag", "nl"},
                    {"city_names", json::array({{{"lang", "en"}, {"name", "Amsterdam"}}})},
                    {"country_names", json::array({{{"lang", "en"}, {"name", "Netherlands"}}})},
                    {"share_load",
                     {{"guests", 4},
                      {"measured", true},
                      {"now_pct", 88},
                      {"peak_24h_pct", 95},
                      {"fresh", true},
                      {"yellow_pct", 60},
                      {"red_pct", 85}}}};
    backend->on("GET", "/services/active",
                FakeResponse::json(200, {{"status", "success"}, {"data", json::array({service})}}));
    // Share 78 is capped at 10000 kbps, the same figure as the guest limit in
    // sharingScreensLimits. The two invites cover both shapes: 501 is for the account and carries
    // neither address nor expiry, 502 is for one service and carries both.
    backend->on(
        "GET", "/shares",
        FakeResponse::success({{"shares",
                                {{{"id", 78},
                                  {"scope", "service"},
                                  {"grantee_email_masked", "f***@example.test"},
                                  {"service_id", "1485"},
                                  {"service_location", "Amsterdam"},
                                  {"last_used_at", "2026-12-20T18:45:00Z"},
                                  {"speed_limit", {{"mode", "limit"}, {"download_kbps", 10000}}}}}},
                               {"invites",
                                {{{"id", 501}, {"scope", "account"}},
                                 {{"id", 502},
                                  {"scope", "service"},
                                  {"service_id", "1485"},
                                  {"service_location", "Amsterdam"},
                                  {"invited_email_masked", "m***@example.test"},
                                  {"expires_at", "2031-01-01T00:00:00Z"}}}}}));
    // The limit of this incoming share has a rate but no "mode", unlike the outgoing one. The
    // service has an id that is no number and a location with an apostrophe.
    backend->on(
        "GET", "/shares/incoming",
        FakeResponse::success({{"shares",
                                {{{"id", 41},
                                  {"scope", "service"},
                                  {"owner_email_masked", "a***@quelvovpn.test"},
                                  {"services", {{{"id", "k-guest"}, {"location", "Anna's VPN"}}}},
                                  {"speed_limit", {{"download_kbps", 5000}}}}}}}));
    // The id in the path must be that of the outgoing share, otherwise the page opened from its
    // button finds no answer.
    backend->on("GET", "/shares/78/speed-limit", FakeResponse::success(sharingScreensLimits()));
  }
  void TearDown() override {
    ScreenTest::TearDown();
    MyAPI::resetForTest();
  }
  std::unique_ptr<fakes::FakeBackend> backend;
};

// One run through both pages, in the order a user would take: outgoing, incoming, back to
// outgoing, the limits of share 78 and the sheet of one device. Each step waits for a key that
// carries the id from the fake answer, so a picture is taken only once the data is on screen.
TEST_F(SharingScreens, OutgoingIncomingSpeedLimitsAndTheDeviceSheet) {
  open("Sharing Page", MakeSharingPage({}));
  ASSERT_TRUE(settleOn("sharing-speed-limit-78"));
  EXPECT_GT(shoot("sharing_outgoing.png", 0x6FD39B, 30), 0.0001);  // the green status pill

  ASSERT_TRUE(driver->tap("sharing-tab-incoming"));
  ASSERT_TRUE(settleOn("sharing-incoming-41"));
  EXPECT_GT(shoot("sharing_incoming.png", 0xA78BFA, 30), 0.0001);  // the violet pill and line

  // The speed-limit button belongs to the outgoing tab, so the test has to return there, and wait
  // for the button again, before it can tap it.
  ASSERT_TRUE(driver->tap("sharing-tab-outgoing"));
  ASSERT_TRUE(settleOn("sharing-speed-limit-78"));
  ASSERT_TRUE(driver->tap("sharing-speed-limit-78"));
  // Waits for the second device because its unsupported state is the one the amber check below
  // looks for.
  ASSERT_TRUE(settleOn("speed-limit-device-dev-f2"));
  EXPECT_GT(shoot("share_speed_limit.png", 0xE0B25C, 30), 0.0002);  // the amber state

  ASSERT_TRUE(driver->tap("speed-limit-device-dev-f2"));
  ASSERT_TRUE(settleOn("speed-limit-device-sheet"));
  EXPECT_GT(shoot("share_speed_limit_sheet.png", 0xE0B25C, 30), 0.0002);
  // Closes the sheet alone; backToFirst then leaves the pages beneath it once the closing has
  // settled.
  rootNavigator()->maybePop();
  settle();
  backToFirst();
}

}  // namespace
}  // namespace quelvo::testing
