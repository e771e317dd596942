/*
 * Simulates an in-app-purchase store whose answers, delays and failures come from public fields
 * set by a test. Product queries filter the entries by id, and purchase calls log what they were
 * given. Buying does not itself produce a purchase update: updates reach listeners through
 * emitPurchases, called by the test or by restorePurchases. The static builders at the end
 * assemble entries, with offers made of pricing phases and products made of offers.
 */
#include "fake/fake_store_client.h"

#include <fmt/core.h>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace quelvo::fake {

namespace {

// Formats micros as dollars and two-digit cents, cutting off anything below a cent: 4990000 gives
// 4 and 990000 / 10000 = 99, so "$4.99", and 4995000 gives the same text.
std::string fakeStorePrice(int64_t micros) {
  return fmt::format("${}.{:02}", micros / 1000000, (micros % 1000000) / 10000);
}

}  // namespace

void FakeStoreClient::emitPurchases(std::vector<StorePurchase> purchases) {
  // The copy keeps the loop valid when a listener subscribes or cancels from inside its callback.
  auto listeners = listeners_;
  for (auto& [id, l] : listeners) l.onPurchases(purchases);
}

void FakeStoreClient::emitStreamError(std::exception_ptr error) {
  auto listeners = listeners_;
  for (auto& [id, l] : listeners) l.onError(error);
}

Task<bool> FakeStoreClient::isAvailable() {
  if (silentAvailability) {
    // The completer is kept in silent_ and not completed, which leaves the returned future
    // pending.
    silent_.emplace_back();
    return silent_.back().future();
  }
  return readyTask(available);
}

Task<StoreProductQuery> FakeStoreClient::queryProductDetails(std::vector<std::string> ids) {
  queries.push_back(ids);
  // Counted before the sleep, so queries overlapping during queryDelay show up in the maximum: two
  // at once make it 2.
  maxInFlight = std::max(maxInFlight, ++inFlight);
  co_await sleep(queryDelay);
  // Lowered before anything below can throw, so a scripted failure does not leave the count too
  // high.
  --inFlight;
  for (const auto& id : ids) {
    auto it = raiseFor.find(id);
    // Failures are tallied per id across queries, and a throw charges only the first id that still
    // has some left. With raiseFor a=1 and b=1, the batch {a, b} raises for a, then for b, and
    // answers on the third query.
    if (it != raiseFor.end() && raised_[id] < it->second) {
      ++raised_[id];
      throw StoreClientError(StoreError{"fake_store", "network", "scripted failure", ""});
    }
  }
  StoreProductQuery answer;
  const std::set<std::string> asked(ids.begin(), ids.end());
  std::set<std::string> found;
  // Found products follow the store's order, and entries sharing an id, such as several offers of
  // one subscription, are all returned. Missing ids follow the order of the request, repeats
  // included.
  for (const auto& entry : entries) {
    if (!asked.count(entry.id)) continue;
    answer.found.push_back(entry);
    found.insert(entry.id);
  }
  for (const auto& id : ids) {
    if (!found.count(id)) answer.notFound.push_back(id);
    auto error = errorFor.find(id);
    // When several ids have errors, the first in request order wins; the products found are still
    // returned with it.
    if (error != errorFor.end() && !answer.error) answer.error = error->second;
  }
  co_return answer;
}

Subscription FakeStoreClient::listenToPurchaseUpdates(
    std::function<void(std::vector<StorePurchase>)> onPurchases,
    std::function<void(std::exception_ptr)> onError) {
  if (failSubscribe)
    throw StoreClientError(StoreError{"fake_store", "stream", "scripted failure", ""});
  // Counts successful subscriptions over time and does not drop when one ends; listening() tells
  // whether any is active now.
  ++subscriptions;
  const int id = ++nextListener_;
  listeners_[id] = Listener{std::move(onPurchases), std::move(onError)};
  return Subscription([this, id] { listeners_.erase(id); });
}

Task<bool> FakeStoreClient::buyConsumable(StorePurchaseParam param) {
  // Logged before the scripted failure, so a failed attempt also appears in buys. Non-consumable
  // purchases are forwarded here and land in the same list.
  buys.push_back(std::move(param));
  if (failBuy) throw StoreClientError(StoreError{"fake_store", "buy", "scripted failure", ""});
  co_return buyAnswer;
}

