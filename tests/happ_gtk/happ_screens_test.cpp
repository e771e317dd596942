// The Happ connect page in a 400 x 720 window against the fake backend: saves happ_paid_qr.png
// (the narrow layout with the QR panel open), happ_devices_unlinking.png, happ_paywall.png and
// happ_error.png in the build folder.
#include <nlohmann/json.hpp>

#include "fake/fake_platform.h"
#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "localization/translations.h"
#include "pages/happ/happ_connect_page.h"
#include "services/happ_connect_policy.h"
#include "services/my_api/my_api.h"
#include "support/screen_shots.h"
#include "widgets/translation_scope.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;
using fakes::FakeResponse;
using json = nlohmann::json;

constexpr const char* kRoute = "Happ Connect Page";
constexpr uint32_t kWhite = 0xFFFFFF;

// The country comes before the city in the parameters, but location is joined the other way round,
// as in "Amsterdam, Netherlands". Swapped arguments would still compile.
json service(const std::string& id, const std::string& country, const std::string& city,
             const std::string& flag) {
  return {{"id", id},
          {"vpn_tier", "personal"},
          {"service_tier", "personal"},
          {"location", city + ", " + country},
          {"flag", flag},
          {"country_names", {{{"lang", "en"}, {"name", country}}}},
          {"city_names", {{{"lang", "en"}, {"name", city}}}}};
}

// Two devices against a limit of 3. The first has every field; the second lacks a model and a
// last-seen time, so the picture also shows a row drawn from sparse data.
json link() {
  return {{"service_id", "1485"},
          {"token", "sim-1485-v1"},
          {"happ_url", "https://sub.quelvovpn.test/s/sim-1485-v1"},
          {"happ_deeplink", "happ://add/https://sub.quelvovpn.test/s/sim-1485-v1"},
          {"multi_route_x2", false},
          {"hwid_limit", 3},
          {"devices",
           {{{"id", 11},
             {"device_os", "Android"},
             {"os_version", "14"},
             {"device_model", "Pixel 8"},
             {"last_seen_at", "2026-12-18T09:30:00Z"}},
            {{"id", 12}, {"device_os", "iOS"}, {"os_version", "18.1"}}}}};
}

class HappScreens : public ScreenTest {
 protected:
  void SetUp() override {
    // The static parts are reset before the hook is set and before the base SetUp runs, so nothing
    // left by an earlier test is in use when the window comes up.
    MyAPI::resetForTest();
    HappConnectPolicy::resetForTest();
    // The lambda holds this and asks the backend on each call, so it must not be called once the
    // fixture is gone. TearDown resets MyAPI while the backend member is still alive.
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(0); };
    Translations::resetForTest();
    ScreenTest::SetUp();
    fakes::JwtClaims c;
    // A token's expiry is counted in whole seconds since the epoch. One hour from the real time
    // keeps it valid for the whole test.
    c.exp = std::chrono::duration_cast<std::chrono::seconds>(
                (std::chrono::system_clock::now() + std::chrono::hours(1)).time_since_epoch())
                .count();
    c.clientId = "C-1001";
    c.email = "demo@quelvovpn.test";
    c.sid = "s1";
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt(c));
    // Raised after the token is set, so whatever reads the account on this change finds the new
    // token.
    MyAPI::_raiseAccountRevision();
  }
  void TearDown() override {
    // The screen goes first and the static parts after it, the reverse of SetUp.
    ScreenTest::TearDown();
    Translations::resetForTest();
    HappConnectPolicy::resetForTest();
    MyAPI::resetForTest();
  }
  Widget around(Widget navigator) override {
    return TranslationScope({.child = std::move(navigator)});
  }
  void openHapp() {
    open(kRoute, MakeHappConnectPage());
    // Waits for whichever of the three cards ends the load; the test then asserts which one it
    // expected. A failed assertion here leaves only this helper, so the test body goes on.
    ASSERT_TRUE(runMainLoopUntil([&] {
      return shows("happ-hero-card") || shows("happ-free-paywall-card") || shows("happ-error-card");
    }));
    settle();
  }
  bool shows(const std::string& key) { return driver->find(key) != nullptr; }
  // Scrolls the page until the element's top is near the top of the window.
  void scrollTo(const std::string& key) {
    Element* e = driver->find(key);
    ASSERT_NE(e, nullptr) << key;
    // An element whose top is at 500 scrolls by 410 and ends at 90. One already above that mark
    // gives a negative distance and scrolls back.
    const double dy = e->globalRect().top() - 90;
    host->view().pointerScroll({200, 400}, {0, dy});
    settle();
  }

  fake::FakePlatform platform;
  // Started while the fixture is constructed, so it is there before SetUp asks it for its address.
  std::unique_ptr<fakes::FakeBackend> backend = fakes::FakeBackend::started();
};

