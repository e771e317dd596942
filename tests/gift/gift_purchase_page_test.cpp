// The gift purchase page on the fake backend and the fake clock: the term and methods it opens
// with, billing and promo rules, the creation request, the payment link handed to the launcher,
// the checks every few seconds and on return, the ready page once, a canceled payment, resuming
// an unpaid gift, an account switch while waiting, and the text limits.
#include "features/gift/gift_purchase_page.h"

#include <gtest/gtest.h>

#include "features/gift/gift_error_text.h"
#include "features/gift/gift_ui.h"
#include "features/gift/screens/gift_purchase_state.h"
#include "services/page_route_args.h"
#include "settings/settings_fixture.h"
#include "utils/page_registry.h"
#include "widgets/lifecycle.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using nlohmann::json;

constexpr int64_t kPurchaseGiftId = 9001;
const std::string kPurchaseGiftPath = "/gifts/9001";
const std::string kPurchasePayUrl = "https://pay.example.test/gift/9001";

// The price is derived from the monthly one: 3 months at 4 cost 12, and 12 months at 3 cost 36.
// Twelve months are therefore the cheapest per month though the dearest in total.
GiftCatalog purchaseCatalog(std::vector<std::pair<int64_t, double>> monthsAndPerMonth = {
                                {1, 5}, {3, 4}, {12, 3}}) {
  GiftCatalog c;
  for (const auto& [months, perMonth] : monthsAndPerMonth) {
    c.terms.push_back({.termMonths = months,
                       .price = perMonth * static_cast<double>(months),
                       .currency = "USD",
                       .perMonth = perMonth,
                       .pricingId = 700 + months});
  }
  // The page opens with the first of these methods. Only PayPal also takes subscriptions, so
  // switching the billing forces a change of method.
  c.methods = {"stripe_card", "paypal", "cryptomus"};
  c.subscription.enabled = true;
  c.subscription.methods = {"paypal"};
  return c;
}

GiftPurchaseArgs purchaseArgs(GiftCatalog catalog = purchaseCatalog()) {
  return {.catalog = std::move(catalog),
          .source = "gifts_page",
          .checkout = {.route = CheckoutRoute::gateway, .reason = CheckoutReason::serverFlag},
          .checkoutCountry = "DE"};
}

json purchaseGiftJson(const std::string& status) {
  return {{"id", kPurchaseGiftId},
          {"status", status},
          {"term_months", 3},
          {"payment_method", "stripe_card"},
          {"recipient_name", "Ann"}};
}

// Records the arguments of each build, so the size of `opened` tells how often the ready page was
// opened. The list is static because the builder is a plain function; the fixture clears it.
struct ReadyStandIn {
  static inline std::vector<GiftReadyArgs> opened;
  static Widget page(const GiftReadyArgs& args) {
    opened.push_back(args);
    return SizedBox({.key = Key("ready-stand-in"), .width = 10.0, .height = 10.0});
  }
};

class GiftPurchasePageTest : public SettingsTest {
 protected:
  GiftPurchasePageTest() {
    GiftPurchasePage::resetForTest();
    ReadyStandIn::opened.clear();
    pages().add<GiftReadyArgs>(kGiftReadyPageRoute, &ReadyStandIn::page);
    backend->on(
        "POST", "/gifts",
        FakeResponse::success({{"gift_id", kPurchaseGiftId}, {"payment_url", kPurchasePayUrl}}));
    // The status is read anew for each request, so a change applies from the next check on. The
    // lock guards against a request being answered on another thread.
    backend->on("GET", "/gifts/{id}", [this](const FakeRequest&) {
      std::lock_guard<std::mutex> lock(statusMutex);
      return FakeResponse::success(purchaseGiftJson(status));
    });
    backend->on("POST", "/gifts/quote", [](const FakeRequest& r) {
      const json body = r.json();
      // PayPal's quote never comes: the price shown meanwhile is the plain one.
      if (body.value("payment_method", "") == "paypal") return FakeResponse::hang();
      if (body.value("promo_code", "") != "GIFT10")
        return FakeResponse::refusal(422, "promo_not_found", "promo_not_found");
      // Amounts are in minor units: 1200 less 120 gives 1080, shown as 10.80.
      return FakeResponse::success({{"quote_id", "gq-1"},
                                    {"code", "GIFT10"},
                                    {"term_months", body.value("term_months", 0)},
                                    {"discount_minor", 120},
                                    {"original_minor", 1200},
                                    {"total_minor", 1080},
                                    {"currency", "USD"},
                                    {"expires_in", 900}});
    });
    // The account comes before any page opens, because the page refuses to pay for an account
    // other than the one it opened with.
    signInAs("C-1001");
  }
  ~GiftPurchasePageTest() override { GiftPurchasePage::resetForTest(); }

