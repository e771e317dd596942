// The recurring subscriptions page in a real 400 x 720 window against the fake backend: saves
// recurring_loading.png, recurring_empty.png, recurring_list.png, recurring_one_time.png, the cards
// (recurring_cards_1.png to recurring_cards_4.png), recurring_busy.png, recurring_error.png and
// recurring_cancel_dialog.png.
#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "fake/fake_platform.h"
#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "localization/translations.h"
#include "pages/recurring_subscription_page/recurring_subscription_page.h"
#include "services/my_api/my_api.h"
#include "services/prefs/prefs.h"
#include "support/screen_shots.h"

namespace quelvo {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using nlohmann::json;

// Handed to every shoot call in this file. The number shoot returns is then compared with a floor
// that depends on the screen.
constexpr uint32_t kRecurringScreensCard = 0x111E36;

// Builds a subscription record whose numbers agree: 3 units at 4.99 make 14.97, and 2 used slots
// plus 1 free make the quantity of 3. Entries in change replace or extend this base at the top
// level only, so a changed service_ids replaces the whole array. Nothing is recalculated: setting
// free_slots to 0 leaves used_slots at 2.
json recurringScreensSubscription(int64_t id, const char* status, json change = json::object()) {
  json s = {{"id", id},
            {"provider", "stripe"},
            {"payment_method", "stripe_card"},
            {"status", status},
            {"term_months", 1},
            {"quantity", 3},
            {"unit_amount", 4.99},
            {"total_amount", 14.97},
            {"currency", "USD"},
            {"current_period_end", "2027-01-19T10:00:00Z"},
            {"managed_by", "gateway"},
            {"service_ids", {1485, 1486}},
            {"used_slots", 2},
            {"free_slots", 1},
            {"can_cancel", true},
            {"reference", "I-DEMO501"},
            {"vpn_tier", "personal"}};
  for (auto it = change.begin(); it != change.end(); ++it) s[it.key()] = it.value();
  return s;
}

// Serves the page from lists held in the fixture. The route handlers read them when a request
// arrives, so a test changes the next answer with set() and then opens a new page, with no need to
// register routes again.
class RecurringScreens : public testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Without a host there is no window, so no routes or token are put in place; TearDown makes
    // the same check before it uses the navigator.
    if (!host) return;
    // The resets come first, so nothing they clear can undo the endpoint hook and the access token
    // set further down.
    MyAPI::resetForTest();
    Prefs::resetForTest();
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(0); };
    fakes::JwtClaims c;
    // The expiry is one hour past the scheduler's wall clock, in whole seconds since the epoch as
    // the JWT exp claim requires.
    c.exp = std::chrono::duration_cast<std::chrono::seconds>(
                (scheduler().wallNow() + std::chrono::hours(1)).time_since_epoch())
                .count();
    c.clientId = "acc-1";
    c.email = "user@quelvovpn.test";
    c.sid = "s1";
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt(c));
    backend->on("GET", "/account/info", FakeResponse::success({{"email", c.email}}));
    backend->on("GET", "/subscriptions/recurring?include=store", [this](const FakeRequest&) {
      std::lock_guard lock(mutex);
      // With the flag set the request is left hanging, which holds the page in its loading state
      // for as long as the shot needs.
      if (hangList) return FakeResponse::hang();
      return FakeResponse::success({{"subscriptions", subscriptions}});
    });
    backend->on("GET", "/subscriptions/slots?vpn_tier=shared", [this](const FakeRequest&) {
      std::lock_guard lock(mutex);
      return FakeResponse::success(slots);
    });
    backend->on("GET", "/services/active", [this](const FakeRequest&) {
      std::lock_guard lock(mutex);
      // The services are an array placed under "data" in an envelope written out here, whereas the
      // other handlers pass an object to success().
      return FakeResponse::json(200, {{"status", "success"}, {"data", services}});
    });
  }
  void TearDown() override {
    backend->clearRoutes();  // the routes read this fixture's lists
    // Pages are popped before the base teardown and the API reset, so they close while the window
    // still exists.
    if (host) rootNavigator()->popUntilFirst();
    ScreenTest::TearDown();
    MyAPI::resetForTest();
  }
  // Replaces all three answers at once. Arguments left out go back to empty lists and zero
  // available slots, so nothing from the previous state carries over. It takes the mutex itself
  // and std::mutex is not recursive, so a caller must not hold the lock.
  void set(json list, json serviceList = json::array(), int64_t available = 0) {
    std::lock_guard lock(mutex);
    subscriptions = std::move(list);
    services = std::move(serviceList);
    slots = {{"quantity", 3}, {"available", available}, {"sources", json::array()}};
  }

  fake::FakePlatform platform;
  // Declared before the mutex and the lists, the backend is destroyed after them. That is why
  // TearDown removes the routes while those members are still alive.
  std::unique_ptr<fakes::FakeBackend> backend = fakes::FakeBackend::started();
  // Guards hangList and the three lists, which both the tests and the route handlers touch.
  std::mutex mutex;
  bool hangList = false;
  json subscriptions = json::array(), services = json::array(), slots = json::object();
};

