// The gift look: money and status texts, error texts, the kit's button and copy-to-me row, the
// unpaid gift's delete (its confirmation and its event) and row buttons, and the hub's banner.
#include <gtest/gtest.h>

#include "features/gift/gift_error_text.h"
#include "features/gift/gift_pending_actions.h"
#include "features/gift/gift_ui.h"
#include "settings/settings_fixture.h"
#include "utils/page_registry.h"
#include "widgets/dialog.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

// The shared gift look is checked in two ways: the text helpers are called directly, and the
// buttons, rows, delete dialog and hub banner are mounted and tapped. Deleting is split in two
// steps that the caller joins: `confirmGiftDelete` only asks and answers a bool, and
// `deleteUnpaidGift` sends the request and answers an error text, or nothing when it worked. The
// widget tests build on SettingsTest, whose tester, fake backend and recorded events they share.
TEST(GiftLookText, MoneyStatusAndErrorTexts) {
  EXPECT_EQ(giftMoney("USD", 12.0), "12 USD");
  // Rounding to cents comes before the choice of format: 4.999 becomes 5.00 and is shown as a
  // whole amount, while 4.994 becomes 4.99. Amounts that are not whole keep both decimals, as 9.50
  // does.
  EXPECT_EQ(giftMoney("USD", 4.999), "5 USD");
  EXPECT_EQ(giftMoney("USD", 4.994), "4.99 USD");
  EXPECT_EQ(giftMoney("EUR", 9.5), "9.50 EUR");
  EXPECT_EQ(giftMoney("USD", 30.0), "30 USD");

  // Statuses are matched by case, and an unmatched one gets the unknown label instead of failing.
  EXPECT_EQ(giftStatusLook("PAID").label, "gift_status_unknown");
  EXPECT_EQ(giftStatusLook("paid").label, "gift_status_paid");
  EXPECT_EQ(giftStatusLook("refund_requested").color, gift_palette::amber);
  EXPECT_EQ(giftStatusLook("refund_requested").label, "gift_status_refund_requested");

  struct Case {
    std::optional<std::string> code, message;
    std::string shown;
  };
  // A known code wins over the message. With an unknown code or none the message is shown if it is
  // not empty, else the generic text. `gift_bad_response` hides its message, which is a parser's
  // and not meant for users.
  const Case cases[] = {
      {"gift_expired", "whatever", tr("gift_err_gift_expired")},
      {"promo_expired", std::nullopt, tr("promo_expired")},
      {std::nullopt, "Backend said no", "Backend said no"},
      {"something_else", std::nullopt, tr("gift_err_generic")},
      {"something_else", "As sent", "As sent"},
      {"gift_bad_response", "parse error at 3", tr("gift_err_generic")},
      {std::nullopt, "", tr("gift_err_generic")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(giftErrorText(c.code, c.message), c.shown) << c.code.value_or("-");
  }
  // `tr` gives the key back when a text is missing, so a difference proves that the text exists.
  EXPECT_NE(tr("gift_err_gift_expired"), "gift_err_gift_expired") << "has its English text";
}

class GiftLookTest : public SettingsTest {
 protected:
  void show(Widget w) {
    tester.pumpWidget(Align(
        {.alignment = Alignment::topLeft(), .child = SizedBox(400, 600, Column({std::move(w)}))}));
    tester.pump();
  }
};

TEST_F(GiftLookTest, ABusyOrActionlessPrimaryButtonTakesNoTapAndShowsOnlyTheSpinner) {
  int pressed = 0;
  show(GiftPrimaryButton(
      {.key = Key("b"), .label = "Pay now", .onPressed = [&] { ++pressed; }, .busy = true}));
  tester.tap(Key("b"));
  // The count is checked again at the end: only the tap on the idle button with an action may add
  // to it.
  EXPECT_EQ(pressed, 0);
  EXPECT_FALSE(tester.exists(byText("Pay now")));
  show(GiftPrimaryButton({.key = Key("b"), .label = "Pay now"}));
  tester.tap(Key("b"));
  show(GiftPrimaryButton({.key = Key("b"), .label = "Pay now", .onPressed = [&] { ++pressed; }}));
  EXPECT_TRUE(tester.exists(byText("Pay now")));
  tester.tap(Key("b"));
  EXPECT_EQ(pressed, 1);
}

TEST_F(GiftLookTest, TheCopyToMeRowPassesTheNegation) {
  std::vector<bool> changes;
  // The tile does not flip itself; it reports the opposite of the value it was given. Two taps
  // without a rebuild therefore both report false, and text and box each report once.
  show(GiftCopyToMeTile(true, [&](bool v) { changes.push_back(v); }));
  tester.tap(byText(tr("gift_delivery_copy_me")));
  tester.tap(Key("gift-copy-to-me-box"));
  EXPECT_EQ(changes, (std::vector<bool>{false, false}));
}

TEST_F(GiftLookTest, BusyRowButtonsIgnoreTaps) {
  int pays = 0, deletes = 0;
  // The busy round comes first, so a final count of 1 can only stem from the idle round if busy
  // taps are ignored.
  for (const bool busy : {true, false}) {
    show(GiftPendingRowActions(
        {.giftId = 7, .onPay = [&] { ++pays; }, .onDelete = [&] { ++deletes; }, .busy = busy}));
    tester.tap(Key("gift-pay-7"));
    tester.tap(Key("gift-delete-7"));
  }
  EXPECT_EQ(pays, 1);
  EXPECT_EQ(deletes, 1);
}

TEST_F(GiftLookTest, ADismissedConfirmationDeletesNothingAndAFailedDeleteAnswersItsText) {
  signInAs("C-1001");
  backend->on("DELETE", "/gifts/9", FakeResponse::refusal(409, "nope", "gift_not_cancelable"));
  Task<bool> asking = confirmGiftDelete(*home);
  settle();
  ASSERT_TRUE(shows("gift-delete-dialog"));
  // Closing the dialog without a choice must count as no.
  navigatorOf(*home)->maybePop();  // Escape or a tap on the barrier
  settle();
  ASSERT_TRUE(asking.done());
  EXPECT_FALSE(asking.get());
  asking = confirmGiftDelete(*home);
  settle();
  tester.tap(Key("gift-delete-confirm"));
  settle();
  ASSERT_TRUE(asking.done());
  EXPECT_TRUE(asking.get());
  // Even a confirmed dialog sends nothing; the request belongs to `deleteUnpaidGift`.
  EXPECT_TRUE(backend->requests("DELETE", "/gifts/9").empty());

  Gift gift;
  gift.id = 9;
  Task<std::optional<std::string>> deleting = deleteUnpaidGift(gift, "gift_list");
  ASSERT_TRUE(until([&] { return deleting.done(); }));
  // The code has its own text, so "nope" from the backend is not shown.
  EXPECT_EQ(deleting.get(), tr("gift_err_gift_not_cancelable"));
  EXPECT_EQ(backend->requests("DELETE", "/gifts/9").size(), 1u);
  // The event marks the attempt, so it is recorded although the backend refused.
  EXPECT_EQ(propsOf("gift_delete_submitted", {"gift_id", "place"}),
            (std::vector<json>{{{"gift_id", 9}, {"place", "gift_list"}}}));

  backend->on("DELETE", "/gifts/9", FakeResponse::success({{"id", 9}, {"status", "canceled"}}));
  deleting = deleteUnpaidGift(gift, "gift_page");
  ASSERT_TRUE(until([&] { return deleting.done(); }));
  EXPECT_EQ(deleting.get(), std::nullopt);
}

TEST_F(GiftLookTest, TheSignedInHubShowsTheGiftsBannerAndItOpensTheGiftsPage) {
  pages().add(kGiftsPageRoute, [] { return Widget(SizedBox(10, 10)); });
  signInAs("C-1001");
  openHub();
  ASSERT_TRUE(until([&] { return shows("settings-account-card"); }));
  EXPECT_TRUE(shows(kGiftAccountEntryKey));
  EXPECT_FALSE(shows("settings-row-gifts"));
  tester.tap(Key(kGiftAccountEntryKey));
  settle();
  EXPECT_EQ(topRoute(), kGiftsPageRoute);
}

}  // namespace
}  // namespace quelvo::testing
