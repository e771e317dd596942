// The subscription card: prices and the quantity editor of an unpaid order, the status lines, the
// store and shared cards, and the store's manage link that opens only as an https page.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "pages/recurring_subscription_page/recurring_subscription_parts.h"
#include "recurring_page/recurring_page_fixture.h"
#include "support/layout_check.h"
#include "widgets/paragraph_shaping.h"
#include "widgets/text.h"

namespace quelvo::testing {
namespace {

using nlohmann::json;

// The colour of the text with this key.
std::optional<Color> recurringCardColour(WidgetTester& t, const std::string& key) {
  // Gives nothing when the key is not on the page or when its element is no TextWidget. The key
  // has to sit on the text itself, because a widget that merely wraps the text fails the cast.
  Element* e = t.find(byKey(Key(key)));
  if (!e) return std::nullopt;
  if (auto* text = dynamic_cast<const TextWidget*>(e->widget().get())) return text->o.style.color;
  return std::nullopt;
}

// A pending order for two slots is shown with a draft quantity, which decides both the total line
// and the button. A draft that differs from the order's quantity offers to apply it, and an equal
// one offers to pay.
TEST_F(RecurringPageTest, AnUnpaidOrderPricesTheChosenQuantity) {
  struct Case {
    const char* name;
    double total;
    int64_t chosen;
    const char* shownTotal;
    const char* button;
  };
  // Ten for two slots makes five a slot, so three slots show 15 and not the 12 that unit_amount 4
  // would give. With a total of 0 the unit price counts instead: 3 times 4 is 12. A draft of 2
  // equals the order's own quantity, so the total stays 10 and the pay button is expected.
  const Case cases[] = {
      {"more slots", 10, 3, "15", "recurring-apply-quantity-11"},
      {"back at the order's", 10, 2, "10", "recurring-pay-again-11"},
      {"no total: the unit price", 0, 3, "12", "recurring-apply-quantity-11"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setSubscriptions(json::array({recurringSubscription(11, "pending",
                                                        {{"quantity", 2},
                                                         {"total_amount", c.total},
                                                         {"unit_amount", 4},
                                                         {"can_change_quantity", true},
                                                         {"can_cancel", true}})}));
    open();
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(shown("recurring-quantity-11"));
    // The draft is written straight into the state, keyed by subscription id, inside setState so
    // that the next pump rebuilds the card with it.
    state().setState([&] { state()._quantityDrafts[11] = c.chosen; });
    tester->pump();
    EXPECT_TRUE(tester->exists(byText(tr(
        "recurring_total_line", {{"total", c.shownTotal}, {"currency", "USD"}, {"months", "1"}}))));
    EXPECT_TRUE(shown(c.button));
    EXPECT_TRUE(shown("recurring-close-pending-11"));
    // can_cancel is true here, yet a pending order offers to close it instead of showing the
    // cancel button.
    EXPECT_FALSE(shown("recurring-cancel-11"));
    // An unpaid order lists neither its services nor its slots.
    EXPECT_FALSE(tester->exists(byText(tr("recurring_services_label"))));
    // The next open() pushes a new page, so this one has to leave first; settling lets its exit
    // finish before state() looks a page up by type again.
    MyNavigator::pop(state().context());
    tester->pumpAndSettle();
  }
}

TEST_F(RecurringPageTest, TheCardOfEachKindOfSubscription) {
  struct Case {
    const char* name;
    json subscription;
    std::vector<std::string> texts;
    std::vector<std::string> keys;
    std::vector<std::string> absent;
  };
  // The changes leave the provider at stripe, which is why the manage button's key ends in stripe
  // although google manages the subscription. can_cancel and can_resume are true for it, but a
  // store subscription must show neither button. The past-due case keeps the default personal
  // tier, hence the PERSONAL label.
  const Case cases[] = {
      {"awaiting confirmation",
       recurringSubscription(12, "pending",
                             {{"awaiting_confirmation", true}, {"can_change_quantity", true}}),
       {tr("recurring_status_authorized")},
       {"recurring-authorized-12"},
       {"recurring-apply-quantity-12", "recurring-pay-again-12"}},
      {"google",
       recurringSubscription(13, "active",
                             {{"managed_by", "google"},
                              {"payment_method", "google_play"},
                              {"can_cancel", true},
                              {"can_resume", true},
                              {"manage_url", "https://play.example/s"}}),
       {tr("recurring_store_google"), "Google Play"},
       {"recurring-store-manage-stripe"},
       {"recurring-cancel-13", "recurring-resume-13"}},
      {"google without a manage page",
       recurringSubscription(13, "active", {{"managed_by", "google"}}),
       {tr("recurring_store_google")},
       {},
       {"recurring-store-manage-stripe"}},
      {"shared without free slots",
       recurringSubscription(14, "active", {{"vpn_tier", "shared"}, {"free_slots", 0}}),
       {tr("shared_no_free_slots"), "SHARED"},
       {"recurring-shared-new-subscription-14"},
       {"recurring-shared-use-slot-14"}},
      {"past due",
       recurringSubscription(15, "past_due", {{"service_ids", {1485}}}),
       {tr("recurring_status_past_due"), "PERSONAL", "#1485"},
       {"recurring-service-1485", "recurring-cancel-service-1485"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setSubscriptions(json::array({c.subscription}));
    open();
    ASSERT_TRUE(loaded());
    for (const auto& text : c.texts) EXPECT_TRUE(tester->exists(byText(text))) << text;
    for (const auto& key : c.keys) EXPECT_TRUE(shown(key)) << key;
    for (const auto& key : c.absent) EXPECT_FALSE(shown(key)) << key;
    MyNavigator::pop(state().context());
    tester->pumpAndSettle();
  }
}

// The words of the shown text that its line breaks cut inside.
std::vector<std::string> recurringWordsCut(WidgetTester& t, const std::string& text) {
  // A missing text gives one made-up entry instead of an empty list. Otherwise the caller, which
  // expects an empty list, would pass when the title is not on the page at all.
  Element* e = t.find(byText(text));
  const Paragraph* p = e ? paragraphUnder(*e) : nullptr;
  if (!p) return {"(not shown)"};
  return wordsCutThoughTheyFit(*p, std::numeric_limits<double>::infinity());
}

// Beside the number, the tier and the method, a narrow card's title still breaks only between its
// words.
TEST_F(RecurringPageTest, ANarrowCardsTitleBreaksOnlyBetweenWords) {
  struct Case {
    const char* name;
    json subscription;
    std::string title;
  };
  const Case cases[] = {
      {"google",
       recurringSubscription(13, "active",
                             {{"managed_by", "google"},
                              {"payment_method", "google_play"},
                              {"reference", "k-manual"}}),
       tr("recurring_store_google")},
      {"gateway",
       recurringSubscription(
           16, "active", {{"payment_method", "payssion_bankcard_ru"}, {"reference", "k-manual"}}),
       tr("recurring_title")},
  };
  // The fixture starts 480 wide; 320 is set before the first open() and holds for both cases.
  tester->setSize({320, 2400});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setSubscriptions(json::array({c.subscription}));
    open();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(recurringWordsCut(*tester, c.title), std::vector<std::string>{});
    MyNavigator::pop(state().context());
    tester->pumpAndSettle();
  }
}

// The same trial is opened twice, differing only in cancel_at_period_end, so a change of title,
// line or colour comes from that flag.
TEST_F(RecurringPageTest, ATrialLineIsOrangeWhileItRunsAndMutedOnceCancelled) {
  for (const bool cancelled : {false, true}) {
    SCOPED_TRACE(cancelled);
    setSubscriptions(json::array({recurringSubscription(16, "active",
                                                        {{"on_trial", true},
                                                         {"trial_until", "2027-02-01T00:00:00Z"},
                                                         {"cancel_at_period_end", cancelled}})}));
    open();
    ASSERT_TRUE(loaded());
    // The expected date comes from the page's own formatter, so the check holds the line to the
    // right day and wording without fixing a date format here.
    const std::string date =
        state()._date(state().context(), parseServiceDate("2027-02-01T00:00:00Z"));
    EXPECT_TRUE(tester->exists(byText(tr(
        cancelled ? "recurring_trial_canceled_on" : "recurring_trial_until", {{"date", date}}))));
    EXPECT_TRUE(tester->exists(
        byText(tr(cancelled ? "recurring_trial_canceled_title" : "recurring_trial_title"))));
    const auto colour = recurringCardColour(*tester, "recurring-period-line-16");
    ASSERT_TRUE(colour);
    EXPECT_EQ(*colour, cancelled ? quelvo::checkout_colors::muted
                                 : quelvo::recurring_parts::kRecurringOrange);
    MyNavigator::pop(state().context());
    tester->pumpAndSettle();
  }
}

TEST_F(RecurringPageTest, AStoreManagePageOpensOnlyAsHttpsWithAHost) {
  for (const char* url :
       {"file:///etc/hosts", "http://x", "https://", "https:///path", "javascript:alert(1)"}) {
    EXPECT_FALSE(recurringManageUrlOpens(url)) << url;
  }
  EXPECT_TRUE(recurringManageUrlOpens("https://play.example/s"));
  for (const char* url : {"file:///etc/hosts", "http://x", "https://play.example/s"}) {
    SCOPED_TRACE(url);
    // The fake platform lives as long as the test, so links launched by an earlier round have to
    // be removed before this one counts.
    platform.urls->launched.clear();
    // Setting the provider to google as well is what makes the button's key end in google below.
    setSubscriptions(json::array({recurringSubscription(
        17, "active", {{"managed_by", "google"}, {"provider", "google"}, {"manage_url", url}})}));
    open();
    ASSERT_TRUE(loaded());
    tester->pumpAndSettle();  // the slide-in ends
    tester->tap(byKey(Key("recurring-store-manage-google")));
    tester->pump();
    if (std::string(url).rfind("https://", 0) == 0) {
      ASSERT_TRUE(until([&] { return !platform.urls->launched.empty(); }));
      EXPECT_EQ(platform.urls->launched, std::vector<std::string>{url});
    } else {
      EXPECT_TRUE(platform.urls->launched.empty());
    }
    MyNavigator::pop(state().context());
    tester->pumpAndSettle();
  }
}

}  // namespace
}  // namespace quelvo::testing
