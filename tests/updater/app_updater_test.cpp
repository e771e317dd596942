/*
 * Drives the app updater through its phases: a check finds an offer, a download follows the signed
 * manifest, and the package or a command is then ready to install. The fixture replaces the
 * updater's environment with callbacks that read its own fields, while manifest, package and
 * signature go through the real downloader against a local fake distribution. Each state and event
 * is recorded, so tests can look at the order as well as the end. Timers run on a fake clock, and
 * records that outlive an updater are kept in the test preferences.
 */
#include "services/update/app_updater.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "fake/fake_platform.h"
#include "fake_update_dist.h"
#include "fakes/fake_daemon.h"
#include "foundation/json_util.h"
#include "gpg_key.h"
#include "services/my_vpn/daemon_client.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/my_vpn/my_vpn.h"
#include "services/update/http_update_transport.h"
#include "services/update/release_key.h"
#include "services/update/release_signature.h"
#include "services/update/update_download.h"
#include "services/update/update_installer.h"
#include "services/update_check/update_process_runner.h"
#include "support/counting_http_overrides.h"
#include "update_test_support.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::DistHost;
using testing::GpgKey;

const std::string kDeb = "quelvovpn-desktop_amd64.deb";
const std::string kRpm = "quelvovpn-desktop_x86_64.rpm";

UpdateOffer offerOf(const std::string& version) {
  return {version, UpdateTarget::download, "https://site.test/download"};
}
UpdateCheckResult offering(const std::string& version) { return {offerOf(version), true, true}; }
// The three results without an offer differ in their two flags. A false second flag makes the
// check count as failed; a false third one still shows as up to date but is reported as
// unsupported.
const UpdateCheckResult kUpToDate{std::nullopt, true, true};
const UpdateCheckResult kUnsupported{std::nullopt, true, false};
const UpdateCheckResult kUnreadable{std::nullopt, false, true};

struct Event {
  std::string name;
  json properties;
};

// A test sets the fields it needs, calls make() and then acts on the updater. Most fields are read
// by callbacks when the updater asks, so they may also be changed later; transport and
// controllerTunnel are read in make() and must be set before it.
class AppUpdaterTest : public testing::UpdateTestBase {
 protected:
  AppUpdaterTest() {
    UpdateDistribution::overrideForTest(dist.distribution());
    // The exit status is looked up at each run, so a test can let the opener refuse once and
    // succeed on the retry.
    platform.processes->programs["xdg-open"] = [this](const ProcessRequest&) {
      ProcessResult r;
      r.exited = true;
      r.exitStatus = xdgOpenExit;
      return r;
    };
  }
  // The updater's callbacks read members of this fixture, so it is dropped while they all still
  // exist.
  ~AppUpdaterTest() override { updater.reset(); }

  // May be called again within a test. The new updater replaces the old one, as after a restart of
  // the app, while events, results and preferences stay. References to the earlier updater are
  // invalid from then on.
  AppUpdater& make() {
    UpdaterEnvironment e = UpdaterEnvironment::defaults();
    e.check = [this](bool force) {
      forces.push_back(force);
      UpdateCheckResult r = results.empty() ? kUpToDate : results.front();
      // The last result stays in the queue and answers every further check, so one entry is enough
      // for a test that checks several times. An empty queue means up to date.
      if (results.size() > 1) results.pop_front();
      return readyTask(r);
    };
    // The transport is taken here, so a test that puts a stepped one in its place must do so
    // before calling make().
    e.downloader = std::make_shared<UpdateDownloader>(
        transport, [this] { return updates.file("updates"); }, ReleaseSignature::verify);
    e.linuxInstall = [this] { return readyTask(install); };
    // With controllerTunnel set, this and the change listener below keep their defaults, and the
    // flag comes from the real tunnel controller.
    if (!controllerTunnel) e.tunnelUp = [this] { return readyTask(tunnelUp); };
    e.clientVersion = [this] { return readyTask(std::string(running)); };
    e.preferMirror = [] { return false; };
    e.sendEvent = [this](const std::string& n, const json& p) { events.push_back({n, p}); };
    if (!controllerTunnel) {
      e.tunnelChanges = [this](std::function<void()> fn) {
        return tunnelChanges.addListener(std::move(fn));
      };
    }
    updater = std::make_unique<AppUpdater>(std::move(e));
    // Records every announced state, including short ones such as checking that are gone again
    // when a call returns.
    subscription = updater->state().addListener([this] { states.push_back(updater->value()); });
    return *updater;
  }
  void settle() {
    ASSERT_TRUE(testing::settledWithoutTime(clock, http)) << "the updater did not come to rest";
  }
  std::vector<Event> named(const std::string& name) const {
    std::vector<Event> out;
    for (const auto& e : events) {
      if (e.name == name) out.push_back(e);
    }
    return out;
  }
  UpdatePhase phase() const { return updater->value().phase; }
  // A signed manifest with one package of that version.
  ReleaseFile publish(const std::string& version, const std::string& key = kDeb,
                      size_t size = 300 * 1024) {
    // The body is kept so that tests can compare the downloaded file and the reported size with
    // what was published.
    packageBody = testing::packageBytes(size);
    json entry = dist.publishPackage(key, version, packageBody);
    // Signed with the shared test key, which the trust field makes the accepted release key. The
    // manifest holds just this one entry, so publishing for another package format leaves the
    // default one without a match.
    dist.publishManifest({{"files", {entry}}}, &GpgKey::shared());
    return *ReleaseFile::tryParse(entry);
  }
  size_t packageRequests() {
    size_t n = 0;
    // Looks for .deb in the path, so requests for the manifest are not counted.
    for (auto& r : dist.server().requests()) n += r.fullPath.find(".deb") != std::string::npos;
    return n;
  }
  // Available with an offer found by a check of that trigger.
  void offer(const std::string& version, UpdateTrigger trigger = UpdateTrigger::manual) {
    // Replaces whatever was queued, and being the only entry this offer also answers the checks
    // that follow.
    results = {offering(version)};
    await(updater->check(trigger));
    ASSERT_EQ(phase(), UpdatePhase::available);
  }

