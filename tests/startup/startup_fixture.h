#pragma once
// A start-up on the fake clock in the headless tester: every process-wide piece the start touches
// is reset, and the neighbours that would reach the network, the daemon, the keyring or the user's
// directories are replaced by inert seams. The seam log records the calls either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "composition/app_main.h"
#include "composition/neighbours.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/fold_regions.h"
#include "services/my_api/my_api.h"
#include "services/prefs/prefs.h"
#include "services/quality/app_start_timing.h"
#include "services/startup/startup_seams.h"
#include "services/startup/startup_state.h"
#include "testing/widget_tester.h"
#include "utils/page_registry.h"
#include "utils/tv_device.h"

namespace quelvo::startup_test {

// A task that never completes (its completer lives for the process).
inline Task<void> hang() {
  static std::vector<Completer<void>> keep;
  keep.emplace_back();
  return keep.back().future();
}

inline Task<std::optional<std::string>> noText() { co_return std::nullopt; }
inline Task<void> nothing() { co_return; }

struct Report {
  std::string message, where;
};

// Takes the root the entry hands over and lets the test mount it between pumps, as the render
// host does on its next pass (mounting inside the entry would pump frames from inside it).
class DeferredHost : public AppHost {
 public:
  void mount(Widget root) override { pending = std::move(root); }
  Widget pending;
};

class StartupFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    previousHost_ = setAppHost(&host);
    reports.clear();
    Prefs::resetForTest();
    MyAPI::resetForTest();
    StartupSeams::resetForTest();
    installNeighbours();  // as the entry does
    resetStartupStateForTest();
    TvDevice::resetForTest();
    FoldRegions::resetForTest();
    AppStartTiming::resetForTest(false);
    auto& s = startupSeams();
    s.installPrefsStore.replace([] {});
    s.installApiHooks.replace([] {});
    // No notification server here: the notifier's own start is covered by its tests.
    s.initNotifier.replace(
        [](NotificationTapHandler, NotificationReadiness) { return readyTask(); });
    s.prefsRepair.replace([] { return noText(); });
    s.apiEndpointRestore.replace([] { return nothing(); });
    s.apiEndpointSelect.replace([] { return nothing(); });
    s.siteEndpointRestore.replace([] { return nothing(); });
    s.siteEndpointSelect.replace([] { return nothing(); });
    s.refreshDaemonProtocols.replace([] { return readyTask(false); });
    s.restoreSession.replace([] { return nothing(); });
    s.recordAppOpen.replace([](bool) { return nothing(); });
    s.keepTokenFreshAfterBackoffResets.replace([] { return Subscription(); });
    s.healthCheck.replace([] { return noText(); });
    s.refreshToken.replace([] { return noText(); });
    s.startUpdater.replace([] {});
    s.flushTelemetry.replace([] { return nothing(); });
    s.trayReady.replace([] { return false; });
    s.initTray.replace([](std::vector<std::string>) {});
    s.appError.replace([this](std::string message, std::string where, std::string) {
      reports.push_back({std::move(message), std::move(where)});
    });
  }

  void TearDown() override {
    setAppHost(previousHost_);
    StartupSeams::resetForTest();
    PageRegistry::resetForTest();
  }

  // Runs the entry; its root view tree mounts on the tester once handed over.
  void start(std::vector<std::string> args = {}) {
    spawn(appMain(std::move(args)), "entry");
    advance(Duration(0));
  }

  // Moves the clock (frames run on the way) and mounts a root the entry handed over.
  void advance(Duration d) {
    tester.pump(d);
    if (host.pending) {
      Widget root = std::move(host.pending);
      host.pending = nullptr;
      tester.pumpWidget(root);
    }
  }

  size_t reportsAt(const std::string& where) const {
    return std::count_if(reports.begin(), reports.end(),
                         [&](const Report& r) { return r.where == where; });
  }

  // The names in the log up to and including `last`.
  static std::vector<std::string> callsThrough(const std::string& last) {
    std::vector<std::string> out;
    for (const auto& c : StartupSeams::calls()) {
      out.push_back(c);
      if (c == last) break;
    }
    return out;
  }

  static size_t callCount(const std::string& name) {
    const auto& calls = StartupSeams::calls();
    return std::count(calls.begin(), calls.end(), name);
  }

  ScopedFakeScheduler clock;
  WidgetTester tester{&clock};
  DeferredHost host;
  AppHost* previousHost_ = nullptr;
  std::vector<Report> reports;
};

}  // namespace quelvo::startup_test
