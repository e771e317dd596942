// The purchase page's order: created through the closed-location flow, then paid in the browser,
// refused with a sheet of its own, or held while its outcome is unknown.
#include <fmt/format.h>

#include <cmath>
#include <utility>

#include "features/best_location/best_location_plan.h"
#include "localization/translations.h"
#include "models/gateway_refusals.h"
#include "models/shared_capacity.h"
#include "pages/purchase/subscription_page_state.h"
#include "services/checkout/checkout_window.h"
#include "services/checkout_action.h"
#include "services/invite_after_payment.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_api/order_api.h"
#include "services/my_api/pending_orders_api.h"
#include "services/notifications/reminder_scheduler.h"
#include "services/promo_links.h"
#include "utils/catalog_price.h"
#include "utils/one_time_quantity.h"
#include "widgets/checkout/gateway_unavailable_sheet.h"
#include "widgets/checkout/ru_closed_flow.h"
#include "widgets/checkout/shared_capacity_sheet.h"
#include "widgets/dialog.h"
#include "widgets/navigator.h"

namespace quelvo {
namespace {

// Caps the other methods offered on the gateway refusal sheet in _order. The pay-once offer is
// passed separately and doesn't count towards it.
constexpr size_t kSubscriptionPageMaxAlternatives = 3;

// Looks the method's code up in the page's method list and translates the key stored beside it. A
// code missing from the list comes back as it is, so an alternative the page doesn't list still
// gets a visible label.
std::string subscriptionMethodLabel(const WebMethods& methods, const std::string& id) {
  for (const auto& [code, key] : methods) {
    if (code == id) return tr(key);
  }
  return id;
}

}  // namespace

// Decides which order the pay button stands for. A guest in the trial's checkout signs in first,
// an unpaid order that still matches the cart is resumed through _payOrdered, a one-time order
// with empty slots goes to the picker, and the rest reaches _order with the page's current mode
// and method.
Task<void> SubscriptionPageState::_pay() {
  if (busy_ || !_current()) co_return;
  if (_nopay() && !scope_->accessToken()) {
    const Alive alive = this->alive();
    auto signing = _nopaySignIn();
    const bool signedIn = co_await signing;
    // Sign-in suspends this coroutine, so the checks made on entry are repeated: the page may be
    // gone, another order may have set busy_, or the account may have changed meanwhile.
    if (!alive || !signedIn || busy_ || !_current()) co_return;
  }
  if (_orderedAsIs()) {
    auto paying = _payOrdered();
    co_await paying;
    co_return;
  }
  if (!recurring_ && _slotsMissing() > 0) {
    // Every slot needs a place first: the first one without opens its picker.
    setState([this] {
      slotsNotice_ = true;
      error_.reset();
    });
    const auto places = _slotPlaces();
    for (size_t i = 0; i < places.size(); ++i) {
      if (!places[i]) {
        _pickSlotLocation(i);
        break;
      }
    }
    co_return;
  }
  auto ordering = _order(recurring_, method_);
  co_await ordering;
}

// Orders once without touching recurring_ or method_. The form keeps its own choice if this
// attempt is refused.
Task<void> SubscriptionPageState::_payOnce(std::string method) {
  auto ordering = _order(false, std::move(method));
  co_await ordering;
}

// Saves an empty plan over the stored one, once an order of several locations has reached the
// browser. The guard asks just whether the page is alive, not whether the order still owns it.
Task<void> SubscriptionPageState::_bundleOrdered() {
  const Alive alive = this->alive();
  auto clearing = BestLocationPlan::save({}, [alive] { return static_cast<bool>(alive); });
  co_await clearing;
}

// Runs one order from the cart to the browser. It copies the cart, sends the request through the
// closed-location flow, then handles a refusal, an already paid order or a payment page. After
// each wait it checks owned() before touching the page. Paths that hand the form back clear busy_;
// a held order and one waiting for its payment leave it set, which keeps _pay and _order from
// starting another.
Task<void> SubscriptionPageState::_order(bool subscribe, std::string method) {
  if (busy_ || !_current()) co_return;
  const Pricing* pricing = _pricing();
  if (!pricing) co_return;
  // A typed code needs a quote for that same code. Otherwise the order would go out at a price
  // without the discount the user expects.
  if (!promoCode_.empty() && (!quote_ || quote_->code != promoCode_)) {
    setState([this] { error_ = tr("promo_apply_first"); });
    co_return;
  }
  const Alive alive = this->alive();
  // Ownership is the identity of this pointer, not the number in it. A later _order puts a new
  // pointer in token_, so owned() turns false for the earlier coroutine even though the page is
  // still alive.
  const auto token = std::make_shared<int>(0);
  token_ = token;
  auto owned = [this, alive, token] { return alive && _current() && token_ == token; };
  const auto& in = widget().inputs;
  // The price, quote, amount and scope are copied before the first wait, so the request and the
  // later amount check use what was on the page when the order began, even if the form changes
  // meanwhile.
  const Pricing price = *pricing;
  const std::optional<PromoQuote> quote = quote_;
  const std::string amount = _amountText();
  const AccountRequestScope scope = *scope_;
  const std::optional<std::string> cityId =
      in.cityId.empty() ? std::nullopt : std::optional<std::string>(in.cityId);
  const std::optional<std::string> groupId =
      in.countryId.empty() ? std::nullopt : std::optional<std::string>(in.countryId);
  std::vector<OrderLocation> locations = in.locations;
  if (!subscribe) {
    // A complete slot list goes out as the order's places.
    const auto slots = _slotPlaces();
    // With no slot missing, each optional holds a place and can be dereferenced. An empty list, as
    // for a shared VPN or while auto-renewal is chosen, leaves the locations the page was opened
    // with.
    if (!slots.empty() && oneTimeSlotsMissing(slots) == 0) {
      locations.clear();
      for (const auto& place : slots) locations.push_back(*place);
    }
  }
  const double referralAmount = _bonusApplied();
  const double referralTotal = _bonusTotal();
  const std::string tier = _shared() ? "shared" : "personal";
  const std::optional<int64_t> entryForExit = in.entryForExit;
  // Worked out from subscribe as well as the page state, so _payOnce never orders a trial even
  // while the page still shows one.
  const bool trial = subscribe && _trialCheckout();
  // busy_ is set with no wait since the check at the top, so a second tap can't slip in between.
  // The amount is stored now because the waiting view shows it after the browser opens.
  setState([this, &amount, trial] {
    awaitingAmount_ = trial ? amount + " " + tr("purchase_trial_today") : amount;
    busy_ = true;
    error_.reset();
    block_.reset();
  });
  spawn(PromoLinks::clear(), "purchase link promo clear");
  // The trial's checkout bridge reads the context's trial and the order's renewal from this
  // event: the page's own one-time choice is what was bought.
  const auto& ctx = in.nopayCheckout;
  ClientDiagnostics::record(
      "checkout_attempt_started",
      {{"trial", ctx ? ctx->trial : trial}, {"subscribe", subscribe}, {"method", method}});
  OwnerTest orderCurrent = [owned] { return std::optional<bool>(owned()); };
  // Builds its arguments anew from captured copies on each call. Asking again with acceptClosed
  // changed therefore sends the same cart, and moving args away leaves nothing used up.
  RuClosedRequest<OrderResponse> request =
      [scope, orderCurrent, locations, quote, cityId, price, groupId, method, subscribe,
       referralAmount, referralTotal, tier, entryForExit, trial](bool acceptClosed) {
        CreateOrderArgs args;
        args.trial = trial;
        args.entryForExit = entryForExit;
        args.vpnTier = tier;
        args.subscribe = subscribe;
        args.referralAmount = referralAmount;
        args.referralTotal = referralTotal;
        args.acceptClosed = acceptClosed;
        args.ruOpenCheck = true;
        args.accountScope = scope;
        args.isCurrent = orderCurrent;
        args.locations = locations;
        if (quote) {
          args.promoCode = quote->code;
          args.promoQuoteId = quote->id;
        }
        return OrderApi::createOrder(cityId, price.currency, scope.expectedAccountRevision(),
                                     groupId, method, price.id, std::move(args));
      };
  auto asking = requestAskingRuClosed<OrderResponse>(&context(), request);
  const RuClosedOutcomeOf<OrderResponse> outcome = co_await asking;
  if (!owned()) co_return;
  // The user took another location instead of the closed one. The opener is told first, then the
  // page closes as not ordered.
  if (outcome.alternative) {
    if (in.onRuClosedAlternative) in.onRuClosedAlternative(*outcome.alternative);
    _pop(false);
    co_return;
  }
  // Neither an alternative nor a result: no answer to report, so the form is released without an
  // error.
  if (!outcome.result) {
    setState([this] { busy_ = false; });
    co_return;
  }
  const DataOrFailure<OrderResponse>& result = *outcome.result;
  if (!result.isSuccess()) {
    // The order may or may not exist, so the form isn't released: busy_ stays true and hold_ keeps
    // the method for _continuePending. The timeout value stands in when the answer carries no
    // details of its own.
    if (result.code() == std::optional<std::string>("checkout_processing")) {
      CheckoutOutcomeUnknown unknown{.paymentMethod = method, .reason = "timeout"};
      if (const auto* d = result.detailsAs<CheckoutOutcomeUnknown>()) unknown = *d;
      setState([&] { hold_ = unknown; });
      co_return;
    }
    if (const auto* block = result.detailsAs<PromoBlock>()) {
      setState([&] {
        busy_ = false;
        block_ = *block;
      });
      co_return;
    }
    if (const auto* gateway = result.detailsAs<GatewayUnavailable>()) {
      std::vector<GatewayMethodOption> offered;
      for (const auto& alternative : gateway->alternatives) {
        // The limit counts methods kept, not methods read. If card is refused and the answer lists
        // card, A, B, C, D, then card is skipped and A, B and C are offered.
        if (offered.size() >= kSubscriptionPageMaxAlternatives) break;
        if (alternative.method == method) continue;
        offered.push_back(
            {alternative.method, subscriptionMethodLabel(methods_, alternative.method)});
      }
      std::optional<GatewayMethodOption> once;
      std::optional<std::string> oncePrice;
      // Paying once is offered just for a refused subscription. It falls back to the refused
      // method when the gateway names none, and shows the term's own price rather than the quoted
      // amount.
      if (subscribe && gateway->oneTimeAvailable == true) {
        const std::string code = gateway->oneTimeMethod.value_or(method);
        once = GatewayMethodOption{code, subscriptionMethodLabel(methods_, code)};
        oncePrice = formatCatalogPrice(price.price) + " " + price.currency;
      }
      auto sheet = showGatewayUnavailableSheet(context(), std::move(offered),
                                               {method, subscriptionMethodLabel(methods_, method)},
                                               std::move(once), std::move(oncePrice));
      const std::optional<GatewaySheetChoice> choice = co_await sheet;
      if (!owned()) co_return;
      // Must come before the spawns below: _order returns at once while busy_ is set, so the new
      // attempt would silently do nothing.
      setState([this] { busy_ = false; });
      if (!choice) {
        setState([&] { error_ = result.message()->display(); });
        co_return;
      }
      if (choice->oneTime) {
        spawn(_payOnce(choice->method), "purchase order once");
        co_return;
      }
      // Unlike the pay-once choice, a new method becomes the page's selection, so the form agrees
      // with the order that follows.
      setState([&] { method_ = choice->method; });
      spawn(_order(subscribe, choice->method), "purchase order");
      co_return;
    }
    if (const auto* capacity = result.detailsAs<SharedCapacityAnswer>()) {
      auto sheet = showSharedCapacitySheet(context(), *capacity, false);
      const SharedCapacityResult choice = co_await sheet;
      if (!owned()) co_return;
      setState([this] { busy_ = false; });
      // A retry repeats the same mode and method as a fresh _order with its own token. Choosing
      // another city closes the page as not ordered; the other two answers leave the form open
      // with a message.
      switch (choice.choice) {
        case SharedCapacityChoice::retry:
          spawn(_order(subscribe, method), "purchase order");
          break;
        case SharedCapacityChoice::anotherCity:
          _pop(false);
          break;
        case SharedCapacityChoice::canceled:
          setState([this] { error_ = tr("shared_capacity_canceled"); });
          break;
        case SharedCapacityChoice::close:
          setState([&] { error_ = result.message()->display(); });
          break;
      }
      co_return;
    }
    setState([&] {
      busy_ = false;
      error_ = result.message()->display();
    });
    co_return;
  }
  const OrderResponse& order = *result.value();
  ClientDiagnostics::record("checkout_attempt_order_created",
                            {{"invoice_id", order.invoiceId}, {"ok", true}});
  // Nothing is left to charge, so no browser opens. The navigator is fetched before _pop, while
  // the page's context is still in place, and a used referral balance decides which invite is
  // prepared.
  if (order.paid) {
    auto& invite = InviteAfterPayment::instance();
    NavigatorState* root = modalNavigator(context(), true);
    const InviteTrigger trigger =
        referralAmount > 0 ? InviteTrigger::balance : InviteTrigger::gateway;
    spawn(invite.present(root, invite.prepare(trigger, tier)), "invite after payment");
    spawn(ReminderScheduler::instance().onCheckoutFinished(), "purchase checkout finished");
    _pop(true);
    co_return;
  }
  // An order that charges other than the bar showed is not paid: its payment stays closed, the
  // order is dropped and the form says why, so the user goes back or chooses again.
  const double shown = referralTotal - referralAmount;
  // The tolerance absorbs rounding below half a cent. With a total of 10.00 and 4.00 from the
  // balance, 6.00 was shown: a charge of 6.004 passes, 6.50 is refused. A trial is exempt, as is
  // an order with no cash part.
  if (!trial && order.cashAmount > 0 && std::abs(order.cashAmount - shown) > 0.005) {
    const std::string charged =
        formatCatalogPrice(fmt::format("{:.2f}", order.cashAmount)) + " " + price.currency;
    spawn(PendingOrdersApi::dismissPendingOrder(order.invoiceId, scope, orderCurrent),
          "purchase order other amount");
    setState([&] {
      busy_ = false;
      error_ = tr("purchase_amount_refused", {{"amount", charged}, {"shown", amount}});
    });
    co_return;
  }
  auto opening = _openPayment(order.paymentUrl.value_or(""), owned);
  // On false there is nothing left to do here: _openPayment has already released the form, or the
  // page no longer belongs to this order.
  if (!co_await opening) co_return;
  // The checkout nudges and the notices' resume button follow this checkout until it is paid.
  CheckoutBreadcrumb breadcrumb{.startedAt = scheduler().wallNow(), .kind = "web", .price = amount};
  if (!order.serviceId.empty()) breadcrumb.serviceId = order.serviceId;
  spawn(ReminderScheduler::instance().onCheckoutStarted(std::move(breadcrumb)),
        "purchase checkout started");
  // Looks at the locations the page was opened with, not at slots filled here, so extra places
  // picked for a single location don't clear the plan.
  if (in.locations.size() > 1) {
    auto clearing = _bundleOrdered();
    co_await clearing;
    if (!owned()) co_return;
  }
  // Without a service to look for, home shows it at its next read.
  if (order.serviceId.empty()) {
    _pop(true);
    co_return;
  }
  // busy_ is still set at this point, so the form can't order again while the payment is awaited.
  _awaitPayment(order);
}

Task<bool> SubscriptionPageState::_openPayment(std::string url, std::function<bool()> owned) {
  auto opening = CheckoutWindow::openPayment(std::move(url), "purchase");
  const CheckoutOutcome opened = co_await opening;
  // Ownership is tested before the outcome, so an outdated order can't clear busy_ or write an
  // error over a newer one.
  if (!owned()) co_return false;
  if (opened == CheckoutOutcome::failed) {
    setState([this] {
      busy_ = false;
      error_ = tr("purchase_payment_open_failed");
    });
    co_return false;
  }
  co_return true;
}

// Resumes payment of an order held by _order. It needs hold_ but doesn't look at busy_, which is
// still set from that order. Any failure returns with hold_ untouched, so the user can try again.
Task<void> SubscriptionPageState::_continuePending(PendingOrder order) {
  if (!_current() || !hold_) co_return;
  const Alive alive = this->alive();
  // Copied before the wait. The held order's own method wins over the page's, which serves when
  // the hold names none.
  const std::string method = hold_->paymentMethod.empty() ? method_ : hold_->paymentMethod;
  OwnerTest owner = [this, alive] { return std::optional<bool>(alive && _current()); };
  auto paying = PendingOrdersApi::payPendingOrder(order.invoiceId, method, *scope_,
                                                  scope_->expectedAccountRevision(), owner);
  const DataOrFailure<std::string> url = co_await paying;
  if (!alive || !_current()) co_return;
  if (!url.isSuccess() || !url.value()) co_return;
  auto opening = CheckoutWindow::openPayment(*url.value(), "purchase");
  const CheckoutOutcome opened = co_await opening;
  if (!alive || !_current()) co_return;
  if (opened != CheckoutOutcome::failed) _pop(true);
}

// Finds the unpaid order that blocks the promo code and opens it. The result is the text to show,
// or nullopt when the order was opened or the page has gone.
Task<std::optional<std::string>> SubscriptionPageState::_openBlockOrder(PromoBlock block) {
  const Alive alive = this->alive();
  auto reading = PendingOrdersApi::getPendingOrders(
      {.expectedAccountRevision = scope_->expectedAccountRevision(), .retryAuth = false});
  const DataOrFailure<std::vector<PendingOrder>> orders = co_await reading;
  if (!alive || !mounted()) co_return std::nullopt;
  if (!orders.isSuccess() || !orders.value()) co_return tr("promo_pending_open_failed");
  const std::vector<PendingOrder>& list = *orders.value();
  std::vector<std::string> invoiceIds;
  for (const auto& o : list) invoiceIds.push_back(o.invoiceId);
  // The answer is a position in invoiceIds. The ids were collected in the list's order, so the
  // same position picks the order out of list.
  const auto held = block.heldOrderIn(invoiceIds);
  if (!held) co_return tr("promo_pending_gone");
  auto opening = openPendingOrder(&context(), alive, list[*held], scope_);
  co_await opening;
  co_return std::nullopt;
}

}  // namespace quelvo
