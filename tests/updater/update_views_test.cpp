/*
 * Checks the update card and the settings tile by rendering them and looking up widgets by key or
 * translated text. The card tests build an UpdateState by hand and record the callbacks that taps
 * reach. The tile tests run the shared AppUpdater with a scripted environment, so a tap goes
 * through a check, an offer and a download before the tile is examined. Both use the fixture's
 * fake clock, so state changes show only after due work has run and a frame has been pumped.
 */
#include <gtest/gtest.h>

#include <deque>

#include "fake/fake_platform.h"
#include "localization/translations.h"
#include "services/update/app_updater.h"
#include "services/update/http_update_transport.h"
#include "services/update/update_cancel.h"
#include "services/update/update_download.h"
#include "testing/widget_tester.h"
#include "update_test_support.h"
#include "widgets/basic.h"
#include "widgets/home/update_available_banner.h"
#include "widgets/snack_bar.h"
#include "widgets/update/update_settings_tile.h"
#include "widgets/update/update_status_card.h"
#include "widgets/update/update_texts.h"

namespace quelvo {
namespace {

UpdateOffer updateViewsOfferOf(const std::string& v) {
  return {v, UpdateTarget::download, "https://site.test/download"};
}

// The offer and installsInApp are filled in for every phase, so a test sets only the fields that
// its own phase adds.
UpdateState stateIn(UpdatePhase phase) {
  UpdateState s;
  s.phase = phase;
  s.offer = updateViewsOfferOf("1.5.0+9");
  s.installsInApp = true;
  return s;
}

class UpdateViewsTest : public testing::UpdateTestBase {
 protected:
  // An empty currentVersion gets the same version that the fixture reports as running, so cases
  // can leave it out. The SnackBarHost around the card is what lets tests see the message shown
  // after a copy.
  void show(UpdateStatusCardOptions o) {
    if (o.currentVersion.empty()) o.currentVersion = "1.4.0+120";
    tester.pumpWidget(SnackBarHost(
        Align({.alignment = Alignment::topLeft(),
               .child = SizedBox({.width = 560, .child = updateStatusCard(std::move(o))})})));
    tester.pump();
  }
  // Every action appends its own word to calls, so comparing the whole vector proves which
  // handlers ran, in which order, and that no other did.
  UpdateStatusCardOptions allActions(UpdateState s) {
    UpdateStatusCardOptions o;
    o.state = std::move(s);
    o.onUpdate = [this] { calls.push_back("update"); };
    o.onCancel = [this] { calls.push_back("cancel"); };
    o.onRestart = [this] { calls.push_back("restart"); };
    o.onRetry = [this] { calls.push_back("retry"); };
    o.onClose = [this] { calls.push_back("close"); };
    o.onCopied = [this] { calls.push_back("copied"); };
    o.onOpenPackage = [this] { calls.push_back("open"); };
    return o;
  }

