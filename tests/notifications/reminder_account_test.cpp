/*
 * Checks when an account scope ends and what that means for preference work bound to it. The tests
 * sign accounts in and out through the fixture, capture scopes along the way and compare their
 * state with the counter and the listener calls. The later ones pass a scope to
 * ReminderOwnedPreferences::run, which queues actions and gives an empty optional when the scope
 * ended before its action began.
 */
#include "services/notifications/reminder_account.h"

#include <stdexcept>

#include "notifications_fixture.h"

namespace quelvo::testing {
namespace {

using ReminderAccountTest = NotificationsTest;

TEST_F(ReminderAccountTest, SignOutAndBackInAsTheSameOwnerCountsTwoChanges) {
  signIn("acc-1");
  int calls = 0;
  ReminderAccount::addListener([&] { ++calls; });
  const ReminderAccountScope before = ReminderAccount::capture();
  EXPECT_TRUE(before.mayStore());
  const int64_t counter = ReminderAccount::counter();

  signOut();
  EXPECT_FALSE(ReminderAccount::capture().mayStore());
  EXPECT_TRUE(ReminderAccount::capture().isCurrent()) << "signed out is still a current scope";
  signIn("acc-1");

  EXPECT_EQ(ReminderAccount::counter(), counter + 2);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(ReminderAccount::capture().owner, before.owner);
  // Having the same owner again does not revive the old scope.
  EXPECT_FALSE(before.isCurrent());
}

TEST_F(ReminderAccountTest, ARevisionOfTheSameOwnerEndsScopesWithoutTellingListeners) {
  signIn("acc-1");
  int calls = 0;
  ReminderAccount::addListener([&] { ++calls; });
  const ReminderAccountScope before = ReminderAccount::capture();
  MyAPI::_raiseAccountRevision();
  EXPECT_FALSE(before.isCurrent());
  EXPECT_EQ(calls, 0);
  // The counter is unchanged although the scope has ended, so isCurrent() cannot rest on the
  // counter alone.
  EXPECT_EQ(ReminderAccount::counter(), before.counter);

  // Signed out, every revision is a change.
  signOut();
  MyAPI::_raiseAccountRevision();
  EXPECT_EQ(calls, 2);
}

TEST_F(ReminderAccountTest, AListenerAddedDuringADispatchWaitsForTheNextChange) {
  signIn("acc-1");
  int late = 0;
  // The outer listener adds one more at each dispatch. The sign-out adds the first, the sign-in
  // calls that one and adds a second, so late is 1 and not 2.
  ReminderAccount::addListener([&] { ReminderAccount::addListener([&] { ++late; }); });
  signOut();
  EXPECT_EQ(late, 0);
  signIn("acc-2");
  EXPECT_EQ(late, 1);
}

TEST_F(ReminderAccountTest, OwnerKeysCarryTheOwnerAsAUriComponent) {
  signIn("a/b c é");
  EXPECT_EQ(ReminderAccount::capture().key("notifications.settings.v1"),
            "notifications.settings.v1.owner.a%2Fb%20c%20%C3%A9");
  signIn("x.y-z_!~*'()");
  EXPECT_EQ(ReminderAccount::capture().key("k"), "k.owner.x.y-z_!~*'()");
}

TEST_F(ReminderAccountTest, AFailingRunReachesItsCallerAndTheNextRunStillRuns) {
  signIn("acc-1");
  const auto scope = ReminderAccount::capture();
  // Without a co_ keyword this is no coroutine: the exception leaves the call itself, and run must
  // carry it into the task it returns.
  std::function<Task<int>(Prefs&)> failing = [](Prefs&) -> Task<int> {
    throw std::runtime_error("write refused");
  };
  std::function<Task<int>(Prefs&)> next = [](Prefs&) { return readyTask(7); };
  auto first = ReminderOwnedPreferences::run<int>(scope, failing);
  auto second = ReminderOwnedPreferences::run<int>(scope, next);
  EXPECT_THROW(await(first), std::runtime_error);
  EXPECT_EQ(await(second), std::optional<int>(7));
}

TEST_F(ReminderAccountTest, AQueuedRunWhoseScopeEndedNeverCallsItsAction) {
  signIn("acc-1");
  const auto scope = ReminderAccount::capture();
  Completer<int> held;
  std::function<Task<int>(Prefs&)> slow = [held](Prefs&) { return held.future(); };
  bool called = false;
  std::function<Task<int>(Prefs&)> queued = [&called](Prefs&) {
    called = true;
    return readyTask(1);
  };
  auto first = ReminderOwnedPreferences::run<int>(scope, slow);
  auto second = ReminderOwnedPreferences::run<int>(scope, queued);
  // Lets the first action start while its scope is still current. Signing out before that would
  // end both runs empty.
  clock.runUntilIdle();
  signOut();
  held.complete(3);
  EXPECT_EQ(await(first), std::optional<int>(3));
  EXPECT_EQ(await(second), std::nullopt);
  EXPECT_FALSE(called);

  // Signed out nothing runs at all.
  auto signedOut = ReminderOwnedPreferences::run<int>(ReminderAccount::capture(), queued);
  EXPECT_EQ(await(signedOut), std::nullopt);
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace quelvo::testing