  // The open call is left running, as it ends only when the page does; the helper waits for the
  // page to show instead. Its default catalogue offers 1, 3 and 12 months.
  void openPurchase(GiftPurchaseArgs args = purchaseArgs()) {
    spawn(pages().open(*home, kGiftPurchasePageRoute, args), "purchase");
    settle();
    ASSERT_TRUE(until([&] { return shows("gift-purchase-page"); }));
  }
  // The reference is valid only while the page is mounted, so fetch it again after a pop.
  GiftPurchasePageState& page() {
    return tester.stateOf<GiftPurchasePageState>(byTypeName("GiftPurchasePage"));
  }
  void setStatus(const std::string& s) {
    std::lock_guard<std::mutex> lock(statusMutex);
    status = s;
  }
  // Counts creations alone; quotes go to a path of their own.
  size_t creations() { return backend->requests("POST", "/gifts").size(); }
  size_t checks() { return backend->requests("GET", kPurchaseGiftPath).size(); }
  // The texts of a control without the icon glyph before them.
  std::string textAfterIcon(const char* key) {
    std::string text = tester.textOf(Key(key));
    // In UTF-8 a byte of 0x80 or more starts a character outside ASCII, here the icon's glyph. The
    // text after the first blank is kept, or "" if the glyph stands alone, so the label itself has
    // to start with an ASCII character.
    if (!text.empty() && static_cast<unsigned char>(text[0]) >= 0x80) {
      const size_t blank = text.find(' ');
      text = blank == std::string::npos ? "" : text.substr(blank + 1);
    }
    return text;
  }
  std::string payLabel() { return textAfterIcon("gift-pay"); }
  std::string errorNote() { return shows("gift-error") ? textAfterIcon("gift-error") : ""; }
  // Pays with the form as it is and waits for the first check that follows the payment link.
  void payAndWait() {
    tester.tap(Key("gift-pay"));
    // Both conditions are needed: the view alone would not show that the first check has been
    // sent, and tests count checks from there.
    ASSERT_TRUE(until([&] { return checks() >= 1 && shows("gift-waiting"); }));
  }

  std::mutex statusMutex;
  std::string status = "pending_payment";
};

TEST_F(GiftPurchasePageTest, TheTermItOpensWithAndTheBestValueBadge) {
  openPurchase();
  EXPECT_EQ(page()._term, 3);
  EXPECT_EQ(payLabel(), tr("gift_pay", {{"amount", giftMoney("USD", 12)}}));
  // The badge goes to the lowest price per month, 3 against 4 and 5, and not to the lowest total.
  EXPECT_TRUE(shows("gift-best-value-12"));
  EXPECT_FALSE(shows("gift-best-value-1"));
  EXPECT_FALSE(shows("gift-best-value-3"));
  tester.tap(Key("gift-term-12"));
  settle();
  EXPECT_EQ(payLabel(), tr("gift_pay", {{"amount", giftMoney("USD", 36)}}));
  const std::vector<json> selectedTerm = {json{{"term_months", 12}}};
  EXPECT_EQ(propsOf("gift_term_selected", {"term_months"}), selectedTerm);
  const std::vector<json> opened = {
      json{{"source", "gifts_page"}, {"checkout", "gateway"}, {"reason", "server_flag"}}};
  EXPECT_EQ(propsOf("gift_page_opened", {"source", "checkout", "reason"}), opened);
  // The page is closed first, so the next catalogue meets a fresh state.
  navigatorOf(*home)->pop();
  settle();

  openPurchase(purchaseArgs(purchaseCatalog({{1, 5}, {12, 3}})));
  EXPECT_EQ(page()._term, 1);
  navigatorOf(*home)->pop();
  settle();

  openPurchase(purchaseArgs(purchaseCatalog({})));
  // With nothing to sell the term still has a value, so the disabled button is what stops a
  // purchase.
  EXPECT_EQ(page()._term, 1);
  EXPECT_FALSE(tester.isEnabled(Key("gift-pay")));
  EXPECT_FALSE(shows("promo-code")) << "no term: no promo field";
}

