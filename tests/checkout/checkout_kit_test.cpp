// The checkout's visual elements headless: the method grid, the referral balance row, the rescue
// and crypto cards, the slot banner, the free entry, the action bar with its promo rows, the fade
// and the quantity stepper.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "localization/translations.h"
#include "testing/widget_tester.h"
#include "widgets/checkout/binding_rescue_card.h"
#include "widgets/checkout/checkout_action_bar.h"
#include "widgets/checkout/checkout_column_padding.h"
#include "widgets/checkout/checkout_method_grid.h"
#include "widgets/checkout/checkout_scroll_fade.h"
#include "widgets/checkout/crypto_how_to.h"
#include "widgets/checkout/crypto_only_note.h"
#include "widgets/checkout/free_activation_entry.h"
#include "widgets/checkout/referral_bonus_payment.h"
#include "widgets/checkout/subscription_quantity_selector.h"
#include "widgets/checkout/unused_slot_banner.h"
#include "widgets/text.h"

namespace quelvo::testing {
namespace {

// Gives the widget under test a fixed frame: 400 wide with 10 of padding on each side, which
// leaves 380 for the column. Sizes and tap positions therefore don't depend on the tester's own
// surface. Each call builds a new tree, so a test can pump it again with other options on the same
// tester.
Widget onColumn(Widget child) {
  return Container({.width = 400.0, .padding = EdgeInsets::all(10), .child = Column({child})});
}

TEST(CheckoutKitBonus, AmountFromTheBalance) {
  // The expected amounts fit the smaller of balance and total, rounded down to a whole unit: 9.5
  // against 10 gives 9, and 0.8 against 1 gives 0 because less than one unit is left to spend. The
  // last row has both values below a cent and must still come out as exactly 0.
  const struct {
    double balance, total, amount;
  } rows[] = {{12, 10, 10}, {5, 10, 5}, {9.5, 10, 9}, {0.8, 1, 0}, {1, 1, 1}, {0.005, 0.004, 0}};
  for (const auto& r : rows) {
    EXPECT_DOUBLE_EQ(referralBonusAmount(true, r.balance, r.total), r.amount)
        << r.balance << "/" << r.total;
  }
  // The first argument is the user's choice, so false gives 0 even when the balance would cover
  // the total. A NaN balance or an infinite total also gives 0 instead of passing on into the
  // sums.
  EXPECT_EQ(referralBonusAmount(false, 12, 10), 0);
  EXPECT_EQ(referralBonusAmount(true, std::nan(""), 10), 0);
  EXPECT_EQ(referralBonusAmount(true, 10, INFINITY), 0);
  // The minus sign stands after the dollar sign, and there are two decimals even for 0.1. The row
  // for the part paid from the balance relies on this form.
  EXPECT_EQ(referralBonusMoney(-5), "$-5.00");
  EXPECT_EQ(referralBonusMoney(0.1), "$0.10");
}

TEST(CheckoutKitBonus, TheRowShowsTheBreakdownAndTheRightHint) {
  WidgetTester t;
  std::vector<bool> changes;
  // Pumps the row again on the same tester with new inputs. The callback only records the value it
  // gets and never feeds it back, so the row keeps showing the `use` passed here until the next
  // call.
  const auto show = [&](double balance, double total, bool use) {
    t.pumpWidget(onColumn(MakeReferralBonusPayment(
        {.balance = balance, .total = total, .use = use, .onChanged = [&](bool v) {
           changes.push_back(v);
         }})));
  };
  // 5 of balance against a total of 10: 5 comes off the balance, 10 - 5 = 5 is left to pay in
  // cash, and 5 - 5 = 0 remains on the balance. Cash is still due, so the partial hint is the one
  // expected.
  show(5, 10, true);
  EXPECT_EQ(t.textOf(Key("bonus-from-balance")), "$-5.00");
  EXPECT_EQ(t.textOf(Key("bonus-cash")), "$5.00");
  EXPECT_EQ(t.textOf(Key("bonus-after")), "$0.00");
  EXPECT_TRUE(t.exists(Key("bonus-partial-hint")));
  t.tap(Key("bonus-use"));
  // The row was shown with `use` true, so a tap reports the opposite value, false, exactly once.
  EXPECT_EQ(changes, std::vector<bool>{false});

  // 12 covers the whole 10, so the cash part is zero and the hint changes to the full one.
  show(12, 10, true);
  EXPECT_EQ(t.textOf(Key("bonus-cash")), "$0.00");
  EXPECT_TRUE(t.exists(Key("bonus-full-hint")));

  // With the bonus switched off the cash line is gone, although the balance would be enough.
  show(12, 10, false);
  EXPECT_FALSE(t.exists(Key("bonus-cash")));
  // Without a balance, or with nothing to pay, there is nothing to apply, so even the switch is
  // missing although `use` is true.
  for (const auto& [balance, total] : {std::pair{0.0, 10.0}, std::pair{5.0, 0.0}}) {
    show(balance, total, true);
    EXPECT_FALSE(t.exists(Key("bonus-use"))) << balance << "/" << total;
  }
}

TEST(CheckoutKitGrid, TilesInRowsOfThreeThatSelectUnlessDisabled) {
  WidgetTester t;
  std::vector<std::string> picked;
  // Each pair is a method id and the translation key of its label. Six entries fill two rows of
  // three, and the id "x" stands for a method the grid has no special knowledge of.
  const std::vector<std::pair<std::string, std::string>> methods = {
      {"stripe_card", "checkout_method_card"},
      {"cryptomus", "checkout_method_crypto"},
      {"paypal", "checkout_method_paypal"},
      {"payssion_sbp_ru", "checkout_method_sbp"},
      {"payssion_mirpay_ru", "checkout_method_mirpay"},
      {"x", "checkout_method_card"}};
  const auto show = [&](bool disabled) {
    t.pumpWidget(onColumn(
        MakeCheckoutMethodGrid({.methods = methods,
                                .degraded = {"stripe_card"},
                                .selected = std::string("paypal"),
                                .onSelect = [&](const std::string& id) { picked.push_back(id); },
                                .disabled = disabled,
                                .showSubtitles = true})));
  };
  show(false);
  // The first and third tiles share a row and the fourth opens the next one, so these three
  // rectangles are enough to check the wrap after three.
  const Rect first = t.rectOf(Key("web-method-stripe_card"));
  const Rect third = t.rectOf(Key("web-method-paypal"));
  const Rect fourth = t.rectOf(Key("web-method-payssion_sbp_ru"));
  EXPECT_DOUBLE_EQ(first.height, 76);
  EXPECT_DOUBLE_EQ(first.top(), third.top());
  // Tiles are 76 high with a gap of 8, so the second row starts 84 below the top of the first.
  EXPECT_DOUBLE_EQ(fourth.top(), first.bottom() + 8);
  EXPECT_DOUBLE_EQ(fourth.left(), first.left());
  EXPECT_TRUE(t.exists(Key("web-method-degraded-stripe_card")));
  // Subtitles are switched on for the whole grid, but a degraded tile shows its degraded mark in
  // that place, not both.
  EXPECT_FALSE(t.exists(Key("web-method-subtitle-stripe_card"))) << "degraded wins";
  EXPECT_TRUE(t.exists(Key("web-method-subtitle-cryptomus")));
  EXPECT_FALSE(t.exists(Key("web-method-subtitle-paypal")));
  // Degraded is only a mark: the tile still selects. An unknown id is passed to the callback
  // unchanged too.
  t.tap(Key("web-method-stripe_card"));
  t.tap(Key("web-method-x"));
  EXPECT_EQ(picked, (std::vector<std::string>{"stripe_card", "x"}));

  show(true);
  t.tap(Key("web-method-cryptomus"));
  // `picked` is kept from the enabled grid, so a size of still 2 shows that the tap on the
  // disabled one added nothing.
  EXPECT_EQ(picked.size(), 2u) << "a disabled grid calls nothing";

  // Ids without an icon of their own fall back to the generic card, whether they are unknown like
  // "x" or known like "stripe_applepay". The last check guards against a lookup that returns the
  // fallback for everything.
  const IconData generic = CheckoutMethodGrid::genericCardIcon();
  EXPECT_EQ(CheckoutMethodGrid::methodIcon("payssion_mirpay_ru"), generic);
  EXPECT_EQ(CheckoutMethodGrid::methodIcon("x"), generic);
  EXPECT_EQ(CheckoutMethodGrid::methodIcon("stripe_applepay"), generic);
  EXPECT_NE(CheckoutMethodGrid::methodIcon("stripe_card"), generic);
}

TEST(CheckoutKitCards, RescueCryptoBannerAndFreeEntry) {
  WidgetTester t;
  // One counter serves all the cards below, so the expected values run on from step to step: 1, 2,
  // 3, 4. A tap added or removed in the middle shifts each later number.
  int taps = 0;
  auto tapped = [&] { ++taps; };
  // The callbacks that are set decide which buttons appear. With only the site and the offer, the
  // body uses its site wording, and the offer stays hidden because it needs a label as well as a
  // callback.
  t.pumpWidget(onColumn(MakeBindingRescueCard({.onSite = tapped, .onOffer = tapped})));
  EXPECT_EQ(t.textOf(Key("binding-rescue-body")), tr("binding_rescue_body_site"));
  EXPECT_TRUE(t.exists(Key("binding-rescue-site")));
  EXPECT_FALSE(t.exists(Key("binding-rescue-offer"))) << "no label, no offer";
  EXPECT_FALSE(t.exists(Key("binding-rescue-sberpay")));
  t.tap(Key("binding-rescue-site"));
  EXPECT_EQ(taps, 1);

  // With every way to pay supplied, the general body text returns and the offer appears, since it
  // now has its label.
  t.pumpWidget(onColumn(MakeBindingRescueCard({.onPayOnce = tapped,
                                               .onSberPay = tapped,
                                               .onMirCard = tapped,
                                               .onSite = tapped,
                                               .onOffer = tapped,
                                               .offerLabel = std::string("10 % off")})));
  EXPECT_EQ(t.textOf(Key("binding-rescue-body")), tr("binding_rescue_body"));
  for (const char* key : {"binding-rescue-sbp-once", "binding-rescue-sberpay",
                          "binding-rescue-mir-card", "binding-rescue-offer"}) {
    EXPECT_TRUE(t.exists(Key(key))) << key;
  }

  t.pumpWidget(onColumn(Column({MakeCryptoOnlyNote(), MakeCryptoHowTo()})));
  EXPECT_TRUE(t.exists(Key("crypto-only-note")));
  EXPECT_TRUE(t.exists(Key("crypto-how-to")));
  // The pay-once button depends on its callback, which the default note doesn't have.
  EXPECT_FALSE(t.exists(Key("crypto-only-pay-once")));
  t.pumpWidget(onColumn(MakeCryptoOnlyNote({.onPayOnce = tapped})));
  t.tap(Key("crypto-only-pay-once"));
  EXPECT_EQ(taps, 2);

  // A count of zero removes the banner altogether, even though an activation callback is given.
  t.pumpWidget(onColumn(MakeUnusedSlotBanner({.count = 0, .onActivate = tapped})));
  EXPECT_FALSE(t.exists(Key("unused-slot-banner")));
  t.pumpWidget(onColumn(MakeUnusedSlotBanner({.count = 2, .onActivate = tapped})));
  t.tap(Key("unused-slot-banner-activate"));
  EXPECT_EQ(taps, 3);

  // Without a tap handler the entry is drawn but disabled, and without limits it falls back to the
  // plain texts that name no numbers.
  t.pumpWidget(onColumn(MakeFreeActivationEntry({})));
  EXPECT_FALSE(t.isEnabled(Key("checkout-free-activation")));
  EXPECT_TRUE(t.findText(tr("free_entry_button_plain")));
  EXPECT_TRUE(t.findText(tr("free_offer_subtitle_plain")));
  FreeVpnLimits limits;
  limits.rateMbps = 10;
  limits.maxClients = 5;
  t.pumpWidget(onColumn(MakeFreeActivationEntry({.onTap = tapped, .limits = limits})));
  EXPECT_DOUBLE_EQ(t.sizeOf(Key("checkout-free-activation")).height, 55);
  EXPECT_TRUE(t.findText(tr("free_entry_button", {{"rate", "10"}})));
  // The client count is used twice: it picks the plural form and fills the placeholder.
  EXPECT_TRUE(t.findText(trPlural("free_offer_subtitle", 5, {{"clients", "5"}})));
  t.tap(Key("checkout-free-activation"));
  EXPECT_EQ(taps, 4);
}

PromoQuote quote() {
  PromoQuote q;
  q.code = "DEMO10";
  q.currency = "USD";
  q.originalMinor = 1000;
  q.discountMinor = 100;
  q.totalMinor = 900;
  return q;
}

TEST(CheckoutKitBar, PromoRowsOnlyInTheQuotesOwnCurrency) {
  // No quote, no discount, a gift and a foreign checkout currency each give no rows at all, rather
  // than an empty list or rows of zeros.
  EXPECT_EQ(promoBreakdownRows(std::nullopt), std::nullopt);
  PromoQuote none = quote();
  none.discountMinor = 0;
  EXPECT_EQ(promoBreakdownRows(none), std::nullopt);
  PromoQuote gift = quote();
  gift.gift = true;
  EXPECT_EQ(promoBreakdownRows(gift), std::nullopt);
  PromoQuote rub = quote();
  rub.checkoutCurrency = "RUB";
  EXPECT_EQ(promoBreakdownRows(rub), std::nullopt);
  PromoQuote same = quote();
  // The currencies are compared without regard to case or surrounding spaces, so " usd " still
  // counts as USD.
  same.checkoutCurrency = " usd ";
  ASSERT_TRUE(promoBreakdownRows(same));

  const auto rows = promoBreakdownRows(quote());
  ASSERT_TRUE(rows);
  // The size has to be asserted before the rows are indexed. Their order is fixed: the price
  // before, the discount, the amount due.
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].value, "10.00 USD");
  // The discount carries the typographic minus U+2212, not the ASCII hyphen, so a plain "-1.00
  // USD" would not match.
  EXPECT_EQ((*rows)[1].value, "\u22121.00 USD");
  EXPECT_EQ((*rows)[1].label, tr("checkout_total_promo", {{"code", "DEMO10"}}));
  EXPECT_EQ((*rows)[2].value, "9.00 USD");
  PromoQuote checkout = quote();
  // A separate checkout total takes precedence over the quote's own one in the last row: 850 is
  // shown as 8.50, not 9.00.
  checkout.checkoutTotalMinor = 850;
  EXPECT_EQ((*promoBreakdownRows(checkout))[2].value, "8.50 USD");
}

