// The store promo field with an applied promotional offer, over the fake backend and a fake store
// in a real window; saves store_promo_applied.png.
#include <nlohmann/json.hpp>

#include "fake/fake_platform.h"
#include "fake/fake_store_client.h"
#include "fakes/fake_backend.h"
#include "foundation/app_id.h"
#include "services/my_api/my_api.h"
#include "services/my_purch/my_purch.h"
#include "support/screen_shots.h"
#include "widgets/checkout/store_promo_field.h"
#include "widgets/others/primary_background.h"

namespace quelvo::testing {
namespace {

using fake::FakeStoreClient;
using fakes::FakeResponse;

// Sets up the chain an applied code runs through: the backend turns the code into an offer id, and
// the fake store holds the offer with that id and its price.
class StorePromoShots : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // A skip in the base SetUp only returns from that function, so it has to be checked here
    // before the backend is started.
    if (IsSkipped()) return;
    MyAPI::resetForTest();
    MyPurch::resetForTest();
    backend = fakes::FakeBackend::started();
    // The product and the offer id must equal those of the fake store's discount below, or the
    // field has no offer to price.
    backend->on("POST", "/promocodes/store-offer",
                FakeResponse::success(
                    {{"product_id", month}, {"base_plan_id", "base"}, {"offer_id", "spring"}}));
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
    MyAPI::_setAccessToken("eyJhbGciOiJub25lIn0.eyJjbGllbnRfaWQiOiJhY2MtMSJ9.a");
    auto store = std::make_shared<FakeStoreClient>();
    auto discount = FakeStoreClient::basePlan("P1M");
    discount.offerId = "spring";
    // The discounted phase goes in front because phases are listed in the order they are charged:
    // one month at 990000 millionths, which is 0.99, and then the regular price.
    discount.pricingPhases.insert(
        discount.pricingPhases.begin(),
        FakeStoreClient::phase("P1M", 990000, StoreRecurrenceMode::finite, 1));
    // The plain base plan is listed next to the discounted one, so the offer has to be picked by
    // its id.
    store->entries =
        FakeStoreClient::playSubscription(month, {FakeStoreClient::basePlan("P1M"), discount});
    platform.registry.provide<StoreClient>(store);
  }
  void TearDown() override {
    // The screen is torn down first, while the backend that its requests go to is still running.
    ScreenTest::TearDown();
    backend.reset();
    MyPurch::resetForTest();
    MyAPI::resetForTest();
  }

  const std::string month = std::string(kAppId) + ".subscription.month";
  fake::FakePlatform platform;
  std::unique_ptr<fakes::FakeBackend> backend;
};

TEST_F(StorePromoShots, AnAppliedOffer) {
  StorePromoFieldOptions o;
  o.productId = month;
  o.pricingId = "7";
  // The code is filled in beforehand, so the test only has to tap apply.
  o.initialCode = "SPRING10";
  o.onPlanPicked = [](const nlohmann::json&) {};
  open("Store promo", PrimaryBackground(Padding(EdgeInsets::all(20),
                                                Column({MakeStorePromoField(std::move(o))}))));
  ASSERT_TRUE(settleOn("promo-apply"));
  ASSERT_TRUE(driver->tap("promo-apply"));
  // The store price appears only after the backend has answered and the offer was found, so
  // waiting for it keeps the picture from being taken too early.
  ASSERT_TRUE(settleOn("promo-store-price"));
  EXPECT_GT(shoot("store_promo_applied.png", 0x101B30, 3), 0.02);
}

}  // namespace
}  // namespace quelvo::testing
