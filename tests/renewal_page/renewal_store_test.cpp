// Automatic renewal through the app store: the store offer card (only where gateway checkout is
// not allowed, which a load never leaves here), the months it offers and the purchase it starts.
#include <gtest/gtest.h>

#include "fake/fake_store_client.h"
#include "renewal_page/renewal_page_fixture.h"
#include "utils/store_product_mapping.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

const std::string kRenewalStoreToken = "6f1c3a52-8e0b-4d7e-9a51-000000001479";

// The tier decides which path a store subscription takes: "shared" needs a store quote before
// anything is posted, "personal" does not.
json renewalStoreInfo(const char* tier = "personal") {
  json info = RenewalPageTest::suspendedInfo();
  info["vpn_tier"] = tier;
  // The two options are what the expected months below rest on: 1 month at 10.00 and 1 year,
  // counted as 12 months, at 99.00. The first charge date lies in the past, so the card has no
  // paid time left to promise.
  info["renewal_choices"]["subscribe_offer"] = {
      {"available", true},
      {"options", json::array({RenewalPageTest::option("1m", 1, "month", "10.00", ""),
                               RenewalPageTest::option("12m", 1, "year", "99.00", "")})},
      {"first_charge_at", "2020-01-01T00:00:00Z"},
      {"methods", json::array()},
      {"store", true}};
  return info;
}

class RenewalStoreTest : public RenewalPageTest {
 protected:
  // Looks the state up in the mounted tree on each call, so a page must be open, and a kept
  // reference must not outlive that page.
  ServiceRenewalPageState& state() {
    return tester->stateOf<ServiceRenewalPageState>(byTypeName("ServiceRenewalPage"));
  }
  // What only a store-only checkout would leave after a load.
  void storeOnly() {
    // Call it after open(), since the load sets this flag itself. The pump then rebuilds the page,
    // so that shown() sees the store card.
    state().setState([this] { state()._gatewayAllowed = false; });
    tester->pump();
  }
  std::vector<fakes::FakeRequest> subscribes() {
    return backend->requests("POST", "/services/1479/subscribe");
  }
};

TEST_F(RenewalStoreTest, TheStoreMonthsFollowTheServicesTermWhenOffered) {
  info = renewalStoreInfo();
  auto page = open();
  ASSERT_TRUE(state()._info && state()._info->subscribeOffer);
  // A copy, because the table holds pointers to the offers while the loop rewrites the term and
  // period of the loaded info.
  const SubscribeOffer offer = *state()._info->subscribeOffer;
  SubscribeOffer bare = offer;
  bare.options.clear();
  struct Case {
    const char* term;
    const char* period;
    const SubscribeOffer* offer;
    int months;
  };
  // A term counts only if its length is on offer: 1 year is 12 months and matches, while 3 months
  // does not and gives 1. Text that is not a whole number is not read in part: "3x" years gives
  // 12, the months of one year, not 36. With no options at all the answer is still 1, not the
  // service's own 3.
  const Case cases[] = {
      {"1", "month", &offer, 1},   {"1", "year", &offer, 12}, {"3", "month", &offer, 1},
      {"12", "month", &offer, 12}, {"x", "month", &offer, 1}, {"3x", "year", &offer, 12},
      {"3", "month", &bare, 1},
  };
  for (const auto& c : cases) {
    state()._info->term = c.term;
    state()._info->period = c.period;
    EXPECT_EQ(state()._storeMonths(*c.offer), c.months) << c.term << " " << c.period;
  }
}

