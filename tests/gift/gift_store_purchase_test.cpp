// The purchase page on a store route, on the fake backend with a scripted store: the idempotency
// drafts of an unchanged retry, an unwritable draft, an already paid intent, a Google Play price
// that expired before the store step, and the App Store promo dialog with its own intent.
#include <gtest/gtest.h>

#include <future>

#include "fake/fake_store_client.h"
#include "features/gift/gift_promo_attempt.h"
#include "features/gift/gift_purchase_page.h"
#include "features/gift/gift_store_route.h"
#include "features/gift/screens/gift_purchase_state.h"
#include "foundation/app_id.h"
#include "foundation/sha256.h"
#include "services/page_route_args.h"
#include "services/prefs/prefs_backend.h"
#include "settings/settings_fixture.h"
#include "utils/page_registry.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using nlohmann::json;

// The tests that count status checks spell this id out in the path "/gifts/9101", so both have to
// change together.
constexpr int64_t kStoreGiftId = 9101;
const std::string kStoreToken = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string kStoreThree = std::string(kAppId) + ".gift.3months.q1";

json storeIntent(const std::string& status = "pending_payment") {
  return {{"purpose", "gift"},
          {"gift_id", kStoreGiftId},
          {"invoice_id", "31"},
          {"service_id", 0},
          {"status", status},
          {"product_id", kStoreThree},
          {"store_account_token", kStoreToken}};
}

// A pricing id of 0 stands for a term without one, which the promo test uses. The other tests keep
// the default and can take a store promo.
GiftCatalog storeCatalog(int64_t pricingId = 703) {
  GiftCatalog c;
  c.terms = {
      {.termMonths = 3, .price = 12, .currency = "USD", .perMonth = 4, .pricingId = pricingId}};
  c.appleStorePromo = true;
  return c;
}

// The currency is set to EUR to agree with the quote in the Google Play test. There 9.99 EUR
// equals 9990000 micros, which leaves the dates as the one thing that does not fit.
StoreOfferRef storeOffer(bool googlePlay) {
  StoreOffer o;
  o.product = fake::FakeStoreClient::oneTime(kStoreThree, "9.99 €", 9.99, googlePlay);
  o.product.currencyCode = "EUR";
  o.price = "9.99 €";
  return std::make_shared<const StoreOffer>(o);
}

// Offers for both stores are passed under the same three-month term, so the same arguments serve
// the App Store tests and the Google Play one. The platform set on the route decides which is
// used.
GiftPurchaseArgs storeArgs(GiftCatalog catalog = storeCatalog()) {
  GiftPurchaseArgs a{.catalog = std::move(catalog),
                     .source = "gifts_page",
                     .checkout = {.route = CheckoutRoute::store, .reason = CheckoutReason::store}};
  a.appleOffers = {{3, storeOffer(false)}};
  a.googleOffers = {{3, storeOffer(true)}};
  return a;
}

// Preferences whose writes can be made to fail.
class GiftStoreBrokenPrefs : public InMemoryPrefsBackend {
 public:
  // Affects writes alone: reading goes on as before, so a test can let some drafts through and
  // then turn the failure on.
  bool failWrites = false;
  // Not a coroutine, so the exception leaves the call itself, before there is a task to wait for.
  Task<bool> setValue(std::string type, std::string key, PrefValue value) override {
    if (failWrites) throw std::runtime_error("read-only disk");
    return InMemoryPrefsBackend::setValue(std::move(type), std::move(key), std::move(value));
  }
};

// Takes the place of the page shown after a confirmed gift and counts how often it is built. The
// counter is static because the page is registered as a plain function, so the fixture sets it
// back to zero for each test.
struct GiftStoreReadyStandIn {
  static inline int opened = 0;
  static Widget page(const GiftReadyArgs&) {
    ++opened;
    return SizedBox({.key = Key("ready-stand-in"), .width = 10.0, .height = 10.0});
  }
};

