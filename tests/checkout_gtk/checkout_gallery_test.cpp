// The checkout's visual elements in a real 400 x 720 window; saves checkout_kit_methods.png (the
// method grid, the referral row and the rescue card) and checkout_kit_notes.png (the crypto notes,
// the slot banner, the free entry, the stepper and the bar with a promo breakdown) and
// checkout_kit_promo.png (the promo input, an applied code and a held code's notice) and
// checkout_kit_promo_retry.png (a re-quote refused with a code that may be retried).
#include <gtest/gtest.h>

#include "support/screen_shots.h"
#include "widgets/checkout/binding_rescue_card.h"
#include "widgets/checkout/checkout_action_bar.h"
#include "widgets/checkout/checkout_method_grid.h"
#include "widgets/checkout/checkout_scroll_fade.h"
#include "widgets/checkout/crypto_how_to.h"
#include "widgets/checkout/crypto_only_note.h"
#include "widgets/checkout/free_activation_entry.h"
#include "widgets/checkout/promo_block_notice.h"
#include "widgets/checkout/promo_code_field.h"
#include "widgets/checkout/referral_bonus_payment.h"
#include "widgets/checkout/subscription_quantity_selector.h"
#include "widgets/checkout/unused_slot_banner.h"
#include "widgets/controls.h"
#include "widgets/others/primary_background.h"
#include "widgets/scroll.h"

