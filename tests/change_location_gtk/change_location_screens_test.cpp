// Saves change_location_loading.png (waiting for the service's locations),
// change_location_cities.png (the summary with the city choice open), change_location_search.png
// (search results) and change_location_error.png (a refused move); change_orders_slots.png (a
// resumed order of three places offered into three free slots) and change_orders_purchase.png
// (the purchase page's placeholder with the chosen place).
#include <nlohmann/json.hpp>

#include "fakes/fake_backend.h"
#include "pages/change_location/change_location_page.h"
#include "services/my_api/api_backoff.h"
#include "services/my_api/my_api.h"
#include "support/screen_shots.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

// {"client_id":"acc-1"}, unsigned.
constexpr const char* kChangeLocationScreensToken =
    "eyJhbGciOiJub25lIn0.eyJjbGllbnRfaWQiOiJhY2MtMSJ9.a";

json changeLocationScreensPackage(const std::string& id, const std::string& city) {
  const json names = json::array({{{"lang", "en"}, {"name", city}}});
  return {
      {"id", id},
      {"names", names},
      {"city_names", names},
      {"location", id},
      {"pricing",
       json::array({{{"id", id + "-1m"}, {"price", "4.99"}, {"term", "1"}, {"period", "month"}}})}};
}

// Lists of one go through json::array: a braced single json is a copy of it under clang.
json changeLocationScreensCatalogue() {
  auto country = [](std::string id, std::string name, json packages, bool recommended = false) {
    json c = {{"id", id},
              {"flag", id},
              {"names", {{{"lang", "en"}, {"name", name}}}},
              {"packages", std::move(packages)}};
    // The key is left out for the other countries, not sent as false, so reading it must cope with
    // its absence.
    if (recommended) c["recommended"] = true;
    return c;
  };
  // Germany and the United States have two cities each, which the city choice needs; the others
  // have one. Singapore has the same name as country and as city.
  return json::array({
      country("de", "Germany",
              {changeLocationScreensPackage("de-1", "Frankfurt"),
               changeLocationScreensPackage("de-2", "Berlin")},
              true),
      country("nl", "Netherlands",
              json::array({changeLocationScreensPackage("nl-1", "Amsterdam")})),
      country("fi", "Finland", json::array({changeLocationScreensPackage("fi-1", "Helsinki")})),
      country("us", "United States",
              {changeLocationScreensPackage("us-1", "New York"),
               changeLocationScreensPackage("us-2", "Dallas")}),
      country("sg", "Singapore", json::array({changeLocationScreensPackage("sg-1", "Singapore")})),
  });
}

class ChangeLocationScreens : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The base may have skipped the test, and its return does not end this function. TearDown
    // still runs then, where resetting an empty backend pointer does no harm.
    if (IsSkipped()) return;
    MyAPI::resetForTest();
    ApiBackoff::resetInstanceForTest([] { return 0.5; });
    backend = fakes::FakeBackend::started();
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
    MyAPI::_setAccessToken(kChangeLocationScreensToken);
  }
  void TearDown() override {
    // The screen is taken down before the backend, and MyAPI is reset last because its hook reads
    // this fixture's backend.
    ScreenTest::TearDown();
    backend.reset();
    MyAPI::resetForTest();
    ApiBackoff::resetInstanceForTest();
  }
  // A service in the arguments turns the page into a move of that service: its places then come
  // from the service's own list and not from the full package list. The id alone is enough for
  // this.
  ChangeLocationArgs move() {
    ActiveServiceFields fields;
    fields.id = "42";
    ChangeLocationArgs args;
    args.service = std::make_shared<ActiveService>(fields);
    return args;
  }
  std::unique_ptr<fakes::FakeBackend> backend;
};

