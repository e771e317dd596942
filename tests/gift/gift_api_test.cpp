// Gift calls on the fake backend: the shared request path (superseded, refusals, unreadable
// answers), the bodies as sent, the public catalogue's retry without a token, codes as one path
// segment, the catalogue's reader and the purchase access of this desktop.
#include "features/gift/gift_api.h"

#include <gtest/gtest.h>

#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "features/gift/gift_access.h"
#include "foundation/app_id.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/gift_request_api.h"
#include "services/my_api/my_api.h"
#include "services/prefs/prefs.h"

namespace quelvo {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

// Gift calls run against an in-process fake backend, and the tests check both the outcome each
// call returns and the request it sent. A test registers an answer with `on`, runs the call's Task
// through `await`, which turns the main loop and the fake clock until it is done, then reads the
// recorded requests. Registering the same method and path again replaces the earlier answer, so
// one call can be stepped through several. The account, hooks and preferences are process-wide, so
// the fixture resets them before it points MyAPI at the backend and signs in. The catalogue reader
// is tested on plain JSON, without the fixture.
class GiftApiTest : public ::testing::Test {
 protected:
  GiftApiTest() {
    Prefs::resetForTest();
    MyAPI::resetForTest();
    resetAccountCallsForTest();
    backend = fakes::FakeBackend::started();
    // The lambda captures the fixture and asks `backend` for its base at call time, so it may run
    // only while both exist.
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
    signIn();
  }
  ~GiftApiTest() override {
    // From here the hook above would read a null `backend`, so no call may start before the hooks
    // are reset.
    backend.reset();
    MyAPI::resetForTest();
  }
  // Sets the token first and raises the revision second, so whoever reacts to the new revision
  // already finds the token. The `exp` claim counts seconds since 1970 and lies in the year 2100,
  // so the token does not run out during a test.
  void signIn() {
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.exp = 4102444800, .clientId = "C-1"}));
    MyAPI::_raiseAccountRevision();
  }
  template <class T>
  T await(const Task<T>& task) {
    // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot stand in a
    // function that returns T.
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    }));
    return task.get();
  }
  // `n` counts from 0 among the requests with this method and path. With fewer requests `at`
  // throws, so a request that was never sent fails the test.
  json sentBody(const char* method, const char* path, size_t n = 0) {
    return backend->requests(method, path).at(n).json();
  }

  // Declared before `backend`, so the fake scheduler is in place before the backend starts and
  // outlives it.
  ScopedFakeScheduler clock;
  std::unique_ptr<fakes::FakeBackend> backend;
};

TEST_F(GiftApiTest, TheSharedPathsAnswers) {
  // Signed out, an account call sends nothing.
  MyAPI::_setAccessToken(std::nullopt);
  MyAPI::_raiseAccountRevision();
  const auto out = await(GiftApi::list());
  EXPECT_EQ(out.code(), "account_superseded");
  EXPECT_EQ(out.message()->key, "promo_account_changed");
  // The count covers requests to any path, so zero shows that the refusal came before the network.
  EXPECT_EQ(backend->requestCount(), 0u);
  signIn();

  // The braces build an object, {"id": 1}, where the list is expected. A `gifts` of the wrong type
  // is an unreadable answer.
  backend->on("GET", "/gifts", FakeResponse::success({{"gifts", {{"id", 1}}}}));
  EXPECT_EQ(await(GiftApi::list()).code(), "gift_bad_response");
  // Here the body itself is an array, so there is no `gifts` to find. That counts as an empty
  // list, not as a failure.
  backend->on("GET", "/gifts", FakeResponse::text(200, "[1]", "application/json"));
  const auto empty = await(GiftApi::list());
  ASSERT_TRUE(empty.isSuccess());
  EXPECT_TRUE(empty.value()->empty());
  // Entries are read one by one: the first gives id 42 although it uses `gift_id` and a string,
  // and the bare 7 is dropped, which leaves one gift.
  backend->on("GET", "/gifts",
              FakeResponse::success({{"gifts", json::array({{{"gift_id", "42"}}, 7})}}));
  const auto listed = await(GiftApi::list());
  ASSERT_TRUE(listed.isSuccess());
  ASSERT_EQ(listed.value()->size(), 1u);
  EXPECT_EQ(listed.value()->at(0).id, 42);

  // Without a JSON body there is no code to pass on, and the text comes from the status alone.
  backend->on("GET", "/gifts/5", FakeResponse::text(404, "", "text/plain"));
  const auto missing = await(GiftApi::get(5));
  EXPECT_FALSE(missing.code());
  EXPECT_EQ(missing.message()->display(), MyAPI::_getErrorMessage(404).display());

  backend->on("GET", "/gifts/6",
              FakeResponse::json(409, {{"message", "taken"},
                                       {"error_code", "gift_already_activated"},
                                       {"data", {{"at", 1}}}}));
  const auto refused = await(GiftApi::get(6));
  EXPECT_EQ(refused.code(), "gift_already_activated");
  EXPECT_EQ(refused.message()->display(), "taken");
  // The `data` of a refusal travels as details of type json; the pointer is null for another type
  // or none, so it is asserted before the read below.
  ASSERT_NE(refused.detailsAs<json>(), nullptr);
  EXPECT_EQ((*refused.detailsAs<json>())["at"], 1);
  // An empty `error_code` counts as no code, so callers need not test for "".
  backend->on("GET", "/gifts/7", FakeResponse::json(400, {{"error_code", ""}}));
  EXPECT_FALSE(await(GiftApi::get(7)).code());
  ASSERT_TRUE(backend->requests("GET", "/gifts/6").at(0).header("Authorization"));
}

