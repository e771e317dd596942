// The redeploy and delete operations of the server settings page in a 400 x 720 window: saves
// server_settings_redeploy_applying.png, server_settings_delete_dialog.png,
// server_settings_delete_dialog_ru.png and server_settings_upgrade_sheet.png in the build folder.
// The backend calls answer through the operations' seams.
#include <gtest/gtest.h>

#include "localization/translations.h"
#include "pages/settings/server_operation_seams.h"
#include "pages/settings/server_settings_page.h"
#include "pages/settings/server_settings_seams.h"
#include "services/my_vpn/my_vpn.h"
#include "support/screen_shots.h"
#include "widgets/scroll_notifications.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;
constexpr uint32_t kServerOperationsScreenshotText = 0xFFFFFFFF;

// The defaults describe an own service that passes the delete guard. A fill callback runs after
// them and before the fields move into the const service, so it can override any default, and an
// empty callback is skipped.
ActiveServicePtr serverOperationsScreenshotOslo(
    std::function<void(ActiveServiceFields&)> fill = {}) {
  ActiveServiceFields f;
  f.id = "4127";
  f.location = "Oslo";
  f.flag = "NO";
  f.countryNames = {{"en", "Norway"}, {"ru", "Норвегия"}};
  f.cityNames = {{"en", "Oslo"}, {"ru", "Осло"}};
  f.ipv4 = "185.21.4.17";
  f.dateRenews = "2031-05-01T00:00:00Z";
  if (fill) fill(f);
  return std::make_shared<const ActiveService>(ActiveService(std::move(f)));
}

// No status means no restart is under way, so the page opens with its operations idle.
Task<std::optional<RestartStatus>> serverOperationsScreenshotIdle(std::string) {
  co_return std::nullopt;
}
Task<DataOrFailure<Nothing>> redeployed(AccountRequestScope, OwnerTest, std::string) {
  co_return DataOrFailure<Nothing>::data();
}
// Each call reports the address family as still being applied. Paired with a redeploy that
// succeeds at once, this keeps a run in its applying state instead of letting it finish.
Task<DataOrFailure<IpFamilyPreference>> applying(std::string, AccountRequestScope, OwnerTest) {
  IpFamilyPreference p;
  p.ipFamilyApplying = true;
  co_return DataOrFailure<IpFamilyPreference>::data(p);
}

class ServerOperationScreens : public testing::ScreenTest {
 protected:
  // The seams are reset before they are replaced, so nothing set by an earlier test survives, and
  // they are in place before any page opens.
  void SetUp() override {
    ServerSettingsSeams::resetForTest();
    ServerOperationSeams::resetForTest();
    serverSettingsSeams().getRestartStatus.replace(serverOperationsScreenshotIdle);
    serverOperationSeams().redeployService.replace(redeployed);
    serverOperationSeams().getIpFamily.replace(applying);
    ScreenTest::SetUp();
  }
  void TearDown() override {
    // A redeploy still polling ends at its next check.
    ++MyVPN::state()._intentRevision;
    // The run has to end while its calls are still replaced, so the seams are put back only after
    // the loading mark is gone and the screen is closed.
    settleWithout("quick-redeploy-loading");
    ScreenTest::TearDown();
    // The locale is set through a static call and outlives the fixture. Without this line the
    // tests after the Russian one would draw Russian texts.
    Translations::setLocale(LocaleTag::parse("en"));
    ServerOperationSeams::resetForTest();
    ServerSettingsSeams::resetForTest();
  }
  void tapAndWait(const char* key) {
    // A failed ASSERT leaves only this helper. The test body that called it goes on to its next
    // line.
    ASSERT_TRUE(driver->tap(key)) << key;
    settle();
  }
  void openDeleteDialog(ActiveServicePtr service) {
    open(kServerSettingsPageRoute, MakeServerSettingsPage(std::move(service)));
    settle();
    // The delete section is the page's last: scroll it into the window first.
    Element* button = driver->find("delete-vpn-button");
    ASSERT_NE(button, nullptr);
    // The scroll runs as its own task, so the page must settle before the tap or the button may
    // still be outside the window.
    spawn(ensureVisible(*button, 0.5), "scroll to delete");
    settle();
    tapAndWait("delete-vpn-button");
    // The banner belongs to the guarded dialog. Finding it shows that the picture will be of that
    // dialog and not of a plain confirmation.
    ASSERT_NE(driver->find("delete-vpn-accidental-protection-banner"), nullptr);
  }
};

TEST_F(ServerOperationScreens, SavesARedeployApplying) {
  // At 1000 polls of 100 ms each the run lasts about 100 s, so it does not reach its limit while
  // the picture is taken.
  open(kServerSettingsPageRoute,
       make<ServerSettingsPage>(ServerSettingsPageArgs{.service = serverOperationsScreenshotOslo(),
                                                       .redeployPollLimit = 1000,
                                                       .redeployPollInterval = 100ms}));
  settle();
  // The split routing card above it can push the button below the window.
  Element* button = driver->find("quick-redeploy-button");
  ASSERT_NE(button, nullptr);
  spawn(ensureVisible(*button, 0.5), "scroll to redeploy");
  settle();
  tapAndWait("quick-redeploy-button");
  tapAndWait("quick-redeploy-confirm");
  EXPECT_NE(driver->find("quick-redeploy-status"), nullptr);
  EXPECT_GT(shoot("server_settings_redeploy_applying.png", kServerOperationsScreenshotText, 40),
            0.001);
}

TEST_F(ServerOperationScreens, SavesTheOwnServiceDeleteDialog) {
  openDeleteDialog(serverOperationsScreenshotOslo());
  EXPECT_GT(shoot("server_settings_delete_dialog.png", kServerOperationsScreenshotText, 40), 0.001);
}

TEST_F(ServerOperationScreens, SavesTheRussianDeleteDialog) {
  // The locale changes before the page is built, so the page and its dialog both read their texts
  // in Russian.
  Translations::setLocale(LocaleTag::parse("ru"));
  openDeleteDialog(serverOperationsScreenshotOslo([](ActiveServiceFields& f) { f.id = "4128"; }));
  EXPECT_GT(shoot("server_settings_delete_dialog_ru.png", kServerOperationsScreenshotText, 40),
            0.001);
}

TEST_F(ServerOperationScreens, SavesTheSharedToPersonalUpgradeSheet) {
  openDeleteDialog(serverOperationsScreenshotOslo([](ActiveServiceFields& f) {
    f.id = "4129";
    // The tier decides what the change-location choice opens: a shared service gets the upgrade
    // sheet in place of the page for moving it.
    f.vpnTier = "shared";
  }));
  tapAndWait("delete-vpn-change-location");
  EXPECT_NE(driver->find("shared-to-personal-upgrade-sheet"), nullptr);
  EXPECT_GT(shoot("server_settings_upgrade_sheet.png", kServerOperationsScreenshotText, 40), 0.001);
}

}  // namespace
}  // namespace quelvo