  // Before the update transport's client takes its default transport.
  testing::ScopedCountingHttp http;
  testing::FakeUpdateDist dist;
  testing::TempTree updates;
  fake::FakePlatform platform;
  ReleaseKeyOverride trust{GpgKey::shared().releaseKey()};
  std::shared_ptr<UpdateTransport> transport = std::make_shared<HttpUpdateTransport>();
  std::deque<UpdateCheckResult> results;
  std::vector<bool> forces;
  // By default a Debian installation without a configured repository, so a download really fetches
  // a package.
  std::optional<LinuxInstallInfo> install = LinuxInstallInfo{LinuxPackage::deb, false};
  bool tunnelUp = false;
  bool controllerTunnel = false;  // the defaults: the tunnel controller over a daemon
  int xdgOpenExit = 0;
  ChangeNotifier tunnelChanges;
  std::vector<Event> events;
  std::vector<UpdateState> states;
  std::string packageBody;
  std::unique_ptr<AppUpdater> updater;
  Subscription subscription;
};

TEST_F(AppUpdaterTest, TheScheduleChecksAfterEightSecondsThenEveryFourHours) {
  auto& u = make();
  u.start();
  // The second start must not set up a second schedule; otherwise two checks would have run after
  // 8 s.
  u.start();
  clock.advance(7999ms);
  EXPECT_TRUE(forces.empty());
  clock.advance(1ms);
  settle();
  EXPECT_EQ(forces, std::vector<bool>{true});
  // The interval is counted from the first check. One second before its end there is still one
  // check, and the next second brings the second.
  clock.advance(kUpdateCheckInterval - 1s);
  settle();
  EXPECT_EQ(forces.size(), 1u);
  clock.advance(1s);
  settle();
  EXPECT_EQ(forces, (std::vector<bool>{true, true}));
  EXPECT_EQ(phase(), UpdatePhase::idle);  // automatic checks that find nothing show nothing
  EXPECT_TRUE(named("update_check_started").empty());
}

TEST_F(AppUpdaterTest,
       TheFirstScheduledStepDoesNothingAfterAnEarlierCheckAndNothingRunsWhenDisabled) {
  auto& u = make();
  u.start();
  // This check comes before the 8 s are over. The scheduled step then finds that a check has
  // already been made and adds none, so the count stays at one.
  await(u.check(UpdateTrigger::manual));
  clock.advance(8s);
  settle();
  EXPECT_EQ(forces, std::vector<bool>{true});

  // This replaces the updater that u refers to, so the rest of the test goes through the updater
  // field.
  make();
  TestModeSwitch::Force off(updateCheckSwitch, false);
  forces.clear();
  updater->start();
  // Long enough for the first step and for a full interval, so neither part of the schedule can
  // have started.
  clock.advance(kUpdateCheckInterval * 2);
  settle();
  EXPECT_TRUE(forces.empty());
}

