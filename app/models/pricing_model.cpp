#include "models/pricing_model.h"

#include <algorithm>
#include <cassert>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "models/catalog_json.h"

namespace quelvo {
namespace {

namespace pricingModelRj = record_json;

// The flag maps of a quote: anything but an object is empty, never an error.
std::map<std::string, bool> flags(const RecordJson* value) {
  std::map<std::string, bool> out;
  if (value == nullptr || !value->is_object()) return out;
  for (const auto& [key, flag] : value->items()) out[key] = pricingModelRj::trueOnly(&flag);
  return out;
}

RecordJson flagsJson(const std::map<std::string, bool>& map) {
  RecordJson out = RecordJson::object();
  for (const auto& [key, flag] : map) out[key] = flag;
  return out;
}

}  // namespace

SharedVpnQuote SharedVpnQuote::fromJson(const RecordJson& object) {
  SharedVpnQuote q;
  q.price = pricingModelRj::text(pricingModelRj::member(object, "price"));
  q.currency = pricingModelRj::text(pricingModelRj::member(object, "currency"));
  q.available = pricingModelRj::trueOnly(pricingModelRj::member(object, "available"));
  q.autoRenewAvailable =
      pricingModelRj::trueOnly(pricingModelRj::member(object, "auto_renew_available"));
  q.maxClients = catalog_json::wholeNumber(pricingModelRj::member(object, "max_clients"), 10);
  if (const auto* ids = catalog_json::objectOrNone(object, "store_product_ids")) {
    for (const auto& [key, value] : ids->items())
      q.storeProductIds[key] = pricingModelRj::text(&value);
  }
  if (const auto* map = catalog_json::objectOrNone(object, "store_available_by_platform")) {
    for (const auto& [key, value] : map->items())
      q.storeAvailableByPlatform[key] = pricingModelRj::trueOnly(&value);
  }
  q.trialAvailable = pricingModelRj::trueOnly(pricingModelRj::member(object, "trial_available"));
  q.maxQuantity = std::clamp<int64_t>(
      catalog_json::wholeNumber(pricingModelRj::member(object, "max_quantity"), 1), 1, 20);
  q.storeSubscriptionAvailableByPlatform =
      flags(pricingModelRj::member(object, "store_subscription_available_by_platform"));
  q.storeQuantityAvailableByPlatform =
      flags(pricingModelRj::member(object, "store_quantity_available_by_platform"));
  return q;
}

RecordJson SharedVpnQuote::toJson() const {
  RecordJson out = RecordJson::object();
  out["price"] = price;
  out["currency"] = currency;
  out["available"] = available;
  out["auto_renew_available"] = autoRenewAvailable;
  out["max_clients"] = maxClients;
  RecordJson ids = RecordJson::object();
  for (const auto& [key, value] : storeProductIds) ids[key] = value;
  out["store_product_ids"] = std::move(ids);
  out["store_available_by_platform"] = flagsJson(storeAvailableByPlatform);
  out["trial_available"] = trialAvailable;
  out["max_quantity"] = maxQuantity;
  out["store_subscription_available_by_platform"] = flagsJson(storeSubscriptionAvailableByPlatform);
  out["store_quantity_available_by_platform"] = flagsJson(storeQuantityAvailableByPlatform);
  return out;
}

Pricing Pricing::fromJson(const RecordJson& object) {
  Pricing p;
  if (const auto* shared = pricingModelRj::member(object, "shared_vpn");
      shared != nullptr && shared->is_object()) {
    p.sharedVpn = SharedVpnQuote::fromJson(*shared);
  }
  p.id = catalog_json::textOnly(object, "id");
  p.price = catalog_json::textOnly(object, "price");
  p.currency = catalog_json::textOnly(object, "currency");
  p.term = catalog_json::textOnly(object, "term");
  p.period = catalog_json::textOnly(object, "period");
  p.pricingId = catalog_json::textOnly(object, "pricing_id");
  return p;
}

RecordJson Pricing::toJson() const {
  RecordJson out = RecordJson::object();
  if (sharedVpn) out["shared_vpn"] = sharedVpn->toJson();
  out["id"] = id;
  out["price"] = price;
  out["currency"] = currency;
  out["term"] = term;
  out["period"] = period;
  out["pricing_id"] = pricingId;
  return out;
}

Pricing Pricing::forSharedVpn() const {
  assert(sharedVpn.has_value() && "forSharedVpn needs a price with a shared quote");
  if (!sharedVpn) throw std::logic_error("forSharedVpn on a price without a shared quote");
  Pricing p = *this;
  p.price = sharedVpn->price;
  p.currency = sharedVpn->currency;
  return p;
}

std::vector<Pricing> sharedVpnPrices(const std::vector<Pricing>& prices) {
  std::vector<Pricing> shared;
  for (const auto& p : prices)
    if (p.sharedVpn && p.sharedVpn->available) shared.push_back(p.forSharedVpn());
  return shared;
}

}  // namespace quelvo
