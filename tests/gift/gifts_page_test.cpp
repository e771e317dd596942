// The gifts page on the fake backend: signed out (no list), the rows by gift state, typed codes,
// the availability texts, deleting an unpaid gift, and the home header's gift button.
#include "features/gift/gifts_page.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "features/gift/gift_pending_actions.h"
#include "services/page_route_args.h"
#include "settings/settings_fixture.h"
#include "utils/page_registry.h"
#include "utils/plan_duration_label.h"
#include "widgets/paragraph.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

// Drives the gifts page against a fake backend and checks what is on screen, which requests were
// sent and which route is on top. The fixture scripts a catalog and a list of three gifts, so a
// test overrides an answer only where it needs another one, and does so before the step that sends
// the request. openGifts() starts the page and waits until its loading indicator is gone. Tests
// that need rows sign in first, because a signed-out page shows no list.
json giftsCatalog(bool enabled = true) {
  return {{"enabled", enabled},
          {"terms", json::array({{{"term_months", 3}, {"price", 9.99}}})},
          {"methods", json::array({"card"})}};
}

// The ids end up in widget keys such as gift-row-2, so the tests depend on them. Gift 1 has a name
// and a paid time, gift 2 is unpaid with a name of three spaces and no time, and gift 3 is paid
// with an active renewal and no name.
json giftsList() {
  return {
      {"gifts",
       json::array({
           {{"id", 1},
            {"status", "paid"},
            {"term_months", 3},
            {"recipient_name", "Ann"},
            {"paid_at", "2026-12-01T10:00:00Z"}},
           {{"id", 2},
            {"status", "pending_payment"},
            {"term_months", 12},
            {"recipient_name", "   "},
            {"billing", "subscription"},
            {"recurring", {{"provider", "paypal"}, {"status", "pending"}}}},
           {{"id", 3},
            {"status", "paid"},
            {"term_months", 1},
            {"recurring", {{"provider", "paypal"}, {"status", "active"}, {"cancelable", true}}}},
       })}};
}

class GiftsPageTest : public SettingsTest {
 protected:
  GiftsPageTest() {
    // Both answers are in place before any test body runs. The list is scripted even though nobody
    // is signed in yet, so a request sent too early would succeed and show up in the log.
    backend->on("GET", "/gifts/catalog", FakeResponse::success(giftsCatalog()));
    backend->on("GET", "/gifts", FakeResponse::success(giftsList()));
  }
  void openGifts() {
    spawn(pages().open(*home, kGiftsPageRoute), "gifts");
    settle();
    // Both conditions are needed: before the page is built there is no loading indicator either,
    // so its absence alone could pass too early.
    ASSERT_TRUE(until([&] { return !shows("gifts-loading") && shows("gifts-page"); }));
  }
  struct Redeemed {
    // Static because page() is registered as a plain function and has no object to write to. The
    // codes outlive a test, so clear them before counting.
    static inline std::vector<std::string> codes;
    static Widget page(const GiftRedeemArgs& args) {
      codes.push_back(args.code);
      return SizedBox(10, 10);
    }
  };
};

