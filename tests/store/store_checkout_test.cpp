// The store checkout: nothing at all without a store, and behind the fake store one checkout per
// product, the 300 s wait, the records it takes as its own, cancellations and identities.
#include "services/my_purch/store_checkout.h"

#include <gtest/gtest.h>

#include <limits>

#include "fake/fake_platform.h"
#include "fake/fake_store_client.h"
#include "fakes/unsigned_jwt.h"
#include "foundation/app_id.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "services/checkout/trial_at_checkout.h"
#include "services/my_api/my_api.h"
#include "services/my_purch/my_purch.h"

namespace quelvo {
namespace {

// In lower case, the form _normalizeStoreIdentity gives a UUID, so the checkout and the records
// made below carry the same text.
const std::string kCheckoutToken = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";

std::string checkoutProduct() { return std::string(kAppId) + ".purchase.month"; }

class StoreCheckoutTest : public ::testing::Test {
 protected:
  // A checkout belongs to an account, so the test signs one in. The revision is raised after the
  // token is set, on signing in and on signing out alike.
  StoreCheckoutTest() {
    MyPurch::resetForTest();
    TrialAtCheckout::resetForTest();
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.exp = 4102444800, .clientId = "7"}));
    MyAPI::_raiseAccountRevision();
  }
  ~StoreCheckoutTest() override {
    MyPurch::resetForTest();
    MyAPI::_setAccessToken(std::nullopt);
    MyAPI::_raiseAccountRevision();
    // The sign-out's telemetry work ends here, on this test's preferences.
    clock.runUntilIdle();
  }

  // Loads the catalogue before any purchase, so that buy() finds its offer. The store is returned
  // to let a test send purchase records or refuse a launch.
  std::shared_ptr<fake::FakeStoreClient> withCatalogue() {
    auto store = std::make_shared<fake::FakeStoreClient>();
    store->entries = {fake::FakeStoreClient::oneTime(checkoutProduct(), "$5.99", 5.99)};
    platform.registry.provide<StoreClient>(store);
    (void)MyPurch::getPurchases();
    clock.runUntilIdle();
    return store;
  }

  StoreBuyArgs args() {
    StoreBuyArgs a;
    a.productId = checkoutProduct();
    a.storeAccountToken = kCheckoutToken;
    a.onError = [this](std::string text) {
      errors.push_back(text);
      // Read inside the callback, because the kind is there only while the error is being
      // reported; once buy() is over it is empty again, as the tests check.
      kinds.push_back(MyPurch::lastFailureKind().value_or(""));
    };
    a.onDone = [this](bool bought) { done.push_back(bought); };
    a.onCanceled = [this] { ++canceled; };
    a.onRefused = [this](StoreRefusal r) { refusals.push_back(r.kind); };
    return a;
  }

  // Carries the product and the identity of the checkout begun with args(), so that the checkout
  // can take the record as its own.
  StorePurchase purchase(StorePurchaseStatus status) {
    StorePurchase p;
    p.productId = checkoutProduct();
    p.purchaseId = "GPA.1";
    p.status = status;
    p.verificationData = "token";
    p.accountIdentity = kCheckoutToken;
    return p;
  }

  ScopedFakeScheduler clock;
  fake::FakePlatform platform;
  std::vector<std::string> errors;
  std::vector<std::string> kinds;
  std::vector<bool> done;
  std::vector<std::string> refusals;
  int canceled = 0;
};

TEST_F(StoreCheckoutTest, WithoutAStoreNothingHappens) {
  const Task<void> buy = MyPurch::buy(args());
  clock.runUntilIdle();
  // The failure stays in the task. No callback is made, so a caller waiting for onError or onDone
  // alone would hear nothing.
  EXPECT_TRUE(buy.failed());
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(done.empty());
  EXPECT_FALSE(StoreCheckout::inFlight(checkoutProduct()));
  EXPECT_FALSE(StoreCheckout::issued(checkoutProduct()));
}

TEST_F(StoreCheckoutTest, OneCheckoutPerProductAndTheWait) {
  auto store = withCatalogue();
  (void)MyPurch::buy(args());
  clock.runUntilIdle();
  ASSERT_EQ(store->buys.size(), 1u);
  EXPECT_EQ(store->buys[0].applicationUserName, kCheckoutToken);
  EXPECT_TRUE(StoreCheckout::inFlight(checkoutProduct()));

  (void)MyPurch::buy(args());
  clock.runUntilIdle();
  EXPECT_EQ(errors, std::vector<std::string>{tr("store_activation_pending")});
  EXPECT_EQ(kinds, std::vector<std::string>{"store_activation_pending"});
  EXPECT_FALSE(MyPurch::lastFailureKind());
  EXPECT_EQ(store->buys.size(), 1u);

  // 299 seconds and then one more: the wait must end at 300 and not before.
  clock.advance(std::chrono::seconds(299));
  EXPECT_EQ(errors.size(), 1u);
  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(errors.back(), tr("store_purchase_timeout"));
  // The timeout sets no kind, so a caller can tell it only by its text.
  EXPECT_EQ(kinds.back(), "");
  EXPECT_FALSE(StoreCheckout::inFlight(checkoutProduct()));
  EXPECT_TRUE(StoreCheckout::issued(checkoutProduct()));  // kept for later records
  store->emitPurchases({purchase(StorePurchaseStatus::purchased)});
  clock.runUntilIdle();
  EXPECT_EQ(errors.size(), 2u);  // the ended checkout says nothing more
}