class GiftStorePurchaseTest : public SettingsTest {
 protected:
  GiftStorePurchaseTest() {
    GiftPurchasePage::resetForTest();
    GiftStoreRoute::resetForTest();
    GiftStoreReadyStandIn::opened = 0;
    prefsBackend = std::make_shared<GiftStoreBrokenPrefs>();
    // The backend is installed before the preferences are closed, so that the next opening reads
    // from this one and its failure switch takes effect.
    PrefsBackend::install(prefsBackend);
    Prefs::closeForTest();
    pages().add<GiftReadyArgs>(kGiftReadyPageRoute, &GiftStoreReadyStandIn::page);
    backend->on("GET", "/gifts/{id}", [this](const FakeRequest&) {
      // Requests are answered on another thread than the test's, so the status is read and written
      // under the lock.
      std::lock_guard<std::mutex> lock(statusMutex);
      return FakeResponse::success({{"id", kStoreGiftId},
                                    {"status", status},
                                    {"term_months", 3},
                                    {"payment_method", "apple_iap"}});
    });
    signInAs("C-1001");
  }
  ~GiftStorePurchaseTest() override {
    // A poll still being answered reads this fixture's status.
    backend->clearRoutes();
    GiftStoreRoute::resetForTest();
    GiftPurchasePage::resetForTest();
    Prefs::resetForTest();
  }

  void openPurchase(GiftPurchaseArgs args = storeArgs()) {
    // Spawned and not awaited, since the test has to go on driving the page while it is open.
    spawn(pages().open(*home, kGiftPurchasePageRoute, args), "purchase");
    settle();
    ASSERT_TRUE(until([&] { return shows("gift-purchase-page"); }));
  }
  void closePurchase() {
    navigatorOf(*home)->pop();
    settle();
  }
  GiftPurchasePageState& page() {
    return tester.stateOf<GiftPurchasePageState>(byTypeName("GiftPurchasePage"));
  }
  std::vector<FakeRequest> intents(const char* path = "/gifts/apple/intent") {
    return backend->requests("POST", path);
  }
  // A body without a key gives empty text. Two missing keys would therefore compare equal, which
  // is why the retry test first checks that the key is not empty.
  std::string sentKey(size_t i, const char* path = "/gifts/apple/intent") {
    return intents(path).at(i).json().value("idempotency_key", "");
  }
  // Looks up the draft of the account signed in at the moment of the call. Preferences that were
  // never opened and a draft that is absent both give nullopt.
  std::optional<std::string> draft(const char* prefix) {
    Prefs* prefs = Prefs::current();
    if (prefs == nullptr) return std::nullopt;
    return prefs->getString(prefix + sha256Hex(MyAPI::captureAccountRequestScope().owner()));
  }
  void setStatus(const std::string& s) {
    std::lock_guard<std::mutex> lock(statusMutex);
    status = s;
  }
  template <class T>
  T await(const Task<T>& task) {
    EXPECT_TRUE(until([&] { return task.done(); }));
    return task.get();
  }

  std::shared_ptr<GiftStoreBrokenPrefs> prefsBackend;
  std::mutex statusMutex;
  // Guarded by statusMutex; tests change it through setStatus.
  std::string status = "pending_payment";
};

