/*
 * Mounts the free page over a root page and lets a test drive it step by step while the page's
 * outward calls land in global records. The constructor fills the fake answers, replaces the
 * purchase, catalogue and analytics hooks and clears what those recorded; a test then adjusts the
 * data, calls serve() and only then open(), which waits for the first load. After that, steps are
 * run either to their end or up to a dialog, whose button finishes them. The destructor takes the
 * page down before it puts the hooks back.
 */
#pragma once
// The free page pushed over a root page, against the fake backend and the real free connection
// over the fake daemon, with the events, purchases and catalogue opens it records.
#include <gtest/gtest.h>

#include "free_connection/free_connection_fixture.h"
#include "localization/translations.h"
#include "pages/free_vpn_page/free_vpn_page_state.h"
#include "services/free_vpn/free_analytics.h"
#include "services/free_vpn/free_pair_fallback.h"
#include "services/prefs/prefs.h"
#include "testing/nav_tester.h"
#include "utils/app_routes.h"
#include "utils/my_navigator.h"
#include "widgets/dialogs/app_confirm_dialog.h"
#include "widgets/focus.h"
#include "widgets/navigator.h"
#include "widgets/root_view.h"
#include "widgets/text.h"

namespace quelvo::testing {

struct FreePageEvent {
  std::string name;
  TelemetryProps props;
};
// The records are global because the event recorder and the notification save are plain functions
// without access to the fixture. The constructor empties them except for the notification count,
// which a test has to zero itself.
inline std::vector<FreePageEvent> gFreePageEvents;
inline std::vector<std::pair<PurchaseEntry, std::string>> gFreePagePurchases;
inline int gFreePageCatalogues = 0;
inline int gFreePageNotificationSaves = 0;

inline Task<void> keepFreePageNotificationSave(FreeNotificationSettings s) {
  // Counts only a save with everything switched on: notifications, mail, all categories and the
  // permission request. A partial save adds nothing, so a count of 1 proves the whole set.
  gFreePageNotificationSaves +=
      s.enabled && s.email && s.allCategoriesOn() && s.permissionRequested;
  co_return;
}

inline Task<void> keepFreePageEvent(std::string name, TelemetryProps props) {
  gFreePageEvents.push_back({std::move(name), std::move(props)});
  co_return;
}

// Base of the page tests. It reaches into the page's state directly, and the references it hands
// out last only until the next open().
class FreePage : public FreeConnectionFixture {
 protected:
  FreePage() {
    daemon->setProtocols({{"wireguard", "WireGuard"}, {"quelvo-kestrix", "QuelvoVPN KESTRIX"}});
    EXPECT_TRUE(await(LinuxDaemonVPNProtocol::refreshDaemonProtocols()));
    FreeVpnPageSeams::resetForTest();
    FreeNotificationSeams::resetForTest();
    gFreePageEvents.clear();
    gFreePagePurchases.clear();
    gFreePageCatalogues = 0;
    FreeAnalytics::setRecorderForTest(keepFreePageEvent);
    freeVpnPageSeams().openPurchaseEntry.replace(
        [](BuildContext*, Alive, PurchaseEntry entry, std::string source) {
          gFreePagePurchases.emplace_back(std::move(entry), std::move(source));
        });
    freeVpnPageSeams().openCatalogue.replace([](BuildContext&) { ++gFreePageCatalogues; });
    // No saved configuration by default, so the page proposes a route itself; serveSaved()
    // replaces this.
    data.config = nullptr;
    // Two Russian cities with different codes, so that the preferred entry mode has something to
    // choose between: "mow" is 201 and "led" is 202.
    data.locations.push_back({{"city_id", 201},
                              {"label", "Russia · Moscow"},
                              {"city_code", "mow"},
                              {"available", true},
                              {"country_code", "RU"}});
    data.locations.push_back({{"city_id", 202},
                              {"label", "Russia · Saint Petersburg"},
                              {"city_code", "led"},
                              {"available", true},
                              {"country_code", "RU"}});
    data.capabilities["recommended_country_code"] = "RU";
    // "streaming" is there to be filtered out, since the page keeps only the "country:" presets.
    backend->on("GET", "/split-tunneling/presets",
                fakes::FakeResponse::success(
                    nlohmann::json::array({{{"id", "country:RU"}, {"name", "Russia"}},
                                           {{"id", "country:DE"}, {"name", "Germany"}},
                                           {{"id", "streaming"}, {"name", "Streaming"}}})));
  }
  ~FreePage() override {
    // The page goes first and its pending work runs out while the recorder and the hooks are still
    // the test ones; resetting them earlier would let late work reach the real ones.
    tester.pumpWidget(SizedBox(0, 0));
    clock.runUntilIdle();
    FreeAnalytics::setRecorderForTest({});
    FreeVpnPageSeams::resetForTest();
    FreeNotificationSeams::resetForTest();
  }

