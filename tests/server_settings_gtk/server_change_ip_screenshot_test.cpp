// The change of IP address and the panels of the server settings page in a 400 x 720 window:
// saves server_settings_change_ip_cooldown.png, server_settings_guest_banner.png,
// server_settings_entry_city_cooldown.png and server_settings_split_exit.png in the build folder.
// The backend calls answer through the page's seams.
#include <gtest/gtest.h>

#include "localization/translations.h"
#include "pages/settings/server_operation_seams.h"
#include "pages/settings/server_settings_page.h"
#include "pages/settings/server_settings_panels.h"
#include "pages/settings/server_settings_seams.h"
#include "profiles/profile_fixtures.h"
#include "support/screen_shots.h"
#include "widgets/scroll_notifications.h"
#include "widgets/settings/paired_entry_city_picker.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;
constexpr uint32_t kText = 0xFFFFFFFF;

// fill runs last, so a test can override any of these values. It is checked first because calling
// an empty std::function throws. The service is const once built, so changes have to go through
// fill.
ActiveServicePtr oslo(std::string id, std::function<void(ActiveServiceFields&)> fill = {}) {
  ActiveServiceFields f;
  f.id = std::move(id);
  f.location = "no-osl";
  f.flag = "NO";
  f.countryNames = {{"en", "Norway"}};
  f.cityNames = {{"en", "Oslo"}};
  f.ipv4 = "185.21.4.17";
  f.dateRenews = "2031-05-01T00:00:00Z";
  f.configBase64 = testing::b64(testing::wireGuardProfile());
  if (fill) fill(f);
  return std::make_shared<const ActiveService>(ActiveService(std::move(f)));
}

// An empty status means that no restart is reported, so the page opens in its ordinary state.
Task<std::optional<RestartStatus>> idle(std::string) { co_return std::nullopt; }
Task<ChangeIpResult> tooSoon(std::string) { co_return ChangeIpResult::cooldown(3700); }
// The current city and the selected mode agree with the mow set on the service in the picker test.
// 125 seconds are 2 minutes and 5 seconds left, and led is listed but cannot be chosen.
Task<DataOrFailure<ServiceEntryCitiesState>> coolingDown(std::string) {
  ServiceEntryCitiesState s;
  s.paired = true;
  s.currentCity = "mow";
  s.selectedMode = "mow";
  s.cooldownRemainingSeconds = 125;
  s.cities = {{.code = "mow"}, {.code = "led", .available = false}, {.code = "ovb"}};
  co_return DataOrFailure<ServiceEntryCitiesState>::data(s);
}

class ChangeIpScreens : public testing::ScreenTest {
 protected:
  // The seams are global, so all four groups are reset before the fakes go in; a replacement made
  // earlier would be lost to the reset. The fakes are in place before the base SetUp and before
  // any page opens, so no call reaches the backend through them.
  void SetUp() override {
    ServerSettingsSeams::resetForTest();
    ServerOperationSeams::resetForTest();
    ServerSettingsPanelSeams::resetForTest();
    PairedEntryCitySeams::resetForTest();
    serverSettingsSeams().getRestartStatus.replace(idle);
    serverOperationSeams().changeServiceIp.replace(tooSoon);
    pairedEntryCitySeams().getServiceEntryCities.replace(coolingDown);
    ScreenTest::SetUp();
  }
  // The base is torn down first, while the fakes still answer, and the seams are reset after it in
  // the reverse order of SetUp.
  void TearDown() override {
    ScreenTest::TearDown();
    PairedEntryCitySeams::resetForTest();
    ServerSettingsPanelSeams::resetForTest();
    ServerOperationSeams::resetForTest();
    ServerSettingsSeams::resetForTest();
  }
  // Brings the element to the middle of the view, so that it is inside the picture. This helper is
  // no coroutine and cannot await the scroll, so it spawns the task and lets settle run it. A
  // missing key ends the helper before the pointer is used.
  void scrollTo(const char* key) {
    Element* e = driver->find(key);
    ASSERT_NE(e, nullptr) << key;
    spawn(ensureVisible(*e, 0.5), "scroll");
    settle();
  }
  // Settling after the tap gives whatever it opened time to appear, so that the next call can find
  // its key.
  void tapAndWait(const char* key) {
    ASSERT_TRUE(driver->tap(key)) << key;
    settle();
  }
};

