// Switching a service to automatic renewal through the app store: the store offer card and the
// purchase it starts (a store account token from the backend, then the store's own checkout).
// Shown only where gateway checkout is not allowed, which never happens on this desktop.
#include <memory>

#include "localization/text_case.h"
#include "localization/translations.h"
#include "models/place_text.h"
#include "models/shared_store_quote.h"
#include "pages/service_renewal_page/renewal_submitted_event.h"
#include "pages/service_renewal_page/service_renewal_state.h"
#include "services/my_api/renewal_checkout_api.h"
#include "services/my_purch/my_purch.h"
#include "services/my_purch/shared_apple_environment.h"
#include "services/my_purch/store_checkout.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/telemetry/app_action_events.h"
#include "utils/plan_duration_label.h"
#include "utils/service_dates.h"
#include "utils/store_product_mapping.h"
#include "widgets/app_icons.h"
#include "widgets/checkout/checkout_card.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/controls.h"
#include "widgets/primary_loading.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

namespace sc = checkout_colors;

// The first answer of a store purchase; later ones are dropped.
struct ServiceRenewalStoreAnswer {
  // Completed at most once, by whichever callback or failure path calls answer() first. The
  // purchase coroutine waits on its future.
  Completer<bool> done;
  // Callers set this before they call answer(), because the waiting coroutine reads it as soon as
  // it resumes.
  std::optional<std::string> message;
  // The check keeps a second callback from completing the same completer again. If the store
  // reports a cancel and then "done", the result stays false.
  void answer(bool ok) {
    if (!done.isCompleted()) done.complete(ok);
  }
};

}  // namespace

// Finds the term to offer in the store: the service's present term when the offer has it, else the
// offer's first option. A term of "1" with period "year" becomes 12; if the options are 1 and 6
// months, the answer is 1. An offer without options gives 1.
int ServiceRenewalPageState::_storeMonths(const SubscribeOffer& offer) const {
  int months = 1;
  if (_info) {
    try {
      size_t used = 0;
      const int term = std::stoi(_info->term, &used);
      // std::stoi stops at the first character that is not a digit, so the count of characters
      // used must cover the whole text. "3 m" would read as 3 but is refused, and months stays 1.
      if (used == _info->term.size()) months = term;
    } catch (const std::exception&) {
      months = 1;
    }
    if (_info->period == "year") months *= 12;
  }
  for (const auto& o : offer.options) {
    if (o.months() == months) return months;
  }
  return offer.options.empty() ? 1 : static_cast<int>(offer.options.front().months());
}

