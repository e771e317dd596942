// The views above the purchase page's checkout headless: the resumed order card, the route banner
// with its local-sites switch, the mode toggle and the one-time slot list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "localization/translations.h"
#include "testing/widget_tester.h"
#include "widgets/checkout/one_time_slot_locations.h"
#include "widgets/checkout/pending_order_card.h"
#include "widgets/checkout/purchase_mode_toggle.h"
#include "widgets/checkout/purchase_route_banner.h"
#include "widgets/controls.h"
#include "widgets/semantics.h"
#include "widgets/text.h"

namespace quelvo::testing {
namespace {

// Mounts the checkout widgets one at a time in a 400-wide padded column and checks what they draw,
// what they announce to accessibility and which callbacks their taps reach. Tests that compare
// several configurations pump a new widget into the same tester, so an expectation speaks of the
// widget pumped last. Taps are recorded in local counters and vectors that the callbacks capture
// by reference.
Widget purchaseViewsColumn(Widget child) {
  return Container({.width = 400.0, .padding = EdgeInsets::all(10), .child = Column({child})});
}

bool purchaseViewsLabelled(WidgetTester& t, const std::string& label) {
  // Kept in a local because the flattened list holds pointers into this tree; a temporary inside
  // the loop header could be gone before the first comparison.
  const SemanticsNode root = collectSemantics(t.view());
  for (const SemanticsNode* n : flattenSemantics(root)) {
    // The whole label must match; a node that merely contains the text does not count.
    if (n->data.label == label) return true;
  }
  return false;
}

// The three country codes cover a two-letter one, an empty one and a three-letter one, which
// decides between flag and globe in the card.
PendingOrderSummary purchaseViewsSummary() {
  return {.invoiceId = "inv-1001",
          .locations = {{"de", "Germany · Berlin"}, {"", "Somewhere"}, {"deu", "Elsewhere"}},
          .splitLines = {"Traffic to Latvia goes direct"}};
}

TEST(PurchaseViews, TheCardShowsDetailsAndTheFailureNoteOnlyWhenAsked) {
  WidgetTester t;
  const auto show = [&](bool details, std::optional<std::string> reason) {
    PendingOrderCardOptions o{
        .summary = purchaseViewsSummary(), .onChange = [] {}, .showDetails = details};
    // The reason is passed as detailReason while reason stays empty, so the note has to be chosen
    // from the detail.
    if (reason) o.lastFailure = PendingPaymentFailure{.reason = "", .detailReason = *reason};
    t.pumpWidget(purchaseViewsColumn(MakePendingOrderCard(std::move(o))));
  };
  // Without details the card keeps its title, hint and split line, but drops the change button and
  // the location rows.
  show(false, std::nullopt);
  EXPECT_EQ(t.textOf(Key("pending-order-title")),
            trArgs("pending_order_card_title", {std::string("inv-1001")}));
  EXPECT_TRUE(t.exists(byText(tr("pending_order_card_hint"))));
  EXPECT_TRUE(t.exists(byText("Traffic to Latvia goes direct")));
  EXPECT_FALSE(t.exists(Key("pending-order-change")));
  EXPECT_FALSE(t.exists(Key("pending-payment-recovery-note")));
  EXPECT_FALSE(t.exists(byText("Germany · Berlin")));

  show(true, "confirmation_expired");
  EXPECT_TRUE(t.exists(byLabel(tr("pending_order_card_change"))));
  EXPECT_EQ(t.textOf(Key("pending-payment-recovery-note")),
            tr("pending_payment_confirmation_expired"));
  EXPECT_TRUE(t.exists(byText("Germany · Berlin")));
  // "de" draws its flag; "" and "deu" the globe.
  EXPECT_EQ(t.count(byType<ImageWidget>()), 1u);
  // A lower bound: the two globes must be there, and other icons on the card may add to the count.
  EXPECT_EQ(t.count(byType<IconWidget>()) >= 2u, true);

  // A reason with no text of its own yields no note, even with details on.
  show(true, "something_new");
  EXPECT_FALSE(t.exists(Key("pending-payment-recovery-note")));
}

// A single hop reads "country · city", here "Latvia · Riga"; with two hops the city alone is
// enough. A city that is empty or equal to the country leaves just the country, so "Latvia ·
// Latvia" never appears.
TEST(PurchaseViews, HopNamesFollowTheOneHopRule) {
  const struct {
    PurchaseRouteHop hop;
    size_t hops;
    std::string name;
  } rows[] = {
      {{"Riga", "Latvia", "lv"}, 1, "Latvia · Riga"},
      {{"Riga", "Latvia", "lv"}, 2, "Riga"},
      {{"Latvia", "Latvia", "lv"}, 1, "Latvia"},
      {{"", "Latvia", "lv"}, 1, "Latvia"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(purchaseRouteHopName(r.hop, r.hops), r.name) << r.hop.city << "/" << r.hops;
  }
  WidgetTester t;
  t.pumpWidget(purchaseViewsColumn(
      PurchaseRouteLine({.route = {{"Riga", "Latvia", "lv"}, {"Berlin", "Germany", "de"}},
                         .label = "Latvia, then Germany"})));
  EXPECT_TRUE(t.exists(byText("Riga")));
  EXPECT_TRUE(t.exists(byText("Berlin")));
  EXPECT_TRUE(purchaseViewsLabelled(t, "Latvia, then Germany")) << "the line reads as its label";
}

TEST(PurchaseViews, TheLocalSitesSwitchNeedsAHomeCountryAndChangesOnlyWithACallback) {
  WidgetTester t;
  std::vector<bool> turned;
  const auto show = [&](std::optional<PurchaseHomeCountry> home, bool withCallback) {
    PurchaseRouteBannerOptions o{.route = {{"Riga", "Latvia", "lv"}},
                                 .label = "Latvia · Riga",
                                 .home = std::move(home),
                                 .homeDirect = true,
                                 .onChange = [] {}};
    if (withCallback) o.onHomeDirect = [&](bool v) { turned.push_back(v); };
    t.pumpWidget(purchaseViewsColumn(MakePurchaseRouteBanner(std::move(o))));
  };
  // No home country means no switch, although a callback is given; the change button does not
  // depend on it.
  show(std::nullopt, true);
  EXPECT_TRUE(t.exists(Key("purchase-route-banner")));
  EXPECT_TRUE(t.exists(byLabel(tr("pending_order_card_change"))));
  EXPECT_FALSE(t.exists(Key("purchase-local-direct")));

  show(PurchaseHomeCountry{"ru", "Russia"}, false);
  const std::string label = tr("purchase_local_sites_direct") + ": Russia";
  ASSERT_TRUE(t.exists(byLabel(label)));
  // Without a callback the switch is still drawn and labelled, but disabled, so the tap below must
  // leave the vector empty.
  EXPECT_FALSE(t.isEnabled(Key("purchase-local-direct")));
  t.tap(Key("purchase-local-direct"));
  EXPECT_TRUE(turned.empty());

  show(PurchaseHomeCountry{"ru", "Russia"}, true);
  t.tap(Key("purchase-local-direct"));
  // The switch starts on (homeDirect is true), so one tap reports the new value, false, exactly
  // once.
  EXPECT_EQ(turned, std::vector<bool>{false});
}

TEST(PurchaseViews, ALockedRecurringTabLeavesOneTimeSelectedAndStillReportsItsTap) {
  WidgetTester t;
  int oneTime = 0, recurring = 0;
  t.pumpWidget(purchaseViewsColumn(MakePurchaseModeToggle({.oneTimeLabel = "Once",
                                                           .recurringLabel = "Renew",
                                                           .recurring = true,
                                                           .onOneTime = [&] { ++oneTime; },
                                                           .onRecurring = [&] { ++recurring; },
                                                           .recurringLocked = true})));
  EXPECT_TRUE(t.exists(byLabel("Once")));
  EXPECT_TRUE(t.exists(byLabel("Renew")));
  // White text marks the selected tab. Recurring was requested, but the lock overrides it, so
  // "Once" is the white one and "Renew" is dimmed.
  EXPECT_EQ(t.colorOf(byText("Once")), std::optional<Color>(Colors::white));
  EXPECT_NE(t.colorOf(byText("Renew")), std::optional<Color>(Colors::white));
  EXPECT_LT(t.opacityOf(byText("Renew")), 0.6);
  // The lock affects the look and the selection, not the tap: its callback still runs.
  t.tap(Key("purchase-mode-recurring"));
  t.tap(Key("purchase-mode-one-time"));
  EXPECT_EQ(recurring, 1);
  EXPECT_EQ(oneTime, 1);
}

// With fixedCount 1, row 0 is fixed and rows 1 and 2 can be edited. Row 1 is filled and so has a
// remove button; row 2 is empty and can only be picked.
TEST(PurchaseViews, FixedSlotRowsAreInertAndEditableOnesPickOrRemove) {
  WidgetTester t;
  std::vector<size_t> picked, removed;
  t.pumpWidget(purchaseViewsColumn(MakeOneTimeSlotLocations(
      {.rows = {std::nullopt, OneTimeSlotRow{"Riga", "Latvia", "lv"}, std::nullopt},
       .fixedCount = 1,
       .onPick = [&](size_t i) { picked.push_back(i); },
       .onRemove = [&](size_t i) { removed.push_back(i); }})));
  EXPECT_TRUE(t.exists(byText("Latvia · Riga")));
  EXPECT_EQ(t.count(byText(tr("one_time_slot_choose"))), 2u) << "the fixed row too";
  EXPECT_FALSE(t.exists(Key("one-time-slot-remove-0")));
  EXPECT_FALSE(t.exists(Key("one-time-slot-remove-2")));
  t.tap(Key("one-time-slot-0"));
  t.tap(Key("one-time-slot-2"));
  t.tap(Key("one-time-slot-remove-1"));
  // Braces build a one-element list holding index 2. The tap on fixed row 0 left no entry.
  EXPECT_EQ(picked, std::vector<size_t>{2});
  EXPECT_EQ(removed, std::vector<size_t>{1});
  EXPECT_TRUE(t.exists(byLabel(tr("one_time_slot_remove"))));
  EXPECT_GE(t.sizeOf(Key("one-time-slot-1")).height, 44.0);
}

}  // namespace
}  // namespace quelvo::testing