TEST_F(GiftsPageTest, SignedOutThereIsNoListAndNoHomeButton) {
  tester.pumpWidget(SizedBox(0, 0));  // a fresh navigator whose page is the home button
  tester.pumpWidget(Navigator({.routes = {{"/",
                                           [this](BuildContext&, const RouteSettings&) {
                                             return Builder([this](BuildContext& c) {
                                               // openGifts() and the pops go through this context,
                                               // so it has to point into the new navigator and not
                                               // into the tree that was just replaced.
                                               home = &c;
                                               return GiftHomeButton();
                                             });
                                           }}},
                               .root = true}));
  tester.pump();
  EXPECT_FALSE(shows("home-gifts"));
  openGifts();
  EXPECT_TRUE(shows("gifts-hero"));
  EXPECT_FALSE(shows("gifts-mine"));
  // The fixture would have answered this request with three gifts, so the empty log shows that the
  // page did not ask, not merely that it hid the rows.
  EXPECT_TRUE(backend->requests("GET", "/gifts").empty());
  navigatorOf(*home)->pop();
  settle();

  // The widget tree is not pumped again from here on, so the button has to appear through the
  // account change itself.
  signInAs("C-1001");
  settle();
  EXPECT_TRUE(shows("home-gifts")) << "shown after sign-in without a restart";
  tester.tap(Key("home-gifts"));
  settle();
  ASSERT_TRUE(until([&] { return shows("gifts-mine"); }));
  navigatorOf(*home)->pop();
  settle();
  // Signing out takes both calls in this order: whatever reacts to the new revision must already
  // find the token gone.
  MyAPI::_setAccessToken(std::nullopt);
  MyAPI::_raiseAccountRevision();
  settle();
  EXPECT_FALSE(shows("home-gifts"));
}

TEST_F(GiftsPageTest, RowsFollowTheGiftsState) {
  // Gives the tap on gift-pay-2 a route to open without building the real purchase page.
  pages().add<GiftPurchaseArgs>(kGiftPurchasePageRoute,
                                [](const GiftPurchaseArgs&) { return Widget(SizedBox(1, 1)); });
  signInAs("C-1001");
  openGifts();
  ASSERT_TRUE(shows("gift-row-2"));
  EXPECT_EQ(tester.textOf(Key("gift-row-title-2")), planDurationLabelIn("en", 12))
      << "a blank name: the term alone";
  EXPECT_EQ(tester.textOf(Key("gift-row-title-1")),
            tr("gift_row_title", {{"term", planDurationLabelIn("en", 3)}, {"name", "Ann"}}));
  EXPECT_TRUE(shows("gift-row-date-1"));
  EXPECT_FALSE(shows("gift-row-date-2")) << "no paid or created time: no date";
  EXPECT_TRUE(shows("gift-pay-2"));
  EXPECT_TRUE(shows("gift-delete-2"));
  EXPECT_FALSE(tester.exists(byKeyPrefix("gift-pay-3")));
  // Gift 2 has a recurring block too, but it is pending on an unpaid gift, so only gift 3 may show
  // the compact panel.
  EXPECT_EQ(tester.count(Key("gift-recurring-compact")), 1u) << "the paid recurring gift only";

  tester.tap(Key("gift-pay-2"));
  settle();
  // The whole vector is compared, so a second event from the same tap would fail as well.
  EXPECT_EQ(propsOf("gift_resume_payment_clicked", {"gift_id", "place"}),
            (std::vector<json>{{{"gift_id", 2}, {"place", "gift_list"}}}));
}

TEST_F(GiftsPageTest, AFailedReloadShowsItsErrorAloneAndTheListRunsUnderTheAppBar) {
  signInAs("C-1001");
  openGifts();
  ASSERT_TRUE(shows("gift-row-1"));
  const Rect page = tester.rectOf(Key("gifts-page"));
  EXPECT_EQ(tester.rectOf(Key("gifts-list")).top(), page.top()) << "the body starts at the top";
  EXPECT_GE(tester.rectOf(Key("gifts-hero")).top(),
            tester.rectOf(byTypeName("QuelvoAppBar")).bottom())
      << "and its content clear of the bar";

  // The refusal is set only after the rows are on screen, so that there are old rows for the error
  // to replace.
  backend->on("GET", "/gifts", FakeResponse::refusal(500, "down", "internal"));
  // The log still holds the first load, so the wait below looks for growth, not for a first entry.
  const size_t lists = backend->requests("GET", "/gifts").size();
  tester.drag(Key("gifts-list"), {0, 300});  // pull to refresh
  ASSERT_TRUE(until([&] { return backend->requests("GET", "/gifts").size() > lists; }));
  ASSERT_TRUE(until([&] { return shows("gifts-error"); }));
  EXPECT_FALSE(tester.exists(byKeyPrefix("gift-row-"))) << "no old rows under the error";
  // A failed load must not pass for an account without gifts.
  EXPECT_FALSE(shows("gifts-empty"));
}

