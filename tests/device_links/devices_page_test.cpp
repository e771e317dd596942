// The devices page headless against the fake backend: the cards, the labels, signing out one
// session or all others, and answers that arrive after the page closed.
#include "pages/devices_page.h"

#include "login/auth_pages_fixture.h"
#include "pages/settings_page.h"
#include "utils/device_labels.h"
#include "widgets/dialogs/app_confirm_dialog.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using json = nlohmann::json;
using namespace std::chrono_literals;

// One list serves the whole fixture and covers the uneven answers a page has to take: an id as
// number and as string, an empty name, missing ip, version and install fields, an unknown login
// method. The current session stays first, because tests use sessions()[0] as the list after a
// sign-out.
json sessions() {
  return json::array({{{"id", 9001},
                       {"current", true},
                       {"login_method", "password"},
                       {"platform", "linux"},
                       {"app_version", "2.5.1+123"},
                       {"install", "setup"},
                       {"device_name", ""}},
                      {{"id", "7001"},
                       {"current", false},
                       {"login_method", "Steam"},
                       {"platform", "android"},
                       {"device_name", "Pixel 8"},
                       {"ip", "198.51.100.7"},
                       {"last_seen_at", "2026-12-18T10:00:00Z"}}});
}

class DevicesPageTest : public AuthPagesTest {
 protected:
  DevicesPageTest() {
    signIn(token("acc-1", "s1"), "refresh-1");
    backend->on("POST", "/refresh-token",
                FakeResponse::success({{"access_token", token("acc-1", "s2")}}));
  }
  // The answer for the session list has to be registered before this call, which waits for the
  // loading mark to go. A failed ASSERT leaves just this helper; the test itself goes on.
  void openPage() {
    open(kDevicesPageRoute, MakeDevicesPage());
    ASSERT_TRUE(until([&] { return !tester.exists(Key("devices-loading")); }));
  }
  // Settling first lets the dialog finish opening, so the tap meets a button at rest; settling
  // again lets the choice take effect. The key may be that of the cancel button.
  void confirm(const std::string& key) {
    settle();
    ASSERT_TRUE(tester.exists(Key(key)));
    tester.tap(Key(key));
    settle();
  }
};

TEST(DevicesLabels, VersionsAndLoginMethods) {
  // The build number goes into brackets only with text on both sides of the plus sign: 2.5.1+123
  // becomes 2.5.1 (123), while +123 and 2.5.1+ stay as they are.
  EXPECT_EQ(devicesVersionLabel("2.5.1+123"), "2.5.1 (123)");
  EXPECT_EQ(devicesVersionLabel("+123"), "+123");
  EXPECT_EQ(devicesVersionLabel("2.5.1+"), "2.5.1+");
  EXPECT_EQ(devicesVersionLabel("2.5.1"), "2.5.1");
  EXPECT_EQ(devicesLoginMethodLabel("QR"), tr("devices_login_qr"));
  EXPECT_EQ(devicesLoginMethodLabel("Steam"), "Steam");

  // The platform and install names: letter case does not matter, an unknown code stays as sent.
  const std::vector<std::pair<std::string, std::string>> installs = {
      {"AppStore", "App Store"}, {"APPSTORE", "App Store"}, {"Steam", "Steam"}, {"", ""}};
  for (const auto& [code, label] : installs) EXPECT_EQ(installLabel(code), label) << code;
  EXPECT_EQ(platformLabel("AndroidTV"), "Android TV");
  EXPECT_EQ(platformLabel("tvOS"), "Apple TV");
  EXPECT_EQ(platformLabel("Steam"), "Steam");
}

TEST_F(DevicesPageTest, ListsTheSessionsWithThisDeviceMarked) {
  backend->on("GET", "/account/sessions", FakeResponse::success(sessions()));
  openPage();
  EXPECT_TRUE(tester.exists(Key("devices-current-9001")));
  EXPECT_FALSE(tester.exists(Key("devices-current-7001")));
  // Without a name the platform titles the card.
  EXPECT_NE(tester.textOf(Key("devices-card-9001")).find("Linux"), std::string::npos);
  // Parts are joined by a middle dot and absent ones leave no separator behind: session 7001 has
  // neither version nor install, so its line is just Android.
  EXPECT_EQ(tester.textOf(Key("devices-build-9001")),
            "Linux · " + tr("devices_app_version", {{"version", "2.5.1 (123)"}}) + " · Installer");
  EXPECT_EQ(tester.textOf(Key("devices-build-7001")), "Android");
  EXPECT_TRUE(tester.exists(Key("devices-ip-7001")));
  EXPECT_FALSE(tester.exists(Key("devices-ip-9001")));
  EXPECT_TRUE(tester.exists(Key("devices-last-seen-7001")));
  EXPECT_NE(tester.textOf(Key("devices-card-7001")).find("Steam"), std::string::npos);
  // The current session offers no sign-out of its own; the button for the others is there because
  // 7001 exists.
  EXPECT_FALSE(tester.exists(Key("devices-disconnect-9001")));
  EXPECT_TRUE(tester.exists(Key("devices-disconnect-others")));

  backend->on("GET", "/account/sessions", FakeResponse::success(json::array({sessions()[0]})));
  // The card is still shown after the backend's answer changed, so its going is the work of the
  // downward drag, which loads the list again.
  ASSERT_TRUE(tester.exists(Key("devices-card-7001")));
  tester.drag(Key("devices-card-9001"), {0, 300});
  ASSERT_TRUE(until([&] { return !tester.exists(Key("devices-card-7001")); }));
  EXPECT_FALSE(tester.exists(Key("devices-disconnect-others")));
}

