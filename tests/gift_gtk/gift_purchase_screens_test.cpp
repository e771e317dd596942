// The gift purchase page in a 400 x 720 window, each saved in the build directory:
// gift_purchase_once.png (the form's top), gift_purchase_subscription.png (recurring billing),
// gift_purchase_delivery.png (e-mail delivery on), gift_purchase_error.png (the error note above
// the pay button), gift_purchase_waiting.png, gift_purchase_resume_failed.png and
// gift_purchase_long_message.png (a long message inside the waiting card).
#include <functional>

#include "fake/fake_platform.h"
#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "features/gift/gift_card_view.h"
#include "features/gift/gift_purchase_page.h"
#include "services/my_api/my_api.h"
#include "services/page_route_args.h"
#include "support/screen_shots.h"
#include "utils/app_routes.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

// Opens the gift purchase page in a window, drives it with taps, typing and scrolling, and saves a
// picture at each stage. The fixture signs an account in and scripts the payment answers, so the
// gift's id decides how a payment goes: 9001 stays unpaid and 9002 is refused. One test fills in
// the form, while the others pay from it or resume an unpaid gift. Each step waits for a key
// before the picture is taken, and shoot() must return more than a small floor for a colour
// expected on that screen.
GiftCatalog giftPurchaseShotCatalog() {
  GiftCatalog c;
  for (const auto& [months, price] :
       std::vector<std::pair<int64_t, double>>{{1, 4.99}, {3, 12.99}, {12, 39.99}}) {
    // The monthly price is derived from the total: 39.99 for 12 months gives about 3.33. The
    // pricing ids come out as 701, 703 and 712.
    c.terms.push_back({.termMonths = months,
                       .price = price,
                       .currency = "USD",
                       .perMonth = price / static_cast<double>(months),
                       .pricingId = 700 + months});
  }
  // Three methods for a single payment but only paypal for a subscription, so changing the billing
  // must visibly remove the card method.
  c.methods = {"stripe_card", "paypal", "cryptomus"};
  c.subscription.enabled = true;
  c.subscription.methods = {"paypal"};
  return c;
}

class GiftPurchaseScreens : public ScreenTest {
 protected:
  void SetUp() override {
    // The resets run first, so that they cannot undo the hook, the token or the answers set below.
    MyAPI::resetForTest();
    // Asks the backend for its address at call time. The lambda holds this, so it is valid only as
    // long as the fixture is.
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(0); };
    GiftCardStrings::resetForTest();
    GiftPurchasePage::resetForTest();
    ScreenTest::SetUp();
    fakes::JwtClaims c;
    // Counted from the current time, so the token has an hour left whenever the test runs.
    c.exp = std::chrono::duration_cast<std::chrono::seconds>(
                (std::chrono::system_clock::now() + std::chrono::hours(1)).time_since_epoch())
                .count();
    c.clientId = "C-1001";
    c.email = "demo@quelvovpn.test";
    c.sid = "s1";
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt(c));
    MyAPI::_raiseAccountRevision();
    backend->on("POST", "/gifts",
                FakeResponse::success(
                    {{"gift_id", 9001}, {"payment_url", "https://pay.example.test/gift/9001"}}));
    // The gift stays unpaid however often it is asked for, which keeps the page on its waiting
    // view while the picture is taken.
    backend->on("GET", "/gifts/9001",
                FakeResponse::success({{"id", 9001}, {"status", "pending_payment"}}));
    // Used by the resume test, which needs the payment of gift 9002 to fail.
    backend->on("POST", "/gifts/9002/pay",
                FakeResponse::refusal(409, "gift_not_payable", "gift_not_payable"));
  }
  void TearDown() override {
    // The base class goes first, so that the shared state is reset after the screen has been torn
    // down.
    ScreenTest::TearDown();
    GiftCardStrings::resetForTest();
    MyAPI::resetForTest();
  }
  void openForm() {
    open("Gift Purchase Page",
         MakeGiftPurchasePage(
             {.catalog = giftPurchaseShotCatalog(),
              .source = "gifts_page",
              .checkout = {.route = CheckoutRoute::gateway, .reason = CheckoutReason::serverFlag},
              .checkoutCountry = "DE"}));
    ASSERT_TRUE(settleOn("gift-terms"));
  }
  // The pointer sits at 200, 400, inside the 400 x 720 window, and a positive dy brings lower
  // parts of the form into view.
  void scrollBy(double dy) {
    host->view().pointerScroll({200, 400}, {0, dy});
    settle();
  }

  fake::FakePlatform platform;
  // Started together with the fixture, so it already runs when SetUp() scripts it. Being declared
  // after the platform, it is destroyed before it.
  std::unique_ptr<fakes::FakeBackend> backend = fakes::FakeBackend::started();
};

