/*
 * Gives the tests JSON builders and a gtest fixture that runs the page against fake answers. A
 * test sets the JSON first and then calls open(), which pushes the page from the context that
 * SetUp stored in home. until() pumps the tester at each check of the main loop, and loaded() and
 * applied() build on it to tell when the page has caught up. The read count and the stamp written
 * into each list answer link a request to what the page holds. Tests that open several pages pop
 * each before the next, since state() finds the page by its type.
 */
#pragma once
// The recurring subscriptions page pushed on a root navigator against the fake backend: the
// subscriptions, the shared slots and the services are the fixture's to set (under a lock, as the
// fake answers on its own thread).
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "fake/fake_platform.h"
#include "localization/translations.h"
#include "pages/recurring_subscription_page/recurring_subscription_page.h"
#include "pages/recurring_subscription_page/recurring_subscription_state.h"
#include "records/account_calls_fixture.h"
#include "services/happ_connect_policy.h"
#include "services/prefs/prefs.h"
#include "testing/widget_tester.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/navigator.h"

namespace quelvo::testing {

inline constexpr const char* kRecurringListPath = "/subscriptions/recurring?include=store";

// A gateway subscription with the fields the page reads; `change` adds or replaces fields.
inline nlohmann::json recurringSubscription(int64_t id, const char* status,
                                            nlohmann::json change = nlohmann::json::object()) {
  // The prices agree: two slots at 5 make 10. A test that changes one of these three numbers alone
  // gets an order whose parts differ, which is how the choice between total and unit price is
  // tested.
  nlohmann::json s = {{"id", id},
                      {"provider", "stripe"},
                      {"payment_method", "stripe_card"},
                      {"status", status},
                      {"term_months", 1},
                      {"quantity", 2},
                      {"unit_amount", 5},
                      {"total_amount", 10},
                      {"currency", "USD"},
                      {"current_period_end", "2027-01-19T10:00:00Z"},
                      {"managed_by", "gateway"},
                      {"service_ids", nlohmann::json::array()},
                      {"used_slots", 0},
                      {"free_slots", 0},
                      {"vpn_tier", "personal"}};
  // A field in change replaces the default whole; nested lists are not merged. change has to be an
  // object, as key() throws for an iterator into an array.
  for (auto it = change.begin(); it != change.end(); ++it) s[it.key()] = it.value();
  return s;
}

// A service paid once by hand, as the one-time plans want it.
inline nlohmann::json oneTimeService(const std::string& id,
                                     nlohmann::json change = nlohmann::json::object()) {
  // The extra braces around each name make a list holding one object, with a lang and a name,
  // rather than a bare object. Here the id is a string, while a subscription's id is a number.
  nlohmann::json s = {{"id", id},
                      {"location", "Tokyo, Japan"},
                      {"flag", "jp"},
                      {"country_names", {{{"lang", "en"}, {"name", "Japan"}}}},
                      {"city_names", {{{"lang", "en"}, {"name", "Tokyo"}}}},
                      {"paid_until", "2027-03-01T00:00:00Z"},
                      {"date_renews", "2027-03-01T00:00:00Z"},
                      {"billing_mode", "manual"},
                      {"auto_renew", false},
                      {"access", "owner"}};
  for (auto it = change.begin(); it != change.end(); ++it) s[it.key()] = it.value();
  return s;
}

class RecurringPageTest : public AccountCallsTest {
 public:
  void SetUp() override {
    AccountCallsTest::SetUp();
    Prefs::resetForTest();
    PageRegistry::resetForTest();
    HappConnectPolicy::serverEnabled.setValue(true);
    backend->on("GET", "/account/info", fakes::FakeResponse::success({{"email", "a@b.cd"}}));
    backend->on("GET", kRecurringListPath, [this](const fakes::FakeRequest&) {
      std::lock_guard lock(mutex);
      // The order matters: the count goes up first, the callback may then edit the stored list in
      // place, and the stamp comes last, so that applied(n) finds read-n on whatever was sent.
      ++listReads;
      if (onListRead) onListRead(listReads, subscriptions);
      if (stampReads) {
        for (auto& s : subscriptions) s["reference"] = "read-" + std::to_string(listReads);
      }
      auto answer = fakes::FakeResponse::success({{"subscriptions", subscriptions}});
      answer.delay = listDelay;
      return answer;
    });
    backend->on("GET", "/subscriptions/slots?vpn_tier=shared", [this](const fakes::FakeRequest&) {
      std::lock_guard lock(mutex);
      return fakes::FakeResponse::success(slots);
    });
    backend->on("GET", "/services/active", [this](const fakes::FakeRequest&) {
      std::lock_guard lock(mutex);
      auto answer = fakes::FakeResponse::json(200, {{"status", "success"}, {"data", services}});
      answer.delay = servicesDelay;
      return answer;
    });
    tester = std::make_unique<WidgetTester>(&clock);
    tester->setSize({480, 2400});
    tester->pumpWidget(Navigator({.routes = {{"/",
                                              [this](BuildContext&, const RouteSettings&) {
                                                return Builder([this](BuildContext& c) {
                                                  // open() dereferences home, so the root route has to
                                                  // be built before a page is pushed.
                                                  home = &c;
                                                  return SizedBox(1, 1);
                                                });
                                              }}},
                                  .root = true}));
    tester->pump();
  }
  void TearDown() override {
    // An empty tree replaces the pages while the tester and the backend still exist, so the
    // widgets go before what they use.
    tester->pumpWidget(SizedBox(0, 0));
    tester.reset();
    HappConnectPolicy::serverEnabled.setValue(true);
    PageRegistry::resetForTest();
    AccountCallsTest::TearDown();
  }