TEST_F(AppUpdaterTest, CheckOutcomesByTrigger) {
  auto& u = make();
  // A menu check that finds nothing returns to idle after 6 s; a manual one stays.
  results = {kUpToDate};
  // The trigger decides how long the outcome stays: after a menu check the message is gone at 6000
  // ms, while after a manual check it is still there a minute later.
  await(u.check(UpdateTrigger::menu));
  EXPECT_EQ(phase(), UpdatePhase::upToDate);
  clock.advance(5999ms);
  EXPECT_EQ(phase(), UpdatePhase::upToDate);
  clock.advance(1ms);
  EXPECT_EQ(phase(), UpdatePhase::idle);
  await(u.check(UpdateTrigger::manual));
  clock.advance(1min);
  EXPECT_EQ(phase(), UpdatePhase::upToDate);
  EXPECT_EQ(forces, (std::vector<bool>{true, true}));

  // Unsupported shows as up to date and says so in the event.
  results = {kUnsupported};
  await(u.check(UpdateTrigger::manual));
  EXPECT_EQ(phase(), UpdatePhase::upToDate);
  EXPECT_EQ(named("update_check_finished").back().properties["result"], "unsupported");

  // An interactive failure is shown; checking was announced first.
  results = {kUnreadable};
  await(u.check(UpdateTrigger::manual));
  EXPECT_EQ(phase(), UpdatePhase::failed);
  EXPECT_EQ(u.value().failedStep, "check");
  EXPECT_EQ(u.value().failure, UpdateFailure(UpdateFailureKind::network, "check"));
  // The last recorded state is the failure, so the one before it shows what was on screen while
  // the check ran.
  EXPECT_EQ(states.at(states.size() - 2).phase, UpdatePhase::checking);
  EXPECT_EQ(named("update_check_started").back().properties,
            (json{{"trigger", "manual"}, {"platform", "linux"}}));

  // An automatic failure leaves a failure on screen, and clears an offer.
  await(u.check(UpdateTrigger::autoCheck));
  EXPECT_EQ(phase(), UpdatePhase::failed);
  offer("1.5.0");
  results = {kUnreadable};
  await(u.check(UpdateTrigger::autoCheck));
  EXPECT_EQ(phase(), UpdatePhase::idle);
}

TEST_F(AppUpdaterTest, AutomaticChecksAnnounceAVersionOnceAndHonourDismissal) {
  auto& u = make();
  // Stored before the first check: the offer still becomes available but is marked as dismissed.
  await(UpdateCheck::dismiss("1.5.0"));
  results = {offering("1.5.0")};
  await(u.check(UpdateTrigger::autoCheck));
  EXPECT_EQ(phase(), UpdatePhase::available);
  EXPECT_TRUE(u.value().dismissed);
  EXPECT_TRUE(u.value().installsInApp);
  // The second automatic check finds the same version and sends no further event, so the count
  // below is one and not two.
  await(u.check(UpdateTrigger::autoCheck));
  EXPECT_EQ(named("update_check_finished").size(), 1u);
  EXPECT_EQ(named("update_check_finished")[0].properties["version"], "1.5.0");
  EXPECT_TRUE(named("update_check_started").empty());

  // A check the user asked for shows the offer again despite the stored dismissal, and the state
  // takes over its trigger.
  await(u.check(UpdateTrigger::manual));
  EXPECT_FALSE(u.value().dismissed);
  EXPECT_EQ(u.value().trigger, UpdateTrigger::manual);

  // Dismissing stores the version; an automatic check for a failed offer of the same version
  // keeps the failure on screen.
  await(u.dismiss());
  EXPECT_TRUE(u.value().dismissed);
  EXPECT_EQ(prefs().getString(kUpdateDismissedPref), "1.5.0");
}

