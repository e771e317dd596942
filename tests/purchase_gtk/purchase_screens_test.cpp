// The purchase page in a real 400 x 720 window: saves purchase_form.png, purchase_gateway.png
// (the gateway sheet over the form) and purchase_recovery_checking.png, _none.png and
// _orders.png; and purchase_pending_slots.png (the resumed order card with details, the mode
// toggle and a slot list with one missing), purchase_slots.png (the slot list in full),
// purchase_route_banner.png (the route banner with
// its local-sites switch, the recurring tab chosen) and purchase_slot_picker.png. The form in each
// translated language: purchase_form_<lang>.png (ar mirrored).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pages/purchase/slot_location_picker.h"
#include "pages/purchase/subscription_page.h"
#include "services/my_api/my_api.h"
#include "support/language_shots.h"
#include "widgets/checkout/checkout_recovery_view.h"
#include "widgets/checkout/gateway_unavailable_sheet.h"
#include "widgets/checkout/purchase_mode_toggle.h"
#include "widgets/checkout/purchase_route_banner.h"
#include "widgets/scroll.h"

namespace quelvo {
namespace {

using PurchaseScreenOrders = DataOrFailure<std::vector<PendingOrder>>;

// Handed to shoot for the full-page shots, that is the form, the recovery view and the slot lists;
// the gateway sheet, the route banner and the slot picker pass kPurchaseScreensSheet instead.
constexpr uint32_t kPurchaseScreensTile = 0x0E192D;
constexpr uint32_t kPurchaseScreensSheet = 0x111E36;

// Answers at once with a success that holds no orders. It is data and not a failure, so the
// recovery view ends in its empty state, whose key the first test waits for.
Task<PurchaseScreenOrders> purchaseScreensNone(PendingOrdersArgs) {
  return readyTask(PurchaseScreenOrders::data({}));
}
// Answers at once with a single order. Its invoice id ends the key checkout-recovery-pay-inv-1001
// that the first test waits for, so the two have to change together.
Task<PurchaseScreenOrders> purchaseScreensOrders(PendingOrdersArgs) {
  PendingOrder order;
  order.invoiceId = "inv-1001";
  order.location = "Germany · Berlin";
  order.amount = "4.99";
  order.currency = "USD";
  return readyTask(PurchaseScreenOrders::data({order}));
}

// One package with a one-month and a twelve-month price, for a place already chosen. The pending
// order, quantity and countries stay at their defaults here; the last test fills them in on its
// own copy. The package has only an English name, also when the form is shot in other languages.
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

// Derives every id from the country, so two countries never clash: "lv" with "Riga" gives package
// lv-1, location lv-Riga and price lv-1m. The flag is the country id as well, which is what lets
// the slot picker test expect a picture in the row.
VpnCountry purchaseScreensCountry(const std::string& id, const std::string& name,
                                  const std::string& city) {
  VpnCountry c;
  c.id = id;
  c.flag = id;
  c.names = {{"en", name}};
  VpnPackage p = VpnPackage::fromJson(RecordJson(nlohmann::json{
      {"id", id + "-1"},
      {"location", id + "-" + city},
      {"names", nlohmann::json::array({{{"lang", "en"}, {"name", city}}})},
      {"pricing",
       nlohmann::json::array(
           {{{"id", id + "-1m"}, {"price", "4.99"}, {"currency", "USD"}, {"term", "1"}}})}}));
  c.packages.push_back(std::move(p));
  return c;
}

// Adds nothing to the base and only gives these tests their own suite name; open, settleOn, shoot,
// driver and page are all inherited.
class PurchaseScreens : public testing::LanguageScreenTest {};

// Each step waits for a key that belongs to the wanted state before the shot, so a picture is not
// taken half way through. The waits are ASSERTs because the steps after them work on that screen.
TEST_F(PurchaseScreens, TheFormTheGatewaySheetAndTheRecoveryView) {
  open(kSubscriptionPageRoute, MakeSubscriptionPage(purchaseScreensInputs()));
  ASSERT_TRUE(settleOn("purchase-pay"));
  ASSERT_TRUE(driver->type("promo-code", "DEMO10"));
  // Typing changes the form, so it has to settle a second time before the picture is taken.
  settle();
  EXPECT_GT(shoot("purchase_form.png", kPurchaseScreensTile, 3), 0.005);

  // Must run before backToFirst, as the sheet is to lie over the form opened above. The id of the
  // single alternative, paypal, ends the key waited for on the next line.
  auto sheet = showGatewayUnavailableSheet(*page, {{"paypal", "PayPal"}}, {"stripe_card", "Card"},
                                           std::nullopt, std::nullopt);
  ASSERT_TRUE(settleOn("gateway-alternative-paypal"));
  EXPECT_GT(shoot("purchase_gateway.png", kPurchaseScreensSheet, 3), 0.01);
  backToFirst();

  // Only autoRecheck and the read differ between the three recovery shots. The view is told it is
  // always current and its callbacks do nothing, so what appears depends on the read alone. The
  // account scope is captured anew on each call.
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
  // The same empty read as before but without the automatic recheck, so the test waits for the
  // back button here instead of the empty notice.
  open("Recovery none", recovery(false, purchaseScreensNone));
  ASSERT_TRUE(settleOn("checkout-recovery-back"));
  EXPECT_GT(shoot("purchase_recovery_none.png", kPurchaseScreensTile, 3), 0.0);
  backToFirst();
  open("Recovery orders", recovery(true, purchaseScreensOrders));
  ASSERT_TRUE(settleOn("checkout-recovery-pay-inv-1001"));
  EXPECT_GT(shoot("purchase_recovery_orders.png", kPurchaseScreensTile, 3), 0.0);
  backToFirst();
}

// Takes the position of the back button and the text of the pay button in the starting language,
// then opens the form anew in each shot language and compares against them.
TEST_F(PurchaseScreens, TheFormReadsInEachLanguageAndMirrorsRightToLeft) {
  open(kSubscriptionPageRoute, MakeSubscriptionPage(purchaseScreensInputs()));
  ASSERT_TRUE(settleOn("purchase-pay"));
  // Both references must be read before the first useLanguage, or the loop would compare a
  // translation with itself.
  const Rect back = rectOf("purchase-back");
  const std::string pay = driver->textUnder("purchase-pay");
  backToFirst();
  for (const char* code : testing::kShotLanguages) {
    SCOPED_TRACE(code);
    useLanguage(code);
    // The page is opened again after the switch, so it is built from the start in the new
    // language.
    open(kSubscriptionPageRoute, MakeSubscriptionPage(purchaseScreensInputs()));
    ASSERT_TRUE(settleOn("purchase-pay"));
    // Mirrored languages are checked by position only. The others must keep the back button
    // exactly where it was and show a different pay text, so a left-to-right entry equal to the
    // starting language would fail here.
    if (rightToLeftLanguage(code)) {
      expectMirrored("purchase-back", back);
    } else {
      EXPECT_NE(driver->textUnder("purchase-pay"), pay);
      EXPECT_EQ(rectOf("purchase-back"), back);
    }
    const std::string name = std::string("purchase_form_") + code + ".png";
    EXPECT_GT(shoot(name.c_str(), kPurchaseScreensTile, 3), 0.005);
    backToFirst();
  }
}

// One set of inputs serves two shots, first with a pending order and then without it; the banner
// and the picker that follow are shown without those inputs.
TEST_F(PurchaseScreens, TheResumedOrderTheRouteBannerAndTheSlots) {
  SubscriptionPageInputs in = purchaseScreensInputs();
  // The summary and the order below carry the same invoice id, since both describe one resumed
  // purchase.
  in.pendingSummary =
      PendingOrderSummary{.invoiceId = "inv-1001",
                          .locations = {{"de", "Germany · Berlin"}, {"lv", "Latvia · Riga"}},
                          .splitLines = {"Traffic to Russia goes direct"}};
  PendingOrder order;
  order.invoiceId = "inv-1001";
  // The general reason stays empty and only the detail is filled, yet the recovery note is still
  // expected on the page below.
  order.lastFailure = PendingPaymentFailure{.reason = "", .detailReason = "confirmation_expired"};
  in.pendingOrder = order;
  in.quantity = 2;
  in.countries = std::vector<VpnCountry>{purchaseScreensCountry("de", "Germany", "Berlin"),
                                         purchaseScreensCountry("lv", "Latvia", "Riga")};
  open(kSubscriptionPageRoute, MakeSubscriptionPage(in));
  ASSERT_TRUE(settleOn("pending-order-card"));
  // The card and the slot list are on the same page, so both keys have to appear before the shot.
  ASSERT_TRUE(settleOn("one-time-slots"));
  EXPECT_TRUE(driver->find("pending-order-change") != nullptr);
  EXPECT_TRUE(driver->find("pending-payment-recovery-note") != nullptr);
  EXPECT_GT(shoot("purchase_pending_slots.png", kPurchaseScreensTile, 3), 0.005);
  backToFirst();

  // Clears just the two pending parts. Quantity 2 and both countries stay, so the second page
  // differs from the first only by the missing order.
  in.pendingSummary.reset();
  in.pendingOrder.reset();
  open(kSubscriptionPageRoute, MakeSubscriptionPage(in));
  ASSERT_TRUE(settleOn("one-time-slot-1"));
  EXPECT_GT(shoot("purchase_slots.png", kPurchaseScreensTile, 3), 0.005);
  backToFirst();

  // The banner and the toggle are shown on their own here, so the container supplies an opaque
  // background and the column their spacing. The callbacks are empty because nothing is tapped.
  // Setting recurring to true makes the second tab the chosen one.
  open("Route banner",
       Container({.color = Color::argb(0xFF0A1220),
                  .child = ScrollView(
                      {.padding = EdgeInsets::all(16),
                       .child = Column(
                           {MakePurchaseRouteBanner(
                                {.route = {{"Riga", "Latvia", "lv"}, {"Berlin", "Germany", "de"}},
                                 .label = "Latvia, then Germany",
                                 .home = PurchaseHomeCountry{"ru", "Russia"},
                                 .homeDirect = true,
                                 .onHomeDirect = [](bool) {},
                                 .onChange = [] {}}),
                            MakePurchaseModeToggle({.oneTimeLabel = "One-time purchase",
                                                    .recurringLabel = "Auto-renewal",
                                                    .recurring = true,
                                                    .onOneTime = [] {},
                                                    .onRecurring = [] {},
                                                    .recurringKey = "web-tab-subscribe"})},
                           {.spacing = 16})})}));
  ASSERT_TRUE(settleOn("purchase-local-direct"));
  EXPECT_GT(shoot("purchase_route_banner.png", kPurchaseScreensSheet, 3), 0.0);
  backToFirst();

  // The returned task is kept because the test reads the user's answer from it after the picker
  // has closed.
  auto picking = showSlotLocationPicker(*page,
                                        {purchaseScreensCountry("de", "Germany", "Berlin"),
                                         purchaseScreensCountry("lv", "Latvia", "Riga")},
                                        2);
  ASSERT_TRUE(settleOn("country-lv"));
  EXPECT_TRUE(driver->find("one-time-slot-picker") != nullptr);
  // The rows carry the countries' flags, as home does: no discs with letter codes.
  EXPECT_EQ(driver->art("country-lv").size(), 1u);
  // An empty list means that no picture inside the picker failed to be found.
  EXPECT_EQ(driver->missingArt("one-time-slot-picker"), std::vector<std::string>{});
  EXPECT_FALSE(driver->shows("LV", "country-lv"));
  EXPECT_GT(shoot("purchase_slot_picker.png", kPurchaseScreensSheet, 3), 0.0);
  // Closed with its own button and not with backToFirst, because the point is what the task gives
  // then: it must be finished and hold no choice. Checking done first keeps get from being called
  // on an unfinished task.
  ASSERT_TRUE(driver->tap("one-time-slot-picker-close"));
  ASSERT_TRUE(settleWithout("one-time-slot-picker"));
  ASSERT_TRUE(picking.done());
  EXPECT_FALSE(picking.get());
}

}  // namespace
}  // namespace quelvo
