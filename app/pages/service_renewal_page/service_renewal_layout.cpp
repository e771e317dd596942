// The renewal page's full-page layout: the card, the one-time form (terms, methods, the referral
// balance and a promo code), the notes of each state and the action bar. Layout only reads the
// state, save for a chosen method that is no longer offered; every control runs one operation or
// changes the state in one step.
#include <cstdio>

#include "localization/fixed_point.h"
#include "localization/translations.h"
#include "pages/service_renewal_page/service_renewal_layout_parts.h"
#include "pages/service_renewal_page/service_renewal_state.h"
#include "services/my_api/promo_api.h"
#include "utils/app_bar_inset.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "utils/plan_duration_label.h"
#include "utils/whole_decimal.h"
#include "widgets/back_bar_page.h"
#include "widgets/buttons/busy_primary_button.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/buttons/product_button.h"
#include "widgets/checkout/checkout_action_bar.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/checkout/checkout_method_grid.h"
#include "widgets/checkout/checkout_scroll_fade.h"
#include "widgets/checkout/checkout_total_rows.h"
#include "widgets/checkout/referral_bonus_payment.h"
#include "widgets/controls.h"
#include "widgets/others/primary_background.h"
#include "widgets/primary_loading.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/scroll.h"
#include "widgets/suspended_services/suspended_renewal.h"
#include "widgets/text.h"
#include "widgets/texts/texts.h"