TEST_F(RecurringScreens, TheMainStates) {
  {
    // The flag has to be set before the page opens and asks for the list. The block releases the
    // lock before that, since the handler needs the same mutex to answer.
    std::lock_guard lock(mutex);
    hangList = true;
  }
  open("Subscriptions Page", MakeRecurringSubscriptionPage());
  ASSERT_TRUE(settleOn("recurring-loading"));
  // A floor of -1 lets a result of 0 pass; the empty page below has to exceed 0.01.
  EXPECT_GT(shoot("recurring_loading.png", kRecurringScreensCard, 3), -1);
  backToFirst();
  {
    std::lock_guard lock(mutex);
    hangList = false;
  }

  set(json::array());
  open("Subscriptions Page", MakeRecurringSubscriptionPage());
  ASSERT_TRUE(settleOn("recurring-none"));
  EXPECT_GT(shoot("recurring_empty.png", kRecurringScreensCard, 3), 0.01);
  backToFirst();

  set(json::array({recurringScreensSubscription(501, "active")}), json::array(), 2);
  open("Subscriptions Page", MakeRecurringSubscriptionPage());
  ASSERT_TRUE(settleOn("recurring-add-vpn"));
  // This state has 2 slots available where the others in this test have 0, and the shot waits for
  // the banner as well as for the button.
  ASSERT_TRUE(settleOn("recurring-slot-banner"));
  EXPECT_GT(shoot("recurring_list.png", kRecurringScreensCard, 3), 0.02);
  backToFirst();

  // A service paid by hand, with no subscription beside it. The page is opened for its id, and the
  // key waited for ends in that same id, 1488.
  const json tokyo = {{"id", "1488"},
                      {"location", "Tokyo, Japan"},
                      {"flag", "jp"},
                      {"country_names", {{{"lang", "en"}, {"name", "Japan"}}}},
                      {"city_names", {{{"lang", "en"}, {"name", "Tokyo"}}}},
                      {"paid_until", "2027-06-30T00:00:00Z"},
                      {"billing_mode", "manual"},
                      {"auto_renew", false},
                      {"access", "owner"}};
  set(json::array(), json::array({tokyo}));
  open("Subscriptions Page", MakeRecurringSubscriptionPage({.serviceId = "1488"}));
  ASSERT_TRUE(settleOn("recurring-one-time-1488"));
  EXPECT_GT(shoot("recurring_one_time.png", kRecurringScreensCard, 3), 0.01);
  backToFirst();
}