TEST_F(RenewalStoreTest, TheStoreCardStartsTheStorePurchaseWhichThisDesktopRefuses) {
  info = renewalStoreInfo();
  backend->on("POST", "/services/1479/subscribe",
              FakeResponse::success({{"store_account_token", kRenewalStoreToken}}));
  auto page = open();
  EXPECT_FALSE(shown("renewal-autorenew-store-offer")) << "gateway checkout is allowed";
  storeOnly();
  ASSERT_TRUE(shown("renewal-autorenew-store-offer"));
  EXPECT_FALSE(shown("renewal-store-note"));
  EXPECT_EQ(tester->textOf(byKey(Key("renewal-autorenew-store-text"))),
            tr("renewal_autorenew_store_body", {{"store", "Google Play"}}));
  EXPECT_FALSE(shown("renewal-autorenew-store-kept")) << "the first charge is in the past";
  EXPECT_FALSE(shown("renewal-autorenew-store-price")) << "no store catalogue here";

  tester->tap(byKey(Key("renewal-autorenew-store-open")));
  // Both halves are needed: the page is also not busy before the purchase starts, so the error is
  // what marks its end.
  ASSERT_TRUE(until([&] { return !state()._busy && state()._error; }));
  // The backend is asked before the store is tried, so one request goes out even though the
  // purchase then fails.
  ASSERT_EQ(subscribes().size(), 1u);
  const json sent = subscribes()[0].json();
  EXPECT_EQ(sent.value("store_product_id", ""), storeProductIdForQuantity(1, 1));
  EXPECT_EQ(sent.value("payment_method", ""), "applepay");
  EXPECT_FALSE(sent.contains("quote_id"));
  // No store client: the purchase ends at once, with the store's own text.
  EXPECT_EQ(state()._error, tr("store_not_available"));
  // An accepted subscribe request is not a purchase. The flag stays unset and the button stays on
  // the card, so the user can try again.
  EXPECT_FALSE(state()._storePurchased);
  EXPECT_TRUE(shown("renewal-autorenew-store-open"));
}