// The raw body text is compared where order matters, because json objects sort their keys and
// would hide a changed order.
TEST_F(GiftApiTest, BodiesInTheirOrder) {
  backend->on("POST", "/gifts", FakeResponse::success({{"gift_id", 9}, {"payment_url", "x"}}));
  GiftCreateArgs args;
  args.termMonths = 3;
  args.paymentMethod = "paypal";
  args.promoCode = " spring10 ";
  args.promoQuoteId = " q-1 ";
  args.delivery.email = "a@example.com";
  const auto created = await(GiftApi::create(args));
  ASSERT_TRUE(created.isSuccess());
  EXPECT_EQ(created.value()->giftId, 9);
  // The promo code is trimmed and upper-cased, the quote id only trimmed. Blank names go out as
  // "", while a billing left at its default is not sent.
  EXPECT_EQ(backend->requests("POST", "/gifts").at(0).body,
            R"({"term_months":3,"payment_method":"paypal","recipient_name":"","message":"",)"
            R"("sender_name":"","lang":"en","design":"jelly","promo_code":"SPRING10",)"
            R"("promo_quote_id":"q-1","delivery":{"email":"a@example.com"}})");
  args.billing = GiftBilling::subscription;
  // Three blanks are empty after trimming. An empty code, quote id or delivery drops its key
  // instead of sending "" or an empty object.
  args.promoCode = "   ";
  args.promoQuoteId = "";
  args.delivery = {};
  (void)await(GiftApi::create(args));
  const json second = sentBody("POST", "/gifts", 1);
  EXPECT_EQ(second["billing"], "subscription");
  EXPECT_FALSE(second.contains("promo_code"));
  EXPECT_FALSE(second.contains("promo_quote_id"));
  EXPECT_FALSE(second.contains("delivery"));
  args.promoCode = " früh10 ";
  (void)await(GiftApi::create(args));
  EXPECT_EQ(sentBody("POST", "/gifts", 2)["promo_code"], "FRÜH10")
      << "every letter, not ASCII only";

  backend->on("PUT", "/gifts/4/delivery", FakeResponse::success({{"id", 4}}));
  (void)await(GiftApi::scheduleDelivery(4, false, "a@example.com", "de", std::nullopt));
  // Without a time `send_at` is sent as an explicit null; the key is not left out.
  EXPECT_EQ(backend->requests("PUT", "/gifts/4/delivery").at(0).body,
            R"({"email":"a@example.com","send_at":null,"lang":"de","copy_to_me":false})");

  backend->on("POST", "/gifts/redeem", FakeResponse::success({{"term_months", 3}}));
  struct Case {
    std::string group;
    std::string city;
    json groupSent;
    json citySent;  // null: absent
  };
  // Digits become a number ("12" is sent as 12) and other text stays a string. An empty group is
  // still sent as "", but an empty city leaves its key out.
  const std::vector<Case> cases = {
      {"12", "7", 12, 7}, {"a1", "", "a1", nullptr}, {"", "x", "", "x"}};
  for (size_t i = 0; i < cases.size(); ++i) {
    (void)await(GiftApi::redeem(cases[i].city, "CODE", cases[i].group));
    // One redeem request is sent per case, so the case index is also the request index.
    const json sent = sentBody("POST", "/gifts/redeem", i);
    EXPECT_EQ(sent["group_id"], cases[i].groupSent) << i;
    EXPECT_EQ(sent.contains("city_id"), !cases[i].citySent.is_null()) << i;
    if (!cases[i].citySent.is_null()) {
      EXPECT_EQ(sent["city_id"], cases[i].citySent) << i;
    }
  }
}