TEST_F(GiftsPageTest, AvailabilityTextsAndTheRetry) {
  // The terms and the method are still in this answer, so the enabled flag alone has to switch
  // buying off.
  backend->on("GET", "/gifts/catalog", FakeResponse::success(giftsCatalog(false)));
  openGifts();
  EXPECT_EQ(tester.textOf(Key("gifts-availability-text")), tr("gift_buy_disabled"));
  EXPECT_FALSE(shows("gifts-retry"));
  navigatorOf(*home)->pop();
  settle();
  // Enabled but with nothing to sell is a different case from disabled: it gets its own text and a
  // retry button.
  backend->on("GET", "/gifts/catalog",
              FakeResponse::success(
                  json{{"enabled", true}, {"terms", json::array()}, {"methods", json::array()}}));
  openGifts();
  EXPECT_EQ(tester.textOf(Key("gifts-availability-text")), tr("gift_buy_catalog_unavailable"));
  // The good answer arrives while the page stays open, so only the retry can bring the hero back.
  backend->on("GET", "/gifts/catalog", FakeResponse::success(giftsCatalog()));
  tester.tap(Key("gifts-retry"));
  settle();
  ASSERT_TRUE(until([&] { return shows("gifts-hero"); }));
}

TEST_F(GiftsPageTest, ATypedCodeOpensTheRedeemPageOnlyWhenItNormalises) {
  // The page must leave the registry before openGifts(), since the code box depends on whether the
  // redeem route exists.
  pages().remove(kGiftRedeemRoute);
  openGifts();
  EXPECT_FALSE(shows("gifts-redeem")) << "no redeem page: no box";
  navigatorOf(*home)->pop();
  settle();
  Redeemed::codes.clear();
  pages().add<GiftRedeemArgs>(kGiftRedeemRoute, &Redeemed::page);
  openGifts();
  // Without the hyphens this is 15 letters (4 + 4 + 4 + 3), one short of a full code, so the tap
  // must show the error and open nothing.
  tester.enterText(Key("gifts-code-field"), "abcd-efgh-ijkl-mno");
  tester.tap(Key("gifts-code-open"));
  settle();
  EXPECT_TRUE(tester.exists(byText(tr("gift_code_invalid"))));
  EXPECT_TRUE(Redeemed::codes.empty());
  // A leading space, three hyphens and 16 small letters: the page receives ABCDEFGHIJKLMNOP, while
  // the field keeps the text as entered.
  tester.enterText(Key("gifts-code-field"), " abcd-efgh-ijkl-mnop");
  tester.tap(Key("gifts-code-open"));
  settle();
  EXPECT_EQ(Redeemed::codes, std::vector<std::string>{"ABCDEFGHIJKLMNOP"});
  EXPECT_EQ(tester.textOf(Key("gifts-code-field")), " abcd-efgh-ijkl-mnop") << "kept as typed";
  EXPECT_EQ(topRoute(), kGiftRedeemRoute);
}

// In a narrow window the empty code field still shows its whole placeholder.
TEST_F(GiftsPageTest, TheCodeFieldShowsItsWholePlaceholderInANarrowWindow) {
  pages().add<GiftRedeemArgs>(kGiftRedeemRoute, &Redeemed::page);
  tester.setSize({400, 2600});
  openGifts();
  const std::string hint = "XXXX-XXXX-XXXX-XXXX";
  const RenderBox* editable = nullptr;
  // Searches the subtree of the field for the render object labelled with the hint. It is a
  // std::function because the lambda has to call itself; if several match, the last one visited is
  // kept.
  std::function<void(Element&)> walk = [&](Element& e) {
    if (dynamic_cast<RenderElement*>(&e) && e.renderObject() &&
        e.renderObject()->debugLabel() == hint)
      editable = e.renderObject();
    e.visitChildren(walk);
  };
  Element* field = tester.find(byKey(Key("gifts-code-field")));
  ASSERT_NE(field, nullptr);
  walk(*field);
  ASSERT_NE(editable, nullptr);
  // The width the hint takes when laid out by itself. The size 15 and the spacing 1.2 have to
  // match the field's own style, or the comparison means nothing.
  const Paragraph natural({TextSpan{.text = hint}}, TextStyle{.size = 15.0, .letterSpacing = 1.2},
                          ParagraphOptions{});
  EXPECT_GE(editable->size.width, natural.size().width);
}

