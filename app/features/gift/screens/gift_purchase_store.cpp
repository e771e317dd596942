// Paying a gift through an app store: a purchase intent per unchanged purchase (its idempotency
// key kept in a draft per account), the store price checked against the backend's quote, and the
// waiting stage whose checks decide. This desktop's store entries refuse every purchase, so the
// branch ends in their failure; store tokens, keys and payloads are never logged.

#include "features/gift/gift_error_text.h"
#include "features/gift/gift_store_intents.h"
#include "features/gift/gift_store_products.h"
#include "features/gift/gift_store_route.h"
#include "features/gift/screens/gift_purchase_state.h"
#include "foundation/cancellation.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "services/my_api/account_info_api.h"
#include "services/my_api/gift_request_api.h"
#include "services/my_api/my_api.h"
#include "services/my_purch/my_purch.h"
#include "services/prefs/prefs.h"
#include "services/telemetry/app_action_events.h"
#include "services/telemetry/trial_offer_analytics.h"

namespace quelvo {
namespace {

// Checks the shape only: exactly two upper-case ASCII letters. "US" passes, while "us", "USA" and
// an empty region fail, so the region has to be upper-cased before it gets here.
bool giftStoreIsRegion(const std::string& region) {
  return region.size() == 2 && region[0] >= 'A' && region[0] <= 'Z' && region[1] >= 'A' &&
         region[1] <= 'Z';
}

// Folds each way of failing to get a key, absent preferences or a thrown exception, into an empty
// result, so the caller has one case to handle.
Task<std::optional<std::string>> giftStoreKey(std::string draftKey, std::string payload) {
  try {
    auto opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    if (prefs == nullptr) co_return std::nullopt;
    auto keying = GiftStoreDrafts::idempotencyKey(*prefs, std::move(draftKey), std::move(payload));
    // Awaited inside the try so that an exception raised while the key is read or made also ends
    // as an empty result.
    co_return co_await keying;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

// A term the store does not list gives a null offer, which the payment paths turn into the "offer
// changed" error before any intent is created.
StoreOfferRef giftStoreOfferFor(const GiftStoreOffers& offers, int64_t months) {
  const auto it = offers.find(months);
  return it == offers.end() ? nullptr : it->second;
}

}  // namespace

bool GiftPurchasePageState::_googleNative() const {
  return GiftStoreRoute::platform() == StorePlatform::play;
}

std::string GiftPurchasePageState::_storeName() const {
  return _googleNative() ? "Google Play" : "App Store";
}

// Snapshot of the form from which the draft payload is built. The texts are taken as typed, while
// _intentArgs trims them for the request. A form value added to the request belongs here too, or a
// changed purchase would look unchanged to the draft.
GiftStorePurchase GiftPurchasePageState::_storePurchase(int64_t termMonths, bool subscription,
                                                        std::optional<std::string> promo) const {
  GiftStorePurchase p;
  p.termMonths = termMonths;
  p.recipientName = _recipientName.text();
  p.message = _message.text();
  p.senderName = _senderName.text();
  p.lang = _lang.value_or("en");
  p.design = _design;
  p.delivery = _emailDelivery;
  p.email = _email.text();
  p.sendAt = _sendAt;
  p.copyToMe = _copyToMe;
  p.subscription = subscription;
  p.promo = std::move(promo);
  return p;
}

GiftIntentArgs GiftPurchasePageState::_intentArgs(const AccountRequestScope& scope,
                                                  std::function<bool()> guard, std::string key,
                                                  int64_t termMonths, GiftBilling billing) const {
  GiftIntentArgs a;
  a.scope = scope;
  a.billing = billing;
  // With email delivery off the delivery part stays at its default, so an address or date left
  // over in the form does not reach the request.
  if (_emailDelivery) {
    a.delivery = {.email = trimText(_email.text()), .sendAt = _sendAt, .copyToMe = _copyToMe};
  }
  a.design = _design;
  a.idempotencyKey = std::move(key);
  a.isCurrent = [guard = std::move(guard)]() -> std::optional<bool> { return guard(); };
  a.lang = _lang.value_or("en");
  a.message = trimText(_message.text());
  a.recipientName = trimText(_recipientName.text());
  a.senderName = trimText(_senderName.text());
  a.termMonths = termMonths;
  return a;
}

// True only while the page object exists, is mounted and the account is still the one that started
// the payment. The alive test must stay first: it short-circuits before mounted() touches a
// destroyed page. The scope is captured by value, so the guard can outlive the call that made it.
std::function<bool()> GiftPurchasePageState::_storeGuard(const AccountRequestScope& scope) {
  return [this, alive = this->alive(), scope] { return alive && mounted() && scope.isCurrent(); };
}

// Entry to the store branch. Liveness is taken before the first await, because the page may be
// destroyed while the store or the backend answers, and after that no member may be touched
// without testing it.
Task<void> GiftPurchasePageState::_payStore(GiftTerm term) {
  const Alive alive = this->alive();
  try {
    if (_googleNative()) {
      auto paying = _bySubscription() ? _payGoogleSubscription(term) : _payGoogle(term);
      co_await paying;
    } else {
      auto paying = _payApple(term, _bySubscription());
      co_await paying;
    }
  } catch (const std::exception&) {
    if (alive) failedDraft();
  }
  // A step that stopped because the account changed leaves the page shown: free its controls.
  if (alive && mounted() && _busy) setState([this] { _busy = false; });
}

// Leaves the stage alone: when this is called from a payment path no gift has been created yet, so
// the form stays up with its controls freed.
void GiftPurchasePageState::_storeOfferGone() {
  if (!mounted()) return;
  setState([this] {
    _busy = false;
    _error = tr("store_offer_changed");
  });
}

// Serves two outcomes: a failed request, which brings a message to show, and a successful answer
// that did not match the offer, which brings none.
void GiftPurchasePageState::_storeIntentRefused(const std::optional<std::string>& code,
                                                const std::optional<UserText>& message) {
  if (!mounted()) return;
  setState([&] {
    _busy = false;
    // An intent for another product means the store's offer changed under the page.
    _error = message ? giftErrorText(code, message->display()) : tr("store_offer_changed");
  });
}

Task<std::optional<std::string>> GiftPurchasePageState::_storeKey(std::string draftKey,
                                                                  std::string payload,
                                                                  std::function<bool()> guard) {
  auto keying = giftStoreKey(std::move(draftKey), std::move(payload));
  std::optional<std::string> key = co_await keying;
  // The guard comes before the failure report, so a page that moved on ends silently. Callers
  // simply stop on an empty key, as anything worth saying has been said here.
  if (!guard()) co_return std::nullopt;
  if (!key) failedDraft();
  co_return key;
}

// App Store --------------------------------------------------------------------------------------

Task<void> GiftPurchasePageState::_payApple(GiftTerm term, bool bySubscription) {
  // Captured before the first await, so the draft key, the intent and the guard all refer to the
  // account that pressed pay, even if another one signs in meanwhile.
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  const StoreOfferRef offer = giftStoreOfferFor(
      bySubscription ? _args().appleSubscriptionOffers : _args().appleOffers, term.termMonths);
  if (!offer) {
    _storeOfferGone();
    co_return;
  }
  const std::function<bool()> guard = _storeGuard(scope);
  const std::string draftKey = GiftStoreDrafts::key(GiftStoreDrafts::kApple, scope);
  auto keying = _storeKey(
      draftKey, GiftStoreDrafts::payload(_storePurchase(term.termMonths, bySubscription, {})),
      guard);
  const std::optional<std::string> key = co_await keying;
  if (!key) co_return;
  auto creating = GiftApi::createAppleIntent(
      _intentArgs(scope, guard, *key, term.termMonths,
                  bySubscription ? GiftBilling::subscription : GiftBilling::once));
  const DataOrFailure<GiftAppleIntent> answer = co_await creating;
  if (!guard()) co_return;
  // The product must match even when the intent is already settled, unlike in the Google paths. A
  // successful answer for another product falls through to the refusal below.
  if (answer.isSuccess() && answer.value() && answer.value()->productId == offer->id()) {
    const GiftAppleIntent& intent = *answer.value();
    auto continuing =
        _continueApple(intent, _storeStep(intent, term, scope, guard, draftKey), offer);
    co_await continuing;
    co_return;
  }
  _storeIntentRefused(answer.code(), answer.message());
}

Task<void> GiftPurchasePageState::_continueApple(GiftAppleIntent, StoreStep step,
                                                 StoreOfferRef offer) {
  // Which store call is made follows from the product of the offer, not from the form's billing
  // choice, which could have changed since.
  const bool subscription = isGiftSubscriptionStoreProduct(offer->id());
  auto continuing =
      _continueStore(std::move(step), [this, subscription](const StoreStep& s) -> Task<void> {
        // The step is copied into the callback because the store may report a failure after the
        // reference passed to this lambda has gone.
        MyPurch::GiftFailed failed = [this, s](std::string message) { _storeFailed(s, message); };
        if (subscription) return MyPurch::buyGiftSubscriptionApple(s.scope, std::move(failed));
        return MyPurch::buyGiftApple(s.scope, std::move(failed));
      });
  co_await continuing;
}

// Shared steps -----------------------------------------------------------------------------------

Task<void> GiftPurchasePageState::_continueStore(StoreStep step,
                                                 std::function<Task<void>(const StoreStep&)> buy) {
  // Order matters here: the waiting stage is shown first, then a settled intent is only confirmed,
  // and an unsettled one reaches buy only after fresh account data has arrived. The guard is
  // tested again after each await that precedes a change to the page.
  if (!step.guard()) co_return;
  const Alive alive = this->alive();
  // A store gift has no payment page to open, hence the empty URL. The controls are freed already
  // now, since the waiting stage replaces the form.
  setState([&] {
    _created = GiftCreated{.giftId = step.giftId, .paymentUrl = ""};
    _stage = GiftPurchaseStage::waiting;
    _busy = false;
  });
  // A settled intent must never reach buy, or the same gift would be paid for twice. It is
  // reported as recovered and checked once instead.
  if (step.settled) {
    const CheckoutDecision& decision = _args().checkout;
    AppActionEvents::send("gift_checkout_recovered",
                          {{"gift_id", step.giftId},
                           {"term_months", step.term.termMonths},
                           {"method", _method},
                           {"checkout", std::string(decision.analyticsValue())},
                           {"reason", std::string(checkoutReasonName(decision.reason))}});
    auto checking = _checkOnce();
    const bool confirmed = co_await checking;
    // The ready page may have replaced this page by now; the draft is done with either way.
    if (confirmed && step.scope.isCurrent())
      spawn(GiftStoreDrafts::drop(step.draftKey), "gift draft");
    // Liveness is tested first, as the check may have replaced the page. An unconfirmed gift keeps
    // its draft and goes on to polling.
    if (!alive || !step.guard() || confirmed) co_return;
    setState([this] { _error = tr("store_activation_pending"); });
    _poll();
    co_return;
  }
  OwnerTest current = [guard = step.guard]() -> std::optional<bool> { return guard(); };
  auto asking = AccountInfoApi::getAccountInfo(
      {.accountScope = step.scope, .forCheckout = true, .isCurrent = std::move(current)});
  const DataOrFailure<AccountInfo> info = co_await asking;
  if (!step.guard()) co_return;
  // Without account data nothing is bought. The failure takes the same path as a store failure,
  // with the pending text when the answer carries no message.
  if (!info.isSuccess() || !info.value()) {
    _storeFailed(step, info.message() ? info.message()->display() : tr("store_activation_pending"));
    co_return;
  }
  auto buying = buy(step);
  co_await buying;
}

// Keeps the waiting stage and the created gift, because a reported failure does not prove that
// nothing was paid: the check started here decides. It is spawned rather than awaited since store
// callbacks call this too.
void GiftPurchasePageState::_storeFailed(const StoreStep& step, const std::string& message) {
  if (!step.guard()) return;
  setState([&] { _error = message; });
  spawn(_checkOnce(), "gift check");
}

// Google Play ------------------------------------------------------------------------------------

Task<std::string> GiftPurchasePageState::_googleRegion() {
  try {
    // Bounded to two seconds so that a silent store cannot hold up the payment. A timeout ends in
    // the catch below as an empty region.
    auto asking = withTimeout(MyPurch::storeCountryCode(), std::chrono::seconds(2));
    const std::optional<std::string> code = co_await asking;
    if (!code) co_return "";
    std::string region = trimText(*code);
    // Changes ASCII letters only, independent of the locale: " us " is trimmed and becomes "US",
    // the form giftStoreIsRegion accepts.
    for (char& c : region) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    co_return region;
  } catch (...) {
    // The catch-all would otherwise swallow a cancellation and let the payment carry on with an
    // empty region.
    rethrowIfCancelled();
    co_return "";
  }
}

Task<std::optional<GiftPurchasePageState::GoogleStart>> GiftPurchasePageState::_startGoogle(
    AccountRequestScope scope, StoreOfferRef offer) {
  if (!offer) {
    _storeOfferGone();
    co_return std::nullopt;
  }
  // The guard is built before the region is asked for, so it also covers a page or account change
  // during that wait. An empty region is still a valid start; each caller decides whether it can
  // do without one.
  GoogleStart start{.guard = _storeGuard(scope)};
  auto locating = _googleRegion();
  start.region = co_await locating;
  if (!start.guard()) co_return std::nullopt;
  co_return start;
}

Task<void> GiftPurchasePageState::_payGoogle(GiftTerm term) {
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  const StoreOfferRef offer = giftStoreOfferFor(_args().googleOffers, term.termMonths);
  auto starting = _startGoogle(scope, offer);
  const std::optional<GoogleStart> start = co_await starting;
  if (!start) co_return;
  const std::function<bool()>& guard = start->guard;
  const std::string& region = start->region;
  // A one-time purchase needs a proper region because the quote is checked against it later. The
  // subscription path merely leaves it out of the request.
  if (!giftStoreIsRegion(region)) {
    _storeOfferGone();
    co_return;
  }
  const std::string draftKey = GiftStoreDrafts::key(GiftStoreDrafts::kGoogle, scope);
  auto keying = _storeKey(
      draftKey, GiftStoreDrafts::payload(_storePurchase(term.termMonths, false, {})), guard);
  const std::optional<std::string> key = co_await keying;
  if (!key) co_return;
  GiftIntentArgs args = _intentArgs(scope, guard, *key, term.termMonths, GiftBilling::once);
  args.storeRegion = region;
  auto creating = GiftApi::createGoogleIntent(std::move(args));
  const DataOrFailure<GiftGoogleIntent> answer = co_await creating;
  if (!guard()) co_return;
  // A settled intent is accepted whatever its product, since nothing will be bought any more. An
  // unsettled one must name the product of the offer on the page.
  if (answer.isSuccess() && answer.value() &&
      (answer.value()->isSettled() || answer.value()->productId == offer->id())) {
    const GiftGoogleIntent& intent = *answer.value();
    auto continuing =
        _continueGoogle(intent, _storeStep(intent, term, scope, guard, draftKey), offer, region);
    co_await continuing;
    co_return;
  }
  _storeIntentRefused(answer.code(), answer.message());
}

Task<void> GiftPurchasePageState::_continueGoogle(GiftGoogleIntent intent, StoreStep step,
                                                  StoreOfferRef offer, std::string region) {
  auto continuing = _continueStore(
      std::move(step), [this, intent, offer, region](const StoreStep& s) -> Task<void> {
        // The time is read when buy runs, after the account data has been fetched, so a quote that
        // expired during that wait is caught.
        const GiftTime now = scheduler().wallNow();
        // The quote must be for the chosen term and admit this offer, region and moment. A 3-month
        // choice answered with a 6-month quote stops here, before the store is called.
        if (intent.quote.termMonths != s.term.termMonths ||
            !intent.quote.admits(*offer, region, now)) {
          _storePriceMismatch(s.draftKey, offer->id(), intent.quote);
          return readyTask();
        }
        MyPurch::GiftFailed failed = [this, s](std::string message) {
          if (!s.guard()) return;
          // The store side reports a changed offer only as translated text, so it is recognised by
          // comparing with the same translation. Both sides must keep using this key. With no
          // product passed on, no failure event is recorded for this case.
          if (message == tr("store_offer_changed")) {
            _storePriceMismatch(s.draftKey, std::nullopt, std::nullopt);
            return;
          }
          _storeFailed(s, message);
        };
        return MyPurch::buyGiftGoogle(s.scope, s.guard, std::move(failed));
      });
  co_await continuing;
}

Task<void> GiftPurchasePageState::_payGoogleSubscription(GiftTerm term) {
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  // An active promo offer takes precedence over the listed one, and its code is copied before the
  // first await, so code and offer stay a pair.
  StoreOfferRef offer = _activeGiftPromo();
  std::optional<std::string> code;
  if (offer) {
    code = _storePromoCode;
  } else {
    offer = giftStoreOfferFor(_args().googleSubscriptionOffers, term.termMonths);
  }
  auto starting = _startGoogle(scope, offer);
  const std::optional<GoogleStart> start = co_await starting;
  if (!start) co_return;
  const std::function<bool()>& guard = start->guard;
  const std::string& region = start->region;
  // The offer is non-null from here on, as _startGoogle refused a null one. A missing offer id
  // becomes the literal text "null", and a trial has a fixed tag whatever its offer id.
  const std::string tag = !offer->product.googlePlay() ? "null"
                          : offer->trial               ? "trial-7-days"
                                                       : offer->offerId.value_or("null");
  std::optional<std::string> promo;
  // Makes the promo part of the purchase: code "GIFT" with offer id "intro" gives "GIFT:intro",
  // with a trial "GIFT:trial-7-days". Another code or offer thus changes the payload the key is
  // kept for.
  if (code) promo = *code + ":" + tag;
  const std::string draftKey = GiftStoreDrafts::key(GiftStoreDrafts::kGoogleSubscription, scope);
  auto keying = _storeKey(
      draftKey, GiftStoreDrafts::payload(_storePurchase(term.termMonths, true, std::move(promo))),
      guard);
  const std::optional<std::string> key = co_await keying;
  if (!key) co_return;
  GiftIntentArgs args = _intentArgs(scope, guard, *key, term.termMonths, GiftBilling::subscription);
  if (code) {
    args.promoCode = *code;
    args.storeOfferId = tag;
  }
  if (giftStoreIsRegion(region)) args.storeRegion = region;
  auto creating = GiftApi::createGoogleSubscriptionIntent(std::move(args));
  const DataOrFailure<GiftGoogleSubscriptionIntent> answer = co_await creating;
  if (!guard()) co_return;
  // A Play subscription product can have several base plans, so the product id alone does not
  // identify what would be bought; the base plan has to match as well.
  if (answer.isSuccess() && answer.value() &&
      (answer.value()->isSettled() ||
       (answer.value()->productId == offer->id() &&
        answer.value()->basePlanId == offer->basePlanId.value_or("")))) {
    const GiftGoogleSubscriptionIntent& intent = *answer.value();
    auto continuing =
        _continueGoogleSubscription(intent, _storeStep(intent, term, scope, guard, draftKey));
    co_await continuing;
    co_return;
  }
  _storeIntentRefused(answer.code(), answer.message());
}

Task<void> GiftPurchasePageState::_continueGoogleSubscription(GiftGoogleSubscriptionIntent,
                                                              StoreStep step) {
  // The intent itself is not needed any more: its product and base plan were matched before, and
  // the step carries the gift id and the settled flag.
  auto continuing = _continueStore(std::move(step), [this](const StoreStep& s) -> Task<void> {
    MyPurch::GiftFailed failed = [this, s](std::string message) { _storeFailed(s, message); };
    return MyPurch::buyGiftSubscriptionGoogle(s.scope, s.guard, std::move(failed));
  });
  co_await continuing;
}

// Price check ------------------------------------------------------------------------------------

void GiftPurchasePageState::_storePriceMismatch(const std::string& draftKey,
                                                const std::optional<std::string>& productId,
                                                const std::optional<GiftGoogleQuote>& quote) {
  // The draft is dropped even if the page is no longer mounted, so the refused quote's key is not
  // kept for the next attempt.
  spawn(GiftStoreDrafts::drop(draftKey), "gift draft");
  _pollTimer.cancel();
  // A product is passed only when the quote itself failed the check, so the event is limited to
  // that case.
  if (productId) {
    TrialOfferAnalytics::PurchaseArgs failure;
    failure.reason = "offer_changed";
    failure.detail = "gift_quote_mismatch";
    spawn(TrialOfferAnalytics::recordPurchase("store_purchase_failed", *productId, failure),
          "gift store failure");
  }
  const bool resumed = _args().resumeGift.has_value();
  // The expiry text needs a resumed gift and a quote that has run out; a quote expiring exactly
  // now counts as expired. A new purchase gets the price text even when its quote expired.
  const std::string message = resumed && quote && quote->expiresAt <= scheduler().wallNow()
                                  ? tr("gift_resume_quote_expired")
                                  : tr("gift_store_price_mismatch", {{"store", _storeName()}});
  if (!mounted()) return;
  setState([&] {
    _busy = false;
    _error = message;
    // A resumed gift already exists, so it stays and the resume is marked as failed. A new
    // purchase forgets the created gift and returns to the form, where paying can start again.
    if (resumed) {
      _resumeFailed = true;
    } else {
      _created.reset();
      _stage = GiftPurchaseStage::form;
    }
  });
}

}  // namespace quelvo