  // The tester shares the base fixture's clock, so frames and scheduled tasks move on the same
  // fake time. The clock is a base class member and therefore outlives the tester.
  WidgetTester tester{&clock};
  std::vector<std::string> calls;
};

TEST_F(UpdateViewsTest, TheCardShowsEachPhaseUnderItsKeyWithItsControls) {
  UpdateState failed = stateIn(UpdatePhase::failed);
  failed.failure = UpdateFailure(UpdateFailureKind::integrity, "sha256");
  // The title comes from the failed step, not from the failure kind: "download" leads to
  // update_error_download although the kind is integrity.
  failed.failedStep = "download";
  UpdateState downloading = stateIn(UpdatePhase::downloading);
  // 5 MiB of 10 MiB, so the card has a known total to show progress against.
  downloading.received = 5 << 20;
  downloading.total = 10 << 20;
  UpdateState installing = stateIn(UpdatePhase::installing);
  installing.vpnConnected = true;
  UpdateState other = stateIn(UpdatePhase::ready);
  // With this install method the ready card offers a restart; the Linux methods show a command
  // instead, as a later test checks.
  other.method = UpdateInstallMethod::innoSilent;
  other.vpnConnected = true;
  struct Case {
    UpdateState state;
    const char* key;
    std::vector<const char*> controls;
    // A null title leaves the text unchecked for that case; the key and the controls are still
    // checked.
    const char* title;
  } cases[] = {
      {stateIn(UpdatePhase::checking), "update-card-checking", {}, "update_settings_checking"},
      {stateIn(UpdatePhase::upToDate),
       "update-card-up-to-date",
       {"update-card-dismiss"},
       "update_up_to_date"},
      {stateIn(UpdatePhase::available),
       "update-card-available",
       {"update-card-update", "update-card-dismiss"},
       nullptr},
      {downloading,
       "update-card-downloading",
       {"update-card-progress", "update-card-cancel"},
       nullptr},
      {other,
       "update-card-ready",
       {"update-card-restart", "update-card-vpn-warning", "update-card-dismiss"},
       nullptr},
      {installing, "update-card-installing", {"update-card-progress"}, "update_installing"},
      {failed,
       "update-card-failed",
       {"update-card-retry", "update-card-dismiss"},
       "update_error_download"},
  };
  // Each pass replaces the card in the same tester, so a control left over from an earlier phase
  // has to disappear by itself.
  for (const auto& c : cases) {
    show(allActions(c.state));
    EXPECT_TRUE(tester.exists(Key("update-status-card"))) << c.key;
    EXPECT_TRUE(tester.exists(Key(c.key))) << c.key;
    for (const char* control : c.controls)
      EXPECT_TRUE(tester.exists(Key(control))) << c.key << " " << control;
    if (c.title) {
      EXPECT_TRUE(tester.exists(byText(tr(c.title)))) << c.key;
    }
  }
  // The loop ended on the failed card, so the installing one is shown again before looking for
  // what it must lack.
  show(allActions(installing));
  EXPECT_FALSE(tester.exists(Key("update-card-dismiss")));  // installing has no close button
  EXPECT_TRUE(tester.exists(byText(tr("update_ready_vpn"))));

  // The available title carries the offer's label; actions reach their handlers.
  show(allActions(stateIn(UpdatePhase::available)));
  // The offer is "1.5.0+9", but the title shows "1.5.0" without the build number.
  EXPECT_TRUE(tester.exists(byText(tr("update_available_title", {{"version", "1.5.0"}}))));
  tester.tap(Key("update-card-update"));
  tester.tap(Key("update-card-dismiss"));
  EXPECT_EQ(calls, (std::vector<std::string>{"update", "close"}));

  // Without actions their controls go; idle draws nothing.
  show({.state = stateIn(UpdatePhase::available)});
  // The options carry no callbacks here, and a control without its callback is left out rather
  // than drawn disabled.
  EXPECT_FALSE(tester.exists(Key("update-card-update")));
  EXPECT_FALSE(tester.exists(Key("update-card-dismiss")));
  show({.state = UpdateState{}});
  EXPECT_FALSE(tester.exists(Key("update-status-card")));
}

TEST_F(UpdateViewsTest, DownloadTextsNeverRoundUpAndSizesSwitchAtOneHundredMegabytes) {
  UpdateState s = stateIn(UpdatePhase::downloading);
  // 99.9 percent is cut down to 99, so 100 is not shown while bytes are still to come.
  s.received = 999;
  s.total = 1000;
  EXPECT_EQ(updatePercent(s), 99);
  // In floating point 0.29 * 100 is slightly below 29, and cutting it off would give 28. This case
  // holds the calculation to the exact whole percent.
  s.received = 29;
  s.total = 100;
  EXPECT_EQ(updatePercent(s), 29);
  show(allActions(s));
  EXPECT_TRUE(tester.exists(
      byText(tr("update_downloading_progress",
                {{"percent", "29"}, {"done", updateMb(29)}, {"total", updateMb(100)}}))));
  // A total of 0 stands for a size not yet known. The card then shows the starting text, and the
  // percentage must be 0 instead of coming from a division by zero.
  s.total = 0;
  show(allActions(s));
  EXPECT_TRUE(tester.exists(byText(tr("update_downloading_starting"))));
  EXPECT_EQ(updatePercent(s), 0);

  // A megabyte is 1,048,576 bytes here, so 104,857,600 is exactly 100 and drops its decimal. One
  // byte less still takes the one-decimal form and rounds to "100.0", which shows that the switch
  // looks at the bytes and not at the rounded number. 12,897,485 bytes come to about 12.3.
  struct Case {
    int64_t bytes;
    const char* value;
  } sizes[] = {{104'857'600, "100"},
               {104'857'599, "100.0"},
               {12'897'485, "12.3"},
               {146'800'640, "140"},
               {0, "0.0"}};
  for (const auto& c : sizes)
    EXPECT_EQ(updateMb(c.bytes), tr("update_mb", {{"value", c.value}})) << c.bytes;
}

TEST_F(UpdateViewsTest, FailureTextsFollowTheStepAndTheKind) {
  // The title depends on the step and the text on the failure. Within the install kind the detail
  // matters too: "uac_declined" has its own text, while "xdg_open" gets the general one. With
  // neither step nor failure, the download title and the network text are used.
  struct Case {
    std::optional<std::string> step;
    std::optional<UpdateFailure> failure;
    const char *title, *text;
  } cases[] = {
      {"check", UpdateFailure(UpdateFailureKind::network, "check"), "update_error_check",
       "update_error_network"},
      {"download", UpdateFailure(UpdateFailureKind::integrity, "size"), "update_error_download",
       "update_error_integrity"},
      {"download", UpdateFailure(UpdateFailureKind::disk, "write"), "update_error_download",
       "update_error_disk"},
      {"install", UpdateFailure(UpdateFailureKind::install, "xdg_open"), "update_error_install",
       "update_error_install"},
      {"install", UpdateFailure(UpdateFailureKind::install, "uac_declined"), "update_error_install",
       "update_error_uac"},
      {std::nullopt, std::nullopt, "update_error_download", "update_error_network"},
  };
  for (const auto& c : cases) {
    UpdateState s;
    s.failedStep = c.step;
    s.failure = c.failure;
    EXPECT_EQ(updateFailureTitle(s), tr(c.title));
    EXPECT_EQ(updateFailureText(s.failure), tr(c.text));
  }
  // The build number moves into brackets only when both sides of the plus sign are present; "+120"
  // and "1.4.0+" come back unchanged.
  EXPECT_EQ(updateVersionLabel("1.4.0+120"), "1.4.0 (120)");
  EXPECT_EQ(updateVersionLabel("+120"), "+120");
  EXPECT_EQ(updateVersionLabel("1.4.0+"), "1.4.0+");
}

TEST_F(UpdateViewsTest, TheLinuxReadyCardOffersTheCommandToCopy) {
  // Supplies the clipboard that the copy button writes to, so the copied text can be read back
  // below.
  fake::FakePlatform platform;
  UpdateState repo = stateIn(UpdatePhase::ready);
  repo.method = UpdateInstallMethod::linuxRepoCommand;
  repo.linuxCommand = "sudo dnf upgrade --refresh quelvovpn-desktop";
  show(allActions(repo));
  EXPECT_TRUE(tester.exists(Key("update-card-linux")));
  EXPECT_EQ(tester.textOf(Key("update-linux-command")), *repo.linuxCommand);
  EXPECT_TRUE(tester.exists(Key("update-linux-copy")));
  // A repository command has no package file to open, so the open button belongs to the
  // linuxPackage method alone.
  EXPECT_FALSE(tester.exists(Key("update-linux-open")));
  tester.tap(Key("update-linux-copy"));
  tester.pump();
  // The clipboard must hold the command exactly as displayed, since the user pastes it into a
  // terminal.
  EXPECT_EQ(platform.clipboard->text, *repo.linuxCommand);
  EXPECT_EQ(calls, (std::vector<std::string>{"copied"}));
  EXPECT_TRUE(tester.exists(byText(tr("update_linux_copied"))));

  UpdateState package = repo;
  package.method = UpdateInstallMethod::linuxPackage;
  package.linuxCommand = "sudo apt install '/tmp/a.deb'";
  // This replaces the repository card. calls still holds "copied" from before, which is why only
  // its last entry is compared.
  show(allActions(package));
  tester.tap(Key("update-linux-open"));
  EXPECT_EQ(calls.back(), "open");
}

TEST_F(UpdateViewsTest, CopyingWithoutAClipboardStillRecordsAndTells) {
  // No FakePlatform is created in this test, yet the tap must still reach onCopied and show the
  // snack bar.
  UpdateState s = stateIn(UpdatePhase::ready);
  s.method = UpdateInstallMethod::linuxRepoCommand;
  s.linuxCommand = "cmd";
  show(allActions(s));
  tester.tap(Key("update-linux-copy"));
  tester.pump();
  EXPECT_EQ(calls, (std::vector<std::string>{"copied"}));
  EXPECT_TRUE(tester.exists(byText(tr("update_linux_copied"))));
}

// Puts the tile on top of a real AppUpdater whose environment is replaced. Tests steer it through
// results, pendingCheck and install, then read the phase from updater() and the texts from the
// widget tree.
class UpdateTileTest : public UpdateViewsTest {
 protected:
  UpdateTileTest() {
    UpdaterEnvironment e = UpdaterEnvironment::defaults();
    e.check = [this](bool) {
      // Queued results answer at once, in order. With an empty queue the check waits on
      // pendingCheck, which holds the updater in the checking phase until the test completes it.
      if (!results.empty()) {
        // Copied before the pop, because pop_front destroys the element that front refers to.
        auto r = results.front();
        results.pop_front();
        return readyTask(r);
      }
      return pendingCheck.future();
    };
    // Read at each call, so a test can switch the kind of installation after the fixture is built.
    e.linuxInstall = [this] { return readyTask(install); };
    e.clientVersion = [this] { return readyTask(std::string(running)); };
    e.downloader = std::make_shared<UpdateDownloader>(
        std::make_shared<HangingTransport>(), [] { return std::string("/nonexistent"); },
        [](std::string_view, std::string_view) { return false; });
    e.sendEvent = [](const std::string&, const nlohmann::json&) {};
    // The instance is replaced before the tile is built, so the tile is never shown over an
    // updater left by another test.
    AppUpdater::resetInstanceForTest(std::move(e));
    tester.pumpWidget(
        SnackBarHost(Align({.alignment = Alignment::topLeft(),
                            .child = SizedBox({.width = 600, .child = updateSettingsTile()})})));
    pump();
  }
  ~UpdateTileTest() override {
    // The tile is taken down before its updater is replaced. Both steps run in the destructor's
    // body, while the members that the environment's lambdas capture still exist.
    tester.pumpWidget(SizedBox(0, 0));
    AppUpdater::resetInstanceForTest();
  }
  // getBytes returns a future that is not completed anywhere, so a download that needs its
  // manifest stays in the downloading phase. download itself finishes at once without writing
  // anything.
  struct HangingTransport : UpdateTransport {
    Completer<std::string> never;
    Task<std::string> getBytes(std::string) override { return never.future(); }
    Task<void> download(std::string, std::string, UpdateCancel, int64_t,
                        std::function<void(int64_t)>) override {
      return readyTask();
    }
  };
  // The updater's hooks answer at once; only its digest of a download runs on a worker thread.
  // Without real I/O on its way, due work and a frame are enough.
  void pump() {
    clock.runUntilIdle();
    tester.pump();
  }
  // Real I/O, due work and frames until the condition holds.
  bool pumpUntil(const std::function<bool()>& done) {
    return runMainLoopUntil([&] {
      pump();
      return done();
    });
  }
  bool shows(const std::string& text) { return tester.exists(byText(text)); }
  AppUpdater& updater() { return AppUpdater::instance(); }

