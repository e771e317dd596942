/*
 * Builds the checkout form and keeps the choices behind it: term, payment method, renewal,
 * quantity and promo code. initState settles them from the inputs and starts the slower reads,
 * whose answers arrive later through setState. Country and renewal mode decide which methods are
 * offered, so a change of either goes through _orderMethods. build shows one of three bodies: the
 * recovery view while an order is held, the waiting view while a payment is awaited, otherwise the
 * form. The form's callbacks write to the same fields, and each rebuild derives the cart key,
 * total and notes from them again.
 */
#include "pages/purchase/subscription_page.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include "features/pair_entry/pair_entry_watch.h"
#include "localization/translations.h"
#include "pages/purchase/subscription_page_state.h"
#include "services/checkout/gateway_checkout_access.h"
#include "services/checkout/web_methods.h"
#include "services/my_api/my_api.h"
#include "services/my_api/promo_api.h"
#include "services/my_purch/store_purchase_recovery.h"
#include "services/my_purch/trial_offer.h"
#include "services/promo_links.h"
#include "services/startup/startup_seams.h"
#include "services/telemetry/app_action_events.h"
#include "utils/app_routes.h"
#include "utils/catalog_price.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "utils/plan_duration_label.h"
#include "utils/promo_term_rule.h"
#include "widgets/basic.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/checkout/checkout_action_bar.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/checkout/checkout_column_padding.h"
#include "widgets/checkout/checkout_method_grid.h"
#include "widgets/checkout/checkout_recovery_view.h"
#include "widgets/checkout/promo_block_notice.h"
#include "widgets/checkout/referral_bonus_payment.h"
#include "widgets/checkout/subscription_quantity_selector.h"
#include "widgets/controls.h"
#include "widgets/others/primary_background.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/texts/texts.h"
#include "widgets/trial_welcome_parts.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {
namespace {

// Waits until the pushed page is popped and turns its answer into a plain bool. A page that closes
// without an answer gives an empty optional, which compares unequal to true and so counts as not
// ordered.
Task<bool> pushSubscriptionPage(BuildContext* context, SubscriptionPageInputs inputs) {
  auto pushed = pages().openFor<bool>(*context, kSubscriptionPageRoute, inputs);
  const std::optional<bool> answer = co_await pushed;
  co_return answer == true;
}

// The one method a crypto-only country pays with.
constexpr const char* kCryptoOnlyMethod = "cryptomus";

// Parses the leading digits of the term: "12" gives 12, and "12x" gives 12 too because from_chars
// stops at the first other character. An empty text, one without digits, a number too large for
// int, zero and a negative number all give 1, so callers can rely on at least one month.
int subscriptionTermMonths(const Pricing& pricing) {
  int months = 0;
  const std::string& term = pricing.term;
  const auto [end, error] = std::from_chars(term.data(), term.data() + term.size(), months);
  return error == std::errc() && months > 0 ? months : 1;
}

// Draws one selectable term. An empty onTap is what the form passes while an order is being made.
// The spoken label joins the duration and the price, since the tile shows them as two separate
// texts.
Widget subscriptionTermChip(const Pricing& pricing, bool selected, std::function<void()> onTap) {
  namespace c = checkout_colors;
  const std::string months =
      planDurationLabelIn(Translations::language(), subscriptionTermMonths(pricing));
  const std::string price = formatCatalogPrice(pricing.price) + " " + pricing.currency;
  Widget tile =
      Container({.padding = EdgeInsets::symmetric(14, 12),
                 .decoration = BoxDecoration{.color = selected ? c::tileSelected : c::tile,
                                             .border = {.width = selected ? 2.0 : 1.0,
                                                        .color = selected ? c::accent : c::border},
                                             .radius = BorderRadius::circular(14)},
                 .child = Row({Expanded(Text(months, {.style = {.size = 15,
                                                                .weight = FontWeight::semiBold,
                                                                .color = Colors::white}})),
                               Text(price, {.style = {.size = 15, .color = Colors::white}})})});
  return MakeTvFocusable({.key = Key("purchase-term-" + pricing.id),
                          .child = tile,
                          .onTap = std::move(onTap),
                          .radius = 14,
                          .semanticLabel = months + ", " + price});
}

// The offers of the cart, as the term shows them.
Task<std::optional<std::vector<nlohmann::json>>> subscriptionPromoOffers(
    AccountRequestScope scope, std::string method, std::string pricingId, Alive alive, int months,
    int64_t quantity, bool subscribe) {
  // The test holds the alive token and not the page, so the request can ask whether its owner
  // still exists even after the page is gone.
  OwnerTest owner = [alive] { return std::optional<bool>(static_cast<bool>(alive)); };
  auto loading = PromoApi::promoOffers(scope, owner, std::move(method), std::move(pricingId),
                                       quantity, subscribe);
  const JsonObjects offers = co_await loading;
  // The scope is moved here because this is its last use; the offers request above needed it
  // first. The two reads run one after the other, and the policy supplies the automatic code that
  // the visible offers are worked out with.
  auto reading = subscriptionPageSeams().freeUiPolicy(std::move(scope));
  const FreeUIPolicy policy = co_await reading;
  co_return visiblePromoOffers(offers, months,
                               annualAutoPromoCode(policy.autoPromoCode, policy.autoPromoEnabled));
}

}  // namespace

