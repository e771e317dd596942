// The purchase page in a real 400 x 720 window: saves purchase_form.png, purchase_gateway.png
// (the gateway sheet over the form) and purchase_recovery_checking.png, _none.png and
// _orders.png.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pages/purchase/subscription_page.h"
#include "services/my_api/my_api.h"
#include "support/screen_shots.h"
#include "widgets/checkout/checkout_recovery_view.h"
#include "widgets/checkout/gateway_unavailable_sheet.h"

namespace quelvo {
namespace {

using PurchaseScreenOrders = DataOrFailure<std::vector<PendingOrder>>;

constexpr uint32_t kPurchaseScreensTile = 0x0E192D;
constexpr uint32_t kPurchaseScreensSheet = 0x111E36;

Task<PurchaseScreenOrders> purchaseScreensNone(PendingOrdersArgs) {
  return readyTask(PurchaseScreenOrders::data({}));
}
Task<PurchaseScreenOrders> purchaseScreensOrders(PendingOrdersArgs) {
  PendingOrder order;
  order.invoiceId = "inv-1001";
  order.location = "Germany · Berlin";
  order.amount = "4.99";
  order.currency = "USD";
  return readyTask(PurchaseScreenOrders::data({order}));
}

SubscriptionPageInputs purchaseScreensInputs() {
  SubscriptionPageInputs in;
  in.package = VpnPackage::fromJson(RecordJson(nlohmann::json{
      {"id", "de-2"},
      {"names", nlohmann::json::array({{{"lang", "en"}, {"name", "Berlin"}}})},
      {"pricing",
       nlohmann::json::array(
           {{{"id", "de-2-1m"}, {"price", "4.99"}, {"currency", "USD"}, {"term", "1"}},
            {{"id", "de-2-12m"}, {"price", "39.99"}, {"currency", "USD"}, {"term", "12"}}})}}));
  in.countryId = "de";
  in.cityId = "de-ber";
  in.selectedLocationLabel = "Germany · Berlin";
  return in;
}

class PurchaseScreens : public testing::ScreenTest {};

TEST_F(PurchaseScreens, TheFormTheGatewaySheetAndTheRecoveryView) {
  open(kSubscriptionPageRoute, MakeSubscriptionPage(purchaseScreensInputs()));
  ASSERT_TRUE(settleOn("purchase-pay"));
  ASSERT_TRUE(driver->type("promo-code", "DEMO10"));
  settle();
  EXPECT_GT(shoot("purchase_form.png", kPurchaseScreensTile, 3), 0.005);

  auto sheet = showGatewayUnavailableSheet(*page, {{"paypal", "PayPal"}}, {"stripe_card", "Card"},
                                           std::nullopt, std::nullopt);
  ASSERT_TRUE(settleOn("gateway-alternative-paypal"));
  EXPECT_GT(shoot("purchase_gateway.png", kPurchaseScreensSheet, 3), 0.01);
  backToFirst();

  const auto recovery = [](bool autoRecheck, CheckoutRecoveryRead read) {
    return MakeCheckoutRecoveryView({.accountScope = MyAPI::captureAccountRequestScope(),
                                     .isCurrent = [] { return true; },
                                     .onContinue = [](PendingOrder) {},
                                     .onBack = [] {},
                                     .autoRecheck = autoRecheck,
                                     .read = std::move(read)});
  };
  open("Recovery checking", recovery(true, purchaseScreensNone));
  ASSERT_TRUE(settleOn("checkout-recovery-empty"));
  EXPECT_GT(shoot("purchase_recovery_checking.png", kPurchaseScreensTile, 3), 0.0);
  backToFirst();
  open("Recovery none", recovery(false, purchaseScreensNone));
  ASSERT_TRUE(settleOn("checkout-recovery-back"));
  EXPECT_GT(shoot("purchase_recovery_none.png", kPurchaseScreensTile, 3), 0.0);
  backToFirst();
  open("Recovery orders", recovery(true, purchaseScreensOrders));
  ASSERT_TRUE(settleOn("checkout-recovery-pay-inv-1001"));
  EXPECT_GT(shoot("purchase_recovery_orders.png", kPurchaseScreensTile, 3), 0.0);
  backToFirst();
}

}  // namespace
}  // namespace quelvo
