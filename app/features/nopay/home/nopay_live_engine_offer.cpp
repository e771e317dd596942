// The live engine's offer: the held offer state of the current account with its store price,
// the price the user is shown, and the refusal when no trial can start.
#include <algorithm>
#include <cctype>

#include "features/nopay/home/nopay_live_engine.h"
#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "models/place_text.h"

namespace quelvo {

// Turns an offer that cannot start a trial into the error the user gets. A missing offer, a
// missing reason and any reason without its own case all end as `disabled`. The eligible check
// comes before the reason, so a reason left on an eligible offer is ignored.
NopayErrorCode nopayErrorForOfferReason(const std::optional<NopayOffer>& offer) {
  if (!offer) return NopayErrorCode::disabled;
  // An eligible offer's only fault is a missing price.
  if (offer->eligible) return NopayErrorCode::serverError;
  if (!offer->reason) return NopayErrorCode::disabled;
  switch (*offer->reason) {
    case NopayOfferReason::busy:
      return NopayErrorCode::busy;
    case NopayOfferReason::used:
      return NopayErrorCode::used;
    case NopayOfferReason::hasService:
      return NopayErrorCode::hasService;
    case NopayOfferReason::country:
      return NopayErrorCode::country;
    case NopayOfferReason::platform:
      return NopayErrorCode::platform;
    case NopayOfferReason::minBuild:
      return NopayErrorCode::minBuild;
    default:
      return NopayErrorCode::disabled;
  }
}

// Reading has a side effect: a stale state is dropped here, so the other methods go through this
// instead of `heldOffer_`. The returned reference is to the member itself, so a later `_adopt`
// changes what it shows.
std::optional<NopayOfferState>& NopayLiveEngine::_offer() {
  // A state of another account generation goes on this read, its price handle with it.
  if (heldOffer_ && !offers.isCurrent(*heldOffer_)) {
    if (heldOffer_->storePrice) heldOffer_->storePrice->dispose();
    priceListening_.reset();
    heldOffer_.reset();
    _dropView();
  }
  return heldOffer_;
}

// Takes over a loaded state unless it belongs to another account generation. It does not announce
// the change; callers run `_changed()` afterwards.
void NopayLiveEngine::_adopt(NopayOfferState state) {
  if (!offers.isCurrent(state)) return;
  // A reload may bring back the handle already held. Disposing it then would kill the price of the
  // new state too, so both the handle and its listener stay. With nothing held this is false, and
  // a first handle gets its listener.
  const bool sameHandle = heldOffer_ && heldOffer_->storePrice == state.storePrice;
  if (!sameHandle) {
    if (heldOffer_ && heldOffer_->storePrice) heldOffer_->storePrice->dispose();
    priceListening_.reset();
    // A store price arriving later rebuilds the view.
    if (state.storePrice) {
      priceListening_ = state.storePrice->value().addListener([this] { _changed(); });
    }
  }
  heldOffer_ = std::move(state);
}

bool NopayLiveEngine::_startable() {
  const auto& held = _offer();
  // Only the price hint is required, since `priceShown` has a value whenever a hint is held. A
  // store price that is still loading does not block the start.
  return held && held->offer && held->offer->eligible && priceShown().has_value();
}

// Builds the price from the server's hint and adds the store's own figures when a handle exists.
// Without a hint there is no price at all, even if the store has answered.
std::optional<NopayPriceShown> NopayLiveEngine::priceShown() {
  const auto& held = _offer();
  if (!held || !held->hint) return std::nullopt;
  const PriceHint& hint = *held->hint;
  NopayPriceShown shown;
  shown.currency = hint.currency.empty() ? "USD" : hint.currency;
  shown.one = hint.one;
  shown.pair = hint.pair;
  shown.route = std::string(nopayWire(hint.route));
  const auto inputs = held->priceInputs(storeName);
  // No price inputs counts as no trial available.
  shown.trialAvailable = inputs && inputs->trialAvailable();
  shown.pairShown = hint.pairAvailable;
  if (held->storePrice) {
    const NopayStorePriceResult& result = held->storePrice->value().value();
    shown.storePriceOne = result.one;
    shown.storePricePair = result.pair;
  }
  return shown;
}

// An empty result means the start may go on; a value is the refusal to hand back. It loads only
// when the held offer is not startable, then judges whatever is held afterwards.
Task<std::optional<NopayStartResult>> NopayLiveEngine::ensureOffer() {
  if (_startable()) co_return std::nullopt;
  const Alive alive = guard.token();
  try {
    Task<NopayOfferState> loading = offers.load(true);
    NopayOfferState state = co_await loading;
    if (!alive) co_return NopayStartResult{};
    if (!offers.isCurrent(state)) {
      // The account changed during the load, so the answer is neither adopted nor turned into an
      // error for the user.
      co_return NopayStartResult{NopayStartResultKind::refused, std::nullopt, std::nullopt, false};
    }
    _adopt(std::move(state));
  } catch (...) {
    // Cancellation must leave this handler as itself, or it would be logged as an offer error.
    // Other failures fall through, and the state still held decides below.
    rethrowIfCancelled();
    if (!alive) co_return NopayStartResult{};
    uiEvents.error("offer", "exception", describeCurrentException().type);
  }
  _changed();
  if (_startable()) co_return std::nullopt;

  const auto& held = _offer();
  if (!held || !held->offer) {
    std::string detail = "no_offer";
    if (held && held->error) detail = std::string(nopayWire(held->error->code()));
    uiEvents.error("start", "offer_unavailable", detail);
    // With no offer to judge, the home is pinned to the unreachable stage. An offer that merely
    // refuses leaves the stage alone.
    pinnedStage = NopayHomeStage::apiDown;
    _changed();
    co_return NopayStartResult{NopayStartResultKind::unreachable, std::nullopt, std::nullopt,
                               false};
  }
  const NopayOffer& offer = *held->offer;
  std::string detail = "not_eligible";
  // An eligible offer gets here only without a price, because `_startable` has just failed.
  if (offer.eligible) {
    detail = "no_price";
  } else if (offer.reason) {
    detail = std::string(nopayWire(*offer.reason));
  }
  uiEvents.error("start", "offer_unavailable", detail);
  co_return NopayStartResult{NopayStartResultKind::refused,
                             NopayError(nopayErrorForOfferReason(offer)), std::nullopt, false};
}

// Unlike `ensureOffer`, a failed load is not logged here, and the answer comes from the stage the
// view ends up in.
Task<bool> NopayLiveEngine::offerAvailable() {
  // A live trial is not asked about offers, even while the offer it started from is held.
  if (_live()) co_return false;
  if (_startable()) co_return true;
  const Alive alive = guard.token();
  try {
    Task<NopayOfferState> loading = offers.load(true);
    NopayOfferState state = co_await loading;
    if (!alive) co_return false;
    // An answer for an account that has since gone says nothing about this one.
    if (!offers.isCurrent(state)) co_return false;
    _adopt(std::move(state));
  } catch (...) {
    rethrowIfCancelled();
    if (!alive) co_return false;
  }
  _changed();
  co_return view().stage == NopayHomeStage::offer;
}

// A recheck that lands after a trial went live is dropped, so it cannot replace the offer the
// trial started from.
void NopayLiveEngine::_offerRechecked(NopayOfferState state) {
  if (_live()) return;
  _adopt(std::move(state));
  _changed();
}

std::optional<NopayPriceStrings> NopayLiveEngine::_prices(const std::string& code, bool entryHome) {
  const auto& held = _offer();
  if (!held) return std::nullopt;
  // The code is normalised first, so " us " is looked up as "US".
  auto inputs = held->priceInputs(storeName, upperAscii(place_text::trimmed(code)), false);
  if (!inputs) return std::nullopt;
  return NopayPriceStrings{std::move(*inputs), entryHome};
}

// True only while the store sets the price and its handle still shows the skeleton. Other price
// routes never wait on the store.
bool NopayLiveEngine::_priceLoading() {
  const auto& held = _offer();
  return held && held->hint && held->hint->route == NopayPriceRoute::store && held->storePrice &&
         held->storePrice->value().value().state == NopayPriceState::skeleton;
}

}  // namespace quelvo
