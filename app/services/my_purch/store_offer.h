#pragma once
// Store offers: what the client shows and buys of the store's raw product entries. A Google Play
// subscription arrives as one entry per offer (base plan, free trial, discounts); the selection
// decides which entry stands for each id, which offers are listed, and how a promotional discount
// is found.
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/store_client.h"

namespace quelvo {

class StoreProductIds;

struct StoreOffer {
  StoreProductDetails product;
  std::string price;
  std::string period;  // ISO 8601; empty for one-time products
  bool trial = false;
  std::optional<std::string> offerId;
  std::optional<std::string> basePlanId;
  std::optional<std::string> next;  // the regular price after a promotional phase

  const std::string& id() const { return product.id; }
  // Product id, price, period, trial, offer id, next and the offer token ("apple" off Google
  // Play), joined by "|", absent values as "null".
  std::string fingerprint() const;
  // The last phase's price of a Google Play offer ("4.990000"), else the raw price's text.
  std::optional<std::string> recurringAmount() const;
};
using StoreOfferRef = std::shared_ptr<const StoreOffer>;

// Offers by product id in insertion order; replacing a value keeps its place.
class StoreOfferMap {
 public:
  StoreOfferRef get(std::string_view id) const;
  bool contains(std::string_view id) const { return index_.count(std::string(id)) != 0; }
  void set(const std::string& id, StoreOfferRef offer);
  const std::vector<std::string>& keys() const { return keys_; }
  std::vector<StoreOfferRef> values() const;
  size_t size() const { return keys_.size(); }
  bool empty() const { return keys_.empty(); }

 private:
  std::vector<std::string> keys_;
  std::unordered_map<std::string, StoreOfferRef> index_;
};

// Per product id of a store other than Google Play: "price", "period", "eligible", "trialDays".
using StoreDetailsMap = std::map<std::string, nlohmann::json>;

struct StoreOfferSelection {
  std::vector<StoreOfferRef> offers;
  StoreOfferMap byId;      // trial preferred
  StoreOfferMap paidById;  // the first paid offer of each id
};

class StoreOffers {
 public:
  static StoreOfferSelection select(const std::vector<StoreProductDetails>& entries,
                                    const StoreDetailsMap& storeDetails,
                                    const StoreProductIds& subscriptionIds, bool trialAllowed);
  // The promotional discount: one paid phase for one cycle below the regular phase after it.
  static StoreOfferRef monetaryOffer(const std::vector<StoreProductDetails>& entries,
                                     std::string_view productId, std::string_view basePlanId,
                                     std::string_view offerId);
  // "P1M" 1, "P3M" 3, "P6M" 6, "P12M" and "P1Y" 12, anything else 0.
  static int periodMonths(std::string_view period);
};

// The gift subscription offers by id: base plans of one infinite phase of the gift's term.
std::map<std::string, StoreOfferRef> selectGiftSubscriptionStoreOffers(
    const std::vector<StoreProductDetails>& entries, const StoreDetailsMap& giftStoreDetails);

}  // namespace quelvo