TEST(CheckoutKitBar, RowsReplaceTheAmountAndTheBeforeValueIsStruck) {
  WidgetTester t;
  // The spacer takes up the free height and pushes the bar to the bottom. The note and the suffix
  // are passed on each call, so whether they show depends only on the totals and the amount.
  const auto bar = [](std::optional<std::vector<CheckoutTotalRow>> totals, std::string amount) {
    return Column({Spacer(), MakeCheckoutActionBar({.totals = std::move(totals),
                                                    .summary = "1 month",
                                                    .amount = std::move(amount),
                                                    .amountSuffix = "today",
                                                    .amountNote = std::string("≈ 450 ₽"),
                                                    .action = Text("Pay")})});
  };
  t.pumpWidget(bar(std::nullopt, "$4.99"));
  EXPECT_EQ(t.textOf(Key("checkout-amount")), "$4.99");
  EXPECT_TRUE(t.exists(Key("checkout-amount-note")));
  EXPECT_TRUE(t.exists(Key("checkout-amount-suffix")));

  // An empty amount hides its note and suffix too, as they would have nothing to refer to.
  t.pumpWidget(bar(std::nullopt, ""));
  for (const char* key : {"checkout-amount", "checkout-amount-note", "checkout-amount-suffix"})
    EXPECT_FALSE(t.exists(Key(key))) << key;

  t.pumpWidget(bar(promoBreakdownRows(quote()), "$4.99"));
  for (const char* key : {"checkout-amount", "checkout-amount-note", "checkout-amount-suffix"})
    EXPECT_FALSE(t.exists(Key(key))) << key;
  for (const char* key : {"checkout-total-before", "checkout-total-discount", "checkout-total-due"})
    EXPECT_TRUE(t.exists(Key(key))) << key;
  // The strike-through is a paint style that the widget's text doesn't reveal, so the recorded
  // paint calls are searched for the paragraph with the old price. If no such paragraph is
  // painted, `struck` stays false and the check fails as well.
  auto rec = t.paint();
  bool struck = false;
  for (const auto& c : rec.calls()) {
    if (c.paragraph && c.paragraph->text() == "10.00 USD") {
      const auto d = c.paragraph->baseStyle().decoration;
      struck = d && hasDecoration(*d, TextDecoration::lineThrough);
    }
  }
  EXPECT_TRUE(struck);
}

