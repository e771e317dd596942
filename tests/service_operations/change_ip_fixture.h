/*
 * Runs the change-IP action on a fake clock and makes its effects readable. SetUp clears the
 * static state, installs the action and serves the service list from two fields that a test may
 * change at any moment. A test then moves the clock by poll intervals and turns the main loop
 * until a task or a condition is met. The outcome is read back from the preferences, the snack
 * bar, the backend's request log and a static list of opened ids. Static state outlives a fixture
 * object, so it is reset both before and after each test.
 */
#pragma once
// The change-IP action against the fake backend: a root navigator under the snack bars, the
// preferences in memory, and a stand-in for the settings page that records what it opened.
#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "operation_fixture.h"
#include "records/account_calls_fixture.h"
#include "services/change_ip_action.h"
#include "services/prefs/prefs.h"
#include "services/startup/startup_seams.h"
#include "testing/widget_tester.h"
#include "utils/navigator_ready.h"
#include "utils/page_registry.h"
#include "widgets/basic.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

namespace quelvo::testing {

inline std::vector<std::string>& changeIpOpened() {
  static std::vector<std::string> opened;
  return opened;
}

// Only the id is noted, and a ready task is handed back, so no real page has to be built or
// closed.
inline Task<void> changeIpOpenStandIn(NavigatorState&, ActiveServicePtr service) {
  changeIpOpened().push_back(service->id);
  return readyTask();
}

class ChangeIpTest : public AccountCallsTest {
 protected:
  void SetUp() override {
    AccountCallsTest::SetUp();
    Prefs::resetForTest();
    StartupSeams::resetForTest();
    ChangeIpAction::resetForTest();
    ChangeIpAction::install();
    ChangeIpAction::openPage() = changeIpOpenStandIn;
    changeIpOpened().clear();
    backend->on("GET", "/services/active", [this](const fakes::FakeRequest&) {
      // The handler and the two setters share this mutex, so the list and the failure flag can
      // change while the backend is answering.
      std::lock_guard lock(mutex);
      if (failReads) return fakes::FakeResponse::refusal(500, "Services are resting");
      return fakes::FakeResponse::json(200, {{"status", "success"}, {"data", services}});
    });
    tester = std::make_unique<WidgetTester>(&clock);
    tester->setSize({480, 800});
    tester->pumpWidget(SnackBarHost(
        Navigator({.key = oskelNavigatorKey(),
                   .routes = {{"/", [](BuildContext&,
                                       const RouteSettings&) { return Widget(SizedBox(1, 1)); }}},
                   .root = true})));
    tester->pump();
  }
  // The widgets go first, while the clock and the action they may use still exist; the base class
  // is torn down last.
  void TearDown() override {
    tester->pumpWidget(SizedBox(0, 0));
    tester.reset();
    ChangeIpAction::resetForTest();
    ChangeIpAction::openPage() = nullptr;
    PageRegistry::resetForTest();
    StartupSeams::resetForTest();
    AccountCallsTest::TearDown();
  }

  void setServices(nlohmann::json list) {
    std::lock_guard lock(mutex);
    services = std::move(list);
  }
  void setFailing(bool on) {
    std::lock_guard lock(mutex);
    failReads = on;
  }
  // Turns the main loop and the clock but draws no frames; answer() is the one for tasks that need
  // the widgets. A failed ASSERT returns here, so get() is not called on an unfinished task.
  void run(const Task<void>& task) {
    ASSERT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    }));
    task.get();
  }
  template <class T>
  T answer(const Task<T>& task) {
    // ASSERT_TRUE works only in functions returning void, so this one has to use EXPECT_TRUE.
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      tester->pump();
      return task.done();
    }));
    return task.get();
  }
  // Work that is due runs after each interval, so n intervals give n separate ticks and not one
  // long jump. Answers from the backend still need until().
  void ticks(int n) {
    for (int i = 0; i < n; ++i) {
      clock.advance(kChangeIpPollInterval);
      clock.runUntilIdle();
    }
  }
  bool until(const std::function<bool()>& cond) {
    return runMainLoopUntil([&] {
      clock.runUntilIdle();
      tester->pump();
      return cond();
    });
  }
  // Waits on the main loop without advancing the clock, so looking at the preference does not
  // bring the next tick closer.
  std::optional<std::string> stored() {
    Task<Prefs*> opening = Prefs::instance();
    EXPECT_TRUE(runMainLoopUntil([&] { return opening.done(); }));
    return opening.get()->getString(kPendingChangeIpKey);
  }
  std::optional<std::string> snack() {
    auto& host = tester->stateOf<SnackBarHostState>(byType<SnackBarHostWidget>());
    if (!host.showing()) return std::nullopt;
    return host.currentOptions()->message;
  }
  size_t reads() { return backend->requests("/services/active").size(); }

  std::unique_ptr<WidgetTester> tester;
  std::mutex mutex;
  nlohmann::json services = nlohmann::json::array();
  bool failReads = false;
};

}  // namespace quelvo::testing