  std::deque<UpdateCheckResult> results;
  Completer<UpdateCheckResult> pendingCheck;
  // The flag tells whether the package repository is configured: true leads to a command to copy,
  // false to a download.
  std::optional<LinuxInstallInfo> install = LinuxInstallInfo{LinuxPackage::deb, true};
};

TEST_F(UpdateTileTest, SubtitleAndTrailingFollowThePhase) {
  EXPECT_TRUE(shows(tr("update_settings_version", {{"version", "1.4.0 (120)"}})));
  EXPECT_EQ(tester.textOf(Key("settings-update-badge")),
            "1.4.0 · " + tr("settings_badge_up_to_date"));

  // A tap checks (manual); while checking a tap starts nothing.
  tester.tap(Key("settings-check-updates"));
  pump();
  // results is empty, so this check is the one waiting on pendingCheck.
  EXPECT_EQ(updater().value().phase, UpdatePhase::checking);
  EXPECT_EQ(updater().value().trigger, UpdateTrigger::manual);
  EXPECT_TRUE(shows(tr("update_settings_checking")));
  EXPECT_TRUE(tester.exists(Key("settings-update-spinner")));
  // The first flag tells whether the check succeeded. Without an offer, true means up to date and
  // false means failure, as the retry test shows.
  pendingCheck.complete(UpdateCheckResult{updateViewsOfferOf("1.5.0"), true, true});
  pump();
  EXPECT_TRUE(shows(tr("update_available_title", {{"version", "1.5.0"}})));
  ASSERT_TRUE(tester.exists(Key("settings-update-now")));

  // The update action downloads; the repository is configured, so the command card follows.
  tester.tap(Key("settings-update-now"));
  // Waiting for failed as well ends the loop at once when the update goes wrong, and the check
  // below then names the phase.
  ASSERT_TRUE(pumpUntil([&] {
    const UpdatePhase p = updater().value().phase;
    return p == UpdatePhase::ready || p == UpdatePhase::failed;
  }));
  EXPECT_EQ(updater().value().phase, UpdatePhase::ready);
  EXPECT_TRUE(shows(tr("update_linux_title", {{"version", "1.5.0"}})));
  EXPECT_TRUE(tester.exists(Key("update-card-linux")));
  EXPECT_FALSE(tester.exists(Key("update-linux-open")));

  // The card under the tile records the copy and tells so in the page's snack bar.
  tester.tap(Key("update-linux-copy"));
  tester.pump();
  EXPECT_TRUE(tester.exists(byText(tr("update_linux_copied"))));
}

TEST_F(UpdateTileTest, AnOfferTheClientCannotInstallOpensAsTheHomeCardDoes) {
  fake::FakePlatform platform;
  // Every launch is refused, so the fallback address is tried too and both appear in launched, in
  // order.
  platform.urls->answer = false;
  results = {UpdateCheckResult{
      UpdateOffer{"1.5.0", UpdateTarget::testFlight, "https://beta.example/join"}, true, true}};
  tester.tap(Key("settings-check-updates"));
  pump();
  ASSERT_EQ(updater().value().phase, UpdatePhase::available);
  // The TestFlight target makes the offer one that the app cannot install, so the same button
  // opens a link instead of downloading.
  ASSERT_FALSE(updater().value().installsInApp);
  tester.tap(Key("settings-update-now"));
  pump();
  // A TestFlight link that does not open falls back to the public page.
  EXPECT_EQ(platform.urls->launched,
            (std::vector<std::string>{"https://beta.example/join", kTestFlightPage}));
}

TEST_F(UpdateTileTest, FailuresOfferRetryAndDownloadsIgnoreTaps) {
  results = {UpdateCheckResult{std::nullopt, false, true}};
  tester.tap(Key("settings-check-updates"));
  pump();
  EXPECT_TRUE(shows(tr("update_error_check") + " · " + tr("update_error_network")));
  ASSERT_TRUE(tester.exists(Key("settings-update-retry")));

  // The next answer has to be queued before the tap; otherwise the retry would wait on
  // pendingCheck.
  results = {UpdateCheckResult{std::nullopt, true, true}};
  tester.tap(Key("settings-update-retry"));
  pump();
  EXPECT_TRUE(shows(tr("update_up_to_date") + " · 1.4.0 (120)"));

  // A download that waits for its manifest: the tile shows 0 % and a tap starts nothing.
  install = LinuxInstallInfo{LinuxPackage::deb, false};
  results = {UpdateCheckResult{updateViewsOfferOf("1.5.0"), true, true}};
  tester.tap(Key("settings-check-updates"));
  pump();
  tester.tap(Key("settings-update-now"));
  pump();
  ASSERT_EQ(updater().value().phase, UpdatePhase::downloading);
  EXPECT_TRUE(shows(tr("update_settings_downloading", {{"percent", "0"}})));
  EXPECT_TRUE(tester.exists(Key("settings-update-progress")));
  // A copy of the whole state, so the comparison below notices a change in any field that equality
  // covers, not just a new phase.
  const auto before = updater().value();
  tester.tap(Key("settings-check-updates"));
  pump();
  EXPECT_EQ(updater().value(), before);
}

}  // namespace
}  // namespace quelvo