TEST_F(GiftStorePurchaseTest, AnUnchangedRetryReusesItsKeyAndAChangeMakesANewOne) {
  // The refusal leaves the purchase unfinished and its draft in place, which is the situation a
  // retry starts from.
  backend->on("POST", "/gifts/apple/intent",
              FakeResponse::refusal(503, "gift_unavailable", "gift_unavailable"));
  openPurchase();
  EXPECT_TRUE(shows("gift-store-mark"));
  EXPECT_FALSE(shows("gift-methods")) << "a store route has no method grid";
  tester.tap(Key("gift-pay"));
  // The request count goes up before the answer has been handled, so the test also waits for the
  // page to be free before it taps again.
  ASSERT_TRUE(until([&] { return intents().size() == 1 && !page()._busy; }));
  tester.tap(Key("gift-pay"));
  ASSERT_TRUE(until([&] { return intents().size() == 2 && !page()._busy; }));
  EXPECT_FALSE(sentKey(0).empty());
  EXPECT_EQ(sentKey(0), sentKey(1));
  ASSERT_TRUE(draft("gift_apple_draft_"));
  EXPECT_EQ(json::parse(*draft("gift_apple_draft_")).value("key", ""), sentKey(0));

  // The message is part of the draft's payload, so editing it makes this another purchase with a
  // key of its own.
  tester.enterText(Key("gift-message"), "Happy birthday");
  settle();
  tester.tap(Key("gift-pay"));
  ASSERT_TRUE(until([&] { return intents().size() == 3 && !page()._busy; }));
  EXPECT_NE(sentKey(2), sentKey(0));
  EXPECT_EQ(json::parse(*draft("gift_apple_draft_")).value("key", ""), sentKey(2)) << "overwritten";

  // The text changes once more, so a new key would have to be written. As that fails, the purchase
  // stops before the backend hears of it and the count stays at three.
  prefsBackend->failWrites = true;
  tester.enterText(Key("gift-message"), "Happy birthday!");
  settle();
  tester.tap(Key("gift-pay"));
  ASSERT_TRUE(until([&] { return page()._error == tr("store_activation_pending"); }));
  EXPECT_FALSE(page()._busy);
  EXPECT_EQ(intents().size(), 3u) << "no intent without a written draft";
}

TEST_F(GiftStorePurchaseTest, AnAccountSwitchDuringTheIntentLeavesTheFormUsable) {
  // The intent answers only once the account has changed.
  std::promise<void> switched;
  // Shared, so that the handler can hold its own copy. If an assertion ends the test early, the
  // destroyed promise also releases the waiting handler.
  std::shared_future<void> released = switched.get_future().share();
  backend->on("POST", "/gifts/apple/intent", [released](const FakeRequest&) {
    released.wait();
    return FakeResponse::success(storeIntent());
  });
  openPurchase();
  tester.tap(Key("gift-pay"));
  // The request has arrived and its answer is held back, so the sign-in below falls in the middle
  // of the call.
  ASSERT_TRUE(until([&] { return intents().size() == 1; }));
  EXPECT_TRUE(page()._busy);
  signInAs("C-2002");
  switched.set_value();
  ASSERT_TRUE(until([&] { return !page()._busy; }));
  // The late answer belongs to the previous account. It must not become this page's gift, yet the
  // page must stop being busy.
  EXPECT_FALSE(page()._created);
  EXPECT_TRUE(shows("gift-pay"));
}

TEST_F(GiftStorePurchaseTest, APaidIntentWaitsRecordsTheRecoveryAndDropsTheDraftOnceConfirmed) {
  // Both the intent and the later status check report "paid", so the gift is confirmed without a
  // store step.
  backend->on("POST", "/gifts/apple/intent", FakeResponse::success(storeIntent("paid")));
  setStatus("paid");
  openPurchase();
  tester.tap(Key("gift-pay"));
  ASSERT_TRUE(until([&] { return GiftStoreReadyStandIn::opened == 1; }));
  // Waited for separately, as the draft may be removed a little after the ready page opens. Once
  // the gift is confirmed there is no retry left that would need the key.
  ASSERT_TRUE(until([&] { return !draft("gift_apple_draft_"); }));
  const std::vector<json> recovered = {json{{"gift_id", kStoreGiftId},
                                            {"term_months", 3},
                                            {"method", "apple_iap"},
                                            {"checkout", "store"},
                                            {"reason", "store"}}};
  // The method repeats the payment_method of the status answer, while checkout and reason come
  // from the arguments the page was opened with. A single entry means the recovery is recorded
  // once.
  EXPECT_EQ(propsOf("gift_checkout_recovered",
                    {"gift_id", "term_months", "method", "checkout", "reason"}),
            recovered);
}