TEST_F(GiftPurchasePageTest, TwoColumnsFromNineHundredAndThePreviewFollowsTyping) {
  // One below the limit of 900, to pin the width at which the layout changes.
  tester.setSize({899, 2600});
  openPurchase();
  EXPECT_EQ(tester.count(Key("gift-preview-title")), 1u);
  EXPECT_LT(tester.rectOf(Key("gift-purchase-preview")).x, 400) << "narrow: inline, centred";
  tester.enterText(Key("gift-recipient"), "Ann ");
  settle();
  EXPECT_TRUE(tester.exists(byText("Ann", true))) << "the card shows the untrimmed name";
  navigatorOf(*home)->pop();
  settle();

  tester.setSize({900, 2600});
  openPurchase();
  EXPECT_EQ(tester.count(Key("gift-preview-title")), 1u) << "not repeated in the form";
  // The preview must begin to the right of the terms' right edge, which rules out both stacking
  // and overlap.
  EXPECT_GT(tester.rectOf(Key("gift-purchase-preview")).x,
            tester.rectOf(Key("gift-terms")).x + tester.rectOf(Key("gift-terms")).width)
      << "wide: beside the form";
}

TEST_F(GiftPurchasePageTest, ASubscriptionKeepsItsMethodsAndOnceRestoresThemAll) {
  openPurchase();
  EXPECT_EQ(page()._method, "stripe_card");
  ASSERT_TRUE(shows("gift-billing"));
  tester.tap(Key("gift-billing-subscription"));
  settle();
  EXPECT_TRUE(shows("web-method-paypal"));
  EXPECT_FALSE(shows("web-method-stripe_card"));
  EXPECT_FALSE(shows("web-method-cryptomus"));
  EXPECT_EQ(page()._method, "paypal");
  // The cart key joins term, method and billing. A quote belongs to one such key, so changing any
  // of the three makes it stop counting.
  EXPECT_EQ(page()._promoCartKey(), "gift:3:paypal:subscription");
  tester.tap(Key("gift-billing-once"));
  settle();
  EXPECT_TRUE(shows("web-method-stripe_card"));
  EXPECT_TRUE(shows("web-method-cryptomus"));
  EXPECT_EQ(page()._method, "paypal") << "the method chosen stays";
}