TEST_F(GiftApiTest, PromoQuotesTranslateTheirOwnCodes) {
  backend->on(
      "POST", "/gifts/quote",
      FakeResponse::json(422, {{"message", "backend text"}, {"error_code", "promo_expired"}}));
  GiftQuoteArgs args;
  args.termMonths = 12;
  args.promoCode = " gift10";
  const auto refused = await(GiftApi::quotePromo(args));
  EXPECT_EQ(refused.code(), "promo_expired");
  // A promo code of the backend is shown under the app's own key, not as "backend text".
  EXPECT_EQ(refused.message()->key, "promo_expired");
  EXPECT_EQ(backend->requests("POST", "/gifts/quote").at(0).body,
            R"({"term_months":12,"payment_method":"","promo_code":"GIFT10"})");
  args.pricingId = 703;
  backend->on(
      "POST", "/gifts/quote",
      FakeResponse::json(422, {{"message", "backend text"}, {"error_code", "gift_unpaid"}}));
  // `gift_unpaid` is no promo code, so here the backend's text is kept.
  EXPECT_EQ(await(GiftApi::quotePromo(args)).message()->display(), "backend text");
  // The number 703 is sent as a string; in the first body, where it was not set, the key is
  // absent.
  EXPECT_EQ(sentBody("POST", "/gifts/quote", 1)["pricing_id"], "703");
}

TEST_F(GiftApiTest, TheCatalogueRetriesWithoutAStaleTokenAndTheCardNeverCarriesOne) {
  // The answer depends on the token: 401 with one, success without. The call can therefore succeed
  // only by asking a second time without it.
  backend->on("GET", "/gifts/catalog", [](const fakes::FakeRequest& r) {
    if (r.header("Authorization")) return FakeResponse::json(401, json::object());
    return FakeResponse::success({{"enabled", true}});
  });
  const auto catalog = await(GiftApi::catalog());
  ASSERT_TRUE(catalog.isSuccess());
  const auto sent = backend->requests("GET", "/gifts/catalog");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(sent[0].header("Authorization"));
  EXPECT_FALSE(sent[1].header("Authorization"));

  backend->on("GET", "/gifts/card/{code}", FakeResponse::success({{"term_months", 3}}));
  (void)await(GiftApi::card("ABCD"));
  // The test is still signed in, so the missing header is the card call's own doing.
  EXPECT_FALSE(backend->requests().back().header("Authorization"));

  // A code goes into the path as one segment.
  backend->setFallback([](const fakes::FakeRequest&) { return FakeResponse::success(); });
  (void)await(GiftApi::redeemPreview("../x"));
  // The raw path is compared because decoding would turn %2F back into a slash. Unescaped, "../x"
  // would leave the redeem path.
  EXPECT_EQ(backend->requests().back().rawPath, "/api/gifts/redeem/..%2Fx");
}