TEST_F(AppUpdaterTest, WithTheRepositoryConfiguredTheCommandIsReadyWithoutATransfer) {
  // The second value says that the package repository is configured. The package manager can then
  // fetch the update itself, so the updater reads neither manifest nor package and offers the
  // command alone.
  install = LinuxInstallInfo{LinuxPackage::rpm, true};
  auto& u = make();
  offer("1.5.0");
  EXPECT_TRUE(await(u.download()));
  EXPECT_EQ(phase(), UpdatePhase::ready);
  EXPECT_EQ(u.value().method, UpdateInstallMethod::linuxRepoCommand);
  EXPECT_EQ(u.value().linuxCommand, "sudo dnf upgrade --refresh quelvovpn-desktop");
  EXPECT_EQ(dist.requestCount(), 0u);
  EXPECT_EQ(named("update_download_finished").at(0).properties["method"], "linuxRepoCommand");
  // Installing runs nothing; copying is reported.
  await(u.restartToUpdate());
  EXPECT_TRUE(platform.processes->runs.empty());
  // Dismissed while ready, an interactive check shows it again without checking.
  await(u.dismiss());
  EXPECT_TRUE(u.value().dismissed);
  // The count is remembered to show that the ready state is brought back as it is, without asking
  // for a new result.
  const size_t checks = forces.size();
  await(u.check(UpdateTrigger::menu));
  EXPECT_EQ(phase(), UpdatePhase::ready);
  EXPECT_FALSE(u.value().dismissed);
  EXPECT_EQ(u.value().trigger, UpdateTrigger::menu);
  EXPECT_EQ(forces.size(), checks);
  u.linuxCommandCopied();
  settle();
  EXPECT_EQ(named("update_linux_action").at(0).properties["action"], "copy_command");
  EXPECT_EQ(named("update_linux_action").at(0).properties["method"], "linuxRepoCommand");
}

TEST_F(AppUpdaterTest, ADownloadFollowsTheSignedManifestAndOpensThePackage) {
  auto& u = make();
  // The manifest is newer than the offer: the download follows the signed file, so the version
  // becomes 1.6.0, while the page address is still that of the 1.5.0 offer.
  publish("1.6.0");
  offer("1.5.0");
  tunnelUp = true;
  EXPECT_TRUE(await(u.download()));
  settle();
  const UpdateState& s = u.value();
  ASSERT_EQ(s.phase, UpdatePhase::ready) << s.describe();
  EXPECT_EQ(s.offer->version, "1.6.0");  // the signed file is newer than the offer
  EXPECT_EQ(s.offer->uri, "https://site.test/download");
  EXPECT_EQ(s.method, UpdateInstallMethod::linuxPackage);
  ASSERT_TRUE(s.packagePath);
  // Compared byte for byte with the published body, since a ready state alone would not show that
  // the stored file is complete.
  EXPECT_EQ(testing::slurp(*s.packagePath), packageBody);
  EXPECT_EQ(s.linuxCommand, "sudo apt install '" + *s.packagePath + "'");
  EXPECT_TRUE(s.vpnConnected);
  auto finished = named("update_download_finished").at(0).properties;
  EXPECT_EQ(finished["source"], "bucket");
  EXPECT_EQ(finished["version"], "1.6.0");
  EXPECT_EQ(finished["bytes"], packageBody.size());
  EXPECT_EQ(finished["method"], "linuxPackage");
  EXPECT_EQ(finished["installed"], "1.4.0+120");

  // A second download while ready does nothing.
  EXPECT_TRUE(await(u.download()));
  EXPECT_EQ(packageRequests(), 1u);

  await(u.restartToUpdate());
  ASSERT_EQ(platform.processes->runs.size(), 1u);
  EXPECT_EQ(platform.processes->runs[0].argv,
            (std::vector<std::string>{"xdg-open", *s.packagePath}));
  // Opening the package hands it to the desktop and leaves the state ready, so the user can open
  // it again.
  EXPECT_EQ(phase(), UpdatePhase::ready);
  EXPECT_EQ(named("update_install_started").at(0).properties["vpn_connected"], true);
  EXPECT_EQ(named("update_linux_action").at(0).properties["ok"], true);

  // Tunnel changes while ready are reflected.
  tunnelUp = false;
  // The changed field is not seen by itself; the notification makes the updater ask for the tunnel
  // again while it is ready.
  tunnelChanges.notifyListeners();
  settle();
  EXPECT_FALSE(u.value().vpnConnected);
}

