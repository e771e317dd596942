#pragma once
// The service history page pushed on a root navigator against the fake backend: the list it reads
// is the fixture's to set (under a lock, as the fake answers on its own thread); the order form
// it opens is a stand-in that counts its openings.
#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "localization/translations.h"
#include "pages/service_history_page/service_history_page.h"
#include "pages/service_history_page/service_history_state.h"
#include "records/account_calls_fixture.h"
#include "services/purchase_entry_router.h"
#include "services/service_history_cache.h"
#include "testing/widget_tester.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

namespace quelvo::testing {

// A key in change replaces the default or adds a new one. can_delete is not among the defaults,
// and the page treats its absence differently from false.
inline nlohmann::json historyItem(const std::string& id, const char* status,
                                  nlohmann::json change = nlohmann::json::object()) {
  nlohmann::json s = {{"id", id},
                      {"vpn_tier", "personal"},
                      {"location_name", "Oslo, Norway"},
                      {"country", "Norway"},
                      {"flag", "no"},
                      {"ipv4", "203.0.113.7"},
                      {"status", status},
                      {"date_added", "2026-05-05 10:00:00"},
                      {"paid_until", "2027-02-05 10:00:00"}};
  for (auto it = change.begin(); it != change.end(); ++it) s[it.key()] = it.value();
  return s;
}

class HistoryPageTest : public AccountCallsTest {
 public:
  void SetUp() override {
    AccountCallsTest::SetUp();
    PageRegistry::resetForTest();
    ServiceHistoryCache::resetForTest();
    PurchaseEntrySeams::resetForTest();
    // All purchase routes share one counter, so an opening counts whichever route the page picks.
    for (const char* route : kPurchaseCatalogRoutes)
      pages().add<PurchaseCatalogRequest>(route, [](const PurchaseCatalogRequest&) -> Widget {
        ++formsOpened();
        return SizedBox(10, 10);
      });
    // The counter is static and would carry over from the test before.
    formsOpened() = 0;
    backend->on("GET", "/services/history", [this](const fakes::FakeRequest& r) {
      std::lock_guard lock(mutex);
      // Counted before the failure check, so refused reads count too, and loadedAfter() has to
      // include them.
      ++reads;
      languages.push_back(r.query);
      if (failReads) return fakes::FakeResponse::refusal(500, "down");
      return fakes::FakeResponse::success(list);
    });
    tester = std::make_unique<WidgetTester>(&clock);
    // Tall enough for a handful of cards to be in view without scrolling.
    tester->setSize({560, 3000});
    tester->pumpWidget(
        SnackBarHost(Navigator({.routes = {{"/",
                                            [this](BuildContext&, const RouteSettings&) {
                                              return Builder([this](BuildContext& c) {
                                                // Taken from inside the navigator, so pushes from it
                                                // find that navigator. It is valid only while this
                                                // tree is mounted.
                                                home = &c;
                                                return SizedBox(1, 1);
                                              });
                                            }}},
                                .root = true})));
    tester->pump();
  }
  void TearDown() override {
    // Unmounts the page while the backend, the cache and the registry are still in place.
    tester->pumpWidget(SizedBox(0, 0));
    // The tester holds a pointer to clock, so it goes before the base class takes down its own
    // parts.
    tester.reset();
    ServiceHistoryCache::resetForTest();
    PageRegistry::resetForTest();
    AccountCallsTest::TearDown();
  }
  static int& formsOpened() {
    static int n = 0;
    return n;
  }

  void setList(nlohmann::json value) {
    std::lock_guard lock(mutex);
    list = std::move(value);
  }
  void setFailing(bool on) {
    std::lock_guard lock(mutex);
    failReads = on;
  }
  int readCount() {
    std::lock_guard lock(mutex);
    return reads;
  }
  void open(ServiceHistoryPageArgs args = {}) {
    // Keeps the push alive until the page closes. A second open() replaces the first task, so
    // tests pop the first page before they open another.
    pushed = std::make_unique<Task<std::optional<std::any>>>(MyNavigator::pushToRight(
        *home, kServiceHistoryPageRoute, MakeServiceHistoryPage(std::move(args))));
    tester->pump();
  }
  bool until(const std::function<bool()>& cond) {
    return runMainLoopUntil([&] {
      // Pumps before each check, so cond sees a tree that includes what the loop has just
      // delivered.
      tester->pump();
      return cond();
    });
  }
  bool pageUp() { return tester->find(byTypeName("ServiceHistoryPage")) != nullptr; }
  ServiceHistoryPageState& state() {
    return tester->stateOf<ServiceHistoryPageState>(byTypeName("ServiceHistoryPage"));
  }
  // The page finished its n-th read.
  // The page finished its n-th read and came to rest (a tap during the slide-in misses).
  bool loadedAfter(int n) {
    // pageUp() comes first because state() needs a mounted page. The count rises when the server
    // gets the request, before the page has the answer, hence the check of _loading as well. Reads
    // count from SetUp, across all pages of the test.
    const bool done = until([&] { return pageUp() && readCount() >= n && !state()._loading; });
    tester->pumpAndSettle();
    return done;
  }
  bool shown(const std::string& key) const { return tester->exists(byKey(Key(key))); }

  std::unique_ptr<WidgetTester> tester;
  BuildContext* home = nullptr;
  std::unique_ptr<Task<std::optional<std::any>>> pushed;
  // Guards list, failReads, reads and languages, which the answering thread uses.
  std::mutex mutex;
  nlohmann::json list = nlohmann::json::array();
  bool failReads = false;
  int reads = 0;
  // The raw query of each read in order, such as "lang=en".
  std::vector<std::string> languages;
};

}  // namespace quelvo::testing
