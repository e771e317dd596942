// The entry's and the start steps' order, limits, step names and boot report on the fake clock.
#include <gmock/gmock.h>

#include "localization/translations.h"
#include "startup/startup_fixture.h"

namespace quelvo::startup_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

class StartupSequence : public StartupFixture {};

TEST_F(StartupSequence, EntryAndStartStepsCallTheirNeighboursInOrder) {
  start({"--quelvo-login"});
  advance(std::chrono::milliseconds(100));
  EXPECT_EQ(startupStepName(), "done");
  const std::vector<std::string> expected{
      // entry: installs, then the awaited restores and the started selections
      "ReconnectHoldHttpOverrides::install", "ClientDiagnostics::installLifecycleTracking",
      "AtomicPrefsStore::install", "MyAPI::installSession", "AppLifecycle::setExitHandler",
      "ConnectionEvents::installErrorHooks", "TlsTrustAnchors::installIntoDefaultContext",
      "NopayBoot::install", "PrefsRepair::ensureReadable", "ApiEndpoint::restore",
      "ApiEndpoint::select", "SiteEndpoint::restore", "SiteEndpoint::serverBaseSource",
      "SiteEndpoint::select", "Translations::init", "ClientIdentity::load",
      "MyAPI::applyClientIdentity", "LinuxDaemonVPNProtocol::refreshDaemonProtocols",
      // start steps behind the gate
      "MyAPI::restoreSession", "MyAPI::settleKestrixAlwaysOnForgetDebt",
      "TrialOfferAnalytics::recordAppOpen", "NetworkWakeWatch::events", "ApiBackoff::changes",
      "NetworkWakeWatch::start", "TunnelNetworkCheck::reportWhileClosed",
      "VpnConnectionHistory::load", "PairSelectionMigration::load",
      "ActiveServicesCacheService::prime", "MyVPN::loadPreferredProtocol",
      "KillSwitchSettings::syncFromNative", "MyAPI::healthCheck", "MyAPI::refreshToken",
      "SpeedTestScheduler::install", "LocalNotifier::init", "PushRegistrar::registerIfSignedIn",
      "AppUpdater::start", "ServiceRenewalAction::restore", "ChangeIpAction::restore",
      "VpnOpenAction::restore", "ShareLinks::start", "ShareLinks::initialLinkHandled",
      "ReferralLinks::matchDeferredOnce"};
  EXPECT_THAT(callsThrough("ReferralLinks::matchDeferredOnce"), ElementsAreArray(expected));
  EXPECT_EQ(desktopLaunchArgs(), std::vector<std::string>{"--quelvo-login"});
  EXPECT_TRUE(FoldRegions::started());
  // The root object came up after the gate: its tray start waits for its first frame.
  EXPECT_EQ(callCount("DesktopTray::initialize"), 1u);
  EXPECT_EQ(reportsAt("startup_boot"), 0u);  // nothing failed
}

// Three bounded steps that never end cost 4 s each, and the start still ends before the gate's
// 18 s stuck limit, with each step named while it runs.
TEST_F(StartupSequence, HangingBoundedStepsEndTheStartAfterAboutTwelveSeconds) {
  auto& s = startupSeams();
  s.restoreSession.replace([] { return hang(); });
  s.loadConnectionHistory.replace([] { return hang(); });
  s.initNotifier.replace([](NotificationTapHandler, NotificationReadiness) { return hang(); });
  start();
  std::vector<std::pair<int64_t, std::string>> steps;
  const MonoTime t0 = clock.now();
  for (int i = 0; i < 200 && startupStepName() != "done"; ++i) {
    if (steps.empty() || steps.back().second != startupStepName())
      steps.emplace_back(
          std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - t0).count(),
          startupStepName());
    advance(std::chrono::milliseconds(100));
  }
  const auto ended =
      std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - t0).count();
  EXPECT_EQ(startupStepName(), "done");
  EXPECT_GE(ended, 12000);
  EXPECT_LE(ended, 12200);
  ASSERT_GE(steps.size(), 3u);
  EXPECT_EQ(steps[0].second, "session restore");
  EXPECT_EQ(steps[1].second, "vpn list cache");
  EXPECT_NEAR(static_cast<double>(steps[1].first), 4000, 150);
  EXPECT_EQ(steps.back().second, "notifications");
  EXPECT_EQ(reportsAt("startup_gate"), 0u);  // never stuck
  advance(std::chrono::milliseconds(100));
  EXPECT_TRUE(tester.exists(Key("home-view")));
}

