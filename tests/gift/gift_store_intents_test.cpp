// The store branch's pure parts: intent and quote readers, the quote's price check, the intent
// bodies, and the drafts that keep one idempotency key per unchanged purchase.
#include "features/gift/gift_store_intents.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake/fake_store_client.h"
#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "features/gift/gift_api.h"
#include "foundation/app_id.h"
#include "foundation/scheduler.h"
#include "foundation/sha256.h"
#include "services/my_api/gift_request_api.h"
#include "services/my_api/my_api.h"
#include "services/my_purch/store_offer.h"
#include "services/prefs/prefs.h"

namespace quelvo {
namespace {

using nlohmann::json;

// The intent test expects this exact token back from the reader, which turns down a malformed one
// such as "x".
const std::string kToken = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string kThree = std::string(kAppId) + ".gift.3months.q1";

// A minimal answer the Apple reader accepts. The tests start from it and change one thing at a
// time, so a refusal points at the field that was changed.
json appleIntent() {
  return {{"purpose", "gift"},
          {"gift_id", 7},
          {"invoice_id", "31"},
          {"service_id", 0},
          {"status", "pending_payment"},
          {"product_id", kThree},
          {"store_account_token", kToken}};
}

// The window runs from 10:00 to 10:15, which is the longest the reader takes. The amount is in
// millionths: 9990000 stands for 9.99, the price the admission test offers.
json quote(const std::string& expires = "2026-12-01T10:15:00Z") {
  return {{"version", 2},
          {"quantity", 1},
          {"price_basis", "PLAY_OFFER_LISTING"},
          {"product_id", kThree},
          {"term_months", 3},
          {"amount_micros", 9990000},
          {"currency", "USD"},
          {"region", "DE"},
          {"source_sha256", std::string(64, 'a')},
          {"observed_at", "2026-12-01T10:00:00Z"},
          {"expires_at", expires}};
}

// Counts std::invalid_argument alone as a refusal. Another exception, such as a type error from
// the JSON library, passes through and fails the test, so a reader that trips over its input is
// not taken for one that rejects it.
bool accepted(const std::function<void()>& read) {
  try {
    read();
    return true;
  } catch (const std::invalid_argument&) {
    return false;
  }
}

TEST(GiftStoreIntents, ReadersAcceptOnlyWhatTheyShould) {
  EXPECT_TRUE(accepted([] { (void)GiftAppleIntent::fromJson(appleIntent()); }));
  EXPECT_FALSE(GiftAppleIntent::fromJson(appleIntent()).isSettled());
  struct Case {
    const char* key;
    json value;  // null: removed
    bool ok;
  };
  // service_id has to be present and zero, as a number or as text. invoice_id may also come in
  // both forms, but zero is refused. A paid intent is still readable, while a refunded one is not.
  const std::vector<Case> apple = {
      {"service_id", "0", true},    {"service_id", nullptr, false},
      {"service_id", 3, false},     {"store_account_token", "x", false},
      {"invoice_id", 31, true},     {"invoice_id", "0", false},
      {"purpose", "order", false},  {"status", "paid", true},
      {"status", "refunded", false}};
  for (const auto& c : apple) {
    // A fresh copy for each case, so that one change never carries over into the next.
    json intent = appleIntent();
    if (c.value.is_null()) {
      intent.erase(c.key);
    } else {
      intent[c.key] = c.value;
    }
    EXPECT_EQ(accepted([&] { (void)GiftAppleIntent::fromJson(intent); }), c.ok)
        << c.key << " " << c.value.dump();
  }

  // The subscription reader does without service_id, which the Apple reader insists on, but wants
  // a base plan that is not empty.
  json sub = appleIntent();
  sub.erase("service_id");
  sub["product_id"] = std::string(kAppId) + ".gift.sub.3months";
  sub["base_plan_id"] = "g3";
  EXPECT_TRUE(accepted([&] { (void)GiftGoogleSubscriptionIntent::fromJson(sub); }));
  sub["base_plan_id"] = "";
  EXPECT_FALSE(accepted([&] { (void)GiftGoogleSubscriptionIntent::fromJson(sub); }));

  EXPECT_TRUE(accepted([] { (void)GiftGoogleQuote::fromJson(quote()); }));
  // One second over the limit: 10:00:00 to 10:15:01 is 901 seconds, against the 900 accepted
  // above.
  EXPECT_FALSE(accepted([] { (void)GiftGoogleQuote::fromJson(quote("2026-12-01T10:15:01Z")); }));
  // Ten minutes would fit the window, so what is refused here is the time without a zone.
  EXPECT_FALSE(accepted([] { (void)GiftGoogleQuote::fromJson(quote("2026-12-01T10:10:00")); }));
  // 11:10 at +01:00 is 10:10 UTC, ten minutes after the observation. Read without the offset it
  // would be seventy minutes and refused.
  EXPECT_TRUE(
      accepted([] { (void)GiftGoogleQuote::fromJson(quote("2026-12-01T11:10:00+01:00")); }));
  // A window from the clock's start to its end is not a short one (its length does not wrap).
  json endless = quote("9999-12-31T23:59:59Z");
  endless["observed_at"] = "0001-01-01T00:00:00Z";
  EXPECT_FALSE(accepted([&] { (void)GiftGoogleQuote::fromJson(endless); }));
  // The product id still names three months, so a term of twelve contradicts it.
  json otherTerm = quote();
  otherTerm["term_months"] = 12;
  EXPECT_FALSE(accepted([&] { (void)GiftGoogleQuote::fromJson(otherTerm); }));

  // The one-time Google Play reader needs a quote on top of the Apple fields.
  json google = appleIntent();
  EXPECT_FALSE(accepted([&] { (void)GiftGoogleIntent::fromJson(google); }));
  google["quote"] = quote();
  EXPECT_TRUE(accepted([&] { (void)GiftGoogleIntent::fromJson(google); }));
  // The quote inside still names the three-month product, and the two ids have to agree.
  google["product_id"] = std::string(kAppId) + ".gift.1month.q1";
  EXPECT_FALSE(accepted([&] { (void)GiftGoogleIntent::fromJson(google); }));
}

TEST(GiftStoreIntents, AQuoteAdmitsOnlyTheListedPriceWhileItHolds) {
  const GiftGoogleQuote q = GiftGoogleQuote::fromJson(quote());
  StoreOffer offer;
  // 9.99 times 1000000 gives the 9990000 of the quote, so price, product and currency all match.
  // Each check below then changes a single condition.
  offer.product = fake::FakeStoreClient::oneTime(kThree, "$9.99", 9.99);
  const GiftTime inside = q.observedAt + std::chrono::minutes(5);
  EXPECT_TRUE(q.admits(offer, "DE", inside));
  EXPECT_FALSE(q.admits(offer, "FR", inside));
  // The end is exclusive: at the very moment of expiry the price no longer holds.
  EXPECT_FALSE(q.admits(offer, "DE", q.expiresAt));
  EXPECT_FALSE(q.admits(offer, "DE", q.observedAt - std::chrono::seconds(1)));
  StoreOffer dearer = offer;
  // The displayed text stays "$9.99", which shows that the numeric price decides and not the
  // label.
  dearer.product.rawPrice = 10.99;
  EXPECT_FALSE(q.admits(dearer, "DE", inside));
  StoreOffer apple = offer;
  // Same id and same price, but not a Google Play product, so a Google Play quote cannot cover it.
  apple.product = fake::FakeStoreClient::oneTime(kThree, "$9.99", 9.99, false);
  EXPECT_FALSE(q.admits(apple, "DE", inside));
}

// Signs in one account over emptied preferences, because a draft is stored per account and a
// leftover one would hand back an old key.
class GiftStoreDraftTest : public ::testing::Test {
 protected:
  GiftStoreDraftTest() {
    Prefs::resetForTest();
    MyAPI::resetForTest();
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.exp = 4102444800, .clientId = "C-1"}));
    MyAPI::_raiseAccountRevision();
  }
  ~GiftStoreDraftTest() override { MyAPI::resetForTest(); }
  template <class T>
  T await(const Task<T>& task) {
    // The fake scheduler does not move by itself, so it is run on each pass until the task
    // finishes.
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    }));
    return task.get();
  }
  Prefs& prefs() { return *await(Prefs::instance()); }
  // Takes the purchase as it stands now. The test edits one object and asks again to see whether
  // the key survives.
  std::optional<std::string> keyFor(const GiftStorePurchase& p) {
    return await(GiftStoreDrafts::idempotencyKey(prefs(), draftKey(), GiftStoreDrafts::payload(p)));
  }
  std::string draftKey() {
    return GiftStoreDrafts::key(GiftStoreDrafts::kApple, MyAPI::captureAccountRequestScope());
  }
  ScopedFakeScheduler clock;
};

