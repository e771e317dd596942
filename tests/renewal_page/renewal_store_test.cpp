// Automatic renewal through the app store: the store offer card (only where gateway checkout is
// not allowed, which a load never leaves here), the months it offers and the purchase it starts.
#include <gtest/gtest.h>

#include "renewal_page/renewal_page_fixture.h"
#include "utils/store_product_mapping.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

const std::string kRenewalStoreToken = "6f1c3a52-8e0b-4d7e-9a51-000000001479";

json renewalStoreInfo(const char* tier = "personal") {
  json info = RenewalPageTest::suspendedInfo();
  info["vpn_tier"] = tier;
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
  ServiceRenewalPageState& state() {
    return tester->stateOf<ServiceRenewalPageState>(byTypeName("ServiceRenewalPage"));
  }
  // What only a store-only checkout would leave after a load.
  void storeOnly() {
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
  const SubscribeOffer offer = *state()._info->subscribeOffer;
  SubscribeOffer bare = offer;
  bare.options.clear();
  struct Case {
    const char* term;
    const char* period;
    const SubscribeOffer* offer;
    int months;
  };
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
  ASSERT_TRUE(until([&] { return !state()._busy && state()._error; }));
  ASSERT_EQ(subscribes().size(), 1u);
  const json sent = subscribes()[0].json();
  EXPECT_EQ(sent.value("store_product_id", ""), storeProductIdForQuantity(1, 1));
  EXPECT_EQ(sent.value("payment_method", ""), "applepay");
  EXPECT_FALSE(sent.contains("quote_id"));
  // No store client: the purchase ends at once, with the store's own text.
  EXPECT_EQ(state()._error, tr("store_not_available"));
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
    backend->clearRequests();
    backend->on("POST", "/services/1479/subscribe", c.answer);
    auto page = open();
    const SubscribeOffer offer = *state()._info->subscribeOffer;
    auto subscribing = state()._storeSubscribe(offer, 12);
    ASSERT_TRUE(until([&] { return subscribing.done(); }));
    EXPECT_EQ(state()._error, c.error);
    EXPECT_FALSE(state()._busy);
    EXPECT_EQ(subscribes().size(), c.requests);
    if (c.requests == 1) {
      EXPECT_EQ(subscribes()[0].json().value("store_product_id", ""),
                storeProductIdForQuantity(12, 1));
    }
    rootNavigator()->pop();
    settle();
  }
}

}  // namespace
}  // namespace quelvo::testing