TEST_F(GiftStorePurchaseTest, ThePendingIntentMeetsARefusingStoreAndWaits) {
  backend->on("POST", "/gifts/apple/intent", FakeResponse::success(storeIntent()));
  openPurchase();
  tester.tap(Key("gift-pay"));
  // This desktop's store entry refuses: its text shows and the gift is checked.
  ASSERT_TRUE(until([&] {
    return shows("gift-waiting") && page()._error == tr("store_offer_changed") &&
           backend->requests("GET", "/gifts/9101").size() == 1;
  }));
  EXPECT_TRUE(draft("gift_apple_draft_")) << "kept for a retry of the same purchase";

  // An intent for another product is the offer changing under the page.
  closePurchase();
  json other = storeIntent();
  // The page offers the three-month product, so an intent for twelve months must not reach the
  // store.
  other["product_id"] = std::string(kAppId) + ".gift.12months.q1";
  backend->on("POST", "/gifts/apple/intent", FakeResponse::success(other));
  openPurchase();
  tester.tap(Key("gift-pay"));
  // The backend keeps counting across pages: the first of the two requests came from the page
  // closed above.
  ASSERT_TRUE(until([&] { return intents().size() == 2 && !page()._busy; }));
  EXPECT_EQ(page()._error, tr("store_offer_changed"));
  EXPECT_TRUE(shows("gift-pay"));
}

TEST_F(GiftStorePurchaseTest, AnExpiredGooglePlayQuoteEndsOnTheFormNamingTheStore) {
  // Set before the page opens, so that the purchase takes the Google Play path with its own
  // endpoint and its own draft.
  GiftStoreRoute::setPlatformForTest([] { return StorePlatform::play; });
  auto store = std::make_shared<fake::FakeStoreClient>();
  platform.registry.provide<StoreClient>(store);
  json intent = storeIntent();
  // Apart from its dates the quote fits the offer: same product, 9.99 EUR as 9990000 micros,
  // region DE. The window itself is a valid fifteen minutes, so the intent is readable and fails
  // later, when the price is compared at the present time.
  intent["quote"] = {{"version", 2},
                     {"quantity", 1},
                     {"price_basis", "PLAY_OFFER_LISTING"},
                     {"product_id", kStoreThree},
                     {"term_months", 3},
                     {"amount_micros", 9990000},
                     {"currency", "EUR"},
                     {"region", "DE"},
                     {"source_sha256", std::string(64, 'a')},
                     {"observed_at", "2020-01-01T10:00:00Z"},
                     {"expires_at", "2020-01-01T10:15:00Z"}};
  backend->on("POST", "/gifts/googleplay/intent", FakeResponse::success(intent));

  // No region from the store: nothing is asked of the backend.
  store->country = std::nullopt;
  openPurchase();
  tester.tap(Key("gift-pay"));
  ASSERT_TRUE(until([&] { return page()._error == tr("store_offer_changed"); }));
  EXPECT_TRUE(intents("/gifts/googleplay/intent").empty());

  // The region is trimmed and put in capitals before it is sent, so " de " goes out as "DE", the
  // form the quote uses.
  store->country = " de ";
  tester.tap(Key("gift-pay"));
  ASSERT_TRUE(until([&] {
    return page()._error == tr("gift_store_price_mismatch", {{"store", "Google Play"}});
  }));
  EXPECT_EQ(intents("/gifts/googleplay/intent").at(0).json().value("store_region", ""), "DE");
  EXPECT_TRUE(shows("gift-pay")) << "back on the form";
  EXPECT_FALSE(page()._created);
  EXPECT_FALSE(page()._busy);
  // Unlike the refusing store above, an expired price drops the draft, so the next try gets a new
  // key and does not ask for the same stale intent again.
  ASSERT_TRUE(until([&] { return !draft("gift_google_draft_"); }));
  const std::vector<json> failed = {json{
      {"product_id", kStoreThree}, {"reason", "offer_changed"}, {"detail", "gift_quote_mismatch"}}};
  // One entry for two failed taps: the attempt without a region ended before the store step and is
  // not recorded as a store failure.
  EXPECT_EQ(propsOf("store_purchase_failed", {"product_id", "reason", "detail"}), failed);
}

