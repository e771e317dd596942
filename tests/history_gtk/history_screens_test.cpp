// The service history page in a real window against the fake backend: saves history_list.png
// (the upper groups, a timeline unfolded), history_list_2.png (the lower groups), history_empty.png
// and history_error.png.
#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "fake/fake_platform.h"
#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "pages/service_history_page/service_history_page.h"
#include "services/my_api/my_api.h"
#include "services/prefs/prefs.h"
#include "services/service_history_cache.h"
#include "support/screen_shots.h"

namespace quelvo {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using nlohmann::json;

// One page is opened four times over a list that the test swaps between openings, and each state
// is saved as a picture. set() changes what the single backend route returns and clears the
// history cache, so the next page has to load again. Each round then opens the page, waits with
// settleOn for an element that only appears in the wanted state, takes the shot with the color
// below, and goes back to the first page before the data changes again.
constexpr uint32_t kHistoryScreensCard = 0x0E1A30;

// Builds a complete service and then lays change over it key by key: {"vpn_tier", "shared"}
// replaces "personal", while "label" adds a new key. A nested value is replaced whole, not merged.
json historyScreensItem(const char* id, const char* status, const char* city, const char* country,
                        const char* flag, json change = json::object()) {
  json s = {{"id", id},
            {"vpn_tier", "personal"},
            {"location_name", std::string(city) + ", " + country},
            {"country", country},
            {"flag", flag},
            {"ipv4", "203.0.113.70"},
            {"status", status},
            {"date_added", "2026-05-05 10:00:00"},
            {"paid_until", "2027-02-05 10:00:00"}};
  // change must be an object, since key() throws on the elements of an array.
  for (auto it = change.begin(); it != change.end(); ++it) s[it.key()] = it.value();
  return s;
}

// Members are destroyed in reverse order, so list and mutex go before backend. The route handler
// uses both, which is why it has to be removed while they still exist.
class HistoryScreens : public testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // With no host the rest of the setup is skipped; TearDown makes the same check before it
    // touches the navigator.
    if (!host) return;
    // State left by an earlier test is cleared first, before the endpoint and the token of this
    // one are put in place.
    MyAPI::resetForTest();
    Prefs::resetForTest();
    ServiceHistoryCache::resetForTest();
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(0); };
    fakes::JwtClaims c;
    // The exp claim of a JWT counts seconds since the epoch. It is taken from the scheduler's
    // clock plus one hour, so by that clock the token is still valid during the test.
    c.exp = std::chrono::duration_cast<std::chrono::seconds>(
                (scheduler().wallNow() + std::chrono::hours(1)).time_since_epoch())
                .count();
    c.clientId = "acc-1";
    c.email = "user@quelvovpn.test";
    c.sid = "s1";
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt(c));
    backend->on("GET", "/services/history", [this](const FakeRequest&) {
      // Takes the same mutex as set(), so a request sees list and fail from one call of set() and
      // never a mix of two.
      std::lock_guard lock(mutex);
      if (fail) return FakeResponse::refusal(500, "down");
      return FakeResponse::success(list);
    });
  }
  void TearDown() override {
    backend->clearRoutes();  // the route reads this fixture's list
    if (host) rootNavigator()->popUntilFirst();
    ScreenTest::TearDown();
    ServiceHistoryCache::resetForTest();
    MyAPI::resetForTest();
  }
  // failing defaults to false, so a plain set(list) also ends an earlier failure. Without the
  // cache clear, a page opened next could show the previous list.
  void set(json value, bool failing = false) {
    std::lock_guard lock(mutex);
    list = std::move(value);
    fail = failing;
    ServiceHistoryCache::clear();
  }

  fake::FakePlatform platform;
  // Started while the fixture is constructed, so it is already running when SetUp installs the
  // endpoint hook and the route.
  std::unique_ptr<fakes::FakeBackend> backend = fakes::FakeBackend::started();
  std::mutex mutex;
  json list = json::array();
  bool fail = false;
};