TEST_F(RenewalStoreTest, AStoreSubscriptionEndsWithoutATokenOrASharedQuote) {
  struct Case {
    const char* name;
    const char* tier;
    FakeResponse answer;
    std::string error;
    size_t requests;
  };
  // The last column tells where each attempt stops: 1 means the backend was asked and its answer
  // was not usable, 0 means the shared tier gave up without a quote before posting anything.
  const Case cases[] = {
      // The store call words its own refusals.
      {"refused", "personal", FakeResponse::refusal(409, "Not now", "subscribe_refused"),
       tr("renewal_autorenew_error"), 1},
      {"empty token", "personal", FakeResponse::success({{"store_account_token", ""}}),
       tr("renewal_autorenew_error"), 1},
      {"shared without a quote", "shared",
       FakeResponse::success({{"store_account_token", kRenewalStoreToken}}),
       tr("store_offer_changed"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    info = renewalStoreInfo(c.tier);
    // Request counts are per row, so the earlier rows' requests have to go. The page is opened
    // anew as well, because the tier comes in with the load.
    backend->clearRequests();
    backend->on("POST", "/services/1479/subscribe", c.answer);
    auto page = open();
    const SubscribeOffer offer = *state()._info->subscribeOffer;
    // Called directly with 12 months, so neither the store card nor the service's own term has a
    // part in the product id checked below.
    auto subscribing = state()._storeSubscribe(offer, 12);
    ASSERT_TRUE(until([&] { return subscribing.done(); }));
    EXPECT_EQ(state()._error, c.error);
    EXPECT_FALSE(state()._busy);
    EXPECT_EQ(subscribes().size(), c.requests);
    // Without this guard the shared row would index an empty list.
    if (c.requests == 1) {
      EXPECT_EQ(subscribes()[0].json().value("store_product_id", ""),
                storeProductIdForQuantity(12, 1));
    }
    // Closes this row's page, so the next state() finds the newly opened one and not a leftover
    // error.
    rootNavigator()->pop();
    settle();
  }
}

// A store that proves this installation, or gives no proof.
class FakeAppEnvironment : public StoreAppEnvironment {
 public:
  // Returned as it stands when read() runs, so a row can change it after the environment has been
  // registered.
  std::optional<StoreAppProof> proof;
  Task<std::optional<StoreAppProof>> read() override { co_return proof; }
};

TEST_F(RenewalStoreTest, ASharedQuoteIsTakenOnlyForThisProductStorefrontAndEnvironment) {
  const std::string product = "shared.sub.12months";
  const json approved = {{"provider", "apple"},      {"territory", "US"},
                         {"product_id", product},    {"quote_id", "q-1"},
                         {"available", true},        {"expected_environment", "Production"},
                         {"pricing_id", "1479-12m"}, {"price", "49.99"}};
  // Starts from a fresh copy of the approved quote, so each row differs from it in one field and a
  // refusal can be put down to that field.
  auto changed = [&](const char* key, json value) {
    json quote = approved;
    quote[key] = std::move(value);
    return FakeResponse::success(quote);
  };
  struct Case {
    const char* name;
    bool proof;
    int months;
    FakeResponse answer;
    bool taken;
  };
  const Case cases[] = {
      {"approved", true, 12, FakeResponse::success(approved), true},
      {"no term of that length: the first", true, 6, FakeResponse::success(approved), true},
      {"another product", true, 12, changed("product_id", "shared.sub.month"), false},
      {"another storefront", true, 12, changed("territory", "DE"), false},
      {"another environment", true, 12, changed("expected_environment", "Sandbox"), false},
      {"not available", true, 12, changed("available", false), false},
      {"not the App Store", true, 12, changed("provider", "google_play"), false},
      {"refused", true, 12, FakeResponse::refusal(500, "down", "oops"), false},
      {"no proof", false, 12, FakeResponse::success(approved), false},
  };
  auto store = std::make_shared<fake::FakeStoreClient>();
  // The spaces and lower case are deliberate: the request must carry "US", and the quote's
  // territory is matched in that form too.
  store->country = " us ";
  platform.registry.provide<StoreClient>(store);
  auto environment = std::make_shared<FakeAppEnvironment>();
  platform.registry.provide<StoreAppEnvironment>(environment);
  auto storeOffer = std::make_shared<StoreOffer>();
  storeOffer->product.id = product;
  storeOffer->product.price = "$49.99";
  storeOffer->product.rawPrice = 49.99;
  info = renewalStoreInfo("shared");
  auto page = open();
  const SubscribeOffer offer = *state()._info->subscribeOffer;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend->clearRequests();
    backend->on("GET", "/shared-vpn/store-quotes", c.answer);
    // The environment is shared by all rows, so a proof set for an earlier row would otherwise
    // reach the one that must have none.
    environment->proof.reset();
    if (c.proof) environment->proof = StoreAppProof{"signed-transaction", "Production"};
    auto quoting = state()._sharedStoreQuote(offer, c.months, storeOffer, [] { return true; });
    ASSERT_TRUE(until([&] { return quoting.done(); }));
    const std::optional<SharedStoreQuote> quote = quoting.get();
    EXPECT_EQ(quote.has_value(), c.taken);
    if (quote) {
      EXPECT_EQ(quote->quoteId, "q-1");
    }
    const auto asked = backend->requests("GET", "/shared-vpn/store-quotes");
    // Without a proof the quote is not even asked for. In the other refused rows the request does
    // go out, and it is the answer that is turned down.
    ASSERT_EQ(asked.size(), c.proof ? 1u : 0u);
    if (asked.empty()) continue;
    EXPECT_EQ(asked[0].param("provider"), "apple");
    EXPECT_EQ(asked[0].param("territory"), "US");
    EXPECT_EQ(asked[0].param("product_id"), product);
    // 6 months matches neither option, so the first one is priced: "1479-1m" instead of
    // "1479-12m".
    EXPECT_EQ(asked[0].param("pricing_id"), c.months == 12 ? "1479-12m" : "1479-1m");
    // Taken from the numeric price, without the currency sign of the display text "$49.99".
    EXPECT_EQ(asked[0].param("store_price"), "49.99");
    EXPECT_FALSE(asked[0].param("offer_id")) << "an App Store product has no offer id";
    EXPECT_EQ(asked[0].header("X-Apple-App-Transaction"), "signed-transaction");
  }
}

}  // namespace
}  // namespace quelvo::testing
