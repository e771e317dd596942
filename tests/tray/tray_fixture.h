// A desktop for the tray: a private session bus with a fake StatusNotifierWatcher and notification
// server, fake window and tray services, the libnotify plug-in, a fake daemon behind the engine,
// fake time, in-memory preferences and a temporary configuration directory.
#pragma once

#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <libnotify/notify.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "desktop/desktop_notifications_plugin.h"
#include "desktop_session/private_bus.h"
#include "fake/fake_platform.h"
#include "fake_desktop_bus.h"
#include "fakes/fake_daemon.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "services/my_vpn/daemon_client.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/my_vpn/my_vpn.h"
#include "services/notifications/local_notifier.h"
#include "services/prefs/prefs.h"
#include "services/tray/desktop_autostart.h"
#include "services/tray/desktop_tray.h"

namespace quelvo::testing_support {

class ScopedEnvVar {
 public:
  ScopedEnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    set(value);
  }
  ~ScopedEnvVar() { set(saved_); }

 private:
  void set(const std::optional<std::string>& v) {
    if (v) {
      setenv(name_, v->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> saved_;
};

inline std::string makeTempDir() {
  gchar* dir = g_dir_make_tmp("quelvo-tray-XXXXXX", nullptr);
  std::string path = dir;
  g_free(dir);
  return path;
}

inline void removeTree(const std::string& path) {
  std::string command = "rm -rf '" + path + "'";
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << path;
}

// One private bus for the whole test process, started before anything opens the session bus and
// kept until the process ends: libnotify stays on the process's shared connection to it, so every
// test of one process must see the same bus. Each test brings its own desktop services onto it.
class TrayBusEnvironment : public ::testing::Environment {
 public:
  static desktop_session::PrivateBus* bus() { return bus_.get(); }
  static const std::string& whyNot() { return whyNot_; }
  void SetUp() override {
    bus_ = desktop_session::PrivateBus::start(&whyNot_);
    if (bus_) bus_->useForThisProcess();
  }
  void TearDown() override { bus_.reset(); }

 private:
  static inline std::unique_ptr<desktop_session::PrivateBus> bus_;
  static inline std::string whyNot_;
};

class TrayBusTest : public ::testing::Test {
 protected:
  void startDesktop(FakeDesktopBusOptions options = {}) {
    if (!TrayBusEnvironment::bus())
      GTEST_SKIP() << "no dbus-daemon: " << TrayBusEnvironment::whyNot();
    desktop = std::make_unique<FakeDesktopBus>(TrayBusEnvironment::bus()->address(), options);
    platform.registry.provide<DesktopNotifications>(desktop::makeLibnotifyNotifications());
  }

  void SetUp() override {
    configDir = makeTempDir();
    xdg.emplace("XDG_CONFIG_HOME", configDir);
    socket.emplace(kDaemonSocketEnv, daemon->socketPath());
    DesktopAutostart::setExecutablePathForTest("/opt/Quelvo VPN/quelvo_desktop");
    LinuxDaemonVPNProtocol::resetProcessStateForTesting();
    MyVPN::resetForTest();
    LocalNotifier::resetForTest();
    Prefs::resetForTest({{"vpn.desired.service_id", std::string("svc-1")},
                         {"vpn.desired.protocol", std::string("wireguard")}});
  }

  void TearDown() override {
    DesktopTray::resetForTest();
    LocalNotifier::resetForTest();
    DesktopAutostart::setExecutablePathForTest(std::nullopt);
    LinuxDaemonVPNProtocol::resetProcessStateForTesting();
    MyVPN::resetForTest();
    removeTree(configDir);
  }

  DesktopTray& makeTray(DesktopTrayHooks hooks = {}) {
    if (!hooks.updateSupported) hooks.updateSupported = [] { return readyTask(false); };
    if (!hooks.handOverDiagnostics) hooks.handOverDiagnostics = [] { return readyTask(); };
    if (!hooks.flushPreferences) hooks.flushPreferences = [] { return readyTask(); };
    return DesktopTray::resetForTest(std::move(hooks));
  }

  template <class T>
  T await(const Task<T>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] { return task.done(); })) << "the task did not finish";
    if constexpr (std::is_void_v<T>) {
      task.get();
    } else {
      return T(task.get());
    }
  }

  // The next poll, 5 s on: its real I/O runs to the end.
  void nextPoll(DesktopTray& tray) {
    clock.advance(std::chrono::seconds(5));
    auto t = tray.poll();  // joins nothing while the grace's poll runs; waits for it instead
    (void)t;
    ASSERT_TRUE(runMainLoopUntil([&] { return !tray.polling(); }));
  }

  // After the poll that raised it, an alert waits only in the notifier's queue (its call to the
  // notification server is a blocking one).
  size_t alertsShown() {
    EXPECT_TRUE(runMainLoopUntil([] { return LocalNotifier::instance().idle(); }));
    return desktop ? desktop->notifications().size() : 0;
  }

  ScopedFakeScheduler clock;
  std::unique_ptr<fakes::FakeDaemon> daemon = fakes::FakeDaemon::started();
  std::unique_ptr<FakeDesktopBus> desktop;
  fake::FakePlatform platform;
  std::string configDir;
  std::optional<ScopedEnvVar> xdg, socket;
};

}  // namespace quelvo::testing_support