TEST_F(HistoryScreens, TheMainStates) {
  const json events =
      json::array({{{"at", "2026-05-05 10:00"}, {"kind", "created"}},
                   {{"at", "2026-05-05 10:02"}, {"kind", "paid"}},
                   {{"at", "2026-11-05 10:00"}, {"kind", "ip_changed"}},
                   {{"at", "2026-12-01 00:00"}, {"kind", "suspended"}, {"reason", "not_renewed"}}});
  set(json::array(
      {historyScreensItem("1479", "suspended", "Warsaw", "Poland", "pl",
                          {{"date_suspended", "2026-12-01 00:00:00"},
                           {"restore_until", "2027-01-31 23:59:59"},
                           {"events", events}}),
       historyScreensItem("1485", "active", "Amsterdam", "Netherlands", "nl", {{"label", "Home"}}),
       historyScreensItem("1488", "past_due", "Tokyo", "Japan", "jp", {{"forever", true}}),
       historyScreensItem("1501", "pending", "Warsaw", "Poland", "pl",
                          {{"can_delete", true},
                           {"pending_order", {{"service_id", "1501"}, {"invoice_id", "inv-1"}}}}),
       historyScreensItem("1462", "migrating", "Madrid", "Spain", "es", {{"vpn_tier", "shared"}}),
       historyScreensItem("1470", "canceled", "Oslo", "Norway", "no",
                          {{"can_restore", true},
                           {"date_canceled", "2026-12-10 18:00:00"},
                           {"end_reason", "canceled_by_customer"}}),
       historyScreensItem("1455", "canceled", "Helsinki", "Finland", "fi",
                          {{"vpn_tier", "free"},
                           {"can_restore", false},
                           {"date_canceled", "2026-02-01 10:00:00"},
                           {"end_reason", "subscription_ended"}})}));
  open("Service History Page", MakeServiceHistoryPage());
  // The element's name ends in the service id. Only 1479 was given events, so its timeline is the
  // one unfolded by the tap.
  ASSERT_TRUE(settleOn("history-events-1479"));
  ASSERT_TRUE(driver->tap("history-events-1479"));
  ASSERT_TRUE(settleOn("history-timeline-1479"));
  // The two pictures with cards need a result above 0.02; the empty and error pictures below
  // accept anything above -1, zero included.
  EXPECT_GT(shoot("history_list.png", kHistoryScreensCard, 3), 0.02);
  backToFirst();

  // The lower groups, seen whole in a window of their own.
  json lower = json::array();
  {
    // The inner block releases the lock before set(lower) takes the same mutex. std::mutex is not
    // recursive, so locking it twice on this thread would hang or worse.
    std::lock_guard lock(mutex);
    for (const auto& item : list) {
      const std::string status = item.value("status", "");
      // Leaves out 1479, 1485 and 1488, so four of the seven services remain: 1501, 1462, 1470 and
      // 1455.
      if (status != "suspended" && status != "active" && status != "past_due")
        lower.push_back(item);
    }
  }
  set(lower);
  open("Service History Page", MakeServiceHistoryPage());
  ASSERT_TRUE(settleOn("history-card-1455"));
  EXPECT_GT(shoot("history_list_2.png", kHistoryScreensCard, 3), 0.02);
  backToFirst();

  set(json::array());
  open("Service History Page", MakeServiceHistoryPage());
  ASSERT_TRUE(settleOn("service-history-empty"));
  EXPECT_GT(shoot("history_empty.png", kHistoryScreensCard, 3), -1);
  backToFirst();

  set(json::array(), true);
  // The list is empty here as well, but the route answers 500, so the page must offer a retry
  // instead of the empty state.
  open("Service History Page", MakeServiceHistoryPage());
  ASSERT_TRUE(settleOn("service-history-retry"));
  EXPECT_GT(shoot("history_error.png", kHistoryScreensCard, 3), -1);
  backToFirst();
}

}  // namespace
}  // namespace quelvo