// The promo dialog ---------------------------------------------------------------------------

TEST_F(GiftStorePurchaseTest, ThePromoButtonNeedsAValidFormAndAPricedTerm) {
  GiftCatalog tight = storeCatalog();
  // The text set below has 12 characters against this limit of 5.
  tight.maxMessage = 5;
  openPurchase(storeArgs(tight));
  // The field stops typing at the limit; a text set past it is what the check catches.
  page()._message.setText("far too long");
  settle();
  tester.tap(Key("gift-store-promo"));
  settle();
  // The form is checked before the dialog opens, so the error lands on the page and no dialog
  // covers it.
  EXPECT_EQ(page()._error, tr("gift_error_text_too_long"));
  EXPECT_FALSE(shows("gift-store-promo-dialog"));
  closePurchase();

  // A catalogue term without a pricing id cannot take a store promo.
  openPurchase(storeArgs(storeCatalog(0)));
  EXPECT_EQ(tester.textOf(Key("gift-store-promo")).find(tr("promo_label")) != std::string::npos,
            true);
  tester.tap(Key("gift-store-promo"));
  settle();
  // The missing pricing id does not block the button. The dialog opens and explains there that the
  // promo is not supported.
  ASSERT_TRUE(shows("gift-store-promo-dialog"));
  EXPECT_TRUE(tester.exists(byText(tr("promo_cart_unsupported"), true)));
  tester.tap(Key("gift-store-promo-close"));
  settle();
  EXPECT_FALSE(shows("gift-store-promo-dialog"));

  // No promo on the route without the catalogue's consent.
  closePurchase();
  GiftCatalog off = storeCatalog();
  off.appleStorePromo = false;
  openPurchase(storeArgs(off));
  EXPECT_FALSE(shows("gift-store-promo"));
}

TEST_F(GiftStorePurchaseTest, APromoIntentKeepsItsKeyAndASettledOneFails) {
  backend->on("POST", "/gifts/apple/intent", FakeResponse::success(storeIntent()));
  openPurchase();
  // The page compares this with the account's current revision, so an offer fetched for one
  // account cannot be spent on another.
  const int64_t revision = MyAPI::accountRevision().value();
  const json offer = {{"offer_id", "spring"}, {"product_id", kStoreThree}};
  struct Refused {
    json offer;
  };
  // An empty offer id and a product other than the one on the page are both turned down.
  for (const auto& c : std::vector<Refused>{{json{{"offer_id", ""}, {"product_id", kStoreThree}}},
                                            {json{{"offer_id", "spring"}, {"product_id", "x"}}}}) {
    const auto r = await(page()._createAppleGiftPromoIntent("SPRING", c.offer, revision));
    EXPECT_EQ(r.code(), "store_offer_changed") << c.offer.dump();
  }
  EXPECT_EQ(await(page()._createAppleGiftPromoIntent("SPRING", offer, revision + 1)).code(),
            "store_offer_changed")
      << "another account revision";
  // All three refusals happened on the page, before a request was made.
  EXPECT_TRUE(intents().empty());

  const auto first = await(page()._createAppleGiftPromoIntent("SPRING", offer, revision));
  ASSERT_TRUE(first.isSuccess());
  // The same code and offer again: a second request goes out, but under the first one's key, so it
  // stands for the same purchase.
  const auto second = await(page()._createAppleGiftPromoIntent("SPRING", offer, revision));
  ASSERT_TRUE(second.isSuccess());
  ASSERT_EQ(intents().size(), 2u);
  EXPECT_EQ(sentKey(0), sentKey(1));
  EXPECT_EQ(intents().at(0).json().value("promo_code", ""), "SPRING");
  EXPECT_EQ(intents().at(0).json().value("store_offer_id", ""), "spring");
  const std::string promoDraft =
      GiftPromoAttempt::draftKey(MyAPI::captureAccountRequestScope().owner());
  // The page remembers which draft belongs to the promo attempt. It is looked up by account like
  // the ordinary drafts.
  EXPECT_EQ(page()._promoDraftKey, promoDraft);
  EXPECT_TRUE(Prefs::current()->getString(promoDraft));
  ASSERT_TRUE(page()._created);
  EXPECT_EQ(page()._created->giftId, kStoreGiftId);

  // From here on the backend reports the gift as already activated, so there is nothing left to
  // pay for.
  backend->on("POST", "/gifts/apple/intent", FakeResponse::success(storeIntent("activated")));
  const auto settled = await(page()._createAppleGiftPromoIntent("SPRING", offer, revision));
  // The code tells the settled case apart from a changed offer, although the text shown to the
  // user is the same.
  EXPECT_EQ(settled.code(), "gift_intent_settled");
  ASSERT_TRUE(settled.message());
  EXPECT_EQ(settled.message()->display(), tr("store_offer_changed"));
  // A settled intent ends the attempt: its draft goes away and the gift's status is checked. The
  // total of one check shows that the two pending intents before it made none.
  ASSERT_TRUE(until([&] { return !Prefs::current()->getString(promoDraft); }));
  ASSERT_TRUE(until([&] { return backend->requests("GET", "/gifts/9101").size() == 1; }));
}