// Built on the first call and shared by reference, so a replaced entry is seen by later callers.
// The default policy entry answers at once with a default FreeUIPolicy and reads nothing from the
// account.
SubscriptionPageSeams& subscriptionPageSeams() {
  static SubscriptionPageSeams seams{
      {"SubscriptionPage", pushSubscriptionPage},
      {"FreeUIPolicy", [](AccountRequestScope) { return readyTask(FreeUIPolicy{}); }}};
  return seams;
}

std::unique_ptr<StateBase> SubscriptionPage::createState() const {
  return std::make_unique<SubscriptionPageState>();
}

Widget MakeSubscriptionPage(SubscriptionPageInputs inputs) {
  return std::make_shared<SubscriptionPage>(std::move(inputs));
}

// The route constant and the inputs type must be the same ones pushSubscriptionPage opens the page
// with, or the two would not meet.
void installPurchasePages(PageRegistry& pages) {
  pages.add<SubscriptionPageInputs>(
      kSubscriptionPageRoute,
      [](const SubscriptionPageInputs& inputs) { return MakeSubscriptionPage(inputs); });
}

// The order of steps matters. The scope comes first because later requests use it, the shared
// prices are set before a term is picked from the price list, and the country seed is in place
// before _orderMethods reads it. The loads are started without being awaited, so the page can draw
// before they answer.
void SubscriptionPageState::initState() {
  const auto& in = widget().inputs;
  scope_ = in.accountScope ? *in.accountScope : MyAPI::captureAccountRequestScope();
  freeTab_ = in.initialFreeTab;
  sharedTab_ = in.initialSharedTab;
  // A catalogue package carries the shared prices as quotes of its own; the trial's checkout and
  // a paired entry hand over a package priced for what they sell.
  if (_shared() && !in.nopayCheckout && !in.entryForExit)
    sharedPricing_ = sharedVpnPrices(in.package.pricing);
  _pickTerm();
  if (const auto& ctx = in.nopayCheckout) {
    // A checkout without an engine falls back to the hidden view, so the seed below can read a
    // country field either way.
    const NopayHomeView& view = ctx->engine ? ctx->engine->view() : nopayHiddenView();
    // This is a first guess made of what is already in memory. _loadCheckoutCountry replaces it
    // when it learns of a different, non-empty country.
    checkoutCountry_ = nopayCheckoutCountrySeed(
        view.directCountry,
        ctx->plan.direct ? std::optional<std::string>(ctx->plan.direct->country) : std::nullopt);
    spawn(_refreshNopayPrices(), "purchase trial prices");
  }
  // The trial's own checkout opens once its offer is read; the trial of a tested route has its own.
  if (in.trialOffer && !in.nopayCheckout && !_shared() && !in.entryForExit)
    spawn(_loadTrial(), "purchase trial offer");
  useReferral_ = in.useReferralBonus;
  homeDirect_ = in.initialHomeDirect;
  countries_ = in.countries;
  if (!_shared() && in.quantity && !in.entryForExit) {
    // Keeps the count within the selector's own range: 0 becomes 1, and a number above the maximum
    // becomes the maximum. Shared purchases and entry orders skip this and keep the field's
    // initial count.
    quantity_ = std::clamp(*in.quantity, 1, kPersonalOneTimeMaxQuantity);
  }
  // Without a promo field a code could never be applied, and would hold the order.
  const bool promoHidden = in.nopayCheckout && in.nopayCheckout->hidePromo();
  if (!promoHidden && in.promoCode && !in.promoCode->empty()) {
    // A code set here also wins over one from a link, because _loadLinkPromo leaves a non-empty
    // code alone. The preset flag makes the promo field apply it without a press.
    promoCode_ = *in.promoCode;
    promoPreset_ = true;
  }
  // There is no earlier choice to keep yet, so the first method of the ordered list is selected.
  _orderMethods(false);
  spawn(_loadCheckoutCountry(), "purchase checkout country");
  if (!promoHidden) spawn(_loadLinkPromo(), "purchase link promo");
  spawn(_loadReferral(), "purchase referral balance");
  if (in.onHomeDirectCommit) spawn(_loadHome(), "purchase home country");
  if (freeTab_) spawn(_loadFree(), "purchase free order");
  // Asked on every opening; this desktop's store never offers one.
  spawn(StoreRestoreOffer::maybeOffer(), "purchase store restore");
}

