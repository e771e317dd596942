// The reminder scheduler against the fake backend: the account's services, suspended services,
// unpaid orders and account info served from one record the test edits, the local zone UTC and
// the planning passes switched on.
#pragma once

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "foundation/held_time.h"
#include "foundation/test_mode.h"
#include "notifications_fixture.h"
#include "services/my_vpn/stores/vpn_connection_history.h"
#include "services/notifications/local_notifier.h"
#include "services/notifications/reminder_scheduler.h"

namespace quelvo::testing {

// Shared by the test and the backend handlers, which read it under mu; a test that edits it while
// a request may be in flight has to hold mu as well.
struct ReminderAccountData {
  std::mutex mu;
  nlohmann::json services = nlohmann::json::array();
  nlohmann::json suspended = nlohmann::json::array();
  nlohmann::json orders = nlohmann::json::array();
  nlohmann::json info = nlohmann::json::object();
  bool servicesDown = false, ordersDown = false, infoHangs = false;
};

class ReminderTest : public NotificationsTest {
 protected:
  void SetUp() override {
    NotificationsTest::SetUp();
    VpnConnectionHistory::resetForTest();
    LocalNotifier::resetForTest();
    ReminderScheduler::resetForTest();
    ReminderScheduler::instance();  // listening from the start, as after the first use
    using fakes::FakeRequest;
    using fakes::FakeResponse;
    // The handlers hold their own shared_ptr instead of capturing the fixture, so the record lives
    // as long as a handler that may still read it.
    auto d = data;
    backend->on("GET", "/services/active", [d](const FakeRequest&) {
      std::lock_guard lock(d->mu);
      if (d->servicesDown) return FakeResponse::refusal(500, "down");
      return FakeResponse::success(d->services);
    });
    backend->on("GET", "/services/suspended", [d](const FakeRequest&) {
      std::lock_guard lock(d->mu);
      return FakeResponse::success(d->suspended);
    });
    backend->on("GET", "/orders/pending", [d](const FakeRequest&) {
      std::lock_guard lock(d->mu);
      if (d->ordersDown) return FakeResponse::refusal(500, "down");
      return FakeResponse::success(d->orders);
    });
    backend->on("GET", "/account/info", [d](const FakeRequest&) {
      std::lock_guard lock(d->mu);
      if (d->infoHangs) return FakeResponse::hang();
      return FakeResponse::success(d->info);
    });
  }
  void TearDown() override {
    // The scheduler goes before the base fixture takes down what it was listening to.
    ReminderScheduler::resetForTest();
    NotificationsTest::TearDown();
  }

  template <class F>
  bool until(F pred) {
    // Runs due fake-clock work before each look at pred, so a condition that depends on timers can
    // become true without real waiting.
    return runMainLoopUntil([&] {
      clock.runUntilIdle();
      return pred();
    });
  }
  ReminderScheduler& scheduler() { return ReminderScheduler::instance(); }
  // Lets the pending 2 s wait run out and the pass it starts finish.
  void runPass() {
    // Taken before the clock moves, so that a pass which starts and ends inside the wait still
    // counts.
    const int64_t before = scheduler().passesStarted();
    clock.advance(kReminderRefreshSettle);
    ASSERT_TRUE(until([&] {
      // Both halves are needed: running() is also false before the pass starts, and the count goes
      // up while the pass is still at work. The fatal assertion leaves runPass but not the calling
      // test.
      return scheduler().passesStarted() > before && !scheduler().running();
    })) << "no pass ran";
  }
  Prefs& prefs() { return *await(Prefs::instance()); }
  std::string ownerKey(const char* name, const std::string& owner = "acc-1") {
    // Sets just the owner, so keys of accounts that are not signed in can be built too.
    return ReminderAccountScope{.owner = owner}.key(name);
  }

  // The zone and the switch are members, so they are in force before SetUp runs and are given back
  // after TearDown.
  ScopedLocalTimeZone zone{std::string("UTC")};
  TestModeSwitch::Force passes{reminderPassesSwitch, true};
  std::shared_ptr<ReminderAccountData> data = std::make_shared<ReminderAccountData>();
};

inline ActiveServicePtr reminderService(nlohmann::json fields) {
  return std::make_shared<const ActiveService>(ActiveService::fromJson(fields));
}

}  // namespace quelvo::testing