TEST_F(GiftPurchaseScreens, TheFormOnceRecurringWithDeliveryAndWithAnError) {
  openForm();
  EXPECT_GT(shoot("gift_purchase_once.png", 0x4265E8, 20), 0.002);
  ASSERT_TRUE(driver->tap("gift-billing-subscription"));
  settle();
  // The card method is missing from the subscription methods of the catalog, so it must disappear
  // once that billing is chosen.
  EXPECT_TRUE(driver->find("web-method-stripe_card") == nullptr);
  EXPECT_GT(shoot("gift_purchase_subscription.png", 0x4265E8, 20), 0.002);
  // Back to a single payment, so that the delivery and error pictures show that form.
  ASSERT_TRUE(driver->tap("gift-billing-once"));
  settle();

  scrollBy(1000);
  ASSERT_TRUE(driver->tap("gift-delivery-switch"));
  // The address field comes with the switch, so wait for it before typing.
  ASSERT_TRUE(settleOn("gift-email"));
  // An address without a domain: it can be typed and photographed, but the tap on pay further down
  // must end in the error note.
  ASSERT_TRUE(driver->type("gift-email", "ann@"));
  settle();
  EXPECT_GT(shoot("gift_purchase_delivery.png", 0x4265E8, 20), 0.001);

  scrollBy(3000);
  ASSERT_TRUE(driver->tap("gift-pay"));
  ASSERT_TRUE(settleOn("gift-error"));
  // The note changes the height of the form, so scroll to the end again before the picture.
  scrollBy(3000);
  // The note has to mention the e-mail, which tells this error from any other that could appear
  // there.
  EXPECT_TRUE(driver->shows("e-mail", "gift-error"));
  EXPECT_GT(shoot("gift_purchase_error.png", 0xE57373, 30), 0.0002);
}

TEST_F(GiftPurchaseScreens, TheWaitingViewAndAFailedResume) {
  openForm();
  scrollBy(3000);
  // Delivery is off here, so the form can be paid as it opens, and the answer with gift 9001 leads
  // to the waiting view.
  ASSERT_TRUE(driver->tap("gift-pay"));
  ASSERT_TRUE(settleOn("gift-reopen-payment"));
  EXPECT_GT(shoot("gift_purchase_waiting.png", 0x4265E8, 20), 0.002);
  backToFirst();

  Gift unpaid = Gift::fromJson({{"id", 9002},
                                {"status", "pending_payment"},
                                {"term_months", 12},
                                {"payment_method", "paypal"},
                                {"recipient_name", "Ann"},
                                {"message", "Stay safe online!"},
                                {"sender_name", "Bob"},
                                {"design", "party"}});
  // No tap follows: opening the page with resumeGift must start the payment by itself, and the 409
  // for gift 9002 then leads to the retry button. A catalog is not needed for this.
  open("Gift Purchase Page", MakeGiftPurchasePage({.source = "resume",
                                                   .checkout = {.route = CheckoutRoute::store,
                                                                .reason = CheckoutReason::store},
                                                   .resumeGift = unpaid}));
  ASSERT_TRUE(settleOn("gift-resume-retry"));
  EXPECT_GT(shoot("gift_purchase_resume_failed.png", 0xE57373, 30), 0.0005);
}

TEST_F(GiftPurchaseScreens, ALongMessageStaysInsideTheWaitingCard) {
  // The message ends in one very long word, so breaking lines at spaces alone would not keep it
  // inside the card.
  Gift unpaid =
      Gift::fromJson({{"id", 9003},
                      {"status", "pending_payment"},
                      {"term_months", 3},
                      {"payment_method", "paypal"},
                      {"recipient_name", "Ann"},
                      {"message",
                       "Happy birthday! Stay safe online wherever you travel this year: "
                       "Heeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeey!"},
                      {"sender_name", "Bob"},
                      {"design", "jelly"}});
  open("Gift Purchase Page", MakeGiftPurchasePage({.source = "resume",
                                                   .checkout = {.route = CheckoutRoute::store,
                                                                .reason = CheckoutReason::store},
                                                   .resumeGift = unpaid}));
  ASSERT_TRUE(settleOn("gift-card-message"));
  const Rect card = driver->find("gift-card")->globalRect();
  const Rect box = driver->find("gift-card-message")->globalRect();
  EXPECT_GE(box.x, card.x);
  EXPECT_LE(box.x + box.width, card.x + card.width);
  // Every line of the message is inside its box.
  std::function<void(Element&)> walk = [&](Element& e) {
    if (dynamic_cast<RenderElement*>(&e) && e.renderObject() &&
        !e.renderObject()->debugText().empty()) {
      const Rect text = e.globalRect();
      EXPECT_GE(text.x + 0.5, box.x) << e.renderObject()->debugText();
      EXPECT_LE(text.x + text.width, box.x + box.width + 0.5) << e.renderObject()->debugText();
      EXPECT_LE(text.y + text.height, box.y + box.height + 0.5) << e.renderObject()->debugText();
    }
    e.visitChildren(walk);
  };
  walk(*driver->find("gift-card-message"));
  // Any amount above zero will do, since the rectangles above are the real check.
  EXPECT_GT(shoot("gift_purchase_long_message.png", 0xE57373, 30), 0.0);
}

}  // namespace
}  // namespace quelvo::testing