TEST(GiftCatalogRead, TermsLimitsBlocksAndSubscription) {
  const std::string app = kAppId;
  // Of the three terms only the second survives: 0 months is no term and 4 is not an object. Its
  // price is read from a string.
  const auto c = GiftCatalog::fromJson(json{
      {"enabled", true},
      {"terms", json::array({{{"term_months", 0}}, {{"term_months", 3}, {"price", "9.5"}}, 4})},
      {"max_name", 0},
      {"max_message", "500"},
      {"native_apple",
       {{"enabled", true},
        {"products", {{"3", app + ".gift.3months.q1"}, {"1", app + ".gift.12months.q1"}}}}},
      {"native_google", {{"store_promo_billing", json::array()}}},
      {"subscription", {{"enabled", "true"}}}});
  ASSERT_EQ(c.terms.size(), 1u);
  EXPECT_EQ(c.terms[0].termMonths, 3);
  EXPECT_EQ(c.terms[0].currency, "USD");
  EXPECT_DOUBLE_EQ(c.terms[0].price, 9.5);
  // A limit of 0 is not accepted and gives way to the default 40, while the string "500" is read
  // as a number.
  EXPECT_EQ(c.maxName, 40);
  EXPECT_EQ(c.maxMessage, 500);
  EXPECT_EQ(c.refundAfterDays, 15);
  // A product stays only if its id names the months of its key: 3 with "3months" fits, 1 with
  // "12months" does not.
  EXPECT_EQ(c.appleProducts, (std::map<int64_t, std::string>{{3, app + ".gift.3months.q1"}}));
  // An absent list means the default of two entries, but a list sent empty stays empty, as for
  // Google below.
  EXPECT_EQ(c.appleStorePromoBilling.size(), 2u);
  EXPECT_TRUE(c.googleStorePromoBilling.empty());
  // The string "true" does not switch the subscription on; numbers may come as strings, this flag
  // may not.
  EXPECT_FALSE(c.subscription.enabled);
  const json block = {
      {"enabled", true},
      {"methods", json::array({"paypal"})},
      {"native_google",
       {{"enabled", true}, {"products", {{"3", app + ".gift.sub.3months"}, {"6", "x"}}}}}};
  const auto sub = GiftSubscriptionOffer::fromJson(&block);
  EXPECT_EQ(sub.methods, std::vector<std::string>{"paypal"});
  EXPECT_EQ(sub.googleProducts, (std::map<int64_t, std::string>{{3, app + ".gift.sub.3months"}}));
  // A single bad entry is skipped, but a list that is no list makes the whole catalogue
  // unreadable, also inside the subscription block.
  for (const char* key : {"terms", "methods"}) {
    EXPECT_THROW(GiftCatalog::fromJson(json{{key, "x"}}), GiftCatalogUnreadable) << key;
  }
  EXPECT_THROW(GiftCatalog::fromJson(json{{"subscription", {{"enabled", true}, {"methods", 1}}}}),
               GiftCatalogUnreadable);
}

TEST_F(GiftApiTest, TheDesktopSellsThroughTheGateway) {
  const json term = {{"term_months", 3}, {"price", 9.99}, {"pricing_id", 703}};
  struct Case {
    json catalog;
    GiftPurchaseAvailability availability;
  };
  // A switched-off catalogue is `disabled`. One without a payment method and one that cannot be
  // read both end as `catalogUnavailable`, so the reader's exception does not reach the caller.
  const std::vector<Case> cases = {
      {{{"enabled", true}, {"terms", json::array({term})}, {"methods", json::array({"paypal"})}},
       GiftPurchaseAvailability::available},
      {{{"enabled", false}, {"terms", json::array({term})}, {"methods", json::array({"paypal"})}},
       GiftPurchaseAvailability::disabled},
      {{{"enabled", true}, {"terms", json::array({term})}, {"methods", json::array()}},
       GiftPurchaseAvailability::catalogUnavailable},
      {{{"enabled", true}, {"terms", "x"}}, GiftPurchaseAvailability::catalogUnavailable},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    backend->on("GET", "/gifts/catalog", FakeResponse::success(cases[i].catalog));
    auto checking = GiftPurchaseAccess::check();
    const GiftPurchaseCheck check = await(checking);
    EXPECT_EQ(check.availability, cases[i].availability) << i;
    EXPECT_EQ(check.allowed, cases[i].availability == GiftPurchaseAvailability::available) << i;
    // The route is set even when buying is refused, so a caller has to look at `allowed` and not
    // at the route.
    EXPECT_EQ(check.checkout.route, CheckoutRoute::gateway) << i;
    EXPECT_TRUE(check.appleOffers.empty() && check.appleSubscriptionOffers.empty() &&
                check.googleOffers.empty() && check.googleSubscriptionOffers.empty())
        << i;
  }
}

}  // namespace
}  // namespace quelvo