TEST_F(GiftsPageTest, AFailedDeleteShowsItsTextAndFreesTheButtons) {
  // The code in the refusal selects the text: gift_not_cancelable becomes the key
  // gift_err_gift_not_cancelable.
  backend->on("DELETE", "/gifts/2", FakeResponse::refusal(409, "no", "gift_not_cancelable"));
  signInAs("C-1001");
  openGifts();
  tester.tap(Key("gift-delete-2"));
  settle();
  tester.tap(Key("gift-delete-confirm"));
  ASSERT_TRUE(until([&] { return tester.exists(byText(tr("gift_err_gift_not_cancelable"))); }));
  EXPECT_TRUE(tester.isEnabled(Key("gift-delete-2")));
  // Taken after the failed delete, so only a reload that follows the successful one can satisfy
  // the last wait.
  const size_t lists = backend->requests("GET", "/gifts").size();

  backend->on("DELETE", "/gifts/2", FakeResponse::success({{"id", 2}, {"status", "canceled"}}));
  tester.tap(Key("gift-delete-2"));
  settle();
  tester.tap(Key("gift-delete-confirm"));
  ASSERT_TRUE(until([&] { return tester.exists(byText(tr("gift_deleted"))); }));
  // The scripted list still contains gift 2 after the delete, so the test looks for a new request
  // and not for a missing row.
  ASSERT_TRUE(until([&] { return backend->requests("GET", "/gifts").size() > lists; }));
}

TEST_F(GiftsPageTest, AnAccountSwitchDuringALoadDropsItsAnswersAndShowsTheIndicator) {
  static std::atomic<int> lists{0};  // counted on the backend's thread
  lists = 0;
  backend->on("GET", "/gifts", [](const fakes::FakeRequest&) {
    // The first request gets no answer and the second gets the list, so rows on screen can only
    // come from the load after the switch.
    return ++lists == 1 ? FakeResponse::hang() : FakeResponse::success(giftsList());
  });
  signInAs("C-1001");
  // openGifts() is no use here: it waits for the indicator to go, which the hanging first load
  // prevents.
  spawn(pages().open(*home, kGiftsPageRoute), "gifts");
  settle();
  // The first request must have reached the backend before the switch; otherwise the second
  // account's request could be the one that hangs.
  ASSERT_TRUE(until([&] { return lists == 1; }));
  EXPECT_TRUE(shows("gifts-loading"));
  signInAs("C-2002");
  // One pump instead of settle(), to look at the page right after the switch.
  tester.pump();
  EXPECT_TRUE(shows("gifts-loading")) << "the first load never applies";
  ASSERT_TRUE(until([&] { return shows("gift-row-1"); }));
  // One request for each account, with no extra reload.
  EXPECT_EQ(lists.load(), 2);
}

TEST_F(GiftsPageTest, TheHubsGiftsEntryOpensTheGiftsPage) {
  signInAs("C-1001");
  openHub();
  ASSERT_TRUE(until([&] { return shows(kGiftAccountEntryKey); }));
  tester.tap(Key(kGiftAccountEntryKey));
  settle();
  EXPECT_EQ(topRoute(), kGiftsPageRoute);
  // The route name alone would also match a substitute page, so the widget type is checked too.
  EXPECT_TRUE(tester.exists(byTypeName("GiftsPage")));
}

}  // namespace
}  // namespace quelvo::testing