  void setSubscriptions(nlohmann::json list) {
    std::lock_guard lock(mutex);
    subscriptions = std::move(list);
  }
  void setServices(nlohmann::json list) {
    std::lock_guard lock(mutex);
    services = std::move(list);
  }
  void setSlots(nlohmann::json value) {
    std::lock_guard lock(mutex);
    slots = std::move(value);
  }
  // Counts through every open() of a test; setSubscriptions does not reset it.
  int reads() {
    std::lock_guard lock(mutex);
    return listReads;
  }

  // Pushes the page; its answer (true when it closed itself for the renewal page) lands in result.
  void open(RecurringSubscriptionPageArgs args = {}) {
    // Assigning drops the task of the page before, so a test that wants its result reads it before
    // the next open().
    pushed = std::make_unique<Task<std::optional<bool>>>(MyNavigator::pushToRight<bool>(
        *home, "Subscriptions Page", MakeRecurringSubscriptionPage(std::move(args))));
    tester->pump();
  }
  bool until(const std::function<bool()>& cond) {
    return runMainLoopUntil([&] {
      tester->pump();
      return cond();
    });
  }
  // The page has its services answer (its last load ended).
  bool loaded() {
    // pageUp() comes first because state() needs the page in the tree.
    return until([&] { return pageUp() && !state()._loading && !state()._servicesLoading; });
  }
  // The page applied the n-th read of the list (a poll then waits for its next one).
  bool applied(int n) {
    const std::string stamp = "read-" + std::to_string(n);
    // Only the first listed subscription is looked at, and an empty list never counts, so a test
    // needs at least one subscription that the page keeps. The stamp must match exactly: once read
    // n + 1 is applied, applied(n) no longer holds.
    return until([&] {
      return !state()._subscriptions.empty() && state()._subscriptions[0].reference == stamp;
    });
  }
  bool pageUp() { return tester->find(byTypeName("RecurringSubscriptionPage")) != nullptr; }
  RecurringSubscriptionPageState& state() {
    return tester->stateOf<RecurringSubscriptionPageState>(byTypeName("RecurringSubscriptionPage"));
  }
  bool shown(const std::string& key) const { return tester->exists(byKey(Key(key))); }

  fake::FakePlatform platform;
  std::unique_ptr<WidgetTester> tester;
  BuildContext* home = nullptr;
  std::unique_ptr<Task<std::optional<bool>>> pushed;
  std::mutex mutex;
  nlohmann::json subscriptions = nlohmann::json::array();
  nlohmann::json services = nlohmann::json::array();
  nlohmann::json slots = {{"quantity", 0}, {"available", 0}, {"sources", nlohmann::json::array()}};
  std::chrono::milliseconds servicesDelay{0}, listDelay{0};
  int listReads = 0;
  bool stampReads = true;
  // Runs with mutex held, so it must not call reads() or a setter: one thread cannot lock a
  // std::mutex twice. Its changes to the list stay for later reads.
  std::function<void(int, nlohmann::json&)> onListRead;
};

}  // namespace quelvo::testing
