/*
 * Reads the offer answer with its price hint and return window from JSON, and writes them back
 * under the same keys. NopayOffer::fromJson leads the reading and hands each nested object to the
 * record that owns it. Members that are absent mostly take a default or stay empty; the strict one
 * is "one" of the store products, whose failure passes up through the price hint to the whole
 * offer. The price shown to the user is only written here, and PriceHintHash lets price hints
 * serve as keys in hashed containers.
 */
#include "features/nopay/models/nopay_offer.h"

#include <functional>

#include "features/nopay/models/nopay_hash_mix.h"

namespace quelvo {

bool nopayContractSupported(std::string_view contract) {
  // The dot belongs to the prefix: "nopay-1.4" passes, while "nopay-10" does not, though it also
  // begins with "nopay-1". An empty contract, which is what a missing one reads as, is not
  // supported.
  return contract == "nopay-1" || contract.starts_with("nopay-1.");
}

std::optional<NopayOfferReason> nopayOfferReasonFromWire(const std::optional<std::string>& text) {
  // Without this return the fallback below would turn an offer that gives no reason into one
  // refused as `disabled`.
  if (!text) return std::nullopt;
  return nopayMatchWire<NopayOfferReason>(text).value_or(NopayOfferReason::disabled);
}

NopayStoreProducts NopayStoreProducts::fromJson(const NopayJson& map) {
  NopayStoreProducts p;
  p.one = jReqString(map, "one");
  // The two trial ids are nested on the wire but flat in the record. A missing "one_trial" leaves
  // both empty, as does an object with neither key.
  if (auto trial = jObject(map, "one_trial")) {
    p.oneTrialIos = jString(*trial, "ios");
    p.oneTrialAndroidOffer = jString(*trial, "android_offer");
  }
  p.pair = jString(map, "pair");
  return p;
}

NopayOrderedJson NopayStoreProducts::toJson() const {
  NopayOrderedJson trial = NopayOrderedJson::object();
  trial["ios"] = nopayOrNull(oneTrialIos);
  trial["android_offer"] = nopayOrNull(oneTrialAndroidOffer);
  NopayOrderedJson out = NopayOrderedJson::object();
  out["one"] = one;
  // Written even when both ids are absent, as an object of two nulls.
  out["one_trial"] = std::move(trial);
  out["pair"] = nopayOrNull(pair);
  return out;
}

PriceHint PriceHint::fromJson(const NopayJson& map) {
  PriceHint h;
  h.route =
      nopayMatchWire<NopayPriceRoute>(jString(map, "route")).value_or(NopayPriceRoute::unknown);
  // The fallbacks here repeat the member defaults of PriceHint, so a hint read from an empty
  // object equals a default one. Change them in both places together.
  h.currency = jString(map, "currency").value_or("USD");
  h.one = jString(map, "one").value_or("");
  h.pair = jString(map, "pair").value_or("");
  h.trialDays = jInt(map, "trial_days").value_or(7);
  h.trialAvailable = jBoolOr(map, "trial_available", false);
  h.pairAvailable = jBoolOr(map, "pair_available", false);
  // Missing products are fine, but an object without a usable "one" fails the whole hint instead
  // of being dropped.
  if (auto p = jObject(map, "store_products")) h.storeProducts = NopayStoreProducts::fromJson(*p);
  return h;
}

NopayOrderedJson PriceHint::toJson() const {
  NopayOrderedJson out = NopayOrderedJson::object();
  // `unknown` and `none` both go out as "none", so the written form no longer tells them apart.
  out["route"] = nopayWire(route);
  out["currency"] = currency;
  out["one"] = one;
  out["pair"] = pair;
  out["trial_days"] = trialDays;
  out["trial_available"] = trialAvailable;
  out["pair_available"] = pairAvailable;
  out["store_products"] = nopayRecordOrNull(storeProducts);
  return out;
}

// Takes in the same members that the defaulted equality compares, so equal hints get equal hashes.
// A member left out of equality must not be added here.
std::size_t PriceHintHash::operator()(const PriceHint& hint) const {
  NopayHashMix h(std::hash<int>()(static_cast<int>(hint.route)));
  const std::hash<std::string> text;
  const auto optText = [&text](const std::optional<std::string>& s) {
    // A fixed value stands for an absent text, so that it normally hashes apart from an empty one,
    // as equality also tells them apart.
    return s ? text(*s) : std::size_t{0x2c1b3c6du};
  };
  h.add(text(hint.currency));
  h.add(text(hint.one));
  h.add(text(hint.pair));
  h.add(std::hash<int64_t>()(hint.trialDays));
  // Each flag has its own two numbers: trial only adds 1 then 4, pair only adds 2 then 3.
  h.add(hint.trialAvailable ? 1u : 2u);
  h.add(hint.pairAvailable ? 3u : 4u);
  if (hint.storeProducts) {
    h.add(text(hint.storeProducts->one));
    h.add(optText(hint.storeProducts->oneTrialIos));
    h.add(optText(hint.storeProducts->oneTrialAndroidOffer));
    h.add(optText(hint.storeProducts->pair));
  }
  return h.value();
}

NopayReturnWindow NopayReturnWindow::fromJson(const NopayJson& map) {
  NopayReturnWindow w;
  w.open = jBoolOr(map, "open", false);
  w.endedAt = jTime(map, "ended_at");
  w.usedS = jInt(map, "used_s");
  w.mode = nopayMatchWire<NopayMode>(jString(map, "mode"));
  if (auto x = jObject(map, "exit")) w.exit = NopayRouteNode::fromJson(*x);
  if (auto e = jObject(map, "entry")) w.entry = NopayRouteNode::fromJson(*e);
  w.bonusAvailable = jBoolOr(map, "bonus_available", false);
  w.closesAt = jTime(map, "closes_at");
  return w;
}

NopayOrderedJson NopayReturnWindow::toJson() const {
  NopayOrderedJson out = NopayOrderedJson::object();
  out["open"] = open;
  // Absent members are left out of the window, whereas the offer and the price hint write most of
  // theirs as null.
  if (endedAt) out["ended_at"] = nopayTimeString(*endedAt);
  if (usedS) out["used_s"] = *usedS;
  if (mode) out["mode"] = nopayWire(*mode);
  if (exit) out["exit"] = exit->toJson();
  if (entry) out["entry"] = entry->toJson();
  out["bonus_available"] = bonusAvailable;
  if (closesAt) out["closes_at"] = nopayTimeString(*closesAt);
  return out;
}

bool NopayReturnWindow::actionable() const {
  if (!open || !exit) return false;
  // One name is enough, and an empty cid counts as no cid. An exit that carries only a rank or a
  // country name gives false.
  return (exit->cid && !exit->cid->empty()) || !exit->country.empty() || !exit->cityName.empty() ||
         !exit->label.empty();
}

NopayOffer NopayOffer::fromJson(const NopayJson& map) {
  NopayOffer o;
  o.contract = jString(map, "contract").value_or("");
  o.eligible = jBoolOr(map, "eligible", false);
  o.reason = nopayOfferReasonFromWire(jString(map, "reason"));
  o.flow = nopayMatchWire<NopayFlow>(jString(map, "flow"));
  o.arm = jString(map, "arm");
  o.audience = nopayMatchWire<NopayAudience>(jString(map, "audience"));
  o.minutes = jInt(map, "minutes");
  o.offerId = jString(map, "offer_id");
  // One day in seconds, the same as the member default.
  o.offerTtlS = jInt(map, "offer_ttl_s").value_or(86400);
  if (auto h = jObject(map, "price_hint")) o.priceHint = PriceHint::fromJson(*h);
  o.doorsScope = nopayDoorsScopeFromWire(jString(map, "doors_scope"));
  // With no window the default one stays, which is closed and so never actionable.
  if (auto w = jObject(map, "return_window")) o.returnWindow = NopayReturnWindow::fromJson(*w);
  o.serverNow = jTime(map, "server_now");
  return o;
}

NopayOrderedJson NopayOffer::toJson() const {
  NopayOrderedJson out = NopayOrderedJson::object();
  out["contract"] = contract;
  out["eligible"] = eligible;
  out["reason"] = nopayWireOrNull(reason);
  out["flow"] = nopayWireOrNull(flow);
  out["arm"] = nopayOrNull(arm);
  out["audience"] = nopayWireOrNull(audience);
  out["minutes"] = nopayOrNull(minutes);
  out["offer_id"] = nopayOrNull(offerId);
  out["offer_ttl_s"] = offerTtlS;
  out["price_hint"] = nopayRecordOrNull(priceHint);
  out["doors_scope"] = nopayWire(doorsScope);
  // Always an object, even if the answer had no window; "server_now" below is the one key of the
  // offer that can be missing.
  out["return_window"] = returnWindow.toJson();
  if (serverNow) out["server_now"] = nopayTimeString(*serverNow);
  return out;
}

NopayOrderedJson NopayPriceShown::toJson() const {
  NopayOrderedJson out = NopayOrderedJson::object();
  out["currency"] = currency;
  out["one"] = one;
  out["pair"] = pair;
  out["route"] = route;
  out["trial_available"] = trialAvailable;
  out["pair_shown"] = pairShown;
  out["store_price_one"] = nopayOrNull(storePriceOne);
  out["store_price_pair"] = nopayOrNull(storePricePair);
  return out;
}

}  // namespace quelvo
