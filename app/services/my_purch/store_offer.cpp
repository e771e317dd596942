/*
 * Turns raw store entries into the offers the client lists and buys. Each entry is first checked
 * for shape and reduced to a candidate; the selection then picks one candidate per product id and,
 * from those, one listed subscription per kind and term. Google Play entries carry their own
 * pricing phases, while other stores need a separate JSON record per id for price, period and
 * trial. Discounts and gift plans have stricter lookups of their own. An entry that fits no
 * accepted shape is skipped without an error.
 */
#include "services/my_purch/store_offer.h"

#include <fmt/core.h>

#include <array>
#include <cstdlib>

#include "features/gift/gift_store_products.h"
#include "services/my_purch/my_purch.h"
#include "utils/store_product_mapping.h"

namespace quelvo {

namespace {

constexpr std::string_view kStoreOfferTrialId = "trial-7-days";
constexpr std::array<int, 3> kStoreOfferGiftMonths = {1, 3, 12};

std::string storeOfferText(const std::optional<std::string>& value) {
  return value ? *value : std::string("null");
}

bool storeOfferContains(std::string_view id, std::string_view part) {
  return id.find(part) != std::string_view::npos;
}

// The free first week of a "trial-7-days" offer followed by its paid phase.
bool storeOfferIsTrial(const StoreSubscriptionOffer& offer) {
  if (offer.offerId != kStoreOfferTrialId || offer.pricingPhases.size() != 2) return false;
  const auto& first = offer.pricingPhases.front();
  return first.priceAmountMicros == 0 && first.billingCycleCount == 1 &&
         first.recurrenceMode == StoreRecurrenceMode::finite &&
         (first.billingPeriod == "P7D" || first.billingPeriod == "P1W");
}

bool storeOfferPaidRecurring(const StorePricingPhase& phase) {
  return phase.recurrenceMode == StoreRecurrenceMode::infinite && phase.priceAmountMicros > 0;
}

// The candidate one entry gives, or null when its shape does not fit.
StoreOfferRef storeOfferCandidate(const StoreProductDetails& entry, const StoreDetailsMap& details,
                                  const StoreProductIds& subscriptionIds) {
  auto offer = std::make_shared<StoreOffer>();
  offer->product = entry;
  // An id outside subscriptionIds counts as a one-time product: it keeps the raw price, an empty
  // period and no trial, and none of the checks below apply to it.
  if (!subscriptionIds.contains(entry.id)) {
    offer->price = entry.price;
    return offer;
  }
  if (entry.googlePlay()) {
    const StoreSubscriptionOffer* sub = entry.subscriptionOffer();
    if (!sub || sub->pricingPhases.empty() || sub->installmentPlan) return nullptr;
    const auto& last = sub->pricingPhases.back();
    if (!storeOfferPaidRecurring(last)) return nullptr;
    offer->trial = storeOfferIsTrial(*sub);
    // Without a trial only the plain base plan is taken: no offer id and a single phase. A
    // discount entry with an offer id and two phases is left to monetaryOffer.
    if (!offer->trial && (sub->offerId || sub->pricingPhases.size() != 1)) return nullptr;
    offer->price = last.formattedPrice;
    offer->period = last.billingPeriod;
    return offer;
  }
  auto it = details.find(entry.id);
  if (it == details.end() || !it->second.is_object()) return nullptr;
  const auto& d = it->second;
  const auto price = d.find("price");
  const auto period = d.find("period");
  if (price == d.end() || !price->is_string() || period == d.end() || !period->is_string())
    return nullptr;
  offer->price = price->get<std::string>();
  offer->period = period->get<std::string>();
  const auto eligible = d.find("eligible");
  const auto days = d.find("trialDays");
  // Missing or mistyped trial fields only cost the trial, not the offer: a trialDays of 7.0 or "7"
  // is not held as an integer, so the entry stays as a paid one.
  offer->trial = eligible != d.end() && eligible->is_boolean() && eligible->get<bool>() &&
                 days != d.end() && days->is_number_integer() && days->get<int64_t>() == 7;
  return offer;
}

// Keys of the listing: one offer per kind and term.
struct StoreOfferListKey {
  bool shared;
  int months;
  bool operator<(const StoreOfferListKey& o) const {
    return shared != o.shared ? shared < o.shared : months < o.months;
  }
};

}  // namespace

std::string StoreOffer::fingerprint() const {
  std::string token = "apple";
  // Example off Google Play: "a|$4.99|P1M|false|null|null|apple". On Google Play the offer token
  // tells apart two offers of one id whose price and period agree.
  if (product.googlePlay()) {
    const auto* sub = product.subscriptionOffer();
    token = sub ? sub->offerToken : std::string("null");
  }
  return fmt::format("{}|{}|{}|{}|{}|{}|{}", product.id, price, period, trial ? "true" : "false",
                     storeOfferText(offerId), storeOfferText(next), token);
}

std::optional<std::string> StoreOffer::recurringAmount() const {
  if (const auto* sub = product.subscriptionOffer()) {
    if (sub->pricingPhases.empty()) return std::nullopt;
    const int64_t micros = sub->pricingPhases.back().priceAmountMicros;
    // Negating the smallest int64_t as a signed number would overflow, so the magnitude is
    // computed unsigned. The padding to six digits matters: 4050000 gives 4 and 50000, printed as
    // "4.050000" rather than "4.50000".
    const uint64_t magnitude =
        micros < 0 ? uint64_t(0) - static_cast<uint64_t>(micros) : static_cast<uint64_t>(micros);
    return fmt::format("{}{}.{:06}", micros < 0 ? "-" : "", magnitude / 1000000,
                       magnitude % 1000000);
  }
  return storePriceDecimalText(product.rawPrice);
}

StoreOfferRef StoreOfferMap::get(std::string_view id) const {
  auto it = index_.find(std::string(id));
  return it == index_.end() ? nullptr : it->second;
}

void StoreOfferMap::set(const std::string& id, StoreOfferRef offer) {
  // The reference is copied into emplace, not moved, because the branch for an existing id still
  // needs it.
  auto [it, inserted] = index_.emplace(id, offer);
  if (inserted) {
    keys_.push_back(id);
  } else {
    it->second = std::move(offer);
  }
}

std::vector<StoreOfferRef> StoreOfferMap::values() const {
  std::vector<StoreOfferRef> out;
  out.reserve(keys_.size());
  for (const auto& key : keys_) out.push_back(index_.at(key));
  return out;
}

int StoreOffers::periodMonths(std::string_view period) {
  if (period == "P1M") return 1;
  if (period == "P3M") return 3;
  if (period == "P6M") return 6;
  if (period == "P12M" || period == "P1Y") return 12;
  return 0;
}

// The first pass fills byId and paidById, the second reads byId to build the listing. Entry order
// matters in both, since the first match wins unless a trial replaces a paid offer.
StoreOfferSelection StoreOffers::select(const std::vector<StoreProductDetails>& entries,
                                        const StoreDetailsMap& storeDetails,
                                        const StoreProductIds& subscriptionIds, bool trialAllowed) {
  StoreOfferSelection out;
  for (const auto& entry : entries) {
    StoreOfferRef candidate = storeOfferCandidate(entry, storeDetails, subscriptionIds);
    if (!candidate) continue;
    const std::string& id = entry.id;
    // With trials disallowed the id is tested as well as the candidate, so a trial product goes
    // even when its entry reads as a plain paid plan.
    if (!trialAllowed && (candidate->trial || storeOfferContains(id, ".subscription.trial.") ||
                          storeOfferContains(id, ".shared.sub.trial.")))
      continue;
    if (subscriptionIds.contains(id)) {
      const int months = periodMonths(candidate->period);
      // The store's period and the term of the product id must agree: P3M gives 3 and passes only
      // for an id of 3 months. The test for 0 keeps an unknown period such as P1W from matching an
      // id whose term is also 0.
      if (months == 0 || months != storeProductDurationMonths(id)) continue;
    }
    if (!candidate->trial && !out.paidById.contains(id)) out.paidById.set(id, candidate);
    const StoreOfferRef present = out.byId.get(id);
    // For entries of one id arriving as paid, trial, trial, byId ends with the first trial and
    // paidById with the paid one.
    if (!present || (candidate->trial && !present->trial)) out.byId.set(id, candidate);
  }

  std::vector<StoreOfferRef> oneTime;
  std::vector<StoreOfferListKey> keyOrder;
  std::map<StoreOfferListKey, StoreOfferRef> holders;
  for (const auto& id : out.byId.keys()) {
    const StoreOfferRef offer = out.byId.get(id);
    if (!subscriptionIds.contains(id)) {
      if (!storeOfferContains(id, ".purchase.qty") && !storeOfferContains(id, ".shared.p.q"))
        oneTime.push_back(offer);
      continue;
    }
    if (isStoreTrialProductId(id) && !offer->trial) continue;
    if (storeOfferContains(id, ".subscription.qty") || storeOfferContains(id, ".shared.sub.q"))
      continue;
    const StoreOfferListKey key{isSharedStoreProductId(id), storeProductDurationMonths(id)};
    auto it = holders.find(key);
    if (it == holders.end()) {
      holders.emplace(key, offer);
      keyOrder.push_back(key);
    } else if (offer->trial && !it->second->trial) {
      // The trial takes over the slot of its key, and as keyOrder is untouched the listing
      // position stays that of the paid offer.
      it->second = offer;
    }
  }
  out.offers = std::move(oneTime);
  for (const auto& key : keyOrder) out.offers.push_back(holders.at(key));
  return out;
}

StoreOfferRef StoreOffers::monetaryOffer(const std::vector<StoreProductDetails>& entries,
                                         std::string_view productId, std::string_view basePlanId,
                                         std::string_view offerId) {
  for (const auto& entry : entries) {
    if (!entry.googlePlay() || entry.id != productId) continue;
    const auto* sub = entry.subscriptionOffer();
    if (!sub || sub->basePlanId != basePlanId || sub->offerId != offerId) continue;
    if (sub->installmentPlan || sub->pricingPhases.size() != 2) continue;
    const auto& first = sub->pricingPhases[0];
    const auto& second = sub->pricingPhases[1];
    // A first cycle at 1990000 micros followed by an infinite phase at 4990000 with the same
    // period passes; a free first phase, or one priced at or above the second, does not.
    if (first.recurrenceMode != StoreRecurrenceMode::finite || first.billingCycleCount != 1 ||
        first.priceAmountMicros <= 0 || first.priceAmountMicros >= second.priceAmountMicros ||
        second.recurrenceMode != StoreRecurrenceMode::infinite ||
        first.billingPeriod != second.billingPeriod)
      continue;
    auto offer = std::make_shared<StoreOffer>();
    offer->product = entry;
    offer->price = first.formattedPrice;
    offer->period = first.billingPeriod;
    offer->offerId = std::string(offerId);
    offer->basePlanId = std::string(basePlanId);
    offer->next = second.formattedPrice;
    return offer;
  }
  return nullptr;
}

std::map<std::string, StoreOfferRef> selectGiftSubscriptionStoreOffers(
    const std::vector<StoreProductDetails>& entries, const StoreDetailsMap& giftStoreDetails) {
  std::map<std::string, StoreOfferRef> out;
  for (const auto& entry : entries) {
    int months = 0;
    // The suffix table and kStoreOfferGiftMonths are read by the same index, so they must keep the
    // same order and length: index 1 means 3 months.
    for (size_t i = 0; i < kGiftSubscriptionStoreSuffixes.size(); ++i) {
      if (entry.id == std::string(kAppId) + std::string(kGiftSubscriptionStoreSuffixes[i]))
        months = kStoreOfferGiftMonths[i];
    }
    // Only an accepted entry occupies its id, so a trial entry turned away below does not block a
    // base plan that follows under the same id.
    if (months == 0 || out.count(entry.id)) continue;
    auto offer = std::make_shared<StoreOffer>();
    offer->product = entry;
    if (entry.googlePlay()) {
      const auto* sub = entry.subscriptionOffer();
      if (!sub || sub->offerId || sub->installmentPlan || sub->pricingPhases.size() != 1) continue;
      const auto& phase = sub->pricingPhases.front();
      if (!storeOfferPaidRecurring(phase) ||
          StoreOffers::periodMonths(phase.billingPeriod) != months)
        continue;
      offer->price = phase.formattedPrice;
      offer->period = phase.billingPeriod;
      offer->basePlanId = sub->basePlanId;
    } else {
      auto it = giftStoreDetails.find(entry.id);
      if (it == giftStoreDetails.end() || !it->second.is_object()) continue;
      const auto& d = it->second;
      const auto price = d.find("price");
      const auto period = d.find("period");
      if (price == d.end() || !price->is_string() || period == d.end() || !period->is_string())
        continue;
      if (StoreOffers::periodMonths(period->get<std::string>()) != months) continue;
      const auto days = d.find("trialDays");
      // A trial length other than 0 rules the plan out as a gift; an absent or non-integer value
      // is ignored.
      if (days != d.end() && days->is_number_integer() && days->get<int64_t>() != 0) continue;
      if (entry.rawPrice <= 0) continue;  // a NaN price passes
      offer->price = price->get<std::string>();
      offer->period = period->get<std::string>();
    }
    out.emplace(entry.id, std::move(offer));
  }
  return out;
}

}  // namespace quelvo