TEST_F(AppUpdaterTest, TheTunnelFlagFollowsTheControllerWhenItsRevisionMoves) {
  auto daemon = fakes::FakeDaemon::started();
  const char* saved = std::getenv(kDaemonSocketEnv);
  // Copied into a string, because the pointer from getenv may no longer be valid once setenv has
  // changed the variable.
  const std::optional<std::string> savedSocket =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  setenv(kDaemonSocketEnv, daemon->socketPath().c_str(), 1);
  // Engine and controller keep static state that may still belong to another daemon, so both are
  // reset after the socket path has changed and before the updater asks for the tunnel.
  LinuxDaemonVPNProtocol::resetProcessStateForTesting();
  MyVPN::resetForTest();
  daemon->setTunnel("connected", "wireguard", "42");

  // Has to be set before make(), which otherwise puts the fixture's own tunnel callbacks in place.
  controllerTunnel = true;
  auto& u = make();
  publish("1.6.0");
  offer("1.5.0");
  EXPECT_TRUE(await(u.download()));
  ASSERT_EQ(phase(), UpdatePhase::ready);
  // The status comes over the daemon's socket and not from a timer, so the main loop has to run
  // until the flag arrives.
  EXPECT_TRUE(runMainLoopUntil([&] { return u.value().vpnConnected; }));

  EXPECT_TRUE(await(MyVPN::disconnect()));
  EXPECT_TRUE(runMainLoopUntil([&] { return !u.value().vpnConnected; }));
  EXPECT_EQ(daemon->requests("disconnect").size(), 1u);

  // The updater listens to the controller, so it goes before the controller is reset. The
  // environment is put back last for the tests that follow.
  updater.reset();
  MyVPN::resetForTest();
  LinuxDaemonVPNProtocol::resetProcessStateForTesting();
  if (savedSocket) {
    setenv(kDaemonSocketEnv, savedSocket->c_str(), 1);
  } else {
    unsetenv(kDaemonSocketEnv);
  }
}

TEST_F(AppUpdaterTest, AnOpenerThatRefusesFailsTheInstallAndRetryOpensAgain) {
  auto& u = make();
  publish("1.5.0");
  offer("1.5.0");
  await(u.download());
  ASSERT_EQ(phase(), UpdatePhase::ready);
  // Any exit status other than 0 stands for an opener that could not take the package; here 3
  // leads to the failed phase and the reason xdg_open.
  xdgOpenExit = 3;
  await(u.restartToUpdate());
  EXPECT_EQ(phase(), UpdatePhase::failed);
  EXPECT_EQ(u.value().failedStep, "install");
  EXPECT_EQ(u.value().failure, UpdateFailure(UpdateFailureKind::install, "xdg_open"));
  EXPECT_EQ(named("update_install_failed").at(0).properties["reason"], "xdg_open");
  EXPECT_EQ(named("update_linux_action").at(0).properties["ok"], false);
  xdgOpenExit = 0;
  await(u.retry());
  EXPECT_EQ(phase(), UpdatePhase::ready);
  EXPECT_EQ(platform.processes->runs.size(), 2u);
  // The same arguments in both runs show that the retry repeats the install step with the package
  // already downloaded.
  EXPECT_EQ(platform.processes->runs[1].argv, platform.processes->runs[0].argv);
}

TEST_F(AppUpdaterTest, ASignedFileNotNewerThanTheClientIsUpToDateWithoutATransfer) {
  auto& u = make();
  // The same version as the one running, build number included. The offer promised 1.5.0, but the
  // signed manifest decides, so the offer is dropped before any package is requested.
  publish("1.4.0+120");
  offer("1.5.0");
  await(u.download());
  EXPECT_EQ(phase(), UpdatePhase::upToDate);
  EXPECT_EQ(u.value().trigger, UpdateTrigger::autoCheck);
  EXPECT_FALSE(u.value().offer);
  EXPECT_EQ(packageRequests(), 0u);
}

TEST_F(AppUpdaterTest, DownloadFailuresAreShownAndRetried) {
  auto& u = make();
  ReleaseFile rpm = publish("1.5.0", kRpm);  // no entry for this Debian installation
  offer("1.5.0");
  await(u.download());
  EXPECT_EQ(phase(), UpdatePhase::failed);
  EXPECT_EQ(u.value().failedStep, "download");
  // A manifest whose signature is good but which has no file for this installation counts as an
  // integrity failure and not as a network one.
  EXPECT_EQ(u.value().failure, UpdateFailure(UpdateFailureKind::integrity, "no_entry"));
  auto failed = named("update_download_failed").at(0).properties;
  EXPECT_EQ(failed["reason"], "no_entry");
  EXPECT_EQ(failed["kind"], "integrity");

  publish("1.5.0");
  // The failed step was the download, so retry starts that again. It reads the new manifest, which
  // now has a matching entry, and clears the failure.
  await(u.retry());
  EXPECT_EQ(phase(), UpdatePhase::ready);
  EXPECT_FALSE(u.value().failure);

  // Without a package format there is no key.
  install = std::nullopt;
  make();
  offer("1.5.0");
  await(updater->download());
  EXPECT_EQ(updater->value().failure, UpdateFailure(UpdateFailureKind::install, "no_key"));
}