namespace quelvo {
namespace {

// Handed to shoot for each page here; the value shoot returns is then compared with a small floor,
// so a page that fails to draw its tiles does not pass merely because a file was written.
constexpr uint32_t kCheckoutGalleryTile = 0x0E192D;

// Takes the rows by value, because the loop moves them out. Each row is followed by a 12-high
// spacer, the last one included, so three rows become six children of the column.
Widget galleryPage(Widgets rows, Widget bar = nullptr) {
  Widgets spaced;
  for (auto& row : rows) {
    spaced.push_back(std::move(row));
    spaced.push_back(SizedBox(0, 12));
  }
  // The fade sits beside the scroll view in the Stack and not inside it, so it is not part of the
  // scrolled content. Expanded then gives this whole area the height that the bar leaves free.
  Widget form =
      Stack({PositionedFill(ScrollView(
                 {.child = Padding(
                      EdgeInsets::all(16),
                      Column(spaced, {.crossAxisAlignment = CrossAxisAlignment::stretch}))})),
             CheckoutScrollFade()});
  // The bar is a sibling of the scrolling form, which keeps it in view while the rows scroll. With
  // the default null bar the form takes the whole page.
  Widgets page{Expanded(form)};
  if (bar) page.push_back(bar);
  return PrimaryBackground(Column(page, {.crossAxisAlignment = CrossAxisAlignment::stretch}));
}

// Ignores the block and finishes at once with no value. The notice needs a callback to be built,
// but the test never taps it.
Task<std::optional<std::string>> galleryOpenOrder(PromoBlock) { co_return std::nullopt; }

// A re-quote refused with a code that lets the user retry.
Task<DataOrFailure<PromoQuote>> galleryRefusedRequote(std::string) {
  // The task is already finished, so the refusal arrives without a network or a timer. The same
  // string serves twice: as the key of the translated text and as the failure code.
  return readyTask(DataOrFailure<PromoQuote>::expected(UserText::translated("promo_price_changed"),
                                                       "promo_price_changed"));
}

// Adds nothing to ScreenTest. It gives the suite its name and reaches open, settleOn, shoot,
// backToFirst and scheduler through the base.
class CheckoutGallery : public testing::ScreenTest {};

// Four pages are shown one after another in the same fixture. Each goes through open, settleOn,
// shoot and, before the next one, backToFirst. settleOn is asserted, so a page whose awaited
// element never appears ends the test before a picture of the wrong state is taken.
TEST_F(CheckoutGallery, TheElementsInTheirMainStates) {
  // One empty callback shared by the elements that take a plain handler; the test draws them and
  // taps none.
  const auto none = [] {};
  // One grid covers three states: stripe_card is selected, paypal is degraded and the rest are
  // ordinary. The referral balance of 9.5 is 0.5 short of the total of 10, so the row is drawn for
  // a balance that cannot cover the whole price.
  open("Checkout methods",
       galleryPage(
           {MakeCheckoutMethodGrid({.methods = {{"stripe_card", "checkout_method_card"},
                                                {"cryptomus", "checkout_method_crypto"},
                                                {"paypal", "checkout_method_paypal"},
                                                {"payssion_sbp_ru", "checkout_method_sbp"},
                                                {"payssion_sberpay_ru", "checkout_method_sberpay"},
                                                {"payssion_mirpay_ru", "checkout_method_mirpay"}},
                                    .degraded = {"paypal"},
                                    .selected = std::string("stripe_card"),
                                    .onSelect = [](const std::string&) {},
                                    .showSubtitles = true}),
            MakeReferralBonusPayment(
                {.balance = 9.5, .total = 10, .use = true, .onChanged = [](bool) {}}),
            MakeBindingRescueCard({.onPayOnce = none,
                                   .onSberPay = none,
                                   .onSite = none,
                                   .onOffer = none,
                                   .offerLabel = std::string("Take 10% off with DEMO10")})}));
  // The awaited key ends in the id of the selected method, so a change to that id in the grid
  // above has to be made here too.
  ASSERT_TRUE(settleOn("web-method-stripe_card"));
  EXPECT_GT(shoot("checkout_kit_methods.png", kCheckoutGalleryTile, 3), 0.01);

  backToFirst();
  // The amounts are set by hand in minor units and have to agree with each other: 499 - 50 = 449.
  // The same quote feeds the bar's breakdown here and the applied code on the next page.
  PromoQuote quote;
  quote.code = "DEMO10";
  quote.originalMinor = 499;
  quote.discountMinor = 50;
  quote.totalMinor = 449;
  FreeVpnLimits limits;
  limits.rateMbps = 10;
  limits.maxClients = 5;
  // The stepper's value of 2 lies strictly between its bounds of 1 and 5, so it is drawn with room
  // to move both ways. The action bar goes in as the second argument and so stays outside the
  // scrolled rows.
  open("Checkout notes",
       galleryPage({MakeCryptoOnlyNote({.onPayOnce = none}), MakeCryptoHowTo(),
                    MakeUnusedSlotBanner({.count = 2, .onActivate = none}),
                    MakeFreeActivationEntry({.onTap = none, .limits = limits}),
                    MakeSubscriptionQuantitySelector(
                        {.value = 2, .min = 1, .max = 5, .onChanged = [](int) {}})},
                   MakeCheckoutActionBar({.totals = promoBreakdownRows(quote),
                                          .summary = "1 month",
                                          .action = FilledButton({.key = Key("gallery-pay"),
                                                                  .label = "Pay",
                                                                  .onPressed = none,
                                                                  .height = 48.0,
                                                                  .expand = true})})));
  ASSERT_TRUE(settleOn("checkout-total-due"));
  EXPECT_GT(shoot("checkout_kit_notes.png", kCheckoutGalleryTile, 3), 0.005);

  backToFirst();
  // A copy keeps the amounts of the earlier quote and adds the cart and the expiry. Its cartKey
  // must equal the one given to the field below, "cart", for the quote to belong to that cart.
  PromoQuote applied = quote;
  applied.cartKey = "cart";
  // Both deadlines on this page are counted from the scheduler's wall clock, the fixture's own
  // source of time, and both lie ahead of it: one hour for the quote, 125 minutes for the
  // reservation.
  applied.expiresAt = scheduler().wallNow() + std::chrono::hours(1);
  PromoBlock held;
  held.pendingOrderId = "inv-1001";
  // 125 minutes is 2 hours and 5 minutes, so the time left has both an hour part and a minute
  // part.
  held.reservationExpiresAt = scheduler().wallNow() + std::chrono::minutes(125);
  // The two fields share a cart and differ in their state: the first has no code and no quote, the
  // second has both.
  open("Checkout promo",
       galleryPage(
           {MakePromoCodeField({.code = "", .cartKey = "cart"}),
            MakePromoCodeField({.code = "DEMO10", .cartKey = "cart", .quote = applied}),
            MakePromoBlockNotice(
                {.block = held, .onOpenOrder = galleryOpenOrder, .placement = "promo_field"})}));
  ASSERT_TRUE(settleOn("promo-applied"));
  EXPECT_GT(shoot("checkout_kit_promo.png", kCheckoutGalleryTile, 3), 0.005);
  // The disabled "Apply" of the empty field is drawn, in the muted ink.
  EXPECT_GT(shareNearIn("promo-apply", 0x91A8CE, 40), 0.01);

  backToFirst();
  // The field gets an applied code but no quote, and a cart key other than the earlier one. The
  // test taps nothing, so the field has to call requestQuote by itself; the refusal then brings up
  // the retry element awaited below.
  open("Checkout promo retry",
       galleryPage({MakePromoCodeField({.code = "DEMO10",
                                        .cartKey = "cart-2",
                                        .requestQuote = galleryRefusedRequote,
                                        .appliedCode = "DEMO10"})}));
  ASSERT_TRUE(settleOn("promo-requote-retry"));
  EXPECT_GT(shoot("checkout_kit_promo_retry.png", kCheckoutGalleryTile, 3), 0.005);
}

}  // namespace
}  // namespace quelvo