TEST(CheckoutKitBar, ColumnPaddingAndTheFadeLetsTapsThrough) {
  // Both widths leave a column of 720: 1000 - 2 * 140 and 752 - 2 * 16.
  EXPECT_DOUBLE_EQ(checkoutColumnPaddingFor(1000).left, 140);
  EXPECT_DOUBLE_EQ(checkoutColumnPaddingFor(1000).right, 140);
  EXPECT_DOUBLE_EQ(checkoutColumnPaddingFor(752).left, 16);
  EXPECT_DOUBLE_EQ(checkoutColumnPaddingFor(752).top, 16);

  WidgetTester t;
  int taps = 0;
  // The fade comes last in the stack and so lies above the tap target. The strip beneath is 60
  // high against the fade's 44, so the fade's centre has the target under it, and a tap there only
  // counts if the fade lets it through.
  t.pumpWidget(SizedBox(
      400, 300,
      Stack({Positioned({.left = 0.0,
                         .right = 0.0,
                         .bottom = 0.0,
                         .height = 60.0,
                         .child = GestureDetector({.key = Key("beneath"),
                                                   .onTap = [&] { ++taps; },
                                                   .child = Container({.color = Colors::white})})}),
             CheckoutScrollFade(Key("fade"))})));
  EXPECT_DOUBLE_EQ(t.sizeOf(Key("fade")).height, 44);
  t.tapAt(t.rectOf(Key("fade")).center());
  EXPECT_EQ(taps, 1);
}