// Lets the test cut in while the transfer runs, and feeds progress one byte at a time.
class SteppedTransport : public UpdateTransport {
 public:
  std::shared_ptr<UpdateTransport> real;
  std::string body;
  // midway runs before the real transfer starts. afterwards runs when the file is complete but
  // before download() returns, so the caller has not yet checked the digest.
  std::function<void()> midway, afterwards;
  bool byteByByte = false;
  Task<std::string> getBytes(std::string url) override { return real->getBytes(std::move(url)); }
  Task<void> download(std::string url, std::string path, UpdateCancel cancel, int64_t offset,
                      std::function<void(int64_t)> progress) override {
    if (!byteByByte) {
      if (midway) midway();
      auto transfer =
          real->download(std::move(url), std::move(path), cancel, offset, std::move(progress));
      co_await transfer;
      if (afterwards) afterwards();
      co_return;
    }
    // The stream is a temporary and is closed at the end of this statement, so the whole file is
    // on disk before progress is reported.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << body;
    // Runs from 0 up to and including the size, so both the empty and the full transfer are
    // reported.
    for (size_t i = 0; i <= body.size(); ++i) progress(int64_t(i));
  }
};

TEST_F(AppUpdaterTest, ProgressReachesListenersOncePerPercent) {
  auto stepped = std::make_shared<SteppedTransport>();
  stepped->real = transport;
  stepped->byteByByte = true;
  transport = stepped;
  auto& u = make();
  publish("1.5.0", kDeb, 2'000'000);
  stepped->body = packageBody;
  offer("1.5.0");
  states.clear();
  await(u.download());
  ASSERT_EQ(phase(), UpdatePhase::ready);
  size_t progressStates = 0;
  for (const auto& s : states) progressStates += s.phase == UpdatePhase::downloading && s.total > 0;
  // With 2,000,000 bytes one percent is 20,000 bytes. Of the 2,000,001 progress calls 101 reach
  // the listeners, one for each value from 0 to 100.
  EXPECT_EQ(progressStates, 101u);
}

TEST_F(AppUpdaterTest, ACancelDuringTheTransferReturnsToAvailable) {
  auto stepped = std::make_shared<SteppedTransport>();
  stepped->real = transport;
  transport = stepped;
  auto& u = make();
  publish("1.5.0", kDeb, 4 << 20);
  // The offer comes from an automatic check. Cancelling its download therefore also stores the
  // version as dismissed, which a cancelled manual offer does not do.
  offer("1.5.0", UpdateTrigger::autoCheck);
  stepped->midway = [&] { u.cancelDownload(); };
  // A cancel is not reported through the return value, which is true here too; the phase and the
  // event tell what happened.
  EXPECT_TRUE(await(u.download()));
  settle();
  const UpdateState& s = u.value();
  EXPECT_EQ(s.phase, UpdatePhase::available);
  EXPECT_EQ(s.received, 0);
  EXPECT_EQ(s.total, 0);
  EXPECT_TRUE(s.dismissed);
  EXPECT_EQ(prefs().getString(kUpdateDismissedPref), "1.5.0");
  EXPECT_EQ(named("update_download_failed").at(0).properties["reason"], "cancelled");

  // The next download resumes and completes.
  stepped->midway = nullptr;
  await(u.download());
  EXPECT_EQ(phase(), UpdatePhase::ready);
}

TEST_F(AppUpdaterTest, ACancelWhileTheDigestRunsStillEndsAsCancelled) {
  auto stepped = std::make_shared<SteppedTransport>();
  stepped->real = transport;
  transport = stepped;
  auto& u = make();
  publish("1.5.0");
  offer("1.5.0");
  // The bytes have all arrived by now, but the update must still not become ready: a cancel counts
  // until the check of the file is over.
  stepped->afterwards = [&] { u.cancelDownload(); };
  await(u.download());
  EXPECT_EQ(phase(), UpdatePhase::available);
  EXPECT_FALSE(u.value().dismissed);  // a manual offer is not stored as dismissed
  EXPECT_EQ(named("update_download_failed").at(0).properties["reason"], "cancelled");
}