TEST_F(HappScreens, PaidLayoutWithTheQrOpenAndDevicesWhileUnlinking) {
  // No service id is passed when the page opens, and only 1485 has a link answer, so the page has
  // to settle on the first of the two.
  backend->on("GET", "/services/active",
              FakeResponse::success(json::array({service("1485", "Netherlands", "Amsterdam", "nl"),
                                                 service("1486", "Germany", "Frankfurt", "de")})));
  backend->on("GET", "/services/1485/sub-link", FakeResponse::success(link()));
  // This request gets no answer, which holds the device row in its removing state long enough for
  // the picture.
  backend->on("DELETE", "/services/1485/sub-link/devices/11", FakeResponse::hang());
  openHapp();
  ASSERT_TRUE(driver->tap("happ-qr-toggle-button"));
  ASSERT_TRUE(settleOn("happ-qr-panel"));
  ASSERT_TRUE(shows("happ-qr-panel"));
  ASSERT_TRUE(shows("happ-hero-subtitle"));               // kept at 400 px
  // A lower bound and not an exact figure: the white box must be in the picture, but its precise
  // size is not checked.
  EXPECT_GT(shoot("happ_paid_qr.png", kWhite, 8), 0.02);  // the white QR box

  // Closes the panel again, so the devices are pictured without it.
  ASSERT_TRUE(driver->tap("happ-qr-toggle-button"));
  settle();
  scrollTo("happ-devices-card");
  ASSERT_TRUE(driver->tap("happ-unlink-device-11"));
  ASSERT_TRUE(settleOn("happ-device-removing-11"));
  ASSERT_TRUE(shows("happ-device-removing-11"));
  EXPECT_GT(shoot("happ_devices_unlinking.png", 0x111B2E, 6), 0.05);  // the cards
}

TEST_F(HappScreens, PaywallAndErrorCard) {
  // The free service comes first in the list, and no link answer is registered for it; the one for
  // 1485 is refused with the paid-only code.
  backend->on(
      "GET", "/services/active",
      FakeResponse::success(json::array({service("free:1", "Finland", "Helsinki", "fi"),
                                         service("1485", "Netherlands", "Amsterdam", "nl")})));
  backend->on("GET", "/services/1485/sub-link",
              FakeResponse::refusal(403, "Happ is available on paid VPNs", "sub_link_paid_only"));
  openHapp();
  ASSERT_TRUE(shows("happ-free-paywall-card"));
  EXPECT_GT(shoot("happ_paywall.png", 0x617CF4, 24), 0.002);  // the accent
  // Leaves the first page, so the second case opens a new one that loads from the new answers.
  backToFirst();

  backend->on(
      "GET", "/services/active",
      FakeResponse::success(json::array({service("1485", "Netherlands", "Amsterdam", "nl")})));
  // The same route now fails with a 500 that carries no paid-only code, so the page must show the
  // error card and not the paywall.
  backend->on("GET", "/services/1485/sub-link", FakeResponse::refusal(500, "The server is down"));
  openHapp();
  ASSERT_TRUE(shows("happ-error-card"));
  ASSERT_TRUE(shows("happ-feedback-banner"));
  EXPECT_GT(shoot("happ_error.png", 0xFF6B6B, 30), 0.0005);  // the red banner
}

}  // namespace
}  // namespace quelvo::testing