// Nothing changes until the dialog is confirmed. Then tooSoon answers with a cooldown, so the
// notice can be scrolled to only after the second tap.
TEST_F(ChangeIpScreens, SavesTheChangeIpCooldown) {
  open(kServerSettingsPageRoute, MakeServerSettingsPage(oslo("4131")));
  scrollTo("change-ip-button");
  tapAndWait("change-ip-button");
  tapAndWait("change-ip-confirm");
  scrollTo("change-ip-cooldown");
  // Compares with the English wording, so the test relies on the app running in English. On
  // failure it prints the text that was found.
  EXPECT_TRUE(driver->shows("The IP address", "change-ip-cooldown"))
      << driver->textUnder("change-ip-cooldown");
  EXPECT_GT(shoot("server_settings_change_ip_cooldown.png", kText, 40), 0.001);
}

TEST_F(ChangeIpScreens, SavesTheGuestBanner) {
  // Replaced before the page opens, so that its first read already gets the limit. The resets
  // around each test keep the limit out of the other pictures.
  serverSettingsPanelSeams().incomingSpeedLimit.replace(
      [](int64_t, std::string) -> std::optional<SpeedLimitValue> {
        return SpeedLimitValue{.downloadKbps = 20000, .uploadKbps = 5000};
      });
  open(kServerSettingsPageRoute, MakeServerSettingsPage(oslo("4132", [](auto& f) {
         f.access = "guest";
         f.sharedBy = "Anna";
         f.shareId = 41;
       })));
  scrollTo("guest-speed-limit");
  // The sharing page is registered, so the banner offers the way to it.
  EXPECT_NE(driver->find("guest-open-sharing"), nullptr);
  EXPECT_GT(shoot("server_settings_guest_banner.png", kText, 40), 0.001);
}

// The service fields make the page show the picker; the countdown comes from coolingDown, which
// the picker reads through its own seam.
TEST_F(ChangeIpScreens, SavesTheEntryCityPickerCountingDown) {
  open(kServerSettingsPageRoute, MakeServerSettingsPage(oslo("4133", [](auto& f) {
         f.entryCityMode = "mow";
         f.entryCity = "mow";
       })));
  scrollTo("server-settings-entry-city-picker");
  EXPECT_NE(driver->find("entry-city-cooldown"), nullptr);
  EXPECT_TRUE(driver->shows("The entry city can be changed again in", "entry-city-cooldown"))
      << driver->textUnder("entry-city-cooldown");
  EXPECT_GT(shoot("server_settings_entry_city_cooldown.png", kText, 40), 0.001);
}

// The entry and the via are the same server, 4135, and differ from the service itself, 4134. The
// panel is expected without any scrolling.
TEST_F(ChangeIpScreens, SavesTheSplitExitPanel) {
  open(kServerSettingsPageRoute, MakeServerSettingsPage(oslo("4134", [](auto& f) {
         SplitExitStatus status;
         status.entry = "4135";
         status.via = "4135";
         f.splitExit = status;
       })));
  EXPECT_NE(driver->find("split-exit-change-ip"), nullptr);
  // The panel says what happened and numbers its two ways out.
  const std::string page = driver->textUnder();
  // The titles are looked up through tr, so these checks follow the translations. The whole page
  // text is printed on failure, since a missing title alone would not show what the panel said.
  EXPECT_NE(page.find(tr("split_exit_panel_title")), std::string::npos) << page;
  EXPECT_NE(page.find(tr("split_exit_step_ip_title")), std::string::npos) << page;
  EXPECT_NE(page.find(tr("split_exit_step_location_title")), std::string::npos) << page;
  EXPECT_GT(shoot("server_settings_split_exit.png", kText, 40), 0.001);
}

}  // namespace
}  // namespace quelvo