TEST_F(GiftStoreDraftTest, AnUnchangedPurchaseKeepsItsKey) {
  const auto scope = MyAPI::captureAccountRequestScope();
  // The store's prefix plus a hash of the owner keeps the drafts of two accounts, or of two
  // stores, apart.
  EXPECT_EQ(draftKey(), std::string("gift_apple_draft_") + sha256Hex(scope.owner()));
  GiftStorePurchase p;
  p.termMonths = 3;
  p.recipientName = " Alex ";
  p.delivery = true;
  p.email = " a@example.com ";
  p.copyToMe = true;
  // The exact text matters because its hash decides whether a key is kept. The fields are trimmed
  // first, so " Alex " and "Alex" count as the same purchase.
  EXPECT_EQ(GiftStoreDrafts::payload(p),
            R"([3,"Alex","","","en","jelly","a@example.com",null,"copy_to_me"])");
  const auto first = keyFor(p);
  ASSERT_TRUE(first);
  EXPECT_EQ(keyFor(p), first);
  p.message = "Happy birthday";
  const auto changed = keyFor(p);
  ASSERT_TRUE(changed);
  EXPECT_NE(changed, first);
  // There is one slot per account and store, so the changed purchase has overwritten the first
  // draft. It holds the hash of the payload and not the recipient's details.
  const json stored = json::parse(*prefs().getString(draftKey()));
  EXPECT_EQ(stored["key"], *changed);
  EXPECT_EQ(stored["payload"], sha256Hex(GiftStoreDrafts::payload(p)));

  // A key that is not a text is replaced.
  (void)await(
      prefs().setString(draftKey(), json{{"payload", stored["payload"]}, {"key", 5}}.dump()));
  // The payload hash still matches, so it is the numeric key alone that forces a new one.
  const auto replaced = keyFor(p);
  ASSERT_TRUE(replaced);
  EXPECT_NE(replaced, changed);
}

