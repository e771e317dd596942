/*
 * Keeps one offer record for one account, plus three loose values that are written alongside it
 * and never expire here. store writes them one after another and lets a failure out; the reading
 * methods turn a failure into "nothing remembered". How long a record counts is not saved with it:
 * read works it out again from the stored offer through lifetimeOf, so both sides follow the same
 * table. nopayCardStateFor is separate from storage and maps an offer to the card it calls for.
 */
#include "features/nopay/offer/nopay_offer_cache.h"

#include <exception>
#include <stdexcept>

#include "features/nopay/nopay_prefs_text.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/saturating.h"
#include "services/prefs/prefs.h"

namespace quelvo {

namespace {

// One write of the store under `key`; a write that throws or does not reach the disk fails.
template <class F>
Task<void> nopayOfferCacheWrite(F call, const char* key) {
  // The lambda refers to locals of store by reference. That holds because store awaits this task
  // at once, which keeps its frame alive until the write is over.
  Task<bool> writing = call();
  if (!co_await writing) throw std::runtime_error(std::string("offer cache: not saved: ") + key);
}

std::optional<NopayJson> nopayOfferCacheObject(const Prefs& prefs, const char* key) {
  const auto text = prefs.getString(key);
  if (!text) return std::nullopt;
  // JSON of another kind, such as an array or a number, counts as no record, so callers may use
  // find on the result without checking.
  NopayJson value = parseJsonBounded(*text);
  if (!value.is_object()) return std::nullopt;
  return value;
}

// A stored record's object at `key` and when it was saved; none when either is missing or the
// time is not one the clock can hold.
struct NopayOfferCacheSaved {
  NopayJson body;
  WallTime savedAt;
};

std::optional<NopayOfferCacheSaved> nopayOfferCacheSaved(const NopayJson& record, const char* key) {
  const auto savedAt = record.find("saved_at");
  const auto body = record.find(key);
  // Only an integer is accepted as the time; a fraction or a quoted number makes the record
  // unusable.
  if (savedAt == record.end() || !savedAt->is_number_integer()) return std::nullopt;
  if (body == record.end() || !body->is_object()) return std::nullopt;
  const auto saved =
      representableTime<WallTime>(std::chrono::milliseconds(savedAt->get<int64_t>()));
  if (!saved) return std::nullopt;
  return NopayOfferCacheSaved{*body, *saved};
}

}  // namespace

int64_t nopayEpochMs(WallTime time) {
  return std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count() /
         1000;
}

// The answer's kind sets a ceiling, and the offer's own TTL can shorten it but never extend it. An
// eligible offer with a TTL of 300 lives 300 seconds, with 100000 it lives 86400, and with 0 or
// less it gets the full ceiling. Zero means "do not keep": unsupported contracts, and reasons not
// listed below such as busy, which may change at any moment.
std::chrono::seconds NopayOfferCache::lifetimeOf(const NopayOffer& offer) {
  using std::chrono::seconds;
  if (!offer.contractSupported()) return seconds(0);
  seconds cap(0);
  if (offer.eligible) {
    cap = seconds(86400);
  } else if (offer.reason) {
    switch (*offer.reason) {
      case NopayOfferReason::used:
      case NopayOfferReason::control:
        cap = seconds(600);
        break;
      case NopayOfferReason::disabled:
      case NopayOfferReason::country:
      case NopayOfferReason::platform:
      case NopayOfferReason::minBuild:
        cap = seconds(3600);
        break;
      default:
        break;
    }
  }
  const seconds ttl(offer.offerTtlS);
  if (ttl > seconds(0) && ttl < cap) return ttl;
  return cap;
}

Task<void> NopayOfferCache::store(NopayOffer offer, std::string account) {
  // Taken once, before the first wait, so the price and the offer records carry the same time.
  const int64_t nowMs = nopayEpochMs(scheduler().wallNow());
  Task<Prefs*> opening = Prefs::instance();
  Prefs* prefs = co_await opening;
  // An offer without a hint leaves the earlier price in place, which is what lastPrice later falls
  // back on.
  if (offer.priceHint) {
    NopayOrderedJson last = NopayOrderedJson::object();
    last["saved_at"] = nowMs;
    last["hint"] = offer.priceHint->toJson();
    Task<void> writing = nopayOfferCacheWrite(
        [&] { return prefs->setString(kNopayPriceLastKey, last.dump()); }, kNopayPriceLastKey);
    co_await writing;
  }
  Task<void> eligible = nopayOfferCacheWrite(
      [&] { return prefs->setBool(kNopayLastEligibleKey, offer.eligible); }, kNopayLastEligibleKey);
  co_await eligible;
  // The arm is replaced only by a real one, so an answer without an arm keeps the last one known.
  if (offer.contractSupported() && offer.arm && !offer.arm->empty()) {
    Task<void> arm = nopayOfferCacheWrite(
        [&] { return prefs->setString(kNopayLastArmKey, *offer.arm); }, kNopayLastArmKey);
    co_await arm;
  }
  // An answer not worth keeping must still remove the older record; otherwise read could go on
  // returning an offer that this answer has replaced.
  if (lifetimeOf(offer).count() == 0) {
    Task<void> removing = nopayOfferCacheWrite([&] { return prefs->remove(kNopayOfferCacheKey); },
                                               kNopayOfferCacheKey);
    co_await removing;
  } else {
    NopayOrderedJson record = NopayOrderedJson::object();
    // Must match the number read checks; a record with another one is deleted there.
    record["v"] = 2;
    record["saved_at"] = nowMs;
    record["account"] = account;
    record["offer"] = offer.toJson();
    Task<void> writing = nopayOfferCacheWrite(
        [&] { return prefs->setString(kNopayOfferCacheKey, record.dump()); }, kNopayOfferCacheKey);
    co_await writing;
  }
}

Task<std::optional<NopayCachedOffer>> NopayOfferCache::read(std::string account) {
  try {
    Task<Prefs*> opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    const auto value = nopayOfferCacheObject(*prefs, kNopayOfferCacheKey);
    if (!value) co_return std::nullopt;
    const auto v = value->find("v");
    if (v == value->end() || !v->is_number_integer() || v->get<int64_t>() != 2) {
      Task<bool> removing = prefs->remove(kNopayOfferCacheKey);
      co_await removing;
      co_return std::nullopt;
    }
    const auto saved = nopayOfferCacheSaved(*value, "offer");
    if (!saved) co_return std::nullopt;
    const auto owner = value->find("account");
    // A record with no account, or one that is not text, is treated as belonging to the empty
    // account key.
    const std::string cachedFor =
        owner != value->end() && owner->is_string() ? owner->get<std::string>() : std::string();
    // Another account's record is passed over but not deleted, so it can still serve if that
    // account returns in time.
    if (cachedFor != account) co_return std::nullopt;
    NopayCachedOffer out{NopayOffer::fromJson(saved->body), saved->savedAt};
    const auto lifetime = lifetimeOf(out.offer);
    if (lifetime.count() == 0) co_return std::nullopt;
    // The limit itself is outside: a "used" answer saved exactly 600 seconds ago is no longer
    // returned.
    if (out.age(scheduler().wallNow()) < lifetime) co_return out;
  } catch (const std::exception&) {
  }
  co_return std::nullopt;
}

// Checks neither age nor account; savedAt goes back with the hint so that the caller can judge how
// old it is.
Task<std::optional<NopayCachedPrice>> NopayOfferCache::lastPrice() {
  try {
    Task<Prefs*> opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    const auto value = nopayOfferCacheObject(*prefs, kNopayPriceLastKey);
    if (!value) co_return std::nullopt;
    const auto saved = nopayOfferCacheSaved(*value, "hint");
    if (!saved) co_return std::nullopt;
    co_return NopayCachedPrice{PriceHint::fromJson(saved->body), saved->savedAt};
  } catch (const std::exception&) {
  }
  co_return std::nullopt;
}

// Goes through the best-effort helper, so unlike store it swallows a failed write. The last price,
// eligibility and arm stay.
Task<void> NopayOfferCache::clearOffer() {
  return nopayPrefsPut(kNopayOfferCacheKey, std::nullopt);
}

Task<std::optional<std::string>> NopayOfferCache::lastOfferArm() {
  return nopayPrefsText(kNopayLastArmKey);
}

Task<bool> NopayOfferCache::lastOfferEligible() {
  try {
    Task<Prefs*> opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    co_return prefs->getBool(kNopayLastEligibleKey).value_or(false);
  } catch (const std::exception&) {
  }
  co_return false;
}

// Ineligible offers stay hidden with two exceptions: busy has its own card, and used shows the
// return window while that is actionable. An offer with no reason matches neither comparison and
// is hidden.
NopayCardState nopayCardStateFor(const NopayOffer& offer) {
  if (!offer.contractSupported()) return NopayCardState::hidden;
  if (offer.eligible) return NopayCardState::offer;
  if (offer.reason == NopayOfferReason::busy) return NopayCardState::busy;
  if (offer.reason == NopayOfferReason::used) {
    return offer.returnWindow.actionable() ? NopayCardState::returnWindow : NopayCardState::hidden;
  }
  return NopayCardState::hidden;
}

}  // namespace quelvo