TEST_F(StartupSequence, StepNameEndsAsDoneWhenStepsFail) {
  auto& s = startupSeams();
  s.restoreSession.replace([]() -> Task<void> { throw std::runtime_error("keyring gone"); });
  s.syncKillSwitchFromNative.replace([]() -> Task<void> { throw std::runtime_error("no flag"); });
  start();
  advance(std::chrono::milliseconds(100));
  EXPECT_EQ(startupStepName(), "done");
  EXPECT_EQ(callCount("LocalNotifier::init"), 1u);
}

Task<void> failTranslations() {
  throw TranslationsLoadError("no English texts");
  co_return;
}
Task<std::optional<std::string>> resetNote() {
  co_return std::string("prefs_reset: FormatException");
}

// The boot report: one "startup_boot" event after the session restore, or none.
TEST_F(StartupSequence, BootReportCarriesTheRepairNoteAndTheTranslationFailureOnce) {
  struct Case {
    const char* name;
    bool repairNote;
    int translations;  // 0 ok, 1 throws, 2 hangs
    std::optional<std::string> message;
  };
  const std::vector<Case> cases{
      {"nothing failed", false, 0, std::nullopt},
      {"translations throw", false, 1, "startup_boot localization: TranslationsLoadError"},
      {"note and translation time-out", true, 2,
       "startup_boot prefs_reset: FormatException; localization: TimeoutException"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    auto& s = startupSeams();
    if (c.repairNote) s.prefsRepair.replace([] { return resetNote(); });
    if (c.translations == 1) s.translationsInit.replace([] { return failTranslations(); });
    if (c.translations == 2) s.translationsInit.replace([] { return hang(); });
    start();
    advance(std::chrono::seconds(4));
    EXPECT_EQ(startupStepName(), "done");
    ASSERT_EQ(reportsAt("startup_boot"), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(reports[0].message, *c.message);
      // Reported after the session restore, which runs first behind the gate.
      auto calls = StartupSeams::calls();
      auto restore = std::find(calls.begin(), calls.end(), "MyAPI::restoreSession");
      auto report = std::find(calls.begin(), calls.end(), "ConnectionEvents::appError");
      EXPECT_LT(restore, report);
      // The interface starts in the platform's language.
      EXPECT_TRUE(startLanguage().has_value());
    }
    tester.pumpWidget(nullptr);
  }
}

// A restore of the entry that hangs is bounded like a start step: the entry goes on, the gate
// comes up, and the boot report names the restore.
TEST_F(StartupSequence, HangingRestoresBeforeTheGateAreBoundedAndReportedByName) {
  auto& s = startupSeams();
  s.prefsRepair.replace([]() -> Task<std::optional<std::string>> {
    co_await hang();
    co_return std::nullopt;
  });
  s.apiEndpointRestore.replace([] { return hang(); });
  s.siteEndpointRestore.replace(
      []() -> Task<void> { throw std::runtime_error("prefs unreadable"); });
  start();
  advance(std::chrono::seconds(4));
  EXPECT_FALSE(tester.exists(Key("startup-splash")));  // still waiting for the endpoint restore
  advance(std::chrono::seconds(4));
  advance(std::chrono::milliseconds(100));
  EXPECT_EQ(startupStepName(), "done");
  EXPECT_EQ(callCount("ApiEndpoint::select"), 1u);
  ASSERT_EQ(reportsAt("startup_boot"), 1u);
  EXPECT_EQ(reports[0].message,
            "startup_boot prefs repair: TimeoutException; api endpoint restore: TimeoutException; "
            "site endpoint restore: runtime_error");
}

TEST_F(StartupSequence, TelevisionStartSkipsTheUpdaterAndDoesNotWaitForNotifications) {
  auto& s = startupSeams();
  s.initNotifier.replace([](NotificationTapHandler, NotificationReadiness) { return hang(); });
  start({"--television"});
  advance(std::chrono::milliseconds(100));
  EXPECT_TRUE(TvDevice::active());
  EXPECT_EQ(startupStepName(), "done");  // not held by the notifications
  EXPECT_EQ(callCount("AppUpdater::start"), 0u);
  EXPECT_EQ(callCount("LocalNotifier::init"), 1u);
}

TEST_F(StartupSequence, NetworkEventsResetTheBackoffByKind) {
  static std::function<void(NetworkWakeKind)> publish;
  std::vector<std::string> resets;
  auto& s = startupSeams();
  s.listenNetworkWake.replace([](std::function<void(NetworkWakeKind)> fn) {
    publish = std::move(fn);
    return Subscription();
  });
  s.resetApiBackoff.replace([&resets](std::string reason) { resets.push_back(reason); });
  start();
  advance(std::chrono::milliseconds(100));
  ASSERT_TRUE(publish);
  publish(NetworkWakeKind::wake);
  publish(NetworkWakeKind::networkChange);
  EXPECT_THAT(resets, ElementsAre("wake", "network_change"));
  publish = nullptr;
}

}  // namespace
}  // namespace quelvo::startup_test
