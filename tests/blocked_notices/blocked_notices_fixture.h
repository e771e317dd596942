// The blocked-site custody against the fake daemon and its custody model: a signed-in owner,
// fake time, in-memory preferences whose writes a test may refuse, the desktop notifier on the
// fake plug-in, and the custody wired into the engine's hooks.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "fake/fake_notifications.h"
#include "fake/fake_platform.h"
#include "fakes/block_notice_model.h"
#include "fakes/fake_daemon.h"
#include "fakes/unsigned_jwt.h"
#include "foundation/scheduler.h"
#include "localization/app_locale.h"
#include "services/my_api/my_api.h"
#include "services/my_api/session_state.h"
#include "services/my_vpn/daemon_client.h"
#include "services/my_vpn/engine_hooks.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/notifications/blocked_os_notifications.h"
#include "services/notifications/local_notifier.h"
#include "services/notifications/reminder_account.h"
#include "services/prefs/prefs.h"
#include "services/prefs/prefs_backend.h"
#include "services/split_routing/blocked_notice_seams.h"
#include "support/app_quiet.h"
#include "support/daemon_calls.h"

namespace quelvo::testing {

// Refuses writes of keys that hold `refused` while it is not empty.
class RefusingPrefsBackend : public InMemoryPrefsBackend {
 public:
  // The match is on any part of the key, so a test can name the fixed part of an account's key
  // without knowing its prefix or suffix.
  std::string refused;
  // A refused write resolves to false at once and stores nothing. It does not throw, so code under
  // test learns of the failure from the result alone.
  Task<bool> setValue(std::string type, std::string key, PrefValue value) override {
    if (!refused.empty() && key.find(refused) != std::string::npos) return readyTask(false);
    return InMemoryPrefsBackend::setValue(std::move(type), std::move(key), std::move(value));
  }
};

class BlockedNoticesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variable belongs to the whole process, so its former value is kept for TearDown.
    if (const char* saved = std::getenv(kDaemonSocketEnv)) savedSocket_ = saved;
    setenv(kDaemonSocketEnv, daemon->socketPath().c_str(), 1);
    daemon->setProtocols({{"wireguard", "WireGuard"}, {"quelvo-kestrix", "QuelvoVPN KESTRIX"}});
    // The resets come before the wiring further down, because the state they clear is static and
    // may be left from an earlier test; run later, they could undo the installation.
    MyAPI::resetForTest();
    ReminderAccount::resetForTest();
    ReminderOwnedPreferences::resetForTest();
    LinuxDaemonVPNProtocol::resetProcessStateForTesting();
    BlockNoticeSeamsReset();
    BlockedOsNotifications::resetForTest();
    LocalNotifier::resetForTest();
    AppLocale::resetForTest();
    AppLocale::update(LocaleTag{"en", "", "US"});
    backend = std::make_shared<RefusingPrefsBackend>();
    PrefsBackend::install(backend);
    Prefs::closeForTest();
    platform.registry.provide<DesktopNotifications>(notes);
    // The session sync answers true at once, so a connect does not wait for a real one.
    hooks->syncDaemonSession = [] { return readyTask(true); };
    installBlockedOsNotifications();
    signIn("501");
    quiet = std::make_unique<AppQuiet>();
    // Calls still running at the daemon count as work too, so a quiet application also means no
    // open daemon call.
    quiet->alsoWaitFor([this] { return daemonCalls.busy(*daemon); });
  }
  void TearDown() override {
    // This goes first, since its condition dereferences the daemon that is destroyed below.
    quiet.reset();
    BlockedOsNotifications::resetForTest();
    LocalNotifier::resetForTest();
    BlockNoticeSeamsReset();
    // The model was built on a reference to the daemon and so has to go before it.
    model.reset();
    daemon.reset();
    if (savedSocket_) {
      setenv(kDaemonSocketEnv, savedSocket_->c_str(), 1);
    } else {
      // A variable that was not set before is removed, because getenv() tells an empty value from
      // a missing one.
      unsetenv(kDaemonSocketEnv);
    }
    LinuxDaemonVPNProtocol::resetProcessStateForTesting();
    MyAPI::resetForTest();
    ReminderAccount::resetForTest();
    AppLocale::resetForTest();
    Prefs::resetForTest();
  }
  static void BlockNoticeSeamsReset() { BlockedNoticeSeams::resetForTest(); }

  // Also used to switch accounts in mid-test. The token is set before the revision is raised, so
  // whatever reacts to the revision already reads the new owner.
  void signIn(const std::string& owner) {
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.clientId = owner, .sid = "s1"}));
    MyAPI::_raiseAccountRevision();
  }
  // Left to each test, because some cases need a notifier that was not initialised.
  void initNotifier() {
    await(LocalNotifier::instance().init([](std::string, std::optional<int64_t>) {}));
  }

  // Turns the real main loop, for the daemon's socket, together with the fake scheduler, for
  // queued work, until the task is done. Running just one of them could leave the task waiting for
  // the other.
  template <class T>
  T await(const Task<T>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    })) << "the task did not finish";
    if constexpr (std::is_void_v<T>) {
      task.get();
    } else {
      // The result is returned by value, so it stays valid when the awaited task was a temporary.
      return T(task.get());
    }
  }
  // Answers false when the condition was not met in time, so callers wrap it in an assertion.
  bool until(const std::function<bool()>& condition) {
    return runMainLoopUntil([&] {
      clock.runUntilIdle();
      return condition();
    });
  }
  std::shared_ptr<LinuxDaemonVPNProtocol> premium(const std::string& serviceId = "17") {
    auto engine = LinuxDaemonVPNProtocol::create(VPNProtocolType::quelvoKestrix);
    engine->setServiceId(serviceId);
    return engine;
  }
  // A premium connect whose custody is set up: available, stored and configured once.
  std::shared_ptr<LinuxDaemonVPNProtocol> connectWithCustody() {
    auto engine = premium();
    EXPECT_EQ(await(engine->connect(kProfile)), ConnectResult::success());
    // A successful connect does not mean that the custody is ready, as set-up goes on afterwards.
    // The flag tells that set-up has ended, not that the daemon accepted every step.
    EXPECT_TRUE(until([&] {
      const auto receipt = BlockedOsNotifications::activeReceipt();
      return receipt && receipt->setUpEnded;
    }));
    return engine;
  }
  std::string available() const { return blockedNoticeSeams().availability.value(); }

  static constexpr const char* kProfile = "{\"envelope\":1}";

  // Declared first and therefore destroyed last, so the members below may still use the scheduler
  // while they go.
  ScopedFakeScheduler clock;
  ScopedEngineHooks hooks;
  std::unique_ptr<fakes::FakeDaemon> daemon = fakes::FakeDaemon::started();
  // Initialised from the daemon, so it must stay declared after it.
  std::unique_ptr<fakes::BlockNoticeModel> model =
      std::make_unique<fakes::BlockNoticeModel>(*daemon);
  std::shared_ptr<RefusingPrefsBackend> backend;
  fake::FakePlatform platform;
  std::shared_ptr<fake::FakeNotifications> notes = std::make_shared<fake::FakeNotifications>();
  DaemonCallCount daemonCalls;
  std::unique_ptr<AppQuiet> quiet;

 private:
  std::optional<std::string> savedSocket_;
};

}  // namespace quelvo::testing
