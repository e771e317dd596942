// The server settings page in a 400 x 720 window: saves server_settings_own.png,
// server_settings_restart_running.png, server_settings_countdown.png and
// server_settings_external.png in the build folder. The restart calls answer through the page's
// seams.
#include <gtest/gtest.h>

#include "localization/translations.h"
#include "pages/settings/server_settings_page.h"
#include "pages/settings/server_settings_seams.h"
#include "support/screen_shots.h"
#include "widgets/scroll_notifications.h"

namespace quelvo {
namespace {

constexpr uint32_t kServerSettingsScreenshotText = 0xFFFFFFFF;

// The location is the code no-osl and the readable names sit in the two maps. A test that looks
// for Oslo therefore proves that the page shows the city name and not the code. The fill callback
// runs last and can override any field.
ActiveServicePtr norway(std::function<void(ActiveServiceFields&)> fill = {}) {
  ActiveServiceFields f;
  f.id = "4127";
  f.location = "no-osl";
  f.flag = "NO";
  f.countryNames = {{"en", "Norway"}};
  f.cityNames = {{"en", "Oslo"}};
  f.ipv4 = "185.21.4.17";
  f.ipv6 = "2a0c:5700:3133::17";
  f.dateRenews = "2031-05-01T00:00:00Z";
  if (fill) fill(f);
  return std::make_shared<const ActiveService>(ActiveService(std::move(f)));
}

// Stands for a service without a restart, the state in which the restart button can be tapped.
Task<std::optional<RestartStatus>> serverSettingsScreenshotIdle(std::string) {
  co_return std::nullopt;
}
// Reports a restart that has run for 12 s and does not end, so the page stays in its running state
// for the picture.
Task<std::optional<RestartStatus>> runningStatus(std::string) {
  co_return RestartStatus{.state = "in_progress", .elapsedSeconds = 12};
}
Task<RestartStartResult> accepted(std::string) {
  co_return RestartStartResult::of(RestartStartOutcome::accepted);
}
// Refuses the restart and passes on a wait of 75 s, from which the page builds its countdown.
Task<RestartStartResult> serverSettingsScreenshotTooSoon(std::string) {
  co_return RestartStartResult{RestartStartOutcome::tooSoon, 75};
}

class ServerSettingsScreens : public testing::ScreenTest {
 protected:
  void SetUp() override {
    ServerSettingsSeams::resetForTest();
    serverSettingsSeams().getRestartStatus.replace(serverSettingsScreenshotIdle);
    ScreenTest::SetUp();
  }
  // The screen closes before the seams are reset, so an open page does not ask through calls that
  // have already been put back.
  void TearDown() override {
    ScreenTest::TearDown();
    ServerSettingsSeams::resetForTest();
  }
  // Taps through the whole restart dialogue. The restart answer a test wants must be in place
  // before this is called, because the last tap sends the request.
  void confirmRestart() {
    settle();
    // The rows above it (location split card, change of IP and location) can push the button
    // below the window.
    Element* button = driver->find("restart-vpn-button");
    // Without this check a missing button would be dereferenced by the scroll below.
    ASSERT_NE(button, nullptr);
    spawn(ensureVisible(*button, 0.5), "scroll to restart");
    settle();
    ASSERT_TRUE(driver->tap("restart-vpn-button"));
    settle();
    ASSERT_TRUE(driver->tap("restart-vpn-confirm"));
    settle();
  }
};

TEST_F(ServerSettingsScreens, SavesAnOwnServiceAndARestartRunning) {
  open(kServerSettingsPageRoute, MakeServerSettingsPage(norway()));
  EXPECT_NE(driver->find("server-settings-place"), nullptr);
  EXPECT_TRUE(driver->shows("Oslo", "server-settings-place"))
      << driver->textUnder("server-settings-place");
  EXPECT_TRUE(driver->shows(tr("restart_vpn_button"))) << driver->textUnder();
  EXPECT_GT(shoot("server_settings_own.png", kServerSettingsScreenshotText, 40), 0.001);
  // The seams change only after the first picture, which needs the idle page. From here the
  // restart is accepted and later status reads find it running.
  serverSettingsSeams().restartService.replace(accepted);
  serverSettingsSeams().getRestartStatus.replace(runningStatus);
  confirmRestart();
  EXPECT_NE(driver->find("restart-vpn-status"), nullptr);
  EXPECT_TRUE(driver->shows(tr("restart_vpn_in_progress"), "restart-vpn-status"))
      << driver->textUnder("restart-vpn-status");
  EXPECT_GT(shoot("server_settings_restart_running.png", kServerSettingsScreenshotText, 40), 0.001);
}

TEST_F(ServerSettingsScreens, SavesTheCooldownCountdown) {
  // This test leaves the status read idle, so the countdown can come only from the refused start.
  serverSettingsSeams().restartService.replace(serverSettingsScreenshotTooSoon);
  // Another id than the restart the first screenshot left running in the process.
  open(kServerSettingsPageRoute,
       MakeServerSettingsPage(norway([](ActiveServiceFields& f) { f.id = "4128"; })));
  confirmRestart();
  EXPECT_NE(driver->find("restart-vpn-status"), nullptr);
  // The backend's 75 s wait, counted down.
  EXPECT_TRUE(driver->shows("Try again in", "restart-vpn-status"))
      << driver->textUnder("restart-vpn-status");
  // 75 s is 1:15. Matching only the start of it accepts 1:10 to 1:19, so the test still passes
  // when up to five seconds go by before the text is read.
  EXPECT_TRUE(driver->shows("1:1", "restart-vpn-status"))
      << driver->textUnder("restart-vpn-status");
  EXPECT_GT(shoot("server_settings_countdown.png", kServerSettingsScreenshotText, 40), 0.001);
}

TEST_F(ServerSettingsScreens, SavesAnExternalService) {
  // An external service keeps its address rows but gets no restart button, so the address is
  // looked for first to show that the page was really built.
  open(kServerSettingsPageRoute, MakeServerSettingsPage(norway([](ActiveServiceFields& f) {
         f.access = "external";
         f.billingMode = "external_justhost";
       })));
  EXPECT_NE(driver->find("ipv4"), nullptr);
  EXPECT_EQ(driver->find("restart-vpn-button"), nullptr);
  EXPECT_GT(shoot("server_settings_external.png", kServerSettingsScreenshotText, 40), 0.001);
}

}  // namespace
}  // namespace quelvo