// Asks the backend for a quote on a shared VPN's store price. Every refusal, failure or loss of
// ownership ends in nullopt, so the caller needs one check. The offer is taken by reference and
// must outlive the call; _storeSubscribe holds its own copy while it waits.
Task<std::optional<SharedStoreQuote>> ServiceRenewalPageState::_sharedStoreQuote(
    const SubscribeOffer& offer, int months, StoreOfferRef storeOffer, RenewalTest owned) {
  if (!storeOffer || offer.options.empty()) co_return std::nullopt;
  const OwnerTest test = [owned] { return std::optional<bool>(owned()); };
  try {
    auto asking = MyPurch::storeCountryCode();
    // The country is trimmed and put in capitals, so " us" becomes "US". The same text goes into
    // the request and is later compared exactly with the quote's territory.
    const std::string country = upperAscii(place_text::trimmed(co_await asking));
    if (!owned()) co_return std::nullopt;
    auto reading = SharedAppleEnvironment::read();
    const std::optional<SharedAppleAppProof> proof = co_await reading;
    // Ownership is tested again after each wait, since the user may have left or started something
    // else meanwhile. A missing proof ends the attempt because the request must carry its signed
    // transaction.
    if (!proof || !owned()) co_return std::nullopt;
    // The first option stands in when none has the wanted number of months, so the pointer is
    // never null; the empty list was refused at the top.
    const RenewalOption* picked = &offer.options.front();
    for (const auto& o : offer.options) {
      if (o.months() == months) {
        picked = &o;
        break;
      }
    }
    StoreQuoteRequest request;
    request.appTransaction = proof->signedTransaction;
    // Only a Google Play product sends an offer id. A trial uses the fixed trial id in place of
    // the offer's own.
    if (storeOffer->product.googlePlay()) {
      request.offerId =
          storeOffer->trial ? std::optional<std::string>("trial-7-days") : storeOffer->offerId;
    }
    request.pricingId = picked->pricingId;
    request.productId = storeOffer->id();
    request.provider = "apple";
    request.storePrice =
        sharedStorePriceText(storeOffer->recurringAmount(), storeOffer->product.rawPrice);
    request.territory = country;
    auto quoting = RenewalCheckoutApi::sharedStoreQuote(*_consumerAccount, test, request);
    const DataOrFailure<SharedStoreQuote> answer = co_await quoting;
    if (!owned() || answer.message() || !answer.value()) co_return std::nullopt;
    const SharedStoreQuote& quote = *answer.value();
    // A quote for another product or storefront, or one this installation may not buy under,
    // would sell at a price nobody approved.
    if (quote.productId != request.productId || quote.territory != country ||
        !proof->permits(quote)) {
      co_return std::nullopt;
    }
    co_return quote;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

// The offer comes by value because this coroutine runs on long after the build that started it. In
// order, it finds the product, gets a quote for a shared VPN, gets an account token from the
// backend, lets the store sell, and reads the page's data again.
Task<void> ServiceRenewalPageState::_storeSubscribe(SubscribeOffer offer, int months) {
  // This must come before the token is bumped: a refused call then leaves a running operation in
  // possession of the page. It also guarantees that _info can be dereferenced below.
  if (!_consumerCurrent() || _busy || _navigating || !_info) co_return;
  // Bumping the token takes the page from any earlier operation, whose own test then fails at its
  // next check.
  const Generation::Token token{_actionToken.bump()};
  const RenewalTest owned = _operationTest(token);
  const OwnerTest test = [owned] { return std::optional<bool>(owned()); };
  const auto& a = widget().args;
  const std::string serviceId = a.serviceId;
  const AccountRequestScope scope = *_consumerAccount;
  // Sent before the first request, so it counts attempts, including those that end without a
  // purchase.
  AppActionEvents::send(
      "vpn_autorenew_offer_opened",
      {{"service_id", serviceId}, {"entry", a.fullPage ? "page" : "sheet"}, {"store", true}});
  setState([this] {
    _busy = true;
    _error.reset();
    _notice.reset();
  });
  const bool shared = _info->isSharedVpn();
  StoreOfferRef storeOffer = MyPurch::standardOfferForDuration(months, shared);
  // The offers may not be loaded yet, so the purchases are fetched once and the lookup repeated. A
  // failed fetch is ignored, because the product id can still be worked out from the number of
  // months.
  if (!storeOffer) {
    try {
      auto loading = MyPurch::getPurchases();
      co_await loading;
    } catch (const std::exception&) {
    }
    storeOffer = MyPurch::standardOfferForDuration(months, shared);
  }
  if (!owned()) co_return;
  std::string productId;
  if (storeOffer) {
    productId = storeOffer->id();
  } else if (shared) {
    const Result<std::string> mapped = sharedSubscriptionProductId(months);
    if (mapped) productId = *mapped;
  } else {
    productId = storeProductIdForQuantity(months, 1);
  }
  std::optional<SharedStoreQuote> quote;
  // A shared VPN is never bought without a quote. _sharedStoreQuote returns none when there is no
  // store offer, so that case also stops here, with the message that the offer has changed.
  if (shared) {
    auto quoting = _sharedStoreQuote(offer, months, storeOffer, owned);
    quote = co_await quoting;
    if (!owned()) co_return;
    if (!quote) {
      setState([this] {
        _busy = false;
        _error = tr("store_offer_changed");
      });
      co_return;
    }
  }
  // Both stay empty for a service that is not shared, and the backend request then carries no
  // quote.
  std::optional<std::string> quoteId, territory;
  if (quote) {
    quoteId = quote->quoteId;
    territory = quote->territory;
  }
  auto subscribing = RenewalCheckoutApi::subscribeServiceStore(serviceId, productId, scope, test,
                                                               quoteId, territory);
  const DataOrFailure<std::string> result = co_await subscribing;
  const bool ok = !result.message().has_value();
  // The result is reported before the ownership check, so a request that was answered is recorded
  // even when the user has already left the page.
  sendRenewalSubmitted(
      "vpn_autorenew_submitted",
      {{"service_id", serviceId}, {"method", "applepay"}, {"product_id", productId}}, ok,
      result.code());
  if (!owned()) co_return;
  const std::string accountToken = result.value().value_or("");
  // An answer without an account token counts as a failure even when it has no message; the
  // general error text is shown then.
  if (!ok || accountToken.empty()) {
    setState([&] {
      _busy = false;
      _error = result.message() ? result.message()->display() : tr("renewal_autorenew_error");
    });
    co_return;
  }

  // Shared ownership lets the store call back at any time: each callback holds its own reference,
  // so a late one finds a live object even after this coroutine has ended.
  auto answer = std::make_shared<ServiceRenewalStoreAnswer>();
  StoreBuyArgs buy;
  buy.productId = productId;
  buy.accountScope = scope;
  buy.offer = storeOffer;
  buy.autoRenew = true;
  buy.isCurrent = owned;
  buy.serviceId = serviceId;
  buy.storeAccountToken = accountToken;
  // This points into the local quote, which therefore must not be moved or reset while the
  // purchase is under way.
  buy.sharedStoreQuote = quote ? &*quote : nullptr;
  buy.onCanceled = [answer] { answer->answer(false); };
  buy.onError = [answer](std::string message) {
    // The first message is kept, so a later error cannot replace the reason that ended the
    // purchase.
    if (!answer->message) answer->message = std::move(message);
    answer->answer(false);
  };
  buy.onDone = [answer](bool bought) { answer->answer(bought); };
  try {
    auto buying = MyPurch::buy(std::move(buy));
    co_await buying;
  } catch (const std::exception& e) {
    // A store that refuses at once (none on this desktop) answers nothing else: count it failed.
    if (!answer->message) answer->message = e.what();
    answer->answer(false);
  }
  // A checkout that ended without starting (no callback will come) counts as not bought.
  if (!StoreCheckout::inFlight(productId)) answer->answer(false);
  // The answer may already be there by now, or may come later from a callback; waiting on the
  // future covers both.
  auto waiting = answer->done.future();
  const bool bought = co_await waiting;
  if (!owned()) co_return;
  // A cancelled purchase has no message, so the page just stops being busy and shows no error.
  setState([&] {
    _busy = false;
    _storePurchased = bought;
    if (!bought && answer->message) _error = *answer->message;
  });
  if (!bought) co_return;
  // The shared list of services is refreshed before the page reloads its own data. Both receive
  // the ownership test, so they can tell when this operation no longer counts.
  auto refreshing =
      ActiveServicesCacheService::requestRefresh({.accountScope = scope, .isCurrent = test});
  co_await refreshing;
  if (!owned()) co_return;
  auto reloading = _load(false, owned);
  co_await reloading;
}

Widget ServiceRenewalPageState::_storeAutoRenewOffer(BuildContext& context,
                                                     const SubscribeOffer& offer) {
  // The same number of months selects the price shown and is handed to the purchase, so the user
  // buys the term that the card names.
  const int months = _storeMonths(offer);
  const StoreOfferRef storeOffer =
      MyPurch::standardOfferForDuration(months, _info && _info->isSharedVpn());
  Widgets rows{
      Row({Icon(app_icons::autorenew, {.size = 22, .color = sc::accent}), SizedBox(10, 0),
           Expanded(Text(
               tr("renewal_autorenew_title"),
               {.style = {.size = 16, .weight = FontWeight::semiBold, .color = Colors::white}}))},
          {.crossAxisAlignment = CrossAxisAlignment::center})};
  rows.push_back(Text(
      tr("renewal_autorenew_store_body", {{"store", "Google Play"}}),
      {.key = Key("renewal-autorenew-store-text"), .style = {.size = 14, .color = Colors::white}}));
  if (offer.startsLater(scheduler().wallNow())) {
    rows.push_back(Text(
        tr("renewal_autorenew_store_kept",
           {{"date", paidUntilLabel(offer.firstChargeAt, serviceDateLocale(context))}}),
        {.key = Key("renewal-autorenew-store-kept"), .style = {.size = 13.5, .color = sc::muted}}));
  }
  // With no store offer known yet the price line is missing but the button stays, since pressing
  // it makes _storeSubscribe load the offers.
  if (storeOffer) {
    rows.push_back(
        Text(storeOffer->price + " · " + planDurationLabel(context, months),
             {.key = Key("renewal-autorenew-store-price"),
              .style = {.size = 14, .weight = FontWeight::semiBold, .color = Colors::white}}));
  }
  // Purchased is tested first, so the confirmation stays in place of the button even while another
  // operation is busy.
  if (_storePurchased) {
    rows.push_back(Text(tr("renewal_autorenew_done"), {.key = Key("renewal-autorenew-store-done"),
                                                       .style = {.size = 14, .color = sc::green}}));
  } else if (_busy) {
    rows.push_back(Center(PrimaryLoading(28)));
  } else {
    const std::string open = tr("renewal_autorenew_store_open", {{"store", "Google Play"}});
    std::function<void()> start;
    if (!_navigating) {
      // The offer is copied into the handler, because the reference passed to this build may be
      // gone when the user presses the button.
      start = [this, offer, months] { spawn(_storeSubscribe(offer, months), "renewal store"); };
    }
    rows.push_back(OutlinedButton({.key = Key("renewal-autorenew-store-open"),
                                   .label = open,
                                   .onPressed = std::move(start),
                                   .tooltip = open,
                                   .foreground = Colors::white,
                                   .height = 46.0,
                                   .expand = true}));
  }
  return CheckoutCard(Key("renewal-autorenew-store-offer"), sc::accent, std::move(rows), 10);
}

}  // namespace quelvo
