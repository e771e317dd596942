// The inbox services against the fake backend: fake time, fresh account and feed state,
// in-memory preferences and the inbox routes serving one inbox per token owner.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "fakes/fake_backend.h"
#include "fakes/inbox_routes.h"
#include "fakes/unsigned_jwt.h"
#include "foundation/json_util.h"
#include "foundation/scheduler.h"
#include "localization/app_locale.h"
#include "services/announcements/announcements.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/my_api.h"
#include "services/notifications/inbox_mark_all.h"
#include "services/notifications/inbox_sync.h"
#include "services/notifications/inbox_unread.h"
#include "services/notifications/reminder_account.h"
#include "services/notifications/reminder_log.h"
#include "services/prefs/prefs.h"
#include "support/app_quiet.h"

namespace quelvo::testing {

// The owner goes into the token's client claim, from which the inbox routes read it back to choose
// the inbox to serve.
inline std::string inboxTokenFor(const std::string& owner) {
  return fakes::makeUnsignedJwt({.clientId = owner, .sid = "s1"});
}

// Base for the inbox tests. Tests seed rows for an owner, sign in as that owner and drive the
// services, whose requests go to a backend started anew for each test.
class InboxTest : public ::testing::Test {
 protected:
  // Clears the state the services keep in statics before the backend starts, so nothing from an
  // earlier test can send a request to it.
  void SetUp() override {
    MyAPI::resetForTest();
    resetAccountCallsForTest();
    ReminderAccount::resetForTest();
    ReminderOwnedPreferences::resetForTest();
    ReminderLog::resetForTest();
    Announcements::resetForTest();
    ServerNotifications::resetForTest();
    InboxSync::resetForTest();
    InboxMarkAll::resetForTest();
    inboxBusinessSource() = InboxBusinessSource{};
    Prefs::resetForTest();
    backend = fakes::FakeBackend::started();
    fakes::installInboxRoutes(*backend, inbox, [](const fakes::FakeRequest& r) {
      const auto bearer = r.bearer();
      const auto claims = bearer ? fakes::jwtPayload(*bearer) : std::nullopt;
      // A request without a readable token counts as coming from an owner with an empty name, so
      // it does not get a seeded account's rows.
      return claims ? claims->value("client_id", std::string()) : std::string();
    });
    // The address is looked up on each call through the fixture, so it follows the backend that is
    // running.
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
    quiet = std::make_unique<AppQuiet>();
    // Requests a test holds open on purpose do not count as left on their way when the test ends.
    quiet->allowHeld([this] { return backend->heldCount(); });
  }
  void TearDown() override {
    // A refresh the test started but did not wait for would otherwise be answered into the next
    // test, by a backend that is gone.
    EXPECT_TRUE(quiet->wait(clock)) << "the test left requests on their way";
    // Goes before the backend because its callback reads the backend's held count.
    quiet.reset();
    backend.reset();
    Announcements::resetForTest();
    ServerNotifications::resetForTest();
    InboxSync::resetForTest();
    resetAccountCallsForTest();
    MyAPI::resetForTest();
    ReminderAccount::resetForTest();
  }

  // The token is set before the revision is raised, so whoever reacts to the new revision already
  // sees the new account.
  void signIn(const std::string& owner) {
    MyAPI::_setAccessToken(inboxTokenFor(owner));
    MyAPI::_raiseAccountRevision();
  }
  void signOut() {
    MyAPI::_setAccessToken(std::nullopt);
    MyAPI::_raiseAccountRevision();
  }

  // Takes turns between the main loop, which brings in the backend's answers, and the fake
  // scheduler, which runs the work that follows. A failed task throws its exception here, for void
  // tasks as well.
  template <class T>
  T await(const Task<T>& task) {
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
  // Runs due work before each check. A condition that is not met in time is recorded as a failure,
  // but the test carries on.
  void pumpUntil(const std::function<bool()>& condition) {
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return condition();
    }));
  }
  size_t sent(const char* method, const char* path) {
    return backend->requests(method, path).size();
  }
  // Replaces the owner's rows under the mutex the routes use too. The app sees the change at its
  // next fetch.
  void seedAnnouncements(const std::string& owner, nlohmann::json rows) {
    std::lock_guard lock(inbox->mu);
    inbox->of(owner).announcements = std::move(rows);
  }
  void seedNotifications(const std::string& owner, nlohmann::json rows) {
    std::lock_guard lock(inbox->mu);
    inbox->of(owner).notifications = std::move(rows);
  }
  // A braced list of rows is always an array: `json rows = {row}` is the row itself under clang
  // and an array of it under gcc.
  static nlohmann::json rowsOf(std::initializer_list<nlohmann::json> rows) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& r : rows) out.push_back(r);
    return out;
  }
  // A braced list goes through rowsOf, so a single row also arrives as an array of one.
  void seedAnnouncements(const std::string& owner, std::initializer_list<nlohmann::json> rows) {
    seedAnnouncements(owner, rowsOf(rows));
  }
  void seedNotifications(const std::string& owner, std::initializer_list<nlohmann::json> rows) {
    seedNotifications(owner, rowsOf(rows));
  }
  // Counts back from the fake clock, so a row's age depends on the test's own time and not on how
  // long the test takes to run.
  std::string isoAgo(std::chrono::seconds ago) { return isoUtc(clock.wallNow() - ago); }

  // Declared first and so destroyed last, after the members below that may still use its time.
  ScopedFakeScheduler clock;
  // Shared with the installed routes, which serve from the same rows that the tests change.
  std::shared_ptr<fakes::InboxFakeData> inbox = std::make_shared<fakes::InboxFakeData>();
  std::unique_ptr<fakes::FakeBackend> backend;
  std::unique_ptr<AppQuiet> quiet;
};

}  // namespace quelvo::testing