TEST_F(AppUpdaterTest, AnErrorOfAnotherTypeAfterACancelIsStillUnexpected) {
  auto& u = make();
  offer("1.5.0");
  // Cancels and then throws an error that is not a cancellation. The kind of the error decides and
  // not the earlier request, so the state becomes failed instead of going back to available.
  u.environment().linuxInstall = [&]() -> Task<std::optional<LinuxInstallInfo>> {
    u.cancelDownload();
    throw std::runtime_error("installation gone");
  };
  EXPECT_TRUE(await(u.download()));
  EXPECT_EQ(phase(), UpdatePhase::failed);
  EXPECT_EQ(u.value().failure, UpdateFailure(UpdateFailureKind::network, "unexpected"));
  EXPECT_EQ(u.value().failedStep, "download");
  EXPECT_EQ(named("update_download_failed").at(0).properties["reason"], "unexpected");
}

TEST_F(AppUpdaterTest, DismissAndCancelByPhase) {
  auto& u = make();
  results = {kUnreadable};
  await(u.check(UpdateTrigger::manual));
  // Dismissing a failure or an up-to-date message leads back to idle; there is no version to store
  // in either case.
  await(u.dismiss());
  EXPECT_EQ(phase(), UpdatePhase::idle);
  results = {kUpToDate};
  await(u.check(UpdateTrigger::manual));
  await(u.dismiss());
  EXPECT_EQ(phase(), UpdatePhase::idle);
  // A manual offer cancelled is not stored as dismissed.
  offer("1.5.0");
  // No transfer is running, so the cancel must neither mark the offer nor write the preference.
  u.cancelDownload();
  EXPECT_FALSE(u.value().dismissed);
  EXPECT_FALSE(prefs().getString(kUpdateDismissedPref));
}

TEST(LinuxUpdateCommand, QuotesThePathForAShell) {
  struct Case {
    LinuxInstallInfo install;
    std::optional<std::string> file;
    const char* command;
  } cases[] = {
      {{LinuxPackage::deb, false}, "/tmp/a b.deb", "sudo apt install '/tmp/a b.deb'"},
      {{LinuxPackage::rpm, false}, "/tmp/it's.rpm", "sudo dnf install '/tmp/it'\\''s.rpm'"},
      {{LinuxPackage::deb, false},
       std::nullopt,
       "sudo apt update && sudo apt install --only-upgrade quelvovpn-desktop"},
      {{LinuxPackage::deb, true},
       "/tmp/x.deb",
       "sudo apt update && sudo apt install --only-upgrade quelvovpn-desktop"},
      {{LinuxPackage::rpm, true}, "/tmp/x.rpm", "sudo dnf upgrade --refresh quelvovpn-desktop"},
  };
  // A configured repository wins over a given file, and without a file the command falls back to
  // the repository as well. A quote within the path closes the quoted text, adds an escaped quote
  // and opens it again, so the shell still sees it's.rpm as one word.
  for (const auto& c : cases) EXPECT_EQ(linuxUpdateCommand(c.install, c.file), c.command);
}

// A failure and its step do not outlive the next change of state by accident: copyWith drops both
// unless the change brings a failure. A new failure without a step keeps the step of the old one.
TEST(UpdateStateCopy, FailureIsClearedUnlessGivenAndInstallsInAppIsKept) {
  UpdateState s;
  s.installsInApp = true;
  s.offer = offerOf("1.5.0");
  UpdateStateChange fail;
  fail.failure = UpdateFailure(UpdateFailureKind::disk, "write");
  fail.failedStep = "download";
  UpdateState failed = s.copyWith(fail);
  EXPECT_EQ(failed.failedStep, "download");
  UpdateStateChange other;
  other.failure = UpdateFailure(UpdateFailureKind::disk, "rename");
  EXPECT_EQ(failed.copyWith(other).failedStep, "download");  // kept
  UpdateStateChange phase;
  phase.phase = UpdatePhase::available;
  UpdateState cleared = failed.copyWith(phase);
  EXPECT_FALSE(cleared.failure);
  EXPECT_FALSE(cleared.failedStep);
  EXPECT_TRUE(cleared.installsInApp);
  EXPECT_EQ(cleared.offer, s.offer);
  UpdateState p;
  p.received = 999;
  p.total = 1000;
  // 999 of 1000 bytes give 0.999, not rounded up to 1. With a total of 0 the size is unknown and
  // there is no value, which also avoids a division by zero.
  EXPECT_DOUBLE_EQ(*p.progress(), 0.999);
  p.total = 0;
  EXPECT_FALSE(p.progress());
}

// Gives the tests of records that survive a restart a suite name of their own, with the same
// fixture.
class RestartRecordsTest : public AppUpdaterTest {};