namespace quelvo {
namespace {

namespace c = checkout_colors;

constexpr double kServiceRenewalListWidth = 560;

Widget serviceRenewalTextButton(Key key, const std::string& label, std::function<void()> run) {
  return Align({.alignment = Alignment::centerLeft(),
                .child = TextButton({.key = std::move(key),
                                     .label = label,
                                     .onPressed = std::move(run),
                                     .tooltip = label,
                                     .foreground = c::accent})});
}

}  // namespace

void installServiceRenewalPages(PageRegistry& pages) {
  // The full page slides in; the queue's renewal comes up as a sheet.
  pages.add<ServiceRenewalPageArgs>(
      kServiceRenewalPageRoute,
      [](const ServiceRenewalPageArgs& a) { return MakeServiceRenewalPage(a); },
      +[](const ServiceRenewalPageArgs& a) {
        // The transition is worked out from the arguments at each opening, which lets one route
        // serve both forms of the page.
        return a.fullPage ? PageTransition::right : PageTransition::sheet;
      });
}

Widget ServiceRenewalPageState::build(BuildContext& context) {
  return widget().args.fullPage ? _buildPage(context) : _buildSheet(context);
}

// Reads _info without a test, so it may be called only once the info is loaded, as _buildPage does
// before it builds the form.
Widget ServiceRenewalPageState::_referralBonus() {
  // When the balance can't be used for this renewal, the widget gets 0 instead of the real
  // balance. _bonusApplied makes the same tests itself, so a switch left on from before has no
  // effect on the price.
  const bool bonusable = _info->canPay && _info->currency == "USD" && !_pricingId().empty();
  return MakeReferralBonusPayment(
      {.balance = bonusable ? _referralBalance : 0,
       .total = _bonusTotal(),
       .use = _useReferralBalance,
       .disabled = _busy,
       .onChanged = [this](bool use) { setState([&] { _useReferralBalance = use; }); }});
}

Widget ServiceRenewalPageState::_promoField() {
  // The scope, cart key, method and term are copied at build time. A request started from this
  // field therefore asks about the cart that was on screen, even if the user picks another term
  // while it runs.
  const AccountRequestScope scope = *_consumerAccount;
  const std::string cart = _promoCartKey();
  const std::string method = _effectiveMethod();
  const std::string pricingId = _pricingId();
  const std::string serviceId = widget().args.serviceId;
  const Alive alive = this->alive();
  return MakePromoCodeField(
      {.code = _promoCode,
       .cartKey = cart,
       .quote = _validPromo(),
       .onCodeChanged = [this](const std::string& code) { setState([&] { _promoCode = code; }); },
       .onQuote =
           [this](const std::optional<PromoQuote>& quote) {
             // An answer that arrives after the account has changed is dropped and not stored for
             // the new one.
             if (_consumerCurrent()) setState([&] { _promoQuote = quote; });
           },
       .requestQuote =
           [this, alive, scope, cart, method, pricingId, serviceId](std::string code) {
             // Tested before the call below, which goes through `this`: the closure can outlive
             // the page state. The caller gets a finished failure, so it has a result to handle in
             // this case too.
             if (!alive) {
               return readyTask(DataOrFailure<PromoQuote>::failure(
                   UserText::of("account_superseded"), {}, std::string("account_superseded")));
             }
             return _ownedPromoRequest(
                 [scope, cart, method, pricingId, serviceId, code](OwnerTest test) {
                   PromoQuoteArgs args;
                   args.promoMode = "renewal";
                   // Ids stay text; only one that fits a 64-bit number is sent as a number.
                   const std::optional<int64_t> id = wholeDecimal<int64_t>(serviceId);
                   // "42" is sent as 42. An id that is not a whole number, is too large for 64
                   // bits or is not above zero leaves the field unset.
                   if (id && *id > 0) args.promoServiceId = *id;
                   return PromoApi::quotePromo(scope, cart, code, test, method, pricingId, args);
                 });
           },
       .locked = _busy,
       .isCurrent = [this, alive] { return alive && _consumerCurrent(); },
       .hideOffers = true,
       // The code takes off this one payment: a one-time term has no next payment to name; the
       // card's new paid-until day says what it buys.
       .renews = false,
       .controller = &_promoController});
}

Widget ServiceRenewalPageState::_oneTimeForm(BuildContext& context) {
  Widgets form;
  // With options there is one button per term. Without them the form shows the current term as a
  // single button that is already selected and whose tap does nothing, since there is nothing to
  // choose from.
  if (!_info->options.empty()) {
    for (auto& w : _termButtons(context, *_info, true)) form.push_back(std::move(w));
  } else {
    // Prefers totalPrice over price, the same order as in _bonusTotal and _actionBar, so that the
    // button and the bar name the same sum. Keep the three in step.
    const std::string price =
        tidyServicePrice(_info->totalPrice ? *_info->totalPrice : _info->price, _info->currency);
    form.push_back(ServiceRenewalHeading(tr("renewal_choose_term")));
    form.push_back(ProductButton({.key = Key("renewal-term-current"),
                                  .title = planDurationLabel(context, _months()),
                                  .price = price,
                                  .onPressed = [] {},
                                  .selected = true,
                                  .height = 64}));
  }
  form.push_back(ServiceRenewalHeading(tr("checkout_payment_method")));
  form.push_back(_referralBonus());
  // Once the referral balance covers the whole sum there is nothing left to charge, so the grid
  // goes away. The balance control above stays, which lets the user switch it off and get the
  // methods back.
  if (_bonusLeavesMethods()) {
    form.push_back(MakeCheckoutMethodGrid(
        {.methods = _methods(),
         .selected = _effectiveMethod(),
         .onSelect = [this](const std::string& id) { setState([&] { _method = id; }); },
         .disabled = _busy}));
  }
  // A quote belongs to a term, so without a pricing id no code can be entered.
  if (!_pricingId().empty()) form.push_back(_promoField());
  return Column(form, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                       .mainAxisSize = MainAxisSize::min,
                       .spacing = 10});
}

// The tests are independent and not a chain, so several notes can stand together: an awaited
// payment while the action is "restoring" gives the checking note, the not-completed button and a
// single reload button.
Widgets ServiceRenewalPageState::_notes(BuildContext& context) {
  Widgets notes;
  const std::string action = _effectiveAction();
  // Payment is due but can't be made here and there is no store offer to show in its place, so the
  // text explains it instead.
  if (action == "pay" && !_gatewayAllowed && !_storeOffer() && _info) {
    notes.push_back(
        ServiceRenewalPageNote(_storeOnlyText(context, *_info), Key("renewal-store-note")));
  }
  // "gateway" gets here only when _effectiveAction has not turned it into "pay", which means that
  // the existing subscription is still what renews the service.
  if (action == "apple" || action == "google" || action == "gateway") {
    notes.push_back(ServiceRenewalPageNote(tr("renewal_subscription_hint")));
  }
  if (action == "unavailable" || action.empty()) {
    notes.push_back(ServiceRenewalPageNote(tr("renewal_unavailable")));
  }
  if (_paid) notes.push_back(ServiceRenewalPageNote(tr("renewal_confirmed")));
  if (_subscribed) {
    notes.push_back(
        ServiceRenewalPageNote(tr("renewal_autorenew_done"), Key("renewal-autorenew-done")));
  }
  if (_awaitingPayment) {
    notes.push_back(ServiceRenewalPageNote(tr("renewal_checking")));
    notes.push_back(_notCompletedButton());
  }
  if (_awaitingPayment || action == "restoring") notes.push_back(_reloadButton());
  return notes;
}