Task<bool> FakeStoreClient::buyNonConsumable(StorePurchaseParam param) {
  return buyConsumable(std::move(param));
}

Task<void> FakeStoreClient::completePurchase(StorePurchase purchase) {
  completed.push_back(std::move(purchase));
  return readyTask();
}

Task<void> FakeStoreClient::restorePurchases(std::optional<std::string>) {
  ++restores;
  // Listeners are called before the task is returned. An empty restoreAnswer emits nothing, not an
  // empty list.
  if (!restoreAnswer.empty()) emitPurchases(restoreAnswer);
  return readyTask();
}

Task<void> FakeStoreClient::consumePurchase(StorePurchase purchase) {
  consumed.push_back(std::move(purchase));
  return readyTask();
}

Task<std::string> FakeStoreClient::countryCode() {
  if (!country) throw StoreClientError(StoreError{"fake_store", "country", "no storefront", ""});
  co_return *country;
}

Task<void> FakeStoreClient::presentCodeRedemptionSheet() {
  ++redemptionSheets;
  return readyTask();
}

StoreProductDetails FakeStoreClient::oneTime(std::string id, std::string price, double rawPrice,
                                             bool googlePlay) {
  StoreProductDetails entry;
  // Copied before the next line moves id away.
  entry.title = id;
  entry.id = std::move(id);
  entry.price = std::move(price);
  entry.rawPrice = rawPrice;
  entry.currencyCode = "USD";
  if (googlePlay) {
    auto product = std::make_shared<StorePlayProduct>();
    product->productId = entry.id;
    entry.playProduct = std::move(product);
  }
  return entry;
}

StorePricingPhase FakeStoreClient::phase(std::string period, int64_t micros,
                                         StoreRecurrenceMode mode, int cycles) {
  StorePricingPhase p;
  p.billingPeriod = std::move(period);
  p.priceAmountMicros = micros;
  // A zero price reads "Free" instead of "$0.00".
  p.formattedPrice = micros == 0 ? "Free" : fakeStorePrice(micros);
  p.currencyCode = "USD";
  p.recurrenceMode = mode;
  p.billingCycleCount = cycles;
  return p;
}

StoreSubscriptionOffer FakeStoreClient::basePlan(std::string period, int64_t micros,
                                                 std::string basePlanId) {
  StoreSubscriptionOffer offer;
  offer.basePlanId = std::move(basePlanId);
  // Must be built before period is moved into the phase. With the plan "base" and period "P1M" the
  // token is "token-base-P1M".
  offer.offerToken = "token-" + offer.basePlanId + "-" + period;
  offer.pricingPhases = {phase(std::move(period), micros)};
  return offer;
}

StoreSubscriptionOffer FakeStoreClient::weekTrial(std::string period, int64_t micros,
                                                  std::string basePlanId) {
  StoreSubscriptionOffer offer = basePlan(std::move(period), micros, std::move(basePlanId));
  offer.offerId = "trial-7-days";
  offer.offerToken += "-trial";
  // The free week goes in front, so the paid phase stays last, where playSubscription looks for
  // the price.
  offer.pricingPhases.insert(offer.pricingPhases.begin(),
                             phase("P7D", 0, StoreRecurrenceMode::finite, 1));
  return offer;
}

std::vector<StoreProductDetails> FakeStoreClient::playSubscription(
    std::string id, std::vector<StoreSubscriptionOffer> offers) {
  // One product is shared by the entries of its offers, and offerIndex tells which offer an entry
  // stands for.
  auto product = std::make_shared<StorePlayProduct>();
  product->productId = id;
  product->subscriptionOffers = std::move(offers);
  std::vector<StoreProductDetails> out;
  for (size_t i = 0; i < product->subscriptionOffers.size(); ++i) {
    // Each offer needs at least one phase, as back() on an empty list is undefined. The last phase
    // sets the price, so a trial followed by 4990000 micros is listed at 4.99, not as free.
    const auto& last = product->subscriptionOffers[i].pricingPhases.back();
    StoreProductDetails entry;
    entry.id = id;
    entry.title = id;
    entry.price = last.formattedPrice;
    entry.rawPrice = static_cast<double>(last.priceAmountMicros) / 1e6;
    entry.currencyCode = "USD";
    entry.playProduct = product;
    entry.offerIndex = i;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace quelvo::fake