TEST_F(GiftPurchasePageTest, APromoMustBeConfirmedAndCountsOnlyForItsCart) {
  openPurchase();
  tester.enterText(Key("promo-code"), "gift10");
  settle();
  tester.tap(Key("gift-pay"));
  settle();
  EXPECT_EQ(errorNote(), tr("promo_apply_first"));
  // A typed code that was never applied blocks the payment, so nobody pays the full price
  // believing the code was used.
  EXPECT_EQ(creations(), 0u);
  tester.enterText(Key("promo-code"), "gift10 ");
  settle();
  EXPECT_EQ(errorNote(), "") << "any edit removes the note";

  tester.tap(Key("promo-apply"));
  ASSERT_TRUE(until([&] { return page()._validPromo().has_value(); }));
  settle();
  EXPECT_EQ(page()._validPromo()->cartKey, "gift:3:stripe_card:once");
  EXPECT_EQ(payLabel(), tr("gift_pay", {{"amount", giftMoney("USD", 10.8)}}));
  tester.tap(Key("web-method-paypal"));
  settle();
  // Waits until the quote for PayPal has really been asked. Its answer never comes, so the label
  // below is that of a quote still under way.
  ASSERT_TRUE(until([&] {
    for (const auto& r : backend->requests("POST", "/gifts/quote")) {
      if (r.json().value("payment_method", "") == "paypal") return true;
    }
    return false;
  }));
  EXPECT_EQ(payLabel(), tr("gift_pay", {{"amount", giftMoney("USD", 12)}}))
      << "another method: the plain price until its quote comes";

  // Back on the first cart the code is quoted again; a creation that refuses the quote drops it.
  tester.tap(Key("web-method-stripe_card"));
  ASSERT_TRUE(until([&] { return page()._validPromo().has_value(); })) << "quoted again";
  settle();
  ASSERT_EQ(payLabel(), tr("gift_pay", {{"amount", giftMoney("USD", 10.8)}}));
  backend->on("POST", "/gifts",
              FakeResponse::refusal(409, "promo_quote_expired", "promo_quote_expired"));
  tester.tap(Key("gift-pay"));
  // The request is counted before its answer is handled, so the test also waits for the page to
  // stop being busy.
  ASSERT_TRUE(until([&] { return creations() == 1 && !page()._busy; }));
  settle();
  const json sent = backend->requests("POST", "/gifts").front().json();
  EXPECT_EQ(sent.value("promo_code", ""), "GIFT10");
  EXPECT_EQ(sent.value("promo_quote_id", ""), "gq-1");
  EXPECT_EQ(errorNote(), tr("promo_quote_expired"));
  // The refused quote is forgotten, which brings the price back from 10.80 to 12.
  EXPECT_FALSE(page()._promoQuote.has_value());
  EXPECT_EQ(payLabel(), tr("gift_pay", {{"amount", giftMoney("USD", 12)}}));
}

TEST_F(GiftPurchasePageTest, TwoQuickTapsCreateOneGiftAndTheLinkGoesToTheBrowser) {
  openPurchase();
  tester.enterText(Key("gift-recipient"), "  Ann ");
  tester.enterText(Key("gift-message"), "Stay safe");
  tester.tap(Key("gift-delivery-switch"));
  settle();
  tester.enterText(Key("gift-email"), " ann@example.org ");
  settle();
  tester.tap(Key("gift-pay"));
  // No frame or settling lies between the taps, so the second arrives while the first creation is
  // still open.
  tester.tap(Key("gift-pay"));
  ASSERT_TRUE(until([&] { return !platform.urls->launched.empty() && checks() >= 1; }));
  // Gives a second creation the time to appear before they are counted.
  drain();
  EXPECT_EQ(creations(), 1u);
  EXPECT_EQ(platform.urls->launched, std::vector<std::string>{kPurchasePayUrl});
  const json body = backend->requests("POST", "/gifts").front().json();
  EXPECT_EQ(body.value("recipient_name", ""), "Ann");
  EXPECT_EQ(body.value("term_months", 0), 3);
  EXPECT_EQ(body.value("payment_method", ""), "stripe_card");
  // A single payment is the default and goes without the key; the event below still names it
  // "once".
  EXPECT_FALSE(body.contains("billing"));
  const json onlyAddress = {{"email", "ann@example.org"}};
  EXPECT_EQ(body["delivery"], onlyAddress) << "now: the address only";
  const std::vector<json> submitted = {json{{"gift_id", kPurchaseGiftId}, {"scheduled", false}}};
  EXPECT_EQ(propsOf("gift_email_schedule_submitted", {"gift_id", "scheduled"}), submitted);
  const std::vector<json> started = {
      json{{"term_months", 3}, {"billing", "once"}, {"method", "stripe_card"}}};
  EXPECT_EQ(propsOf("gift_checkout_started", {"term_months", "billing", "method"}), started);
  EXPECT_TRUE(shows("gift-check-payment"));
  EXPECT_TRUE(shows("gift-reopen-payment"));
}

