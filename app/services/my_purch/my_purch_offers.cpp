// MyPurch's offers: the selection over the received entries and the look-ups every purchasing
// page uses. Look-ups read the current state and never start a load.
#include <stdexcept>
#include <string>
#include <utility>

#include "features/gift/gift_store_products.h"
#include "services/checkout/trial_at_checkout.h"
#include "services/my_purch/my_purch.h"
#include "utils/store_product_mapping.h"

namespace quelvo {

namespace {

// Unwraps a product id that may have been refused. A refusal becomes std::invalid_argument
// carrying its message, so the look-ups below throw for a shared plan that has no id instead of
// returning null.
std::string myPurchOffersId(Result<std::string> id) {
  if (!id.ok()) throw std::invalid_argument(id.error().message);
  return std::move(id).value();
}

}  // namespace

std::map<std::string, StoreOfferRef> MyPurch::selectGiftSubscriptionOffers(
    const std::vector<StoreProductDetails>& entries, const StoreDetailsMap& giftStoreDetails) {
  return selectGiftSubscriptionStoreOffers(entries, giftStoreDetails);
}

// Rebuilds every selected view from allStoreProducts, so it has to run again when the entries, the
// store details or the trial permission change. The permission is read once and stored as
// selectedTrialAllowed, which records what this selection was made under.
void MyPurch::_selectOffers() {
  auto& c = catalog();
  const bool allowed = TrialAtCheckout::allowed();
  c.giftSubscriptionOffers = selectGiftSubscriptionOffers(c.allStoreProducts, c.giftAppleDetails);
  // Gift subscriptions were selected into their own map above, so they are left out here and
  // cannot turn up among the ordinary offers.
  std::vector<StoreProductDetails> entries;
  for (const auto& entry : c.allStoreProducts) {
    if (!isGiftSubscriptionStoreProduct(entry.id)) entries.push_back(entry);
  }
  StoreOfferSelection selection =
      StoreOffers::select(entries, c.appleDetails, allSubscriptionProductIds(), allowed);
  c.selectedTrialAllowed = allowed;
  c.offers.clear();
  c.productDetailsList.clear();
  for (const auto& offer : selection.offers) {
    // Other gift products stay out of the offers list but keep their details in
    // productDetailsList, where _productDetailsById can still find them.
    if (!isGiftStoreProduct(offer->id())) c.offers.push_back(offer);
    c.productDetailsList.push_back(offer->product);
  }
  c.offersById = std::move(selection.byId);
  c.paidOffersById = std::move(selection.paidById);
}

// Searches all received entries, not the selection, so it can find an offer that the selection
// passed over.
StoreOfferRef MyPurch::promoOffer(std::string_view productId, std::string_view basePlanId,
                                  std::string_view offerId) {
  return StoreOffers::monetaryOffer(catalog().allStoreProducts, productId, basePlanId, offerId);
}

StoreOfferRef MyPurch::offerById(const std::optional<std::string>& productId) {
  return productId ? catalog().offersById.get(*productId) : nullptr;
}

// A combination that was not loaded gives null, while a shared combination that has no product id
// throws.
StoreOfferRef MyPurch::offerForQuantity(int months, int quantity, bool shared) {
  const std::string id = shared ? myPurchOffersId(sharedSubscriptionProductId(months, quantity))
                                : storeProductIdForQuantity(months, quantity);
  return catalog().offersById.get(id);
}

StoreOfferRef MyPurch::offerForOneTime(int months, int quantity, bool shared) {
  const std::string id = shared ? myPurchOffersId(sharedOneTimeProductId(months, true, quantity))
                                : storeOneTimeProductId(months, true, quantity);
  return catalog().offersById.get(id);
}

StoreOfferRef MyPurch::sharedSubscriptionOffer(int months, bool trial) {
  // Both ids are built before trial is looked at, so a month count that either id function refuses
  // throws even when no trial is asked for.
  const std::string trialId = myPurchOffersId(sharedTrialProductId(months));
  const std::string paidId = myPurchOffersId(sharedSubscriptionProductId(months, 1));
  const auto& c = catalog();
  if (trial) {
    // The trial product goes first, then the paid product, and either counts only if its selected
    // offer really is a trial. If neither is, the caller gets the paid offer, so a caller that
    // asked for a trial must check the result's trial flag.
    for (const auto* id : {&trialId, &paidId}) {
      StoreOfferRef offer = c.offersById.get(*id);
      if (offer && offer->trial) return offer;
    }
  }
  return c.paidOffersById.get(paidId);
}

StoreOfferRef MyPurch::standardOfferForDuration(int months, bool shared) {
  const auto& ids = shared ? productIdsSharedSubscription() : productIdsSubscription();
  for (const auto& id : ids.ids()) {
    // Ids are tried in list order. One with the right duration but no loaded paid offer is passed
    // over, so a later id of the same duration can still answer.
    if (isStoreTrialProductId(id) || storeProductDurationMonths(id) != months) continue;
    if (StoreOfferRef offer = catalog().paidOffersById.get(id)) return offer;
  }
  return nullptr;
}

std::vector<StoreOfferRef> MyPurch::loadedSharedOffers() {
  std::vector<StoreOfferRef> out;
  // The maps are joined without removing duplicates: an offer held in both appears twice, first
  // from offersById.
  for (const auto* map : {&catalog().offersById, &catalog().paidOffersById}) {
    for (const auto& offer : map->values()) {
      if (isSharedStoreProductId(offer->id())) out.push_back(offer);
    }
  }
  return out;
}

// Finds the loaded counterpart of an offer the caller has kept, perhaps since before a reload. The
// loaded object is returned only if its fingerprint equals the caller's, so an offer whose
// fingerprint has changed gives null.
StoreOfferRef MyPurch::resolveOffer(const StoreOffer& offer) {
  const auto& c = catalog();
  const std::string fingerprint = offer.fingerprint();
  auto same = [&fingerprint](StoreOfferRef loaded) {
    return loaded && loaded->fingerprint() == fingerprint ? loaded : nullptr;
  };
  if (isGiftSubscriptionStoreProduct(offer.id())) {
    auto it = c.giftSubscriptionOffers.find(offer.id());
    return it == c.giftSubscriptionOffers.end() ? nullptr : same(it->second);
  }
  // Without an offer id, the trial flag picks the map: the same product id can lead to a trial
  // offer in one and a paid offer in the other.
  if (!offer.offerId)
    return same(offer.trial ? c.offersById.get(offer.id()) : c.paidOffersById.get(offer.id()));
  if (!offer.basePlanId) return nullptr;
  return same(promoOffer(offer.id(), *offer.basePlanId, *offer.offerId));
}

// The pointer leads into catalogue state that _selectOffers clears and refills, so copy the
// details before anything can select again, as StoreCheckout::buy does.
const StoreProductDetails* MyPurch::_productDetailsById(std::string_view productId) {
  const auto& c = catalog();
  if (StoreOfferRef offer = c.offersById.get(productId)) return &offer->product;
  for (const auto& entry : c.productDetailsList) {
    if (entry.id == productId) return &entry;
  }
  return nullptr;
}

bool MyPurch::matchesPurchaseMode(const std::optional<std::string>& productId, bool autoRenew) {
  if (!productId) return false;
  if (autoRenew) return isSubscriptionProduct(*productId);
  // One-time ids are spread over two lists and the shared consumables; a match in one of them is
  // enough.
  return productIdsOneTime().contains(*productId) ||
         productIdsOneTimeTiers().contains(*productId) || isSharedConsumable(*productId);
}

}  // namespace quelvo
