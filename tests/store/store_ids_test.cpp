// The store product ids: the fixed sets in their order, the readers, the builders and their
// refusals, the predicates and the gift ids.
#include <gtest/gtest.h>

#include "features/gift/gift_store_products.h"
#include "foundation/app_id.h"
#include "services/my_purch/my_purch.h"
#include "utils/store_product_mapping.h"

namespace quelvo {
namespace {

// The suffix carries its own leading dot, because nothing is put between it and kAppId:
// id(".premium") is kAppId followed by ".premium".
std::string id(const std::string& suffix) { return std::string(kAppId) + suffix; }

TEST(StoreProductIds, TheFixedSetsHoldTheirIdsInOrder) {
  // The plain sets pair four terms with their ids. A tier set has 76 entries because each of the
  // four terms has the quantities 2 to 20, which is 4 x 19; quantity 1 belongs to the plain id and
  // has no tier.
  EXPECT_EQ(MyPurch::productIdsOneTime().size(), 4u);
  EXPECT_EQ(MyPurch::productIdsSubscription().size(), 8u);
  EXPECT_EQ(MyPurch::productIdsOneTimeTiers().size(), 76u);
  EXPECT_EQ(MyPurch::productIdsQuantityTiers().size(), 76u);
  EXPECT_EQ(MyPurch::productIdsSharedOneTime().size(), 4u);
  EXPECT_EQ(MyPurch::productIdsSharedSubscription().size(), 8u);
  EXPECT_EQ(MyPurch::productIdsSharedQuantityTiers().size(), 76u);
  EXPECT_EQ(MyPurch::productIdsSharedOneTimeTiers().size(), 76u);
  const auto all = MyPurch::allSubscriptionProductIds();
  // 168 is 8 + 76 + 8 + 76: the plain and tiered subscriptions of both families. One-time sets add
  // nothing here.
  EXPECT_EQ(all.size(), 168u);
  EXPECT_EQ(all.ids().front(), id(".subscription.month"));
  // The two eight-entry sets are ordered differently. Here the month trial sits at index 4, while
  // in the shared set it sits at index 1, so an index from one set must not be used in the other.
  EXPECT_EQ(MyPurch::productIdsSubscription().ids()[4], id(".subscription.trial.month"));
  EXPECT_EQ(MyPurch::productIdsSharedSubscription().ids()[1], id(".shared.sub.trial.month"));
  // Quantity runs fastest within a term: indexes 0 to 18 are month with quantities 2 to 20, so
  // index 19 starts 3months at quantity 2 again.
  EXPECT_EQ(MyPurch::productIdsQuantityTiers().ids()[0], id(".subscription.qty2.month"));
  EXPECT_EQ(MyPurch::productIdsQuantityTiers().ids()[19], id(".subscription.qty2.3months"));
  EXPECT_EQ(MyPurch::productIdsSharedOneTimeTiers().ids().back(), id(".shared.p.q20.12months"));

  EXPECT_TRUE(MyPurch::isSubscriptionProduct(id(".shared.sub.q20.12months")));
  // A gift subscription is not in the subscription sets, although its id contains ".sub.".
  EXPECT_FALSE(MyPurch::isSubscriptionProduct(id(".gift.sub.1month")));
  EXPECT_FALSE(MyPurch::isSubscriptionProduct(id(".purchase.month")));
  EXPECT_TRUE(MyPurch::isSharedConsumable(id(".shared.p.q7.12months")));
  EXPECT_FALSE(MyPurch::isSharedConsumable(id(".shared.sub.month")));
}

TEST(StoreProductIds, ReadersTermAndQuantity) {
  // Each row is an id, its months and its quantity. A quantity beyond 20 reads as 1, as qty21
  // shows, and ".purchase.qty4" reads as 1 too, while the shared one-time ".p.q7" gives 7. An id
  // without a term, the empty one included, gives 0 months but still quantity 1.
  const std::tuple<std::string, int, int> cases[] = {
      {id(".shared.sub.trial.6months"), 6, 1},
      {id(".shared.p.q7.12months"), 12, 7},
      {id(".gift.1month.q1"), 1, 1},
      {id(".subscription.12m"), 12, 1},
      {id(".subscription.qty20.3months"), 3, 20},
      {id(".subscription.qty21.month"), 1, 1},
      {id(".purchase.qty4.12months"), 12, 1},
      {id(".shared.sub.q5.month"), 1, 5},
      {id(".purchase.month"), 1, 1},
      {id(".premium"), 0, 1},
      {"", 0, 1},
  };
  for (const auto& [product, months, quantity] : cases) {
    EXPECT_EQ(storeProductDurationMonths(product), months) << product;
    EXPECT_EQ(storeProductQuantity(product), quantity) << product;
  }
}

TEST(StoreProductIds, BuildersAndTheirRefusals) {
  // Out-of-range input is brought into range here instead of being refused: quantity 50 becomes
  // 20, and on the next line the unsold term of 2 months becomes one month.
  EXPECT_EQ(storeProductIdForQuantity(3, 50), id(".subscription.qty20.3months"));
  EXPECT_EQ(storeProductIdForQuantity(2, 1), id(".subscription.month"));
  // With false the quantity 4 is dropped and the plain term id comes back; with true the same call
  // yields the qty4 tier.
  EXPECT_EQ(storeOneTimeProductId(12, false, 4), id(".purchase.12months"));
  EXPECT_EQ(storeOneTimeProductId(12, true, 4), id(".purchase.qty4.12months"));
  // Quantity 1 gives the plain ".shared.purchase" id whichever flag is passed. From quantity 2 on,
  // the id changes to the short ".shared.p.qN" form.
  EXPECT_EQ(*sharedOneTimeProductId(6, true, 1), id(".shared.purchase.6months"));
  EXPECT_EQ(*sharedOneTimeProductId(6, false, 1), id(".shared.purchase.6months"));
  EXPECT_EQ(*sharedOneTimeProductId(12, true, 7), id(".shared.p.q7.12months"));
  EXPECT_EQ(*sharedSubscriptionProductId(12, 20), id(".shared.sub.q20.12months"));
  EXPECT_EQ(*sharedTrialProductId(3), id(".shared.sub.trial.3months"));

  // The shared builder returns an error where storeOneTimeProductId falls back to the plain id.
  // The ASSERT ends the test before error() is read on a result that holds a value.
  const auto apple = sharedOneTimeProductId(6, false, 3);
  ASSERT_FALSE(apple.ok());
  EXPECT_NE(apple.error().message.find("quantity"), std::string::npos);
  EXPECT_NE(apple.error().message.find("Apple Shared consumable packages have no approved SKU"),
            std::string::npos);
  const auto period = sharedSubscriptionProductId(2);
  ASSERT_FALSE(period.ok());
  EXPECT_NE(period.error().message.find("Unsupported Shared period"), std::string::npos);
  EXPECT_NE(period.error().message.find("months"), std::string::npos);
  // The quantity is refused before the term is looked at.
  const auto many = sharedSubscriptionProductId(2, 21);
  ASSERT_FALSE(many.ok());
  EXPECT_NE(many.error().message.find("Shared quantity must be 1..20: 21"), std::string::npos);
  EXPECT_FALSE(sharedVpnStoreProductId(5).ok());
}

TEST(StoreProductIds, PredicatesAndGiftIds) {
  // Tiers start at 2, so q1 is refused just as q21 is; a single shared product goes by its plain
  // id.
  EXPECT_FALSE(isSharedStoreProductId(id(".shared.p.q1.month")));
  EXPECT_FALSE(isSharedStoreProductId(id(".shared.p.q21.month")));
  EXPECT_TRUE(isSharedStoreProductId(id(".shared.sub.q20.12months")));
  EXPECT_TRUE(isSharedStoreProductId(id(".shared.sub.trial.month")));
  // The app id must match from the first character and with real dots. These two ids would get
  // through a search for the id anywhere in the text, or a pattern whose dots match any character.
  EXPECT_FALSE(isSharedStoreProductId("xcom.quelvovpn.desktop.shared.sub.month"));
  EXPECT_FALSE(isSharedStoreProductId("comXquelvovpnXdesktop.shared.sub.month"));
  EXPECT_TRUE(isSharedVpnStoreProductId(id(".shared.purchase.3months")));
  EXPECT_FALSE(isSharedVpnStoreProductId(id(".shared.sub.3months")));
  EXPECT_TRUE(isStoreSubscriptionTierId(id(".shared.sub.q3.month")));
  EXPECT_TRUE(isStoreTrialProductId(id(".subscription.trial.month")));
  EXPECT_FALSE(isStoreTrialProductId(id(".subscription.month")));

  // One-time gifts end in ".q1" and gift subscriptions carry ".sub.". Each id is put to both
  // predicates, so that neither kind is taken for the other.
  for (const char* suffix : {".gift.1month.q1", ".gift.3months.q1", ".gift.12months.q1"}) {
    EXPECT_TRUE(isGiftStoreProduct(id(suffix)));
    EXPECT_FALSE(isGiftSubscriptionStoreProduct(id(suffix)));
  }
  for (const char* suffix : {".gift.sub.1month", ".gift.sub.3months", ".gift.sub.12months"}) {
    EXPECT_TRUE(isGiftSubscriptionStoreProduct(id(suffix)));
    EXPECT_FALSE(isGiftStoreProduct(id(suffix)));
  }
  EXPECT_FALSE(isGiftStoreProduct(kAppId));
  EXPECT_FALSE(isGiftSubscriptionStoreProduct(kAppId));
  // Six months is a term of the ordinary products but not of gifts, which come in 1, 3 and 12
  // months.
  EXPECT_FALSE(isGiftStoreProduct(id(".gift.6months.q1")));
}

}  // namespace
}  // namespace quelvo