Widget ServiceRenewalPageState::_notCompletedButton() {
  // While an operation runs the callback is empty, so a second tap can't start another one beside
  // it. The reload and retry buttons do the same.
  return serviceRenewalTextButton(Key("renewal-payment-not-completed"),
                                  tr("renewal_payment_not_completed"),
                                  _busy ? std::function<void()>() : std::function<void()>([this] {
                                    spawn(_paymentNotCompleted(), "renewal payment not completed");
                                  }));
}

Widget ServiceRenewalPageState::_reloadButton() {
  return serviceRenewalTextButton(Key("renewal-reload"), tr("reload"),
                                  _busy ? std::function<void()>() : std::function<void()>([this] {
                                    spawn(_reloadByHand(), "renewal reload");
                                  }));
}

// The banner and the error line, shown with or without a loaded info; the error goes into the
// action bar instead when one is shown, so a failed action speaks where it was pressed.
Widgets ServiceRenewalPageState::_trailer(bool withError) {
  Widgets out;
  // The notice does not depend on withError: it stays in the list even when the error has moved to
  // the action bar.
  if (_notice) {
    out.push_back(
        Container({.key = Key("renewal-options-refreshed-banner"),
                   .padding = EdgeInsets::all(12),
                   .decoration = BoxDecoration{.color = c::tileSelected,
                                               .radius = BorderRadius::circular(12)},
                   .child = Text(*_notice, {.style = {.size = 14, .color = Colors::white}})}));
  }
  if (withError && _error) {
    for (auto& w : _errorLines()) out.push_back(std::move(w));
  }
  return out;
}

Widgets ServiceRenewalPageState::_errorLines() {
  if (!_error) return {};
  // The error comes with its own retry button, so both places that show these lines, the list and
  // the action bar, offer a way on. Retry does the same as the reload button.
  return {Text(*_error, {.key = Key("renewal-error"), .style = {.size = 14, .color = c::amber}}),
          serviceRenewalTextButton(Key("renewal-retry"), tr("retry"),
                                   _busy ? std::function<void()>() : std::function<void()>([this] {
                                     spawn(_reloadByHand(), "renewal retry");
                                   }))};
}

Widget ServiceRenewalPageState::_barErrorNotes() {
  if (!_error) return nullptr;
  return Column(_errorLines(), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                .mainAxisSize = MainAxisSize::min});
}

// Builds the bar from the same getters as the form, so the summary, amount and label follow a
// change of term, method, code or balance at the next build. Summary and amount stay empty when
// the payment is not made here.
Widget ServiceRenewalPageState::_actionBar(BuildContext& context) {
  const bool payHere = _payHere();
  const int months = _months();
  std::vector<std::string> items;
  if (payHere && months > 0) items.push_back(planDurationLabel(context, months));
  // When the balance pays for everything, no method is charged, so the summary names the balance
  // and not a method.
  if (payHere && _bonusCovers()) {
    items.push_back(tr("bonus_use"));
  } else if (payHere) {
    const std::string method = _effectiveMethod();
    for (const auto& [id, key] : _methods()) {
      if (id == method && !key.empty()) items.push_back(tr(key));
    }
  }
  std::string summary;
  // The separator goes only between items: "A" and "B" give "A · B", and a single item stays bare.
  for (const auto& item : items) summary += (summary.empty() ? "" : " · ") + item;
  std::string amount;
  const double applied = _bonusApplied();
  const std::optional<PromoQuote> promo = _validPromo();
  if (payHere) {
    // The order matters: _bonusTotal already has the promo taken off, so this branch covers a
    // promo and a balance together. A total of 20.00 with 5.00 applied shows "15.00 USD". The
    // currency can be fixed because _bonusApplied enables the balance only for a USD renewal.
    if (applied > 0) {
      amount = fixedPoint(_bonusTotal() - applied, 2) + " USD";
    } else if (promo) {
      // Shows what the checkout will charge when the quote names it: a checkoutTotalMinor of 1850
      // in "EUR" gives "18.50 EUR". Sum and currency each fall back on their own to the quote's
      // totalMinor and currency.
      amount =
          fixedPoint(
              static_cast<double>(promo->checkoutTotalMinor.value_or(promo->totalMinor)) / 100.0,
              2) +
          " " + promo->checkoutCurrency.value_or(promo->currency);
    } else if (const RenewalOption* option = _option()) {
      amount = tidyServicePrice(option->price, option->currency);
    } else {
      amount =
          tidyServicePrice(_info->totalPrice ? *_info->totalPrice : _info->price, _info->currency);
    }
  }
  CheckoutActionBarOptions bar{.summary = summary, .amount = amount, .notes = _barErrorNotes()};
  // The rows are made from the quote alone and know nothing of the referral balance. With a
  // balance applied they would not add up to the amount shown, so they are left out.
  if (payHere && applied <= 0 && promo) {
    bar.totals = promoBreakdownRows(*promo);
  }
  const std::string label = tr(_mainLabelKey());
  // The button is the same for every action the bar is shown for; _act() receives the tap whether
  // the label speaks of paying or managing.
  bar.action = BusyPrimaryButton(_busy, Key("renewal-pay-busy"),
                                 {.key = Key("renewal-pay"),
                                  .text = label,
                                  .onPressed = [this] { spawn(_act(), "renewal act"); },
                                  .width = 10000,
                                  .height = 56});
  return MakeCheckoutActionBar(std::move(bar));
}

