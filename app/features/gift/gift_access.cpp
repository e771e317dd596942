/*
 * Answers whether a gift can be bought and by which route. check reads the install channel, the
 * gift catalogue and the gateway context, resolves the checkout route from them, collects store
 * offers when that route is the store, and lets _availability give the verdict; allowed keeps just
 * its yes or no. A store catalogue that fails to load can still turn the route to the gateway.
 * With storePlatform returning other, the product maps are empty and the store step is skipped.
 */
#include "features/gift/gift_access.h"

#include <exception>

#include "features/gift/gift_api.h"
#include "features/gift/gift_store_products.h"
#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "services/checkout/gateway_checkout_access.h"
#include "services/install_channel.h"
#include "services/my_purch/my_purch.h"
#include "services/my_purch/store_catalog_probe.h"

namespace quelvo {
namespace {

constexpr Logger kGiftAccessLog("GIFT");

// Neither an ordinary subscription, trial, quantity nor shared product.
bool giftAccessPlainProduct(const std::string& id) {
  return !MyPurch::isSubscriptionProduct(id) && !MyPurch::productIdsQuantityTiers().contains(id) &&
         !MyPurch::productIdsSharedSubscription().contains(id) &&
         !MyPurch::productIdsSharedQuantityTiers().contains(id);
}

bool giftAccessUsable(const StoreOfferRef& offer) {
  return offer && !offer->trial && offer->product.rawPrice > 0;
}

// Returned by reference, so the empty map is static; a local one would be gone by the time the
// caller reads it.
const std::map<int64_t, std::string>& giftAccessProducts(const GiftCatalog& catalog,
                                                         StorePlatform platform) {
  static const std::map<int64_t, std::string> none;
  return platform == StorePlatform::play ? catalog.googleProducts : none;
}

const std::map<int64_t, std::string>& giftAccessSubscriptionProducts(const GiftCatalog& catalog,
                                                                     StorePlatform platform) {
  static const std::map<int64_t, std::string> none;
  return platform == StorePlatform::play ? catalog.subscription.googleProducts : none;
}

// Term and suffix share an index: 1, 3 and 12 months take suffixes 0, 1 and 2. For 3 months the id
// is kAppId followed by the second suffix; 6 months gives an empty string.
std::string giftAccessSubscriptionId(int64_t term) {
  for (size_t i = 0; i < 3; ++i) {
    static constexpr int64_t kTerms[] = {1, 3, 12};
    if (kTerms[i] == term)
      return std::string(kAppId) + std::string(kGiftSubscriptionStoreSuffixes[i]);
  }
  return {};
}

}  // namespace

GiftStoreOffers GiftPurchaseAccess::_sellable(const GiftStoreOffers& offers,
                                              const GiftCatalog& catalog,
                                              const std::map<int64_t, std::string>& products) {
  GiftStoreOffers out;
  for (const auto& [term, offer] : offers) {
    bool listed = false;
    for (const GiftTerm& t : catalog.terms) listed = listed || t.termMonths == term;
    const auto product = products.find(term);
    // The id must equal the one the catalogue has for this very term, so a product filed under
    // another term is not sold at the wrong length.
    if (listed && product != products.end() && offer && offer->id() == product->second)
      out[term] = offer;
  }
  return out;
}

GiftPurchaseAvailability GiftPurchaseAccess::_availability(
    const std::optional<GiftCatalog>& catalog, bool storeOffers, CheckoutRoute route) {
  using A = GiftPurchaseAvailability;
  if (!catalog) return A::catalogUnavailable;
  if (!catalog->enabled) return A::disabled;
  // Usable store offers settle it before the route is looked at, so check must drop them when it
  // moves to the gateway.
  if (storeOffers) return A::available;
  if (route == CheckoutRoute::gateway) {
    // Without both a term and a payment method the gateway has nothing to sell: three terms and no
    // method still give catalogUnavailable.
    if (catalog->terms.empty() || catalog->methods.empty()) return A::catalogUnavailable;
    return A::available;
  }
  return A::channelRestricted;
}

Task<GiftPurchaseCheck> GiftPurchaseAccess::check() {
  GiftPurchaseCheck out;
  Task<GatewayAccessContext> contextLoad = GatewayCheckoutAccess::context();
  auto channelRead = InstallChannelService::current();
  const InstallChannel channel = co_await channelRead;
  auto catalogLoad = GiftApi::catalog();
  const auto catalog = co_await catalogLoad;
  GatewayAccessContext context{false, "", false};
  try {
    context = co_await contextLoad;
  } catch (...) {
    // A failure keeps the default context, so the route is still resolved; the cancellation test
    // comes first, so that a cancelled check does not carry on.
    rethrowIfCancelled();
    kGiftAccessLog.info("gateway access unknown: {}", describeCurrentException().logLine());
  }
  const StorePlatform platform = storePlatform();
  out.checkout = resolveCheckoutRoute(channel, context.allowed, platform,
                                      {.storeCatalogFailed = context.storeCatalogFailed});
  if (catalog.isSuccess()) out.catalog = catalog.value();
  out.checkoutCountry = context.checkoutCountry;

  GiftStoreOffers oneTime;
  GiftStoreOffers subscriptions;
  if (out.checkout.route == CheckoutRoute::store && out.catalog && out.catalog->enabled &&
      !giftAccessProducts(*out.catalog, platform).empty()) {
    const GiftCatalog& c = *out.catalog;
    auto probe = StoreCatalogProbe::load();
    const StoreCatalogOutcome outcome = co_await probe;
    GiftStoreOffers found;
    for (const auto& [term, id] : giftAccessProducts(c, platform)) {
      StoreOfferRef offer = MyPurch::offerById(id);
      if (giftAccessUsable(offer) && giftAccessPlainProduct(offer->id())) found[term] = offer;
    }
    oneTime = _sellable(found, c, giftAccessProducts(c, platform));
    const auto& subscriptionProducts = giftAccessSubscriptionProducts(c, platform);
    if (c.subscription.enabled && !subscriptionProducts.empty()) {
      GiftStoreOffers loaded;
      for (const auto& [term, id] : subscriptionProducts) {
        const auto it = MyPurch::giftSubscriptionOffers().find(id);
        if (it == MyPurch::giftSubscriptionOffers().end() || !giftAccessUsable(it->second))
          continue;
        // The id has to match the one built from the term, besides the catalogue match that
        // _sellable makes afterwards.
        if (it->second->id() == giftAccessSubscriptionId(term)) loaded[term] = it->second;
      }
      subscriptions = _sellable(loaded, c, subscriptionProducts);
    }
    // An empty result alone is no sign of a broken store: when the catalogue loaded, it just has
    // no usable product, and nothing is reported.
    if (oneTime.empty() && outcome != StoreCatalogOutcome::loaded) {
      const bool unresponsive = outcome == StoreCatalogOutcome::unresponsive;
      auto report = GatewayCheckoutAccess::reportBrokenStore(unresponsive);
      if ((co_await report).value_or(false)) {
        out.checkout = resolveCheckoutRoute(
            channel, true, platform,
            {.storeCatalogFailed = !unresponsive, .storeUnresponsive = unresponsive});
      }
    }
    // Otherwise a subscription found in the store would make _availability say available although
    // the gateway has no terms or methods.
    if (out.checkout.route == CheckoutRoute::gateway) {
      oneTime.clear();
      subscriptions.clear();
    }
  }
  if (platform == StorePlatform::play) {
    out.googleOffers = oneTime;
    out.googleSubscriptionOffers = subscriptions;
  }
  out.availability =
      _availability(out.catalog, !oneTime.empty() || !subscriptions.empty(), out.checkout.route);
  out.allowed = out.availability == GiftPurchaseAvailability::available;
  co_return out;
}

Task<bool> GiftPurchaseAccess::allowed() {
  auto checking = check();
  const GiftPurchaseCheck answer = co_await checking;
  co_return answer.allowed;
}

}  // namespace quelvo
