/*
 * Builds the store product id sets from the app id, a prefix and a term token, and answers
 * membership questions about them. The fixed sets are function-local statics built on first use,
 * so the references handed out stay valid. allSubscriptionProductIds joins four of them into a new
 * set, while isSubscriptionProduct asks the same four directly, so a set added to one belongs in
 * the other too.
 */
#include "services/my_purch/my_purch.h"

#include <array>

#include "foundation/app_id.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "utils/store_product_mapping.h"

namespace quelvo {

namespace {

constexpr std::array<int, 4> kStoreTermMonths = {1, 3, 6, 12};

std::string myPurchId(const std::string& suffix) { return std::string(kAppId) + suffix; }

// For each term, prefix + N + "." + term, N 2..20.
StoreProductIds myPurchTiers(const std::string& prefix) {
  StoreProductIds out;
  for (const int months : kStoreTermMonths) {
    // With prefix ".purchase.qty", the 1-month term and n = 2 this adds kAppId + ".purchase.qty2."
    // + storeTermToken(1). 19 quantities for each of 4 terms make 76 additions.
    for (int n = 2; n <= 20; ++n)
      out.add(myPurchId(prefix + std::to_string(n) + "." + storeTermToken(months)));
  }
  return out;
}

StoreProductIds myPurchTerms(std::initializer_list<const char*> prefixes) {
  StoreProductIds out;
  // All terms of one prefix come before the next prefix, and this order is kept in ids().
  for (const char* prefix : prefixes) {
    for (const int months : kStoreTermMonths)
      out.add(myPurchId(std::string(prefix) + storeTermToken(months)));
  }
  return out;
}

}  // namespace

void StoreProductIds::add(std::string id) {
  // insert copies the id, so it can still be moved into ids_ below. A duplicate is dropped and the
  // first one keeps its place.
  if (!index_.insert(id).second) return;
  ids_.push_back(std::move(id));
}

void StoreProductIds::addAll(const StoreProductIds& other) {
  for (const auto& id : other.ids()) add(id);
}

bool StoreProductIds::contains(std::string_view id) const {
  return index_.count(std::string(id)) > 0;
}

const StoreProductIds& MyPurch::productIdsOneTime() {
  static const StoreProductIds ids = myPurchTerms({".purchase."});
  return ids;
}

const StoreProductIds& MyPurch::productIdsSubscription() {
  static const StoreProductIds ids = myPurchTerms({".subscription.", ".subscription.trial."});
  return ids;
}

const StoreProductIds& MyPurch::productIdsOneTimeTiers() {
  static const StoreProductIds ids = myPurchTiers(".purchase.qty");
  return ids;
}

const StoreProductIds& MyPurch::productIdsQuantityTiers() {
  static const StoreProductIds ids = [] {
    StoreProductIds out;
    for (const int months : kStoreTermMonths) {
      // These ids come from storeProductIdForQuantity, not from a prefix passed to myPurchTiers.
      for (int n = 2; n <= 20; ++n) out.add(storeProductIdForQuantity(months, n));
    }
    return out;
  }();
  return ids;
}

const StoreProductIds& MyPurch::productIdsSharedOneTime() {
  static const StoreProductIds ids = myPurchTerms({".shared.purchase."});
  return ids;
}

const StoreProductIds& MyPurch::productIdsSharedSubscription() {
  static const StoreProductIds ids = [] {
    StoreProductIds out;
    // Unlike in productIdsSubscription, the trial id follows its plain counterpart within each
    // term.
    for (const int months : kStoreTermMonths) {
      out.add(myPurchId(".shared.sub." + storeTermToken(months)));
      out.add(myPurchId(".shared.sub.trial." + storeTermToken(months)));
    }
    return out;
  }();
  return ids;
}

const StoreProductIds& MyPurch::productIdsSharedQuantityTiers() {
  static const StoreProductIds ids = myPurchTiers(".shared.sub.q");
  return ids;
}

const StoreProductIds& MyPurch::productIdsSharedOneTimeTiers() {
  static const StoreProductIds ids = myPurchTiers(".shared.p.q");
  return ids;
}

StoreProductIds MyPurch::allSubscriptionProductIds() {
  StoreProductIds out;
  out.addAll(productIdsSubscription());
  out.addAll(productIdsQuantityTiers());
  out.addAll(productIdsSharedSubscription());
  out.addAll(productIdsSharedQuantityTiers());
  return out;
}

bool MyPurch::isSubscriptionProduct(std::string_view id) {
  return productIdsSubscription().contains(id) || productIdsQuantityTiers().contains(id) ||
         productIdsSharedSubscription().contains(id) ||
         productIdsSharedQuantityTiers().contains(id);
}

bool MyPurch::isSharedConsumable(std::string_view id) {
  return productIdsSharedOneTime().contains(id) || productIdsSharedOneTimeTiers().contains(id);
}

void MyPurch::install() {
  TrialOfferAnalytics::setSharedProductTest(
      [](const std::string& productId) { return isSharedStoreProductId(productId); });
}

}  // namespace quelvo