TEST_F(GiftStoreDraftTest, IntentBodiesInTheirOrder) {
  auto backend = fakes::FakeBackend::started();
  MyAPI::hooks().endpoint.currentBase = [&] { return backend->apiBase(); };
  json answer = appleIntent();
  backend->on("POST", "/gifts/apple/intent", fakes::FakeResponse::success(answer));
  answer["product_id"] = std::string(kAppId) + ".gift.sub.3months";
  answer["base_plan_id"] = "g3";
  // One answer serves both Google Play calls below: it has the base plan that the subscription
  // reader needs and lacks the quote that the one-time reader needs.
  backend->on("POST", "/gifts/googleplay/intent", fakes::FakeResponse::success(answer));
  GiftIntentArgs args;
  args.termMonths = 3;
  args.idempotencyKey = "k-1";
  args.billing = GiftBilling::subscription;
  args.promoCode = "SPRING";
  args.storeOfferId = "spring-offer";
  const auto apple = await(GiftApi::createAppleIntent(args));
  ASSERT_TRUE(apple.isSuccess());
  EXPECT_EQ(apple.value()->storeAccountToken, kToken);
  // Compared as raw text to pin the order of the fields. Parsed objects would compare equal in any
  // order.
  EXPECT_EQ(backend->requests("POST", "/gifts/apple/intent").at(0).body,
            R"({"billing":"subscription","promo_code":"SPRING","store_offer_id":"spring-offer",)"
            R"("term_months":3,"idempotency_key":"k-1","recipient_name":"","message":"",)"
            R"("sender_name":"","lang":"en","design":"jelly"})");
  args.promoCode.reset();
  const auto sub = await(GiftApi::createGoogleSubscriptionIntent(args));
  ASSERT_TRUE(sub.isSuccess());
  const json sent = backend->requests("POST", "/gifts/googleplay/intent").at(0).json();
  // Values that are not set are left out of the body, not sent as null or as empty text.
  EXPECT_FALSE(sent.contains("promo_code"));
  EXPECT_FALSE(sent.contains("store_region"));
  // The same answer read as a one-time intent has no quote: unreadable.
  EXPECT_EQ(await(GiftApi::createGoogleIntent(args)).code(), "gift_bad_response");
}

}  // namespace
}  // namespace quelvo
