#pragma once
// The process-wide store purchase service: the fixed id sets (each built once, in insertion
// order) and their predicates, the catalogue load shared by every caller, and the offers selected
// from it with their look-ups. No store client exists on this desktop, so every load fails at once
// and every look-up finds nothing.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "foundation/test_mode.h"
#include "platform/store_client.h"
#include "services/my_purch/store_offer.h"

namespace quelvo {

// Ids in insertion order with a set for look-ups.
class StoreProductIds {
 public:
  void add(std::string id);
  void addAll(const StoreProductIds& other);
  bool contains(std::string_view id) const;
  const std::vector<std::string>& ids() const { return ids_; }
  size_t size() const { return ids_.size(); }

 private:
  std::vector<std::string> ids_;
  std::unordered_set<std::string> index_;
};

// Why the last load left the catalogue without usable offers.
enum class StoreCatalogFailure { storeUnavailable, queryFailed, noProductsPublished };

// The 8 s availability and 12 s batch limits of a load; off in test mode.
inline TestModeSwitch storeCatalogLimitsSwitch;

// The keys the purchase page shows above its reload control when it has no store products.
std::vector<std::string> emptyStoreCatalogKeys(std::optional<StoreCatalogFailure> failure,
                                               bool payOnSite);

class MyPurch {
 public:
  static const StoreProductIds& productIdsOneTime();
  static const StoreProductIds& productIdsSubscription();
  static const StoreProductIds& productIdsOneTimeTiers();
  static const StoreProductIds& productIdsQuantityTiers();
  static const StoreProductIds& productIdsSharedOneTime();
  static const StoreProductIds& productIdsSharedSubscription();
  static const StoreProductIds& productIdsSharedQuantityTiers();
  static const StoreProductIds& productIdsSharedOneTimeTiers();
  // A new set on every call: subscriptions, their tiers, shared subscriptions, their tiers.
  static StoreProductIds allSubscriptionProductIds();

  static bool isSubscriptionProduct(std::string_view productId);
  static bool isSharedConsumable(std::string_view productId);

  // Telemetry tells shared store products apart through isSharedStoreProductId.
  static void install();

  // The store client: the platform's, or one that fails every call at once with
  // "store_not_available" when none is registered.
  static StoreClient& iap();

  // Catalogue (one load at a time, shared by every caller).
  static Task<void> getPurchases();
  static Task<std::string> storeCountryCode();
  static const StoreProductIds& productIds() { return catalog().productIds; }
  static const std::vector<StoreProductDetails>& allStoreProducts() {
    return catalog().allStoreProducts;
  }
  static std::optional<StoreCatalogFailure> catalogFailure() { return catalog().failure; }
  static bool catalogLoading() { return catalog().load.has_value(); }
  static std::optional<bool> selectedTrialAllowed() { return catalog().selectedTrialAllowed; }
  // Subscribes to the store's purchase updates, once per process (the first call counts as the
  // set-up even when the subscription fails).
  static void initializeRecovery();

  // Offers.
  static const std::vector<StoreOfferRef>& offers() { return catalog().offers; }
  static const std::vector<StoreProductDetails>& productDetailsList() {
    return catalog().productDetailsList;
  }
  static const std::map<std::string, StoreOfferRef>& giftSubscriptionOffers() {
    return catalog().giftSubscriptionOffers;
  }
  static void _selectOffers();
  static std::map<std::string, StoreOfferRef> selectGiftSubscriptionOffers(
      const std::vector<StoreProductDetails>& entries, const StoreDetailsMap& giftStoreDetails);
  static StoreOfferRef promoOffer(std::string_view productId, std::string_view basePlanId,
                                  std::string_view offerId);
  static StoreOfferRef offerById(const std::optional<std::string>& productId);
  // The shared forms raise std::invalid_argument for a term or quantity out of range.
  static StoreOfferRef offerForQuantity(int months, int quantity, bool shared = false);
  static StoreOfferRef offerForOneTime(int months, int quantity, bool shared = false);
  static StoreOfferRef sharedSubscriptionOffer(int months, bool trial);
  static StoreOfferRef standardOfferForDuration(int months, bool shared = false);
  // Shared offers of the trial-preferred map followed by those of the paid map.
  static std::vector<StoreOfferRef> loadedSharedOffers();
  // The loaded offer with the same fingerprint, or null: the offer changed.
  static StoreOfferRef resolveOffer(const StoreOffer& offer);
  static const StoreProductDetails* _productDetailsById(std::string_view productId);
  static bool matchesPurchaseMode(const std::optional<std::string>& productId, bool autoRenew);

  // Tests: an empty catalogue and a process that has set nothing up yet.
  static void resetForTest();

 private:
  struct CatalogState {
    StoreProductIds productIds;
    std::vector<StoreProductDetails> allStoreProducts;
    StoreDetailsMap appleDetails;
    StoreDetailsMap giftAppleDetails;
    std::optional<StoreCatalogFailure> failure;
    std::optional<Task<void>> load;
    uint64_t loadSeq = 0;
    std::optional<bool> selectedTrialAllowed;
    std::vector<StoreOfferRef> offers;
    std::vector<StoreProductDetails> productDetailsList;
    StoreOfferMap offersById;
    StoreOfferMap paidOffersById;
    std::map<std::string, StoreOfferRef> giftSubscriptionOffers;
    bool recoveryInitialized = false;
    bool listening = false;
    Subscription purchaseUpdates;
    Subscription trialPolicy;
    Subscription accountRevision;
  };
  static CatalogState& catalog();
  static Task<void> _loadPurchases();
  static Task<void> _runLoad(uint64_t seq);
  static void _listenToTrialPolicy();
  static void _clearCatalog();
  friend struct MyPurchCatalogSteps;
};

}  // namespace quelvo