TEST_F(DevicesPageTest, SigningOutOneSessionAsksFirstThenReloads) {
  backend->on("GET", "/account/sessions", FakeResponse::success(sessions()));
  backend->on("DELETE", "/account/sessions/{id}", FakeResponse::success());
  openPage();
  tester.tap(Key("devices-disconnect-7001"));
  confirm(kConfirmDialogCancelKey);
  EXPECT_TRUE(backend->requests("DELETE", "/account/sessions/7001").empty());

  // Swapped before confirming: with the old answer a reload would bring card 7001 back.
  backend->on("GET", "/account/sessions", FakeResponse::success(json::array({sessions()[0]})));
  tester.tap(Key("devices-disconnect-7001"));
  confirm("devices-disconnect-confirm-7001");
  ASSERT_TRUE(until([&] { return tester.exists(Key("devices-message")); }));
  EXPECT_EQ(tester.textOf(Key("devices-message")), tr("devices_disconnected_message"));
  EXPECT_FALSE(tester.exists(Key("devices-card-7001")));
  EXPECT_EQ(backend->requests("DELETE", "/account/sessions/7001").size(), 1u);
}

TEST_F(DevicesPageTest, SigningOutTheOthersShowsTheBackendsCount) {
  backend->on("GET", "/account/sessions", FakeResponse::success(sessions()));
  // The message is built from revoked, and 1 takes the singular wording.
  backend->on("POST", "/account/sessions/revoke-others", FakeResponse::success({{"revoked", 1}}));
  openPage();
  tester.tap(Key("devices-disconnect-others"));
  confirm("devices-disconnect-others-confirm");
  ASSERT_TRUE(until([&] { return tester.exists(Key("devices-message")); }));
  EXPECT_EQ(tester.textOf(Key("devices-message")), "Signed out 1 device.");
}

TEST_F(DevicesPageTest, AFailedSignOutKeepsTheListAndShowsTheText) {
  backend->on("GET", "/account/sessions", FakeResponse::success(sessions()));
  // The backend's own text is expected on the page word for word, and the card stays because the
  // session was not ended.
  backend->on("DELETE", "/account/sessions/{id}", FakeResponse::refusal(404, "Session not found"));
  openPage();
  tester.tap(Key("devices-disconnect-7001"));
  confirm("devices-disconnect-confirm-7001");
  ASSERT_TRUE(until([&] { return tester.exists(Key("devices-error")); }));
  EXPECT_EQ(tester.textOf(Key("devices-error")), "Session not found");
  EXPECT_TRUE(tester.exists(Key("devices-card-7001")));
}

TEST_F(DevicesPageTest, AnAnswerAfterThePageClosedChangesNothing) {
  backend->on("GET", "/account/sessions", FakeResponse::success(sessions()));
  backend->on("DELETE", "/account/sessions/{id}", FakeResponse::success().after(300ms));
  openPage();
  tester.tap(Key("devices-disconnect-7001"));
  confirm("devices-disconnect-confirm-7001");
  // The request must be on its way before the page is closed; the 300 ms delay then makes the
  // answer arrive with the page gone.
  ASSERT_TRUE(until([&] { return !backend->requests("/account/sessions/7001").empty(); }));
  navigator().pop();
  settle();
  drain();  // the late answer must open or close nothing
  // One route is left, the one under the page. A second pop or a dialog from the late answer would
  // change the depth.
  EXPECT_EQ(depth(), 1u);
}

TEST_F(DevicesPageTest, TheSettingsHubOpensThePageWhileSignedIn) {
  // Registered before the tile is tapped, since the devices page loads the list when it opens.
  backend->on("GET", "/account/sessions", FakeResponse::success(sessions()));
  open("settings", MakeSettingsPage([] {}));
  tester.tap(Key("settings-tile-devices"));
  settle();
  EXPECT_EQ(topRoute(), kDevicesPageRoute);
}

}  // namespace
}  // namespace quelvo::testing