TEST_F(GiftPurchasePageTest, DeliverySwitchedOffSendsNoneAndADismissedTimeMeansNine) {
  openPurchase();
  tester.tap(Key("gift-delivery-switch"));
  settle();
  tester.tap(Key("gift-delivery-date"));
  settle();
  const WallTime now = clock.wallNow();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  // `tm_year` counts from 1900 and `tm_mon` from 0, hence the additions. The day is taken in local
  // time from the fake clock, two days ahead so that it lies in the future.
  const CivilDate day = CivilDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday}.addDays(2);
  ASSERT_TRUE(tester.pickDate(day));
  settle();
  // The date picker is followed by one for the time; closing that keeps the date and takes 9:00.
  tester.dismissPicker();
  settle();
  ASSERT_TRUE(page()._sendAt.has_value());
  const std::time_t picked = std::chrono::system_clock::to_time_t(*page()._sendAt);
  std::tm at{};
  localtime_r(&picked, &at);
  EXPECT_EQ((CivilDate{at.tm_year + 1900, at.tm_mon + 1, at.tm_mday}), day);
  EXPECT_EQ(at.tm_hour, 9);
  EXPECT_EQ(at.tm_min, 0);

  tester.enterText(Key("gift-email"), "a@b");
  tester.tap(Key("gift-pay"));
  settle();
  EXPECT_EQ(errorNote(), tr("gift_error_email_invalid"));
  // The invalid address is still in its field, but switched off it is no longer checked and cannot
  // block the payment.
  tester.tap(Key("gift-delivery-switch"));
  settle();
  payAndWait();
  EXPECT_FALSE(backend->requests("POST", "/gifts").front().json().contains("delivery"))
      << "switched off: kept, not sent";
}

TEST_F(GiftPurchasePageTest, ChecksEveryThreeSecondsForSixtyAndAgainOnReturnAndReopen) {
  openPurchase();
  payAndWait();
  ASSERT_EQ(checks(), 1u) << "one check right after the link opened";
  // Each round moves the clock by one interval and waits for that check to arrive before the next,
  // so no tick falls on a check still under way. One check at the start and 60 timed ones make 61.
  for (size_t i = 1; i <= 60; ++i) {
    tester.pump(Duration(3000));
    ASSERT_TRUE(until([&] { return checks() == 1 + i; })) << "check " << i;
  }
  // Two more intervals pass without a check, which shows that the timer stopped and did not merely
  // run late.
  tester.pump(Duration(3000));
  tester.pump(Duration(3000));
  drain();
  EXPECT_EQ(checks(), 61u) << "the budget is spent";

  // Coming back to the app checks once even with the budget spent, since the user may just have
  // paid in the browser.
  appLifecycle().moveTo(LifecycleState::hidden);
  appLifecycle().moveTo(LifecycleState::resumed);
  ASSERT_TRUE(until([&] { return checks() == 62; }));

  tester.tap(Key("gift-reopen-payment"));
  // Reopening launches the link again and checks at once, making 63; the 64th comes from the
  // timer, which now has a new budget.
  ASSERT_TRUE(until([&] { return checks() == 63; }));
  EXPECT_EQ(platform.urls->launched.size(), 2u);
  tester.pump(Duration(3000));
  ASSERT_TRUE(until([&] { return checks() == 64; })) << "reopening grants new checks";
}

TEST_F(GiftPurchasePageTest, TheFirstSettledStatusOpensTheReadyPageOnce) {
  openPurchase();
  payAndWait();
  setStatus("paid");
  tester.tap(Key("gift-check-payment"));
  tester.tap(Key("gift-check-payment"));
  ASSERT_TRUE(until([&] { return !ReadyStandIn::opened.empty(); }));
  settle();
  // One check after the link and one per tap. Waiting for the third makes sure that both "paid"
  // answers were handled before the openings are counted.
  ASSERT_TRUE(until([&] { return checks() >= 3; }));
  drain();
  ASSERT_EQ(ReadyStandIn::opened.size(), 1u);
  EXPECT_TRUE(ReadyStandIn::opened[0].justPaid);
  EXPECT_EQ(ReadyStandIn::opened[0].gift.id, kPurchaseGiftId);
  EXPECT_EQ(topRoute(), kGiftReadyPageRoute);
  EXPECT_FALSE(shows("gift-purchase-page")) << "replaced, not covered";
  const size_t seen = checks();
  // Three intervals, in which a timer that survived its page would show itself.
  tester.pump(Duration(9000));
  drain();
  EXPECT_EQ(checks(), seen) << "no checks after the page went";
}