// The term the page opens with: the inputs' months when the prices have them, else the first.
void SubscriptionPageState::_pickTerm() {
  const auto& in = widget().inputs;
  const auto& pricing = _prices();
  // Cleared first because the page may turn from one price list to another, and an id from the old
  // list would match nothing in the new one.
  pricingId_.clear();
  for (const auto& p : pricing) {
    // The term is compared as text, so 12 months match "12" but not "012". The first match wins
    // when two prices have the same term.
    if (in.termMonths && p.term == std::to_string(*in.termMonths)) {
      pricingId_ = p.id;
      break;
    }
  }
  // With no prices at all the id stays empty. _pricing() then returns null, and the pay button has
  // no action.
  if (pricingId_.empty() && !pricing.empty()) pricingId_ = pricing.front().id;
}

bool SubscriptionPageState::_cryptoOnly() const {
  return isCryptoOnlyCheckoutCountry(checkoutCountry_);
}

// The grid follows the mode: auto-renewal offers only the methods that can renew.
void SubscriptionPageState::_orderMethods(bool keepChoice) {
  // Renewal must be switched off before the table is chosen below. Otherwise a crypto-only country
  // would be filtered from the list of renewing methods and not from the one-time list.
  if (_cryptoOnly()) recurring_ = false;
  const WebMethods base = recurring_ ? subscriptionWebMethods() : gatewayMethodTable();
  methods_ = orderCheckoutWebMethods(availableWebMethods(base), checkoutCountry_, false,
                                     Translations::language());
  // Everything but the one crypto method is dropped. If that method was not available in the first
  // place, the list ends up empty and the selected method becomes an empty string.
  if (_cryptoOnly())
    std::erase_if(methods_, [](const auto& m) { return m.first != kCryptoOnlyMethod; });
  // A kept choice survives only if the new list still has it. For example, a method picked for a
  // one-time order stays selected after a switch to renewal when it can renew, and gives way to
  // the first renewing method when it cannot.
  if (keepChoice) {
    for (const auto& m : methods_) {
      if (m.first == method_) return;
    }
  }
  method_ = methods_.empty() ? std::string() : methods_.front().first;
}

bool SubscriptionPageState::_entryOrder() const { return widget().inputs.entryForExit.has_value(); }

// An entry renews with its exit only where the backend's entry contract offers it.
bool SubscriptionPageState::_entrySubscribable() const {
  const auto& exit = widget().inputs.entryForExit;
  if (!exit) return true;
  // Orders without an entry have already answered yes above. For an entry, missing options count
  // as a refusal, as does contract 1; contract 2 or higher allows renewal.
  const auto options = PairEntryWatch::instance().optionsFor(std::to_string(*exit));
  return options && options->orderContract >= 2;
}

// Auto-renewal may be chosen: not for an entry without the contract, not from a crypto-only
// country, and not for the trial's one-time cart.
bool SubscriptionPageState::_renewable() const {
  return _entrySubscribable() && !_cryptoOnly() && (!_nopay() || _nopay()->subscribe());
}

// Ignores the change while an order is being made, when nothing would change, or when renewal is
// not allowed. Switching renewal off needs no permission. The flag is set before _orderMethods
// runs, since that is what selects the table of methods.
void SubscriptionPageState::_setRecurring(bool recurring) {
  if (busy_ || recurring == recurring_) return;
  if (recurring && !_renewable()) return;
  setState([&] {
    recurring_ = recurring;
    error_.reset();
    slotsNotice_ = false;
    _orderMethods(true);
  });
}