  // The page pushed over a root page; its load ended.
  FreeVpnPageState& open(const std::string& placement = "free_page") {
    tester.pumpWidget(SizedBox(0, 0));  // a fresh navigator, not the last one updated
    tester.pumpWidget(Navigator(
        {.routes = {{"/", [](BuildContext&, const RouteSettings&) { return Text("root"); }}},
         .root = true}));
    // The push's task is kept because it ends with the page's result when the page closes.
    closed.emplace(
        MyNavigator::pushToRightOn(*rootNavigator(), kFreeVpnRoute, MakeFreeVpnPage(placement)));
    // The load is the page's first step, so later waits count from 2 upwards.
    EXPECT_TRUE(until([&] { return page() && page()->_stepsEnded >= 1; }));
    tester.pumpAndSettle();
    return *page();
  }
  FreeVpnPageState* page() {
    if (tester.findAll(byType<FreeVpnPage>()).empty()) return nullptr;
    return &tester.stateOf<FreeVpnPageState>(byType<FreeVpnPage>());
  }
  // Runs one of the page's steps to its end.
  void run(Task<void> step) {
    // Pumps between the checks, so that rebuilds the step asks for happen while it runs.
    EXPECT_TRUE(driveUntil([&] {
      tester.pump();
      return step.done();
    }));
    tester.pumpAndSettle();
  }
  // Starts a step that stops at a dialog.
  Task<void> startAtDialog(Task<void> step) {
    // Hands the unfinished step back. The caller must hold it and pass it to tapAndRun(), or wait
    // for its effect in another way.
    EXPECT_TRUE(driveUntil([&] {
      tester.pumpAndSettle();
      return dialogShown(tester);
    }));
    return step;
  }
  void tapAndRun(const char* key, const Task<void>& step) {
    tester.tap(Key(key));
    EXPECT_TRUE(driveUntil([&] {
      tester.pump();
      return step.done();
    }));
    tester.pumpAndSettle();
  }
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (const auto& e : gFreePageEvents) out.push_back(e.name);
    return out;
  }
  // The first event of that name, or null. The pointer leads into the global vector, so it must
  // not be kept across a further event or a clear().
  const TelemetryProps* event(const std::string& name) {
    for (const auto& e : gFreePageEvents)
      if (e.name == name) return &e.props;
    return nullptr;
  }
  size_t count(const char* method, const char* action) {
    return backend->requests(method, std::string("/free-vpn/") + action).size();
  }
  // Changes only the data; the tests call serve() after it. The revision is what the page later
  // sends as the base of its save.
  void serveSaved(nlohmann::json cityIds, const std::string& revision = "r1") {
    data.config = {{"city_ids", std::move(cityIds)},
                   {"domestic_country_code", "RU"},
                   {"split_rules", nlohmann::json::array()},
                   {"config_revision", revision}};
  }

  // The push of the page opened last; open() replaces it.
  std::optional<Task<std::any>> closed;
};

}  // namespace quelvo::testing