TEST_F(GiftPurchasePageTest, IHavePaidOnAnUnpaidGiftChecksOnceAndKeepsWaiting) {
  openPurchase();
  payAndWait();
  const size_t before = checks();
  tester.tap(Key("gift-check-payment"));
  // Exactly one more check without moving the clock, so it can only come from the tap.
  ASSERT_TRUE(until([&] { return checks() == before + 1; }));
  drain();
  EXPECT_TRUE(shows("gift-waiting"));
  EXPECT_TRUE(shows("gift-waiting-title"));
  EXPECT_FALSE(shows("gift-waiting-error"));
  EXPECT_FALSE(shows("gift-waiting-not-seen")) << "no text of its own";
}

// The ready page opens for an activated gift too, but `justPaid` stays false. The test does not
// use `payAndWait`, because the first check already leaves the waiting view.
TEST_F(GiftPurchasePageTest, AnActivatedGiftIsNotJustPaid) {
  setStatus("activated");
  openPurchase();
  tester.tap(Key("gift-pay"));
  ASSERT_TRUE(until([&] { return !ReadyStandIn::opened.empty(); }));
  EXPECT_FALSE(ReadyStandIn::opened[0].justPaid);
}

TEST_F(GiftPurchasePageTest, ACanceledPaymentBringsTheFormBackWithItsValues) {
  openPurchase();
  tester.enterText(Key("gift-recipient"), "Ann");
  tester.tap(Key("gift-design-winter"));
  settle();
  payAndWait();
  setStatus("canceled");
  tester.tap(Key("gift-check-payment"));
  ASSERT_TRUE(until([&] { return shows("gift-pay"); }));
  settle();
  EXPECT_EQ(errorNote(), tr("gift_payment_canceled"));
  EXPECT_EQ(page()._recipientName.text(), "Ann");
  EXPECT_EQ(page()._design, "winter");
  EXPECT_TRUE(tester.isEnabled(Key("gift-pay")));
  // Without this the second gift would be reported as canceled by its first check.
  setStatus("pending_payment");
  tester.tap(Key("gift-pay"));
  ASSERT_TRUE(until([&] { return creations() == 2; })) << "a new gift";
}

TEST_F(GiftPurchasePageTest, ResumingOpensOnTheWaitingViewAndARefusalOffersRetryAndBack) {
  backend->on("POST", "/gifts/{id}/pay",
              FakeResponse::refusal(409, "gift_not_payable", "gift_not_payable"));
  Gift gift = Gift::fromJson(purchaseGiftJson("pending_payment"));
  gift.message = "Hello";
  gift.design = "heart";
  gift.lang = "de";
  gift.termMonths = 12;
  // No catalogue is passed: a resumed gift brings its own term, language, design and message,
  // which the form state takes over below.
  GiftPurchaseArgs args{
      .source = "resume",
      .checkout = {.route = CheckoutRoute::store, .reason = CheckoutReason::store},
      .resumeGift = gift};
  openPurchase(args);
  ASSERT_TRUE(until([&] { return shows("gift-resume-retry"); }));
  settle();
  EXPECT_EQ(tester.textOf(Key("gift-waiting-error")),
            giftErrorText(std::string("gift_not_payable"), std::string("gift_not_payable")));
  EXPECT_TRUE(shows("gift-resume-back"));
  EXPECT_EQ(page()._term, 12);
  EXPECT_EQ(page()._lang, "de");
  EXPECT_EQ(page()._design, "heart");
  EXPECT_EQ(page()._message.text(), "Hello");
  const std::vector<json> opened = {
      json{{"source", "resume"}, {"checkout", "store"}, {"reason", "store"}}};
  EXPECT_EQ(propsOf("gift_page_opened", {"source", "checkout", "reason"}), opened);
  tester.tap(Key("gift-resume-retry"));
  ASSERT_TRUE(until([&] {
    // The button goes away during the attempt, so its return together with the second request
    // marks the end of the retry.
    return backend->requests("POST", "/gifts/9001/pay").size() == 2 && shows("gift-resume-retry");
  }));

  backend->on(
      "POST", "/gifts/{id}/pay",
      FakeResponse::success({{"gift_id", kPurchaseGiftId}, {"payment_url", kPurchasePayUrl}}));
  tester.tap(Key("gift-resume-retry"));
  ASSERT_TRUE(until([&] { return !platform.urls->launched.empty() && checks() >= 1; }));
  setStatus("canceled");
  tester.tap(Key("gift-check-payment"));
  ASSERT_TRUE(until([&] { return shows("gift-resume-retry"); }));
  // A form would create a second gift, while this one already exists and can only be retried or
  // left.
  EXPECT_FALSE(shows("gift-pay")) << "a resumed gift never goes back to the form";
  tester.tap(Key("gift-resume-back"));
  settle();
  EXPECT_FALSE(shows("gift-purchase-page"));
}