Widget ServiceRenewalPageState::_buildPage(BuildContext& context) {
  const std::string action = _effectiveAction();
  const bool payHere = _payHere();
  // A method no longer offered, or none chosen yet, becomes the first offered one.
  if (payHere && !_methods().empty()) _method = _effectiveMethod();
  // Null when the user has not chosen to subscribe, has already subscribed, or _offer() has
  // nothing to give. In that last case the page falls back to the one-time form even though
  // _subscribeMode is set.
  const SubscribeOffer* autoOffer = _subscribeMode && !_subscribed ? _offer() : nullptr;
  Widgets list;
  // The spinner is for the first load only. A later load keeps the card and form on screen,
  // because _info stays until new info replaces it.
  if (_loading && !_info) list.push_back(Center(PrimaryLoading(28, Key("renewal-loading"))));
  if (_info) {
    list.push_back(_vpnCard(context, *_info));
    list.push_back(SizedBox(0, 4));
    // _showOffer() has already tested _offer(), so the pointer is not null here.
    if (_showOffer()) list.push_back(_autoRenewOffer(context, *_offer()));
    if (const SubscribeOffer* store = _storeOffer())
      list.push_back(_storeAutoRenewOffer(context, *store));
    if (autoOffer && !_awaitingPayment) {
      for (auto& w : _subscribeSection(context, *autoOffer)) list.push_back(std::move(w));
    }
    // The subscription section and the one-time form exclude each other through autoOffer. Once a
    // payment is awaited or done, both are gone and _notes tells the user where things stand.
    if (payHere && !autoOffer && !_awaitingPayment && !_paid && !_subscribed) {
      list.push_back(_oneTimeForm(context));
    }
    for (auto& w : _notes(context)) list.push_back(std::move(w));
  }
  // The bar also serves the store and gateway subscriptions, where its button leads to managing
  // them. It is hidden while a payment is awaited or after it succeeded, so that the user can't
  // pay twice from here.
  const bool showBar =
      _info &&
      (action == "pay" || action == "gateway" || action == "apple" || action == "google") &&
      !_awaitingPayment && !_paid && !_subscribed;
  // The error is added to the list only when there is no bar to hold it; otherwise it would appear
  // twice with the one-time bar.
  for (auto& w : _trailer(!showBar)) list.push_back(std::move(w));

  Widget scroll = UnderBarScroll(context, kServiceRenewalListWidth,
                                 Column(list, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .mainAxisSize = MainAxisSize::min,
                                               .spacing = 12}));
  // The list takes the height that the bar leaves over, and the fade lies on top of it because it
  // comes later in the stack. The bar is a separate child below, so it does not scroll away.
  Widgets body{Expanded(Stack({PositionedFill(scroll), CheckoutScrollFade()}))};
  if (showBar) body.push_back(autoOffer ? _subscribeBar(context) : _actionBar(context));
  return BackBarPage(context, tr("renewal_page_title"), Key("renewal-back"),
                     Column(body, {.crossAxisAlignment = CrossAxisAlignment::stretch}),
                     Key("renewal-page"));
}

}  // namespace quelvo