TEST_F(ChangeLocationScreens, LoadingCitiesSearchAndARefusedMove) {
  backend->on("GET", "/services/{id}/available-locations",
              FakeResponse::success(changeLocationScreensCatalogue())
                  .after(std::chrono::milliseconds(2500)));
  open(kChangeLocationPageRoute, MakeChangeLocationPage(move()));
  // A plain find without waiting, since the loading state must be there as soon as the page is
  // open.
  ASSERT_NE(driver->find("change-location-loading"), nullptr);
  EXPECT_GT(shoot("change_location_loading.png", 0xFFFFFF, 40), 0.0005);
  backToFirst();

  // Registered again without the delay, replacing the slow answer for the second opening.
  backend->on("GET", "/services/{id}/available-locations",
              FakeResponse::success(changeLocationScreensCatalogue()));
  backend->on("POST", "/services/{id}/change-location",
              FakeResponse::refusal(400, "Location is full"));
  open(kChangeLocationPageRoute, MakeChangeLocationPage(move()));
  ASSERT_TRUE(driver->waitFor("country-de"));
  // Germany has to be the choice here, because a country with a single city would leave nothing to
  // choose between.
  ASSERT_TRUE(driver->tap("country-de"));
  settle();
  ASSERT_TRUE(driver->waitFor("location-change"));
  ASSERT_TRUE(driver->tap("location-change"));
  ASSERT_TRUE(driver->waitFor("city-choice"));
  settle();
  EXPECT_GT(shoot("change_location_cities.png", 0x4CD08A, 40), 0.0005);  // the green mark

  // "an" stands inside Germany, Netherlands and Finland but in no name under the United States or
  // Singapore, so the picture shows a shortened list.
  ASSERT_TRUE(driver->type("location-search", "an"));
  ASSERT_TRUE(driver->waitFor("location-search-count"));
  settle();
  EXPECT_GT(shoot("change_location_search.png", 0xFFFFFF, 40), 0.0005);
  // The search is cleared before the move, so that the page is back to the chosen place and its
  // button when the tap comes.
  ASSERT_TRUE(driver->tap("location-search-clear"));
  settle();

  ASSERT_TRUE(driver->tap("change-location-button"));
  // The refusal has to travel back from the backend, so the error text cannot be expected right
  // after the tap.
  ASSERT_TRUE(runMainLoopUntil([&] { return driver->find("change-location-error") != nullptr; }));
  settle();
  EXPECT_GT(shoot("change_location_error.png", 0xFF6B6B, 40), 0.0002);  // the red text
}

// quantity is the total and available the part still free; the sources stay empty because the
// tests need just the numbers.
json slots(int quantity, int available) {
  return {{"quantity", quantity}, {"available", available}, {"sources", json::array()}};
}

TEST_F(ChangeLocationScreens, SeveralSlotsConfirmationAndThePurchasePlaceholder) {
  backend->on("GET", "/packages/full-list",
              FakeResponse::success(changeLocationScreensCatalogue()));
  backend->on("GET", "/services/active", FakeResponse::success(json::array()));
  // Three free slots, exactly as many as the resumed order has places.
  backend->on("GET", "/subscriptions/slots?vpn_tier=personal", FakeResponse::success(slots(3, 3)));
  PendingOrder order;
  order.invoiceId = "inv-7";
  order.packageId = "de-1";
  order.groupId = "de";
  // The package "de-1" is the first place and these two are the rest, given as city and country,
  // which makes 1 + 2 = 3.
  order.locations = {{std::string("amsterdam"), "nl"}, {std::string("helsinki"), "fi"}};
  ChangeLocationArgs resumed;
  resumed.pendingOrder = order;
  open(kChangeLocationPageRoute, MakeChangeLocationPage(resumed));
  // Nothing is tapped before this: the resumed order brings up the question by itself.
  ASSERT_TRUE(driver->waitFor("confirm-dialog-yes"));
  settle();
  EXPECT_GT(shoot("change_orders_slots.png", 0xFFFFFF, 40), 0.0005);
  backToFirst();

  // With no slot left the same page has to lead to a purchase, so the next tap opens the purchase
  // page and no dialog.
  backend->on("GET", "/subscriptions/slots?vpn_tier=personal", FakeResponse::success(slots(0, 0)));
  // No pending order this time, so the place carried to the purchase page is the one the picker
  // selected on its own.
  open(kChangeLocationPageRoute, MakeChangeLocationPage({}));
  ASSERT_TRUE(driver->waitFor("change-location-button"));
  settle();
  ASSERT_TRUE(driver->tap("change-location-button"));
  ASSERT_TRUE(driver->waitFor("purchase-route-banner"));
  settle();
  EXPECT_GT(shoot("change_orders_purchase.png", 0xFFFFFF, 40), 0.0005);
}

}  // namespace
}  // namespace quelvo::testing