TEST_F(GiftPurchasePageTest, AnUnpaidStoreGiftCannotBePaidHere) {
  json stored = purchaseGiftJson("pending_payment");
  // A gift begun in a store has to be finished there, so the page refuses by the gift's own
  // payment method and a retry changes nothing.
  stored["payment_method"] = "apple_iap";
  openPurchase({.source = "resume",
                .checkout = {.route = CheckoutRoute::store, .reason = CheckoutReason::store},
                .resumeGift = Gift::fromJson(stored)});
  ASSERT_TRUE(until([&] { return shows("gift-resume-retry"); }));
  EXPECT_EQ(tester.textOf(Key("gift-waiting-error")), tr("gift_resume_wrong_store"));
  EXPECT_TRUE(shows("gift-resume-back"));
  tester.tap(Key("gift-resume-retry"));
  settle();
  EXPECT_EQ(tester.textOf(Key("gift-waiting-error")), tr("gift_resume_wrong_store"));
  EXPECT_TRUE(backend->requests("POST", "/gifts/9001/pay").empty()) << "no gateway link asked";
}

TEST_F(GiftPurchasePageTest, AfterAnAccountSwitchTheChecksDoNothing) {
  openPurchase();
  payAndWait();
  signInAs("C-2002");
  settle();
  // The backend would now report the gift as paid, so a check that still ran would show as a
  // request or as an opened ready page.
  setStatus("paid");
  tester.pump(Duration(3000));
  tester.tap(Key("gift-check-payment"));
  drain();
  // Neither the timer nor the tap sends anything: the one check dates from before the switch.
  EXPECT_EQ(checks(), 1u);
  EXPECT_TRUE(ReadyStandIn::opened.empty());
  EXPECT_TRUE(shows("gift-waiting"));
}

TEST_F(GiftPurchasePageTest, AnEmojiMessageWithinTheFieldLimitCanStillBeTooLong) {
  GiftCatalog catalog = purchaseCatalog();
  catalog.maxMessage = 4;
  openPurchase(purchaseArgs(catalog));
  // Three emoji, each one character, four UTF-8 bytes and two UTF-16 units. The field counts 3
  // against its limit of 4, but paying counts 6.
  tester.enterText(Key("gift-message"), "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80");
  settle();
  EXPECT_EQ(page()._message.text(), "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80")
      << "three characters fit a limit of four";
  tester.tap(Key("gift-pay"));
  settle();
  EXPECT_EQ(errorNote(), tr("gift_error_text_too_long")) << "six UTF-16 units do not";
  tester.enterText(Key("gift-message"), "");
  tester.enterText(Key("gift-message"), "abcdef");
  settle();
  EXPECT_EQ(page()._message.text(), "abcd") << "the field cuts at its limit";
  tester.tap(Key("gift-pay"));
  // Four plain letters are four units as well, so the same limit now lets the payment through.
  ASSERT_TRUE(until([&] { return creations() == 1; }));
}

TEST_F(GiftPurchasePageTest, AnAccountChangeBeforePayingIsRefused) {
  openPurchase();
  // The switch comes after the page opened, so the form belongs to the first account. Paying is
  // refused before a creation is sent, and no gift lands on the second account.
  signInAs("C-2002");
  settle();
  tester.tap(Key("gift-pay"));
  settle();
  EXPECT_EQ(errorNote(), tr("promo_account_changed"));
  EXPECT_EQ(creations(), 0u);
}

}  // namespace
}  // namespace quelvo::testing
