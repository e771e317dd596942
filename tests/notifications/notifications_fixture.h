// The notification services against the fake backend: fake time, fresh account state, in-memory
// preferences, the settings routes serving one record per token owner, and a token refresh that
// tests steer.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "fakes/fake_backend.h"
#include "fakes/notification_settings_routes.h"
#include "fakes/unsigned_jwt.h"
#include "foundation/scheduler.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/my_api.h"
#include "services/notifications/notification_settings_store.h"
#include "services/notifications/push_permission_gate.h"
#include "services/notifications/push_registrar.h"
#include "services/notifications/reminder_account.h"
#include "services/prefs/prefs.h"
#include "support/app_quiet.h"

namespace quelvo::testing {

inline constexpr const char* kSettingsPath = "/account/notification-settings";

// The session id defaults to "s1", while the refresh hook in SetUp mints "s2", so a refreshed
// token differs from the first one although its owner is the same.
inline std::string tokenFor(const std::string& owner, const std::string& sid = "s1") {
  return fakes::makeUnsignedJwt({.clientId = owner, .sid = sid});
}

class NotificationsTest : public ::testing::Test {
 protected:
  // The resets touch process-wide state and run before the backend starts and the hooks are set,
  // so nothing from an earlier test reaches this one.
  void SetUp() override {
    MyAPI::resetForTest();
    resetAccountCallsForTest();
    ReminderAccount::resetForTest();
    ReminderOwnedPreferences::resetForTest();
    NotificationSettingsStore::resetForTest();
    PushRegistrar::resetForTest();
    PushPermissionGate::resetForTest();
    Prefs::resetForTest();
    backend = fakes::FakeBackend::started();
    // A record belongs to the client_id claim of the bearer token. A token that cannot be decoded
    // gives an empty owner.
    fakes::installNotificationSettingsRoutes(*backend, server, [](const std::string& bearer) {
      const auto claims = fakes::jwtPayload(bearer);
      return claims ? claims->value("client_id", std::string()) : std::string();
    });
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
    quiet = std::make_unique<AppQuiet>();
    quiet->allowHeld([this] { return backend->heldCount(); });
    // Counts each call, also a refused one, and answers at once. A granted refresh keeps the
    // current owner, so it is no account switch.
    MyAPI::hooks().session.refreshToken = [this](std::function<bool()>) {
      ++refreshes;
      if (refreshWorks) MyAPI::_setAccessToken(tokenFor(ReminderAccount::currentOwner(), "s2"));
      return readyTask(RefreshOutcome{refreshWorks, UserText::of("refresh refused")});
    };
  }
  void TearDown() override {
    // Goes before the backend because its held-count callback dereferences that pointer.
    quiet.reset();
    backend.reset();
    resetAccountCallsForTest();
    MyAPI::resetForTest();
    ReminderAccount::resetForTest();
  }

  // The token is replaced before the revision is raised, so whoever reacts to the revision already
  // finds the new account.
  void signIn(const std::string& owner) {
    MyAPI::_setAccessToken(tokenFor(owner));
    MyAPI::_raiseAccountRevision();
  }
  void signOut() {
    MyAPI::_setAccessToken(std::nullopt);
    MyAPI::_raiseAccountRevision();
  }

  template <class T>
  T await(const Task<T>& task) {
    // Fake time moves only when it is driven, so each turn drains the scheduler before looking at
    // the task. A timeout records a failure but does not stop the test.
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    })) << "task did not finish";
    if constexpr (std::is_void_v<T>) {
      task.get();
    } else {
      return T(task.get());
    }
  }
  size_t sent(const char* method) { return backend->requests(method, kSettingsPath).size(); }

  // Declared first and so destroyed last, after the members of derived fixtures that point to it.
  ScopedFakeScheduler clock;
  std::shared_ptr<fakes::NotificationSettingsFakeData> server =
      std::make_shared<fakes::NotificationSettingsFakeData>();
  std::unique_ptr<fakes::FakeBackend> backend;
  std::unique_ptr<AppQuiet> quiet;
  int refreshes = 0;
  bool refreshWorks = true;
};

}  // namespace quelvo::testing