Task<void> SubscriptionPageState::_loadCheckoutCountry() {
  const Alive alive = this->alive();
  auto reading = GatewayCheckoutAccess::context();
  // The alive token is tested first in the condition below, because mounted() and the fields
  // belong to an object that may be gone after the await. A busy page is left alone too, so the
  // method does not change under an order being made.
  const GatewayAccessContext access = co_await reading;
  // An unknown country keeps the seed the page opened with.
  if (!alive || !mounted() || busy_ || access.checkoutCountry.empty() ||
      access.checkoutCountry == checkoutCountry_) {
    co_return;
  }
  setState([&] {
    checkoutCountry_ = access.checkoutCountry;
    // Unlike a change of renewal mode, a new country drops the selected method and takes the first
    // one of the newly ordered list.
    _orderMethods(false);
  });
}

// A code a link brought applies itself once it is read.
Task<void> SubscriptionPageState::_loadLinkPromo() {
  const Alive alive = this->alive();
  auto reading = PromoLinks::pending();
  const std::optional<std::string> linked = co_await reading;
  // A code that is already there, preset or typed while the link was being read, is kept and the
  // link's code is ignored.
  if (!alive || !mounted() || !linked || busy_ || !promoCode_.empty()) co_return;
  setState([&] {
    promoCode_ = *linked;
    promoFromLink_ = true;
  });
}

// Returns a pointer into the current price list, so use it at once and do not store it: a turn
// between the personal and shared forms changes the list. It is null when the list is empty or the
// id is not in it.
const Pricing* SubscriptionPageState::_pricing() const {
  for (const auto& p : _prices()) {
    if (p.id == pricingId_) return &p;
  }
  return nullptr;
}

// Names the exact cart a promo quote belongs to, so a change of account revision, form, term,
// method, quantity or renewal gives a new key. Revision 3, personal, term "a", method "b" and two
// pieces give "3|personal|a|b|2|once"; with renewal on the count is fixed at 1 and the key ends in
// "1|auto".
std::string SubscriptionPageState::_cartKey() const {
  return std::to_string(_scope().expectedAccountRevision()) + "|" +
         (_shared() ? "shared" : "personal") + "|" + pricingId_ + "|" + method_ + "|" +
         std::to_string(recurring_ ? 1 : quantity_) + "|" + (recurring_ ? "auto" : "once");
}

// Reads the optional without testing it, so it may be called only after initState has filled the
// scope.
AccountRequestScope SubscriptionPageState::_scope() const { return *scope_; }

// Tells whether the page may still act for the account it was opened for. It needs a mounted page,
// a current scope and, when the opener supplied a test of its own, that test's agreement. Without
// an access token the trial's checkout is held to the native session alone.
bool SubscriptionPageState::_current() const {
  const auto& isCurrent = widget().inputs.isCurrent;
  // A guest may open the trial's checkout; the page signs them in before the order.
  const bool scope =
      _nopay() && !scope_->accessToken() ? scope_->isCurrentNativeSession() : scope_->isCurrent();
  return mounted() && scope && (!isCurrent || isCurrent());
}

// The value popped is the answer pushSubscriptionPage waits for. An unmounted page has no context
// to pop from, so nothing happens then.
void SubscriptionPageState::_pop(bool ordered) {
  if (mounted()) MyNavigator::pop(context(), std::any(ordered));
}

Widget SubscriptionPageState::build(BuildContext& context) {
  // A held order comes before everything else and replaces the whole page, app bar included, so
  // its own onBack is the way back to the form.
  if (hold_) return _recovery();
  BuildContext* at = &context;
  // While the order's payment is awaited, leaving the page still answers that it was ordered.
  const bool ordered = awaiting_.has_value();
  return PrimaryBackground(
      Column({QuelvoAppBar(
                  {.title = AppBarTitleText(
                       tr(sharedPricing_ ? "purchase_shared_title" : "purchase_page_title")),
                   .leading = PrimaryIconButton(
                       {.key = Key("purchase-back"),
                        .icon = Icons::arrowBack,
                        .onPressed = [at, ordered] { MyNavigator::pop(*at, std::any(ordered)); },
                        .tooltip = tr("back")}),
                   .automaticallyImplyLeading = false}),
              Expanded(ordered ? _awaiting() : _form(context))},
             {.crossAxisAlignment = CrossAxisAlignment::stretch}),
      BgType::simple, Key("purchase-page"));
}

