/*
 * Answers "what should the trial card show now" from the cache or the server and packs it into a
 * NopayOfferState. load reads the cache first; _fetch asks the server, sharing one request between
 * callers, and both routes end in _finish, which adds the price and logs the exposure. Every state
 * carries the account generation it was made for. After a wait the code first checks that the
 * service still exists, and before using an offer that the generation has not moved, since either
 * can change while a task is suspended.
 */
#include "features/nopay/offer/nopay_offer_service.h"

#include <exception>
#include <utility>

#include "services/my_api/text_limits.h"
#include "services/prefs/prefs.h"

namespace quelvo {

NopayOrderedJson NopayDisclosure::eventProps() const {
  NopayOrderedJson out = NopayOrderedJson::object();
  out["price_state"] = std::string(nopayWire(priceState));
  out["price_age_h"] = priceAgeH;
  out["wait_ms"] = waitMs;
  out["price_currency"] = priceCurrency;
  out["price_one"] = cutToChars(priceOne, 16);
  out["trial_available"] = trialAvailable;
  out["pair_shown"] = pairShown;
  return out;
}

std::optional<NopayPriceInputs> NopayOfferState::priceInputs(std::string store,
                                                             std::string countryCode,
                                                             bool applePayAvailable) const {
  // Without a hint there is no price to describe. disclosure relies on this: once it has inputs,
  // it may dereference hint.
  if (!hint) return std::nullopt;
  NopayPriceInputs in;
  in.hint = *hint;
  in.store = std::move(store);
  if (storePrice) {
    const NopayStorePriceResult& r = storePrice->value().value();
    in.storeOne = r.one;
    in.storePair = r.pair;
    in.storeTrialAvailable = r.trialAvailable;
  }
  in.countryCode = std::move(countryCode);
  in.applePayAvailable = applePayAvailable;
  return in;
}

std::optional<NopayDisclosure> NopayOfferState::disclosure(WallTime now, std::string store) const {
  const auto inputs = priceInputs(std::move(store));
  if (!inputs) return std::nullopt;
  NopayDisclosure d;
  // Where the price comes from decides which fields mean something: a store price has a state and
  // a waiting time, a hint that came with this answer is fresh, and any other is cached with its
  // age in hours. Fields that don't apply keep their defaults.
  if (hint->route == NopayPriceRoute::store) {
    d.priceState = storePrice ? storePrice->value().value().state : NopayPriceState::missing;
    d.waitMs = storePrice ? storePrice->value().value().waitMs : 0;
  } else if (fresh) {
    d.priceState = NopayPriceState::fresh;
  } else {
    d.priceState = NopayPriceState::cached;
    d.priceAgeH = cachedPrice ? cachedPrice->ageHours(now) : 0;
  }
  d.priceCurrency = hint->currency;
  d.priceOne = inputs->onePrice().value_or("");
  d.trialAvailable = inputs->trialAvailable();
  d.pairShown = hint->pairAvailable;
  return d;
}

NopayOfferService::NopayOfferService(NopayObservedApi& api, NopayOfferCache& cache,
                                     NopayInstallKey& installKey, NopayEventSink& feed,
                                     NopayStorePrices& prices, AccountKey accountKey, int64_t build)
    : api_(api),
      cache_(cache),
      installKey_(installKey),
      feed_(feed),
      prices_(prices),
      accountKey_(std::move(accountKey)),
      build_(build) {}

// Each change of key that is noticed gets a new generation. Going from A to B and back to A, with
// a call at each step, gives three different numbers, so work begun under the first A is dropped
// although the key is the same again. The comparison happens only here, which is why even plain
// queries go through this method.
NopayOfferService::Account NopayOfferService::_account() {
  std::string key = accountKey_ ? accountKey_() : std::string();
  if (!lastKey_ || *lastKey_ != key) {
    lastKey_ = key;
    ++generation_;
  }
  return {std::move(key), generation_};
}

int64_t NopayOfferService::accountScope() { return _account().generation; }

bool NopayOfferService::isCurrent(const NopayOfferState& state) {
  return state.scope == _account().generation;
}

// Reading the account first registers a change of key, so that work started under the previous one
// is discarded.
Task<void> NopayOfferService::forgetOffer() {
  (void)_account();
  return cache_.clearOffer();
}

// Holds nothing but the outdated generation, so isCurrent turns it down and the caller has no
// offer to show by mistake.
NopayOfferState NopayOfferService::_discarded(int64_t generation) {
  NopayOfferState s;
  s.scope = generation;
  return s;
}

namespace {

// The service went while this work waited: the work ends as cancelled and touches nothing of it.
void endIfGone(const Alive& alive) {
  if (!alive) throw BrokenPromise();
}

}  // namespace

Task<NopayOfferState> NopayOfferService::load(bool force) {
  // The token lives in the coroutine's own frame, so it can still be asked after a wait when the
  // members may be gone.
  const Alive alive = guard_.token();
  const Account account = _account();
  const int64_t g = account.generation;
  if (!force) {
    Task<std::optional<NopayCachedOffer>> reading = cache_.read(account.key);
    const auto cached = co_await reading;
    endIfGone(alive);
    if (_account().generation != g) co_return _discarded(g);
    if (cached && cached->age(scheduler().wallNow()) < std::chrono::seconds(86400)) {
      Task<NopayOfferState> finishing = _finish(cached->offer, true, g);
      NopayOfferState state = co_await finishing;
      endIfGone(alive);
      // A remembered refusal hides the card, yet the server may have changed its mind, so it is
      // asked again without holding up this answer. Eligible offers and visible cards don't
      // trigger this, and one recheck runs at a time.
      if (state.card == NopayCardState::hidden && !cached->offer.eligible && !recheck_) {
        // The task can finish inside this call, in which case its own reset runs before the
        // assignment stores it. Without the check that follows, the finished task would stay here
        // and bar later rechecks.
        recheck_ = _recheckInBackground();
        // A recheck that ended at once leaves nothing behind.
        if (recheck_->done()) recheck_.reset();
      }
      co_return state;
    }
  }
  Task<NopayOfferState> fetching = _fetch(account);
  co_return co_await fetching;
}

// Not a coroutine itself: callers asking for the same key and generation while a request runs get
// the same task, so two loads at once cost one request. After an account change the generation
// differs and a new request starts.
Task<NopayOfferState> NopayOfferService::_fetch(Account account) {
  if (inFlight_ && inFlight_->key == account.key && inFlight_->generation == account.generation) {
    return inFlight_->task;
  }
  const int64_t id = ++nextFetchId_;
  Task<NopayOfferState> task = _fetchOnce(account);
  if (task.done()) return task;
  inFlight_ = InFlight{account.key, account.generation, task, id};
  task.onDone([this, id, alive = guard_.token()] {
    // The id keeps a late finisher from clearing its successor. If fetch 1 is still running when
    // an account change starts fetch 2, the end of fetch 1 finds id 2 in the slot and leaves it
    // alone.
    if (alive && inFlight_ && inFlight_->id == id) inFlight_.reset();
  });
  return task;
}

Task<NopayOfferState> NopayOfferService::_fetchOnce(Account account) {
  const Alive alive = guard_.token();
  const int64_t g = account.generation;
  std::optional<NopayOffer> offer;
  std::optional<NopayError> failure;
  try {
    Task<NopayOffer> asking = api_.fetchOffer([this] { return installKey_.identity(); });
    offer = co_await asking;
    // An offer that still needs a key is treated as a refusal, so it is stored and shown like one.
    if (offer->needsKey()) offer = _refusal(NopayOfferReason::disabled);
  } catch (const NopayError& e) {
    // Only noted here, because C++ does not allow co_await inside a catch handler and the handling
    // below has to wait for the cache.
    failure = e;
  }
  endIfGone(alive);
  if (failure) {
    if (_account().generation != g) co_return _discarded(g);
    // An error that stands for a refusal carries on as if the server had answered with it. For
    // other errors the offer stays unknown: the cached record is left untouched and the state
    // carries the error with the last known price.
    offer = _refusalFor(*failure);
    if (!offer) {
      Task<std::optional<NopayCachedPrice>> reading = cache_.lastPrice();
      const auto last = co_await reading;
      endIfGone(alive);
      NopayOfferState s;
      if (last) s.hint = last->hint;
      s.cachedPrice = last;
      s.error = *failure;
      s.scope = g;
      co_return s;
    }
  }
  if (_account().generation != g) co_return _discarded(g);
  // Stored before _finish runs, so that the last price read there is already the one from this
  // answer.
  Task<void> storing = cache_.store(*offer, account.key);
  co_await storing;
  endIfGone(alive);
  Task<NopayOfferState> finishing = _finish(std::move(*offer), false, g);
  co_return co_await finishing;
}

namespace {

// The refusals the server's errors stand for; any other error leaves the offer unknown.
constexpr std::pair<NopayErrorCode, NopayOfferReason> kRefusalReasons[] = {
    {NopayErrorCode::disabled, NopayOfferReason::disabled},
    {NopayErrorCode::contractMismatch, NopayOfferReason::disabled},
    {NopayErrorCode::country, NopayOfferReason::country},
    {NopayErrorCode::platform, NopayOfferReason::platform},
    {NopayErrorCode::minBuild, NopayOfferReason::minBuild},
    {NopayErrorCode::hasService, NopayOfferReason::hasService},
    {NopayErrorCode::busy, NopayOfferReason::busy},
};

}  // namespace

std::optional<NopayOffer> NopayOfferService::_refusalFor(const NopayError& error) {
  for (const auto& [code, reason] : kRefusalReasons) {
    if (error.code() == code) return _refusal(reason);
  }
  return std::nullopt;
}

// The TTL of a day only leaves the decision to lifetimeOf, which cuts it by reason: a country
// refusal lasts 3600 seconds, while busy and hasService get zero and are not kept.
NopayOffer NopayOfferService::_refusal(NopayOfferReason reason) {
  NopayOffer o;
  o.contract = "nopay-1";
  o.eligible = false;
  o.reason = reason;
  o.offerTtlS = 86400;
  o.doorsScope = NopayDoorsScope::nopay;
  return o;
}

Task<NopayOfferState> NopayOfferService::_finish(NopayOffer offer, bool cached, int64_t g) {
  const Alive alive = guard_.token();
  if (_account().generation != g) co_return _discarded(g);
  Task<std::optional<NopayCachedPrice>> reading = cache_.lastPrice();
  const auto p = co_await reading;
  endIfGone(alive);
  if (_account().generation != g) co_return _discarded(g);
  std::optional<PriceHint> hint = offer.priceHint;
  // The offer's own hint wins; the remembered one only fills a gap.
  if (!hint && p) hint = p->hint;
  const NopayCardState card = nopayCardStateFor(offer);
  std::shared_ptr<NopayStorePriceHandle> handle;
  // A store lookup is started only for a card that shows a price, so hidden and busy cards cause
  // none.
  if (hint && hint->route == NopayPriceRoute::store &&
      (card == NopayCardState::offer || card == NopayCardState::returnWindow)) {
    handle = prices_.begin(*hint);
  }
  Task<void> exposing = _exposure(offer, cached);
  co_await exposing;
  endIfGone(alive);
  if (_account().generation != g) {
    // The lookup was started for the earlier account and no state will own it, so it is ended
    // here.
    if (handle) handle->dispose();
    co_return _discarded(g);
  }
  NopayOfferState s;
  // Must come before the next line, which moves the offer away along with its hint.
  s.fresh = !cached && offer.priceHint.has_value();
  s.offer = std::move(offer);
  s.card = card;
  s.hint = std::move(hint);
  s.cachedPrice = p;
  s.storePrice = std::move(handle);
  s.scope = g;
  co_return s;
}

Task<void> NopayOfferService::_exposure(NopayOffer offer, bool cached) {
  // Only an offer with an experiment arm or an eligible one counts as an exposure; a plain refusal
  // is not logged.
  if (!offer.arm && !offer.eligible) co_return;
  const Alive alive = guard_.token();
  const int64_t nowMs = nopayEpochMs(scheduler().wallNow());
  try {
    Task<Prefs*> opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    const auto last = prefs->getInt(kNopayOfferExposedKey);
    // At most one event in 24 hours. The stored time has no account in its key, so switching
    // accounts does not open the gate: after an event at 1,000,000 ms the next can go at
    // 87,400,000 ms.
    if (last && nowMs - *last < 86'400'000) co_return;
    Task<bool> writing = prefs->setInt(kNopayOfferExposedKey, nowMs);
    co_await writing;
  } catch (const std::exception&) {
    // The gate is best effort; the event still goes.
  }
  endIfGone(alive);
  NopayJson props = NopayJson::object();
  // Unknown values are sent as null and not left out, so the event has the same keys every time.
  props["arm"] = offer.arm ? NopayJson(*offer.arm) : NopayJson(nullptr);
  props["eligible"] = offer.eligible;
  props["reason"] = offer.reason ? NopayJson(std::string(nopayWire(*offer.reason))) : NopayJson();
  props["flow"] = offer.flow ? NopayJson(std::string(nopayWire(*offer.flow))) : NopayJson();
  props["cached"] = cached;
  const auto& h = offer.priceHint;
  props["price_currency"] = h ? NopayJson(h->currency) : NopayJson();
  props["price_route"] = h ? NopayJson(std::string(nopayWire(h->route))) : NopayJson();
  props["pair_available"] = h ? NopayJson(h->pairAvailable) : NopayJson();
  props["build"] = build_;
  feed_.log("nopay_offer_exposed", std::move(props));
}

Task<void> NopayOfferService::_recheckInBackground() {
  const Alive alive = guard_.token();
  try {
    const Account first = _account();
    // Calls _fetch and not load, which would find the same cached refusal again. If a request for
    // this account is already running, its result is used.
    Task<NopayOfferState> fetching = _fetch(first);
    NopayOfferState state = co_await fetching;
    endIfGone(alive);
    const Account now = _account();
    // A failed or discarded fetch has no offer, so the listener hears only of real answers, and
    // only while the account they were asked for is still the current one.
    if (state.offer && now.key == first.key && recheckListener_) recheckListener_(std::move(state));
  } catch (const std::exception&) {
    // A background recheck has nobody to tell.
  }
  recheck_.reset();
}

}  // namespace quelvo
