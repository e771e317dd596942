/*
 * Runs the desktop tray against a fake daemon, a fake desktop bus, fake windows and a clock moved
 * by hand, and checks state, icon, menu, alerts, settings and quitting. A case starts the desktop,
 * prepares daemon, preferences and hooks, makes the tray and then awaits initialize(). Later
 * changes reach the tray by polls, home updates, window events or menu clicks. The state can be
 * read right after a poll or update, while icon, menu and window may follow on the main loop, so
 * checks on them often run the loop first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/files.h"
#include "services/my_vpn/daemon_presence.h"
#include "services/prefs/prefs_backend.h"
#include "tray_fixture.h"

namespace quelvo::testing_support {
namespace {

using namespace std::chrono_literals;

std::string iconName(const fake::FakeTray& tray) {
  if (!tray.icon) return "none";
  auto slash = tray.icon->rfind('/');
  // With no slash in the path rfind gives npos, and npos + 1 wraps to 0, so the whole string comes
  // back.
  return tray.icon->substr(slash + 1);
}

// Returns a pointer into tray.menu, so look the item up again after the loop has run, as a new
// menu may have replaced the old one. Null means the item is not offered, which some cases check
// for.
const TrayMenuItem* item(const fake::FakeTray& tray, const std::string& key) {
  for (const auto& i : tray.menu) {
    if (i.key == key) return &i;
  }
  return nullptr;
}

class DesktopTrayTest : public TrayBusTest {};

TEST_F(DesktopTrayTest, EngineStatesDriveTheIconThroughTheDropGraceToOneAlert) {
  startDesktop();
  daemon->setTunnel("connected", "wireguard", "svc-1");
  auto& tray = makeTray();
  await(tray.initialize({}));
  EXPECT_TRUE(tray.iconVisible());
  EXPECT_EQ(tray.state(), "connected");
  EXPECT_EQ(iconName(*platform.tray), "connected.png");
  EXPECT_TRUE(platform.windows->visible);

  // An unexplained drop with a desired tunnel remembered: two polls of grace, then down.
  daemon->setTunnel("disconnected");
  nextPoll(tray);
  EXPECT_EQ(tray.state(), "connecting");
  nextPoll(tray);
  EXPECT_EQ(tray.state(), "connecting");
  EXPECT_EQ(alertsShown(), 0u);
  // Third poll since the drop: the two polls of grace are used up, and at 5 s a poll 10 s have
  // passed since the grace began, so the 8 s limit is over too.
  nextPoll(tray);
  EXPECT_EQ(tray.state(), "disconnected");
  // The state changes with the poll, but the icon file follows on the main loop. The result of the
  // wait is not used; the check after it fails with the actual name if the icon did not change in
  // time.
  runMainLoopUntil([&] { return iconName(*platform.tray) == "disconnected.png"; });
  EXPECT_EQ(iconName(*platform.tray), "disconnected.png");
  // ASSERT rather than EXPECT, because back() on an empty list is undefined.
  ASSERT_EQ(alertsShown(), 1u);
  // Copied, not bound to a reference: notifications() returns a temporary list.
  auto alert = desktop->notifications().back();
  EXPECT_EQ(alert.summary, tr("tray_state_disconnected"));
  EXPECT_EQ(alert.body, "QuelvoVPN");

  // Coming up from down raises the up alert.
  daemon->setTunnel("connected", "wireguard", "svc-1");
  nextPoll(tray);
  EXPECT_EQ(tray.state(), "connected");
  ASSERT_EQ(alertsShown(), 2u);
  EXPECT_EQ(desktop->notifications().back().summary, tr("tray_state_connected"));
}

TEST_F(DesktopTrayTest, ATunnelTheDaemonKeptRunningShowsConnectedWithItsProtocol) {
  startDesktop();
  // Neither the remembered wish (wireguard) nor the controller's initial choice runs.
  daemon->setTunnel("connected", "xray", "svc-9");
  auto& tray = makeTray();
  await(tray.initialize({}));
  EXPECT_EQ(tray.state(), "connected");
  runMainLoopUntil([&] { return iconName(*platform.tray) == "connected.png"; });
  EXPECT_EQ(iconName(*platform.tray), "connected.png");
  // The daemon's report has to replace the process-wide protocol: xray runs here, so the default
  // label hook must name xray as well.
  EXPECT_EQ(MyVPN::activeProtocolType(), VPNProtocolType::xray);
  EXPECT_EQ(DesktopTrayHooks::defaults().protocolLabel(), displayLabel(VPNProtocolType::xray));
}

// The state goes connected, connecting, connected and does not reach disconnected, so neither the
// down alert nor the up alert is due.
TEST_F(DesktopTrayTest, AReconnectWithinTheGraceRaisesNoAlert) {
  startDesktop();
  daemon->setTunnel("connected", "wireguard", "svc-1");
  auto& tray = makeTray();
  await(tray.initialize({}));
  daemon->setTunnel("disconnected");
  nextPoll(tray);
  EXPECT_EQ(tray.state(), "connecting");
  daemon->setTunnel("connected", "wireguard", "svc-1");
  nextPoll(tray);
  EXPECT_EQ(tray.state(), "connected");
  EXPECT_EQ(alertsShown(), 0u);
}

// The grace has a limit in polls and one in time. The first poll starts it at 0 s; 4 s by hand and
// 5 s for the next poll make 9 s, past the limit of 8 s. At the normal pace the second poll comes
// at 5 s and still says connecting.
TEST_F(DesktopTrayTest, AGraceEndsAfterEightSecondsEvenOnItsSecondPoll) {
  startDesktop();
  daemon->setTunnel("connected", "wireguard", "svc-1");
  auto& tray = makeTray();
  await(tray.initialize({}));
  daemon->setTunnel("disconnected");
  nextPoll(tray);
  EXPECT_EQ(tray.state(), "connecting");
  clock.advance(4s);  // the next poll comes 9 s after the grace began
  nextPoll(tray);
  EXPECT_EQ(tray.state(), "disconnected");
  EXPECT_EQ(alertsShown(), 1u);
}

TEST_F(DesktopTrayTest, WithoutADesiredTunnelADropIsDownAtOnce) {
  startDesktop();
  // Clears the remembered tunnel, which the grace depends on. It is done before the tray is made;
  // the drop then skips connecting but still raises its alert.
  Prefs::resetForTest();
  daemon->setTunnel("connected", "wireguard", "svc-1");
  auto& tray = makeTray();
  await(tray.initialize({}));
  daemon->setTunnel("disconnected");
  nextPoll(tray);
  EXPECT_EQ(tray.state(), "disconnected");
  EXPECT_EQ(alertsShown(), 1u);
}

TEST_F(DesktopTrayTest, OneFailedStatusReadKeepsTheStateTheSecondShowsUnknown) {
  startDesktop();
  daemon->setTunnel("connected", "wireguard", "svc-1");
  int failing = 0;
  DesktopTrayHooks hooks;
  // The flag is captured by reference, so the test can make later reads fail after a good first
  // one. The throw sits inside a coroutine and reaches the code that awaits the status.
  hooks.engineStatus = [&]() -> Task<TunnelStatus> {
    if (failing > 0) throw std::runtime_error("daemon gone");
    auto engine = LinuxDaemonVPNProtocol::create(VPNProtocolType::wireguard);
    co_return co_await engine->status();
  };
  auto& tray = makeTray(hooks);
  await(tray.initialize({}));
  failing = 1;
  nextPoll(tray);
  EXPECT_EQ(tray.state(), "connected");
  // Second failure in a row, as the flag stays set: the last known state is given up now, not
  // before.
  nextPoll(tray);
  EXPECT_EQ(tray.state(), "unknown");
}

TEST_F(DesktopTrayTest, HomeUpdatesTurnADownTunnelToConnectingAtOnce) {
  startDesktop();
  daemon->setTunnel("disconnected");
  auto& tray = makeTray();
  await(tray.initialize({}));
  ASSERT_EQ(tray.state(), "disconnected");
  TrayHomeStatus home;
  home.signedIn = true;
  home.busy = true;
  // No poll in between: update() itself must move the state before it returns.
  tray.update(home);
  EXPECT_EQ(tray.state(), "connecting");
}

// The status line and the hover text name the tray's state, whatever error home reports.
TEST_F(DesktopTrayTest, TheStatusLineAndTheTooltipNameTheState) {
  startDesktop();
  daemon->setTunnel("disconnected");
  auto& tray = makeTray();
  await(tray.initialize({}));
  ASSERT_EQ(tray.state(), "disconnected");
  // The head of the menu is checked by position: entry 0 is the application name, entry 1 the
  // status line and, once a service is known, entry 2 its label.
  EXPECT_EQ(platform.tray->menu[1].label, tr("tray_state_disconnected"));
  EXPECT_EQ(platform.tray->tooltip, "QuelvoVPN: " + tr("tray_state_disconnected"));

  TrayHomeStatus home;
  home.signedIn = true;
  home.error = true;
  tray.update(home);
  nextPoll(tray);
  ASSERT_EQ(tray.state(), "error");
  EXPECT_EQ(platform.tray->menu[1].label, tr("tray_state_error"));
  EXPECT_EQ(platform.tray->tooltip, "QuelvoVPN: " + tr("tray_state_error"));
}

TEST_F(DesktopTrayTest, MenuItemsFollowTheHomePageAndChangeOnlyWhenTheirContentDoes) {
  startDesktop();
  daemon->setTunnel("disconnected");
  int unread = 0;
  DesktopTrayHooks hooks;
  // Reads the test's variable at the time of the call, so a later change of the count shows when
  // the menu is built again.
  hooks.inboxUnread = [&] { return unread; };
  auto& tray = makeTray(hooks);
  await(tray.initialize({}));

  // Signed out and no home page bound: the main item is there but greyed.
  ASSERT_NE(item(*platform.tray, "vpn"), nullptr);
  EXPECT_FALSE(item(*platform.tray, "vpn")->enabled);
  EXPECT_EQ(item(*platform.tray, "vpn")->label, tr("tray_login"));
  // No updateSupported hook is set in this case, so the item is left out rather than greyed.
  EXPECT_EQ(item(*platform.tray, "check_updates"), nullptr);
  EXPECT_EQ(platform.tray->menu.front().label, "QuelvoVPN");
  EXPECT_EQ(platform.tray->menu.back().key, "quit");

  std::vector<std::string> handled;
  tray.bind(
      [&](std::string key) -> Task<void> {
        handled.push_back(key);
        co_return;
      },
      [] { return static_cast<void*>(nullptr); });
  // A bound handler is enough to enable the main item while signed out, since it then offers the
  // login. Choosing a service also needs a signed-in home page.
  runMainLoopUntil([&] { return item(*platform.tray, "vpn")->enabled; });
  EXPECT_TRUE(item(*platform.tray, "vpn")->enabled);
  EXPECT_FALSE(item(*platform.tray, "choose")->enabled);

  TrayHomeStatus home;
  home.signedIn = true;
  home.mainActionEnabled = true;
  home.serviceLabel = "Amsterdam";
  tray.update(home);
  // Signing in changes the key of the main item from "vpn" to "vpn_connect", so the wait looks for
  // the new key.
  runMainLoopUntil([&] { return item(*platform.tray, "vpn_connect") != nullptr; });
  ASSERT_NE(item(*platform.tray, "vpn_connect"), nullptr);
  EXPECT_TRUE(item(*platform.tray, "vpn_connect")->enabled);
  EXPECT_TRUE(item(*platform.tray, "choose")->enabled);
  EXPECT_EQ(platform.tray->menu[2].label, "Amsterdam");

  unread = 4;
  tray.relabel();
  runMainLoopUntil([&] { return item(*platform.tray, "inbox")->label != tr("tray_inbox"); });
  EXPECT_EQ(item(*platform.tray, "inbox")->label, tr("tray_inbox") + " (4)");

  // Nothing changed: a poll sends no menu; a language change does.
  const int sent = platform.tray->menusSent;
  nextPoll(tray);
  EXPECT_EQ(platform.tray->menusSent, sent);
  tray.relabel();
  runMainLoopUntil([&] { return platform.tray->menusSent > sent; });
  // Count and language are the same as before, so relabel() has to send the menu even without a
  // difference, and exactly once.
  EXPECT_EQ(platform.tray->menusSent, sent + 1);

  // Clicks: the window comes first; "open" stops there, others reach the home page.
  platform.windows->visible = false;
  await(tray.dispatch("open"));
  EXPECT_TRUE(platform.windows->visible);
  await(tray.dispatch("choose"));
  EXPECT_EQ(handled, std::vector<std::string>{"choose"});
}

TEST_F(DesktopTrayTest, MinimiseHidesOnlyWhenAskedAndTheUpdateItemFollowsSupport) {
  startDesktop();
  std::vector<std::string> surfaces;
  DesktopTrayHooks hooks;
  hooks.updateSupported = [] { return readyTask(true); };
  hooks.checkForUpdates = [&](const std::string& surface) { surfaces.push_back(surface); };
  auto& tray = makeTray(hooks);
  await(tray.initialize({}));
  // Support is answered by a task, so the item may be added to the menu only after the loop has
  // run.
  runMainLoopUntil([&] { return item(*platform.tray, "check_updates") != nullptr; });
  ASSERT_NE(item(*platform.tray, "check_updates"), nullptr);
  platform.tray->click("check_updates");
  runMainLoopUntil([&] { return !surfaces.empty(); });
  EXPECT_EQ(surfaces, std::vector<std::string>{"tray"});

  // Minimise to tray is off by default: the event starts no hiding (a hide would start at once).
  platform.windows->emit(WindowEvent::minimize);
  EXPECT_FALSE(tray.hiding());
  EXPECT_TRUE(platform.windows->visible);
  // copyWith() changes the named field and keeps the others. The ASSERT ends the test here because
  // the next event means nothing unless the setting was taken.
  ASSERT_TRUE(await(tray.apply(tray.settings().copyWith({.minimize = true}))));
  platform.windows->emit(WindowEvent::minimize);
  runMainLoopUntil([&] { return !platform.windows->visible; });
  EXPECT_FALSE(platform.windows->visible);
}

TEST_F(DesktopTrayTest, QuitRunsItsStepsInOrderAndLeavesTheTunnelUp) {
  startDesktop();
  daemon->setTunnel("connected", "wireguard", "svc-1");
  std::vector<std::string> steps;
  // Holds the quit open in its first step, so that a second quit can be tried while the first is
  // still running.
  Completer<void> handOver;
  DesktopTrayHooks hooks;
  hooks.handOverDiagnostics = [&]() -> Task<void> {
    // Notes whether the icon is still there when the step starts. The plain "diagnostics" expected
    // below means the icon was removed first.
    steps.push_back(platform.tray->icon ? "diagnostics with icon" : "diagnostics");
    co_await handOver.future();
  };
  hooks.flushPreferences = [&]() -> Task<void> {
    steps.push_back("preferences");
    co_return;
  };
  auto& tray = makeTray(hooks);
  await(tray.initialize({}));
  ASSERT_TRUE(platform.tray->icon);

  auto first = tray.dispatch("quit");
  runMainLoopUntil([&] { return !steps.empty(); });
  // A repeated quit returns a finished task and runs no step again; otherwise the list below would
  // hold more than two entries.
  auto second = tray.quit();  // while the first runs: nothing
  EXPECT_TRUE(second.done());
  EXPECT_FALSE(platform.windows->destroyed);
  handOver.complete();
  await(first);
  EXPECT_EQ(steps, (std::vector<std::string>{"diagnostics", "preferences"}));
  EXPECT_TRUE(platform.windows->destroyed);
  EXPECT_FALSE(platform.windows->preventClose);

  // No poll after the quit, and the daemon was never asked to stop the tunnel.
  const size_t statusReads = daemon->requests("status").size();
  // Ten seconds cover two beats of 5 s, so a poll timer left running would add status requests.
  clock.advance(10s);
  EXPECT_EQ(daemon->requests("status").size(), statusReads);
  EXPECT_TRUE(daemon->requests("disconnect").empty());
  EXPECT_EQ(daemon->state(), "connected");
}

class WindowThatWillNotClose : public fake::FakeWindowManager {
 public:
  int refusals = 1;
  void destroy() override {
    // Post-decrement: with refusals at 1 the first call throws and leaves 0, the second finds 0
    // and goes on to the base class.
    if (refusals-- > 0) throw std::runtime_error("window busy");
    fake::FakeWindowManager::destroy();
  }
};

TEST_F(DesktopTrayTest, AQuitThatFailedHalfwayLeavesTheApplicationQuittable) {
  startDesktop();
  auto window = std::make_shared<WindowThatWillNotClose>();
  // Provided before the tray is made, so the tray works with this window. The checks below
  // therefore read `window` and not platform.windows.
  platform.registry.provide<WindowManager>(window);
  auto& tray = makeTray();
  await(tray.initialize({}));
  auto failed = tray.quit();
  // Waits without awaiting, so the exception stays in the task until get() throws it again.
  EXPECT_TRUE(runMainLoopUntil([&] { return failed.done(); }));
  EXPECT_THROW(failed.get(), std::runtime_error);
  // A failed quit must not leave the tray marked as stopped, or the second quit below would do
  // nothing.
  EXPECT_FALSE(tray.stopped());
  EXPECT_FALSE(window->destroyed);

  window->emit(WindowEvent::close);  // close to tray is on, but the quit path must work again
  await(tray.quit());
  EXPECT_TRUE(window->destroyed);
}

TEST_F(DesktopTrayTest, ClosingTheWindowHidesToATrayAndQuitsWithoutOne) {
  startDesktop({.watcher = true, .hostRegistered = true, .notifications = true});
  auto& tray = makeTray();
  await(tray.initialize({}));
  ASSERT_TRUE(tray.iconVisible());
  platform.windows->emit(WindowEvent::close);
  runMainLoopUntil([&] { return !platform.windows->visible; });
  EXPECT_FALSE(platform.windows->visible);
  EXPECT_FALSE(platform.windows->destroyed);

  // The host goes away: the next close cannot hide into a tray that is not there.
  platform.windows->show();
  // The fake changes the property without sending a signal and the clock stands still, so the tray
  // has to ask again at the moment of the close.
  desktop->setHostRegistered(false);
  platform.windows->emit(WindowEvent::close);
  runMainLoopUntil([&] { return platform.windows->destroyed; });
  EXPECT_TRUE(platform.windows->destroyed);
}

TEST_F(DesktopTrayTest, WithNoStatusNotifierWatcherTheWindowStaysAndCloseQuits) {
  startDesktop({.watcher = false, .hostRegistered = false, .notifications = true});
  auto& tray = makeTray();
  await(tray.initialize({"--quelvo-login"}));
  EXPECT_FALSE(tray.iconVisible());
  EXPECT_FALSE(platform.tray->icon);
  EXPECT_TRUE(platform.windows->visible);
  // With no icon to come back through, a hidden window would be out of reach, so the close must
  // end the application.
  platform.windows->emit(WindowEvent::close);
  runMainLoopUntil([&] { return platform.windows->destroyed; });
  EXPECT_TRUE(platform.windows->destroyed);
}

TEST_F(DesktopTrayTest, ALoginStartWithStartHiddenStaysInTheTray) {
  startDesktop();
  DesktopAutostart::apply(true);
  Prefs::resetForTest(
      {{kDesktopTrayPrefKey, DesktopTraySettings(true, true, false, true, true).toJson()}});
  auto& tray = makeTray();
  // Shown by hand first, so that finding it hidden afterwards proves initialize() did it.
  platform.windows->visible = true;
  await(tray.initialize({"--quelvo-login"}));
  EXPECT_TRUE(tray.settings().startHidden());
  EXPECT_FALSE(platform.windows->visible);
}

TEST_F(DesktopTrayTest, AFailedAutostartWriteRollsTheApplyBack) {
  startDesktop();
  auto& tray = makeTray();
  await(tray.initialize({}));
  const auto before = tray.settings();
  // Starts as true, so the check for false can pass only on the result of apply().
  bool applied = true;
  {
    // Fails the atomic file replacement while the scope lives. The braces end it before the checks
    // and the second apply().
    AtomicReplaceFaultScope fault([](const std::string&) {
      return Status(Error{EIO, "disk full"});
    });
    applied = await(tray.apply(before.copyWith({.autostart = true, .startHidden = true})));
  }
  EXPECT_FALSE(applied);
  // A rolled-back apply leaves no half: the settings in memory, the autostart entry and the stored
  // preference must all be as before, and the key, which was absent, stays absent.
  EXPECT_EQ(tray.settings(), before);
  EXPECT_FALSE(DesktopAutostart::isEnabled());
  EXPECT_FALSE(Prefs::current()->getString(kDesktopTrayPrefKey));
  EXPECT_EQ(tray.message(), tr("tray_operation_failed"));
  EXPECT_FALSE(tray.applying());

  // Without the fault the same change takes effect and is stored.
  EXPECT_TRUE(await(tray.apply(before.copyWith({.autostart = true}))));
  EXPECT_TRUE(DesktopAutostart::isEnabled());
  EXPECT_EQ(
      DesktopTraySettings::fromJson(*Prefs::current()->getString(kDesktopTrayPrefKey)).autostart(),
      true);
}

// Refuses a write by answering false, not by throwing, so the caller has to look at the result.
// Reads still come from the in-memory base.
class RefusingPrefs : public InMemoryPrefsBackend {
 public:
  Task<bool> setValue(std::string, std::string, PrefValue) override { return readyTask(false); }
};

TEST_F(DesktopTrayTest, AFailedPreferenceWriteTakesBackTheAutostartEntryAlreadyWritten) {
  startDesktop();
  PrefsBackend::install(std::make_shared<RefusingPrefs>());
  // Closed after the new backend is installed, so that the tray's preferences open on the refusing
  // one.
  Prefs::closeForTest();
  auto& tray = makeTray();
  await(tray.initialize({}));
  EXPECT_FALSE(await(tray.apply(tray.settings().copyWith({.autostart = true}))));
  EXPECT_FALSE(tray.settings().autostart());
  EXPECT_FALSE(DesktopAutostart::isEnabled());
  // Looks at the file itself too: an entry left on disk but read as disabled would not do.
  EXPECT_FALSE(g_file_test(DesktopAutostart::entryPath().c_str(), G_FILE_TEST_EXISTS));
  EXPECT_EQ(tray.message(), tr("tray_operation_failed"));
}

TEST_F(DesktopTrayTest, TurningTheIconOffShowsTheWindowAndRemovesTheIcon) {
  startDesktop();
  auto& tray = makeTray();
  await(tray.initialize({}));
  platform.windows->visible = false;
  EXPECT_TRUE(await(tray.apply(tray.settings().copyWith({.icon = false}))));
  EXPECT_TRUE(platform.windows->visible);
  EXPECT_FALSE(platform.tray->icon);
  // Only the icon was changed, yet closing to the tray must read as off as well, since there is no
  // tray left to close to.
  EXPECT_FALSE(tray.settings().close());
}

// ---- what makes the tray read the engine again ----

class TrayFollowTest : public TrayBusTest {
 protected:
  void SetUp() override {
    TrayBusTest::SetUp();
    DaemonPresence::resetForTest();
  }
  // Resets after the base class is done, so presence recorded during its teardown does not reach
  // the next test either.
  void TearDown() override {
    TrayBusTest::TearDown();
    DaemonPresence::resetForTest();
  }
};

TEST_F(TrayFollowTest, TheEngineIsReadEveryFiveSecondsWhileTheWindowIsHidden) {
  startDesktop();
  daemon->setTunnel("connected", "wireguard", "svc-1");
  auto& tray = makeTray();
  await(tray.initialize({}));
  platform.windows->emit(WindowEvent::close);
  ASSERT_TRUE(runMainLoopUntil([&] { return !platform.windows->visible; }));
  // Lets a read in progress finish, so that the request count taken below is steady.
  ASSERT_TRUE(runMainLoopUntil([&] { return !tray.polling(); }));

  // Steady: the beat goes on, one read every 5 s and none in between.
  EXPECT_EQ(clock.nextTimerIn(), std::optional<Duration>(5s));
  const size_t asked = daemon->requests("status").size();
  // 4 s pass without a read; the extra second completes the 5 s and brings exactly one.
  clock.advance(4s);
  EXPECT_FALSE(tray.polling());
  clock.advance(1s);
  ASSERT_TRUE(runMainLoopUntil([&] { return !tray.polling(); }));
  EXPECT_EQ(daemon->requests("status").size(), asked + 1);

  // A drop is seen by the beat alone: two polls of grace, then down with one alert.
  daemon->setTunnel("disconnected");
  // The polls come 5, 10 and 15 s after the drop. The first starts the grace, and the third is 10
  // s into it.
  for (const char* expected : {"connecting", "connecting", "disconnected"}) {
    clock.advance(5s);
    ASSERT_TRUE(runMainLoopUntil([&] { return !tray.polling(); }));
    EXPECT_EQ(tray.state(), expected);
  }
  EXPECT_EQ(alertsShown(), 1u);

  // Quitting ends the beat.
  await(tray.quit());
  // No timer at all may be left; the pending ones are printed if the check fails.
  EXPECT_FALSE(clock.nextTimerIn()) << clock.pendingTimers();
}

TEST_F(TrayFollowTest, AWatcherThatGoesAwayTakesTheIconAndShowsTheWindowOnTheNextPoll) {
  startDesktop();
  auto& tray = makeTray();
  await(tray.initialize({}));
  platform.windows->emit(WindowEvent::close);
  ASSERT_TRUE(runMainLoopUntil([&] { return !platform.windows->visible; }));
  ASSERT_TRUE(tray.iconVisible());
  // Destroying the fake closes its connection, so the watcher's name leaves the bus, unlike a host
  // that merely unregisters.
  desktop.reset();
  clock.advance(5s);
  // Both must hold together: an icon gone while the window stays hidden would leave the user no
  // way in.
  EXPECT_TRUE(runMainLoopUntil([&] { return !tray.iconVisible() && platform.windows->visible; }));
}

}  // namespace
}  // namespace quelvo::testing_support