TEST_F(RestartRecordsTest, TheReconnectMarkerCountsOnlyForFifteenMinutes) {
  const auto nowMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(clock.wallNow().time_since_epoch())
          .count();
  struct Case {
    int64_t agoMs;
    // The age must be at least 0 and below 900,000 ms. 600,000 ms is 10 minutes and counts,
    // exactly 15 minutes no longer does, and a marker 60 s in the future is refused, as after a
    // clock that was set back.
    bool reconnect;
  } cases[] = {{600'000, true}, {1'200'000, false}, {-60'000, false}, {0, true}, {900'000, false}};
  for (const auto& c : cases) {
    await(prefs().setInt(kUpdateReconnectPref, nowMs - c.agoMs));
    EXPECT_EQ(await(AppUpdater::consumeReconnectAfterUpdate()), c.reconnect) << c.agoMs;
    EXPECT_FALSE(prefs().containsKey(kUpdateReconnectPref));
    // Reading takes the marker away whatever the answer was, so a reconnect can follow from it
    // once at most.
    EXPECT_FALSE(await(AppUpdater::consumeReconnectAfterUpdate()));
  }
}

TEST_F(RestartRecordsTest, PendingInstallReports) {
  const std::string now = isoUtc(clock.wallNow());
  // Three entries: ignored and left in place.
  await(prefs().setStringList(kUpdatePendingInstallPref, {"1.5.0", "1.4.0", "linuxPackage"}));
  make();
  await(updater->check(UpdateTrigger::autoCheck));
  EXPECT_TRUE(prefs().containsKey(kUpdatePendingInstallPref));

  // Not applied yet, linuxPackage: waits 180 s after its time, then reports.
  await(prefs().setStringList(kUpdatePendingInstallPref, {"1.5.0", "1.4.0", "linuxPackage", now}));
  // Exactly 180 s after the record's time is still within the wait; the next second makes it 181
  // and the report is sent. The wall clock is moved because the record holds a wall-clock time.
  clock.jumpWallClock(180s);
  make();
  await(updater->check(UpdateTrigger::autoCheck));
  EXPECT_TRUE(prefs().containsKey(kUpdatePendingInstallPref));
  EXPECT_TRUE(named("update_install_failed").empty());
  clock.jumpWallClock(1s);
  make();
  await(updater->check(UpdateTrigger::autoCheck));
  EXPECT_FALSE(prefs().containsKey(kUpdatePendingInstallPref));
  ASSERT_EQ(named("update_install_failed").size(), 1u);
  EXPECT_EQ(named("update_install_failed")[0].properties, (json{{"platform", "linux"},
                                                                {"version", "1.5.0"},
                                                                {"installed", "1.4.0+120"},
                                                                {"method", "linuxPackage"},
                                                                {"reason", "not_applied"}}));
  // The version that did not get installed is also stored as dismissed, so automatic checks offer
  // it as such.
  EXPECT_EQ(prefs().getString(kUpdateDismissedPref), "1.5.0");

  // innoSilent is reported at once.
  await(prefs().setStringList(
      kUpdatePendingInstallPref,
      std::vector<std::string>{"1.6.0", "1.4.0", "innoSilent", isoUtc(clock.wallNow())}));
  make();
  await(updater->check(UpdateTrigger::autoCheck));
  // One from the package before and one from this record, which was written at this very moment
  // and so had no waiting time at all.
  EXPECT_EQ(named("update_install_failed").size(), 2u);

  // Applied: removed, reported, old downloads pruned, a failure cleared.
  updates.write("updates/old.deb", "x");
  // The recorded target equals the running version, which is how the updater knows that the
  // installation worked. The old time in the record plays no part in that.
  await(prefs().setStringList(kUpdatePendingInstallPref,
                              {"1.4.0+120", "1.3.0", "linuxPackage", now}));
  make();
  // The check itself fails, which shows that the pending record is handled whatever the check
  // finds.
  results = {kUnreadable};
  await(updater->check(UpdateTrigger::manual));
  EXPECT_EQ(named("update_installed").at(0).properties, (json{{"platform", "linux"},
                                                              {"from", "1.3.0"},
                                                              {"to", "1.4.0+120"},
                                                              {"method", "linuxPackage"}}));
  EXPECT_FALSE(prefs().containsKey(kUpdatePendingInstallPref));
  EXPECT_FALSE(fs::exists(updates.file("updates/old.deb")));
}

}  // namespace
}  // namespace quelvo