TEST_F(StoreCheckoutTest, EndingsOfTheStream) {
  auto store = withCatalogue();
  (void)MyPurch::buy(args());
  clock.runUntilIdle();
  // A pending record is not an ending: nothing is reported and the checkout waits on.
  store->emitPurchases({purchase(StorePurchaseStatus::pending)});
  clock.runUntilIdle();
  EXPECT_TRUE(errors.empty());
  store->emitPurchases({purchase(StorePurchaseStatus::purchased)});
  clock.runUntilIdle();
  // The store reported the purchase as made, but it is not verified here, so the checkout ends
  // with an error and not with success.
  EXPECT_EQ(errors, std::vector<std::string>{tr("server_verification_failed")});
  EXPECT_FALSE(StoreCheckout::inFlight(checkoutProduct()));

  (void)MyPurch::buy(args());
  clock.runUntilIdle();
  store->emitPurchases({purchase(StorePurchaseStatus::canceled)});
  clock.runUntilIdle();
  // A cancellation is reported three ways, by onCanceled, by a refusal of its own kind and by
  // onDone(false), so a caller that acts on all three acts three times.
  EXPECT_EQ(canceled, 1);
  EXPECT_EQ(refusals, std::vector<std::string>{"canceled"});
  EXPECT_EQ(done, std::vector<bool>{false});

  // The store declines to open its purchase window. No record will follow, so the checkout ends
  // here and does not sit out the 300 seconds.
  store->buyAnswer = false;
  (void)MyPurch::buy(args());
  clock.runUntilIdle();
  EXPECT_EQ(refusals.back(), "launch_refused");
  EXPECT_EQ(errors.back(), tr("failure_to_buy_please_try_again"));
  EXPECT_FALSE(StoreCheckout::inFlight(checkoutProduct()));
}

TEST_F(StoreCheckoutTest, ProductAndOfferChecks) {
  auto store = std::make_shared<fake::FakeStoreClient>();
  // No entries are given, so the store is present but knows no product.
  platform.registry.provide<StoreClient>(store);
  (void)MyPurch::buy(args());
  clock.runUntilIdle();
  EXPECT_EQ(errors, std::vector<std::string>{tr("product_not_found_in_store")});

  auto gift = args();
  gift.productId = std::string(kAppId) + ".gift.sub.3months";
  (void)MyPurch::buy(gift);
  auto mode = args();
  mode.autoRenew = true;  // a one-time product bought as a subscription
  (void)MyPurch::buy(mode);
  clock.runUntilIdle();
  EXPECT_EQ(errors.size(), 3u);
  // Both refusals come before the store is reached, as the empty list of buys confirms.
  EXPECT_EQ(errors[1], tr("store_offer_changed"));
  EXPECT_EQ(errors[2], tr("store_offer_changed"));
  EXPECT_TRUE(store->buys.empty());
}

TEST(StoreCheckoutRules, MadeDuringTheCheckoutAndIdentities) {
  const WallTime start{std::chrono::seconds(1'800'000'000)};
  const StoreCheckoutOwner owner{.accountScope = MyAPI::captureAccountRequestScope(),
                                 .storeIdentity = kCheckoutToken,
                                 .startedAt = start};
  // Builds a purchase dated the given time before the checkout began. The rule leaves a margin for
  // earlier dates: 899 seconds pass and 901 do not, which puts the edge at about 15 minutes.
  auto madeBefore = [&owner, &start](std::chrono::seconds before) {
    StorePurchase p;
    p.transactionDateMs =
        std::chrono::duration_cast<std::chrono::milliseconds>((start - before).time_since_epoch())
            .count();
    return StoreCheckout::_madeDuringCheckout(p, owner);
  };
  EXPECT_TRUE(madeBefore(std::chrono::seconds(899)));
  EXPECT_FALSE(madeBefore(std::chrono::seconds(901)));
  // A purchase without a date cannot be shown to belong to this checkout, so it does not count.
  EXPECT_FALSE(StoreCheckout::_madeDuringCheckout(StorePurchase{}, owner));
  // The store's milliseconds at the integer's top name no instant the clock holds.
  StorePurchase farOff;
  farOff.transactionDateMs = std::numeric_limits<int64_t>::max();
  EXPECT_FALSE(StoreCheckout::_madeDuringCheckout(farOff, owner));

  EXPECT_EQ(StoreCheckout::_normalizeStoreIdentity("3F2504E0-4F89-11D3-9A0C-0305E82C3301"),
            kCheckoutToken);
  // Text that is not a UUID keeps its case, as lowering it could make two different identities
  // equal.
  EXPECT_EQ(StoreCheckout::_normalizeStoreIdentity("Invoice|7|S"), "Invoice|7|S");
  // The product decides whether the quantity is passed on: with oneTime's last argument false the
  // 3 is kept, and with its default the same request is brought down to 1.
  const auto param =
      StoreCheckout::purchaseParamFor("id", fake::FakeStoreClient::oneTime("x", "$1", 1, false), 3);
  EXPECT_EQ(param.quantity, 3);
  EXPECT_EQ(StoreCheckout::purchaseParamFor("id", fake::FakeStoreClient::oneTime("x", "$1", 1), 3)
                .quantity,
            1);
}

}  // namespace
}  // namespace quelvo