TEST(CheckoutKitStepper, StepsStopAtTheirBounds) {
  WidgetTester t;
  std::vector<int> values;
  // The selector shows the value it is given and only reports the wanted one, so the test moves it
  // by pumping it again.
  const auto show = [&](int value) {
    t.pumpWidget(onColumn(MakeSubscriptionQuantitySelector(
        {.value = value, .min = 1, .max = 3, .onChanged = [&](int v) { values.push_back(v); }})));
  };
  show(1);
  EXPECT_FALSE(t.isEnabled(Key("subscription-quantity-minus")));
  EXPECT_TRUE(t.isEnabled(Key("subscription-quantity-plus")));
  // At the lower bound minus reports nothing and plus asks for 2. At the upper bound plus reports
  // nothing and minus also asks for 2, which gives the expected {2, 2}.
  t.tap(Key("subscription-quantity-minus"));
  t.tap(Key("subscription-quantity-plus"));
  show(3);
  EXPECT_EQ(t.textOf(Key("subscription-quantity-value")), "3");
  EXPECT_FALSE(t.isEnabled(Key("subscription-quantity-plus")));
  t.tap(Key("subscription-quantity-plus"));
  t.tap(Key("subscription-quantity-minus"));
  EXPECT_EQ(values, (std::vector<int>{2, 2}));
}

// A full-width pill in a stretching column: a tap anywhere on it, its centre included, opens.
TEST(CheckoutKitCards, TheFreeEntryTakesTapsAcrossItsWholeWidth) {
  WidgetTester t;
  int taps = 0;
  // There is no padding here, unlike in onColumn, so the stretched entry has to reach the full
  // 400.
  t.pumpWidget(Container(
      {.width = 400.0,
       .child = Column({MakeFreeActivationEntry({.onTap = [&] { ++taps; }})},
                       {.crossAxisAlignment = CrossAxisAlignment::stretch, .spacing = 10})}));
  EXPECT_DOUBLE_EQ(t.sizeOf(Key("checkout-free-activation")).width, 400);
  t.tap(Key("checkout-free-activation"));
  EXPECT_EQ(taps, 1);
}

}  // namespace
}  // namespace quelvo::testing