// Shows the account's unpaid orders in place of the form. Continuing one needs a payment method:
// the held order's own, or the one selected on the page when the order names none. With neither,
// no continue action is passed. The automatic recheck is left off when the hold came from a server
// error.
Widget SubscriptionPageState::_recovery() {
  const std::string method = hold_->paymentMethod.empty() ? method_ : hold_->paymentMethod;
  CheckoutRecoveryViewOptions o{.accountScope = *scope_,
                                .isCurrent = widget().inputs.isCurrent,
                                .onBack =
                                    [this] {
                                      setState([this] {
                                        // The hold and the busy flag are cleared together. If busy
                                        // stayed set, the form would come back with its controls
                                        // disabled.
                                        hold_.reset();
                                        busy_ = false;
                                      });
                                    },
                                .autoRecheck = hold_->reason != "server_error"};
  if (!method.empty()) {
    o.onContinue = [this](PendingOrder order) {
      spawn(_continuePending(std::move(order)), "purchase pending order");
    };
  }
  return MakeCheckoutRecoveryView(std::move(o));
}

// Rebuilds the whole form from the state fields. Rows collect in the scrolling part in the order
// they are pushed, while the notes, the total and the pay button go to the bar below it and stay
// in view.
Widget SubscriptionPageState::_form(BuildContext& context) {
  namespace c = checkout_colors;
  const auto& in = widget().inputs;
  Widgets rows;
  // The trial's card stands at the top in place of the label; the free tab names its own route.
  // The route banner and the resumed order's card name the place themselves, so it shows once.
  if (!in.nopayCheckout && !freeTab_ && in.selectedRoute.empty() && !in.pendingSummary) {
    rows.push_back(Text(in.selectedLocationLabel, {.key = Key("purchase-location"),
                                                   .style = {.family = std::string("Raleway"),
                                                             .size = 18.0,
                                                             .weight = FontWeight::semiBold,
                                                             .color = Colors::white},
                                                   .align = TextAlign::center}));
  }
  if (sharedPricing_) {
    const Pricing* shared = _pricing();
    // Falls back to 10 clients when no term is selected or the selected price carries no shared
    // details.
    const int64_t clients = shared && shared->sharedVpn ? shared->sharedVpn->maxClients : 10;
    rows.push_back(Text(trPlural("purchase_shared_hint", static_cast<double>(clients),
                                 {{"clients", std::to_string(clients)}}),
                        {.key = Key("purchase-shared-hint"),
                         .style = {.size = 14, .color = c::muted, .height = 1.35},
                         .align = TextAlign::center}));
  }
  // The free tab ends here, so the terms, methods, promo field and action bar below belong to paid
  // orders. Its rows bring their own connect button.
  if (freeTab_) {
    if (in.nopayCheckout) rows.push_back(_nopayCard());
    for (Widget& w : _freeRows(context)) rows.push_back(std::move(w));
    return ScrollView(
        {.child = Padding(
             checkoutColumnPadding(context),
             Column(rows, {.crossAxisAlignment = CrossAxisAlignment::stretch, .spacing = 16}))});
  }
  for (Widget& w : _heading(context)) rows.push_back(std::move(w));
  const bool trial = _trialCheckout();
  if (trial) rows.push_back(TrialTerms(*trial_, Translations::language()));
  Widgets terms;
  for (const auto& pricing : _prices()) {
    const std::string id = pricing.id;
    std::function<void()> pick;
    // While an order is being made the chips get an empty callback, so the term cannot change
    // under it. The callback captures a copy of the id and not the price, which belongs to a list
    // that may be replaced.
    if (!busy_) {
      pick = [this, id] {
        setState([this, &id] {
          pricingId_ = id;
          error_.reset();
        });
      };
    }
    terms.push_back(subscriptionTermChip(pricing, pricing.id == pricingId_, std::move(pick)));
  }
  rows.push_back(
      Semantics({.role = SemanticsRole::group,
                 .label = tr("purchase_terms"),
                 .child = Column(terms, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                         .mainAxisSize = MainAxisSize::min,
                                         .spacing = 8})}));
  // A count is offered just for a one-time personal order. Renewing orders count as one, and the
  // shared form and a paired entry have no selector.
  if (!recurring_ && !_shared() && !_entryOrder()) {
    rows.push_back(MakeSubscriptionQuantitySelector(
        {.key = Key("purchase-quantity"),
         .value = quantity_,
         .min = 1,
         .max = kPersonalOneTimeMaxQuantity,
         .onChanged = busy_ ? std::function<void(int)>()
                            : std::function<void(int)>([this](int q) { _setQuantity(q); })}));
    const auto slotRows = _slotRows();
    if (!slotRows.empty()) {
      OneTimeSlotLocationsOptions slots{.rows = slotRows, .fixedCount = _fixedSlots()};
      // The slots stay visible while the page is busy, but without the callbacks that would change
      // them.
      if (!busy_) {
        slots.onPick = [this](size_t row) { _pickSlotLocation(row); };
        slots.onRemove = [this](size_t row) { _removeSlotLocation(row); };
      }
      rows.push_back(MakeOneTimeSlotLocations(std::move(slots)));
    }
  }
  rows.push_back(MakeCheckoutMethodGrid(
      {.methods = methods_,
       .selected = method_,
       .onSelect = [this](const std::string& id) { setState([this, &id] { method_ = id; }); },
       .disabled = busy_}));
  // The bonus is offered against a price in USD, and not for the trial or an order that is paid as
  // it was ordered.
  if (const Pricing* p = _pricing(); p && p->currency == "USD" && !trial && !_orderedAsIs()) {
    rows.push_back(MakeReferralBonusPayment(
        {.key = Key("purchase-referral"),
         .balance = referralBalance_,
         .total = _bonusTotal(),
         .use = useReferral_,
         .disabled = busy_,
         .onChanged = [this](bool use) { setState([&] { useReferral_ = use; }); }}));
  }
  // The request callbacks below capture these copies and not the page. A quote or offer request
  // therefore describes the cart as it was at this build, and can finish after the page has gone,
  // with the alive token telling it so.
  const AccountRequestScope scope = *scope_;
  const std::string cart = _cartKey();
  const std::string method = method_;
  const std::string pricingId = pricingId_;
  const std::string cityId = in.cityId;
  const std::string groupId = in.countryId;
  const Alive alive = this->alive();
  const int months = _pricing() ? subscriptionTermMonths(*_pricing()) : 1;
  // Follows the same rule as _cartKey, so the offers are asked for the count the key names.
  const int64_t quantity = recurring_ ? 1 : quantity_;
  const bool subscribe = recurring_;
  PromoCodeFieldOptions promo{
      .code = promoCode_,
      .cartKey = cart,
      .quote = quote_,
      .onCodeChanged = [this](const std::string& code) { setState([&] { promoCode_ = code; }); },
      .onQuote =
          [this, months](const std::optional<PromoQuote>& q) {
            // A quote for another term than the one shown is not taken as this term's price.
            if (q && q->termMonths > 0 && q->termMonths != months) {
              setState([&] {
                quote_.reset();
                error_ = tr("promo_terms_changed");
              });
              return;
            }
            // A quote that names no term, with termMonths 0, passes the check above and is
            // accepted. An empty quote lands here as well and clears the stored one.
            setState([&] { quote_ = q; });
          },
      .requestQuote =
          [scope, cart, method, pricingId, cityId, groupId, alive](std::string code) {
            PromoQuoteArgs args;
            args.cityId = cityId;
            args.groupId = groupId;
            OwnerTest owner = [alive] { return std::optional<bool>(static_cast<bool>(alive)); };
            return PromoApi::quotePromo(scope, cart, std::move(code), owner, method, pricingId,
                                        args);
          },
      .loadOffers =
          [scope, method, pricingId, alive, months, quantity, subscribe] {
            return subscriptionPromoOffers(scope, method, pricingId, alive, months, quantity,
                                           subscribe);
          },
      .locked = busy_,
      .autoApply = promoFromLink_ || promoPreset_,
      .renews = subscribe,
      .controller = &promoController_,
      .onApplied =
          [](const PromoApplyEvent& e) {
            // The code itself never reaches an event.
            nlohmann::ordered_json props = {{"action", e.ok ? "promo_applied" : "promo_refused"},
                                            {"kind", e.kind},
                                            {"source", e.source},
                                            {"ok", e.ok}};
            if (e.reason) props["reason"] = *e.reason;
            AppActionEvents::send("ui_action", std::move(props));
          },
      .hiddenForTerm = [months](const std::string& code) -> std::optional<bool> {
        return promoHiddenForTerm(code, months);
      },
      .onDropped =
          [this] {
            AppActionEvents::send("ui_action", {{"action", "promo_dropped"}});
            setState([this] {
              // The quote goes with its code; left behind, it would describe a discount that no
              // code in the field stands for.
              promoCode_.clear();
              quote_.reset();
            });
          }};
  // Marks a code from a link. A preset code applies itself too but keeps the default kind.
  if (promoFromLink_) promo.appliedKind = "link";
  // A pair of the trial is sold without a promo field, and so is the gateway trial: nothing is
  // charged today that a code could lower.
  // An order paid as it was ordered keeps its own amount.
  const bool ordered = _orderedAsIs() != nullptr;
  if ((!in.nopayCheckout || !in.nopayCheckout->hidePromo()) && !trial && !ordered) {
    rows.push_back(MakePromoCodeField(std::move(promo)));
  }

  Widgets notes;
  // The count is worked out again at each build, so the notice goes away by itself once the last
  // missing slot is filled.
  if (slotsNotice_ && _slotsMissing() > 0) {
    notes.push_back(Text(tr("one_time_slots_missing", {{"count", std::to_string(_slotsMissing())}}),
                         {.key = Key("one-time-slots-missing"),
                          .style = {.size = 13.5, .color = c::amber},
                          .align = TextAlign::center}));
  }
  if (block_) {
    notes.push_back(MakePromoBlockNotice(
        {.block = *block_,
         .onOpenOrder = [this](PromoBlock b) { return _openBlockOrder(std::move(b)); },
         .busy = busy_,
         .placement = "order_failure"}));
  }
  // A place that sells no shared VPN has no term to show: say so instead of an empty list.
  const std::optional<std::string> error = error_ ? error_
                                           : sharedPricing_ && sharedPricing_->empty()
                                               ? std::optional(tr("shared_error_location"))
                                               : std::nullopt;
  // An error from an action takes precedence over the message for an empty shared list.
  if (error) {
    notes.push_back(Text(*error, {.key = Key("purchase-error"),
                                  .style = {.size = 13.5, .color = c::amber},
                                  .align = TextAlign::center}));
  }
  const std::string payLabel = tr(trial ? "pending_order_button_trial" : "checkout_pay");
  // The button has no action while busy or when no term is selected. While busy a spinner takes
  // the place of its label, and the tooltip still carries the text.
  Widget pay = FilledButton(
      {.key = Key("purchase-pay"),
       .label = payLabel,
       .child = busy_ ? Spinner({.color = Colors::white, .thickness = 2, .size = 20}) : Widget(),
       .onPressed = busy_ || !_pricing() ? std::function<void()>() : std::function<void()>([this] {
         spawn(_pay(), "purchase order");
       }),
       .tooltip = payLabel,
       .background = c::accent,
       .foreground = Colors::white,
       .height = 52.0,
       .expand = true});
  const Pricing* pricing = _pricing();
  // Without a valid quote the breakdown rows are left out, and the bar shows just the summary and
  // the amount.
  const PromoQuote* quote = _validQuote();
  const std::string amount = _amountText();
  const std::string summary =
      pricing ? planDurationLabelIn(Translations::language(), subscriptionTermMonths(*pricing))
              : std::string();
  CheckoutActionBarOptions bar{.columnAligned = true,
                               .totals = quote ? promoBreakdownRows(*quote) : std::nullopt,
                               .summary = summary,
                               .amount = amount,
                               .action = pay};
  // The trial puts its title before the duration, marks the amount as what is due today and adds a
  // second button for paying now.
  if (trial) {
    bar.summary = tr("recurring_trial_title") + " · " + summary;
    bar.amountSuffix = tr("purchase_trial_today");
    bar.secondaryAction = _trialPayNow();
  }
  if (!notes.empty()) {
    bar.notes = Column(notes, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                               .mainAxisSize = MainAxisSize::min,
                               .spacing = 8});
  }
  return Column(
      {Expanded(ScrollView(
           {.child = Padding(checkoutColumnPadding(context),
                             Column(rows, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .spacing = 16}))})),
       MakeCheckoutActionBar(std::move(bar))},
      {.crossAxisAlignment = CrossAxisAlignment::stretch});
}

}  // namespace quelvo