TEST_F(GiftStorePurchaseTest, TheDialogAsksForTheCodeAsAGiftPurchase) {
  openPurchase();
  tester.tap(Key("gift-store-promo"));
  settle();
  ASSERT_TRUE(shows("gift-store-promo-dialog"));
  // Typed in small letters on purpose: the request below has to carry "SPRING".
  tester.enterText(Key("promo-code"), "spring");
  settle();
  tester.tap(Key("promo-apply"));
  ASSERT_TRUE(until([&] { return backend->requests("/promocodes/store-offer").size() == 1; }));
  const json body = backend->requests("/promocodes/store-offer").at(0).json();
  // The mode marks the code as meant for a gift, and the product sent along is the one this page
  // sells.
  EXPECT_EQ(body.value("promo_mode", ""), "gift_purchase");
  EXPECT_EQ(body.value("product_id", ""), kStoreThree);
  EXPECT_EQ(body.value("code", ""), "SPRING");
  settle();
  tester.tap(Key("gift-store-promo-close"));
  settle();
}

TEST_F(GiftStorePurchaseTest, ClosingTheDialogAfterAPromoIntentWaitsForTheGift) {
  backend->on("POST", "/gifts/apple/intent", FakeResponse::success(storeIntent()));
  // Matches the clock step at the end of the test, so that one advance covers one polling
  // interval.
  GiftPurchasePage::pollEvery = std::chrono::seconds(3);
  openPurchase();
  tester.tap(Key("gift-store-promo"));
  settle();
  ASSERT_TRUE(shows("gift-store-promo-dialog"));
  // Called on the page directly, with the dialog open, so the test needs neither a promo answer
  // nor a store.
  const auto made = await(page()._createAppleGiftPromoIntent(
      "SPRING", {{"offer_id", "spring"}, {"product_id", kStoreThree}},
      MyAPI::accountRevision().value()));
  ASSERT_TRUE(made.isSuccess());
  // The page holds back its waiting stage while the dialog is open. The created gift is remembered
  // and taken up when the dialog closes.
  EXPECT_EQ(page()._stage, GiftPurchaseStage::form) << "the dialog is still open";
  tester.tap(Key("gift-store-promo-close"));
  ASSERT_TRUE(until([&] { return shows("gift-waiting"); }));
  // Polling runs on the fake clock, so the check of the gift depends on this step and not on real
  // time.
  clock.advance(std::chrono::seconds(3));
  ASSERT_TRUE(until([&] { return backend->requests("GET", "/gifts/9101").size() == 1; }));
}

}  // namespace
}  // namespace quelvo::testing