TEST_F(RecurringScreens, TheCardsTheirActionsAndTheCancelDialog) {
  // Each record changes only the fields that set its card apart, such as the trial dates of 506 or
  // the store fields of 507; the rest comes from the shared base.
  const json cards = json::array(
      {recurringScreensSubscription(501, "active"),
       recurringScreensSubscription(502, "past_due", {{"free_slots", 0}, {"reference", ""}}),
       recurringScreensSubscription(
           503, "pending", {{"can_change_quantity", true}, {"service_ids", json::array()}}),
       recurringScreensSubscription(
           504, "pending", {{"awaiting_confirmation", true}, {"service_ids", json::array()}}),
       recurringScreensSubscription(505, "active", {{"vpn_tier", "shared"}, {"free_slots", 2}}),
       recurringScreensSubscription(506, "active",
                                    {{"on_trial", true},
                                     {"trial_until", "2027-01-05T00:00:00Z"},
                                     {"cancel_at_period_end", true}}),
       recurringScreensSubscription(507, "active",
                                    {{"managed_by", "google"},
                                     {"provider", "google"},
                                     {"payment_method", "google_play"},
                                     {"manage_url", "https://play.example/s"}})});
  // Two cards a shot, so each is seen whole in the window (the store's long title among them).
  const std::vector<std::vector<size_t>> groups = {{0, 1}, {2, 3}, {4, 5}, {6}};
  const char* shots[] = {"recurring_cards_1.png", "recurring_cards_2.png", "recurring_cards_3.png",
                         "recurring_cards_4.png"};
  for (size_t g = 0; g < groups.size(); ++g) {
    json some = json::array();
    for (size_t i : groups[g]) some.push_back(cards[i]);
    set(some);
    open("Subscriptions Page", MakeRecurringSubscriptionPage());
    // The key is put together from the first record of the group, giving
    // recurring-card-gateway-501 for the first shot and recurring-card-google-507 for the last.
    ASSERT_TRUE(settleOn("recurring-card-" + some[0].value("managed_by", std::string()) + "-" +
                         std::to_string(some[0].value("id", 0))));
    EXPECT_GT(shoot(shots[g], kRecurringScreensCard, 3), 0.02);
    backToFirst();
  }

  // A resume that takes its time, then is refused.
  set(json::array({recurringScreensSubscription(510, "cancelled",
                                                {{"can_resume", true}, {"can_cancel", false}})}));
  backend->on("POST", "/subscriptions/recurring/510/resume", [](const FakeRequest&) {
    auto answer = FakeResponse::refusal(409, "The subscription cannot be resumed", "conflict");
    // The delay leaves time to settle on the busy card and save its picture before the refusal
    // arrives. With an immediate answer the busy state could be gone before the shot.
    answer.delay = std::chrono::milliseconds(1500);
    return answer;
  });
  open("Subscriptions Page", MakeRecurringSubscriptionPage());
  ASSERT_TRUE(settleOn("recurring-resume-510"));
  ASSERT_TRUE(driver->tap("recurring-resume-510"));
  ASSERT_TRUE(settleOn("recurring-busy-510"));
  EXPECT_GT(shoot("recurring_busy.png", kRecurringScreensCard, 3), 0.01);
  // Waits out the rest of the delay: the message appears once the 409 has been handled.
  ASSERT_TRUE(settleOn("recurring-message"));
  EXPECT_GT(shoot("recurring_error.png", kRecurringScreensCard, 3), 0.01);
  backToFirst();

  set(json::array({recurringScreensSubscription(501, "active")}));
  open("Subscriptions Page", MakeRecurringSubscriptionPage());
  ASSERT_TRUE(settleOn("recurring-cancel-501"));
  ASSERT_TRUE(driver->tap("recurring-cancel-501"));
  ASSERT_TRUE(settleOn("recurring-cancel-confirm"));
  // The dialog is only shown. The test goes back without confirming, and no cancel route is
  // registered for it.
  EXPECT_GT(shoot("recurring_cancel_dialog.png", kRecurringScreensCard, 3), 0.0);
  backToFirst();
}

}  // namespace
}  // namespace quelvo
