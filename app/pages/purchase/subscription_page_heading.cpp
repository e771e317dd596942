// What stands above the purchase page's checkout: the unpaid order being paid again, the route
// bought with its local-sites switch, and the choice between paying once and auto-renewal; and
// the referral balance the checkout may spend.
#include <glib.h>

#include <cstdlib>
#include <utility>

#include "features/best_location/screens/best_location_page.h"
#include "localization/translations.h"
#include "pages/purchase/subscription_page_state.h"
#include "services/my_api/referral_api.h"
#include "services/my_api/split_intent_call.h"
#include "utils/catalog_price.h"
#include "widgets/checkout/checkout_total_rows.h"
#include "widgets/checkout/crypto_how_to.h"
#include "widgets/checkout/crypto_only_note.h"
#include "widgets/checkout/pending_order_card.h"
#include "widgets/checkout/purchase_mode_toggle.h"
#include "widgets/checkout/referral_bonus_payment.h"

namespace quelvo {

// Fills referralBalance_ only once the service confirms the account may spend it; a failed, empty
// or refused answer leaves the earlier balance untouched. The account revision is read before the
// request starts, so the answer can be tied to the account that asked.
Task<void> SubscriptionPageState::_loadReferral() {
  const Alive alive = this->alive();
  const int64_t revision = scope_->expectedAccountRevision();
  OwnerTest owner = [this, alive] { return std::optional<bool>(alive && _current()); };
  auto reading = ReferralApi::getReferralSummary({.accountScope = *scope_, .isCurrent = owner});
  const DataOrFailure<ReferralSummary> summary = co_await reading;
  // The page can be destroyed while the request is suspended, so alive has to be tested before
  // _current() or any field touches this.
  if (!alive || !_current()) co_return;
  // An answer that arrives after the account revision has moved on is dropped, which keeps one
  // account's balance from being shown to another.
  const bool spendable = summary.isSuccess() && summary.value() && summary.value()->canSpend &&
                         revision == MyAPI::accountRevision().value();
  if (!spendable) co_return;
  setState([&] { referralBalance_ = summary.value()->balance; });
}

// A quote counts only for the exact cart it was made for and until it expires, so changing the
// cart disables it without clearing quote_. The pointer refers into quote_ itself and must not be
// kept across a change of state or a co_await.
const PromoQuote* SubscriptionPageState::_validQuote() const {
  return quote_ && quote_->cartKey == _cartKey() && !quote_->expired() ? &*quote_ : nullptr;
}

// The first source that applies wins: the resumed order's own amount, then the trial's zero, then
// a valid promo quote, then the catalogue price. With no pricing selected the text is empty.
std::string SubscriptionPageState::_amountText() const {
  if (const PendingOrder* order = _orderedAsIs()) return _orderedAmount(*order);
  // The trial charges nothing today.
  if (_trialCheckout()) {
    const Pricing* pricing = _pricing();
    return "0 " + (pricing ? pricing->currency : trial_->offer()->currency);
  }
  if (const PromoQuote* quote = _validQuote()) return promoChargeText(*quote);
  if (const Pricing* pricing = _pricing())
    return formatCatalogPrice(pricing->price) + " " + pricing->currency;
  return {};
}

// The number the referral bonus is measured against. A quote's total is in minor units and already
// covers the cart, so 1999 becomes 19.99 and is not multiplied by quantity_.
double SubscriptionPageState::_bonusTotal() const {
  if (_trialCheckout()) return 0;
  if (const PromoQuote* quote = _validQuote()) {
    return static_cast<double>(quote->totalMinor) / 100.0;
  }
  const Pricing* pricing = _pricing();
  if (!pricing) return 0;
  // The price is text with a decimal point; g_ascii_strtod ignores the user's locale, where strtod
  // could stop at the point under a comma locale. Unparsable text gives 0.
  const double price = g_ascii_strtod(pricing->price.c_str(), nullptr);
  // Auto-renewal is counted as a single unit: a price of "4.50" with quantity_ 3 gives 13.5 when
  // paid once and 4.5 when recurring.
  const int count = recurring_ ? 1 : std::max(1, quantity_);
  return price > 0 ? price * count : 0;
}

double SubscriptionPageState::_bonusApplied() const {
  const Pricing* pricing = _pricing();
  // The balance is applied only against USD pricing; under another currency, or with no pricing,
  // the bonus is computed as disabled.
  const bool enabled = useReferral_ && pricing && pricing->currency == "USD";
  return referralBonusAmount(enabled, referralBalance_, _bonusTotal());
}

// Until this succeeds home_ stays unset, and _heading() then leaves the local-sites switch off the
// route banner.
Task<void> SubscriptionPageState::_loadHome() {
  const Alive alive = this->alive();
  auto current = [this, alive] { return alive && _current(); };
  auto asking = SplitIntentApi::getSplitHome(Translations::language(), *scope_, current);
  const std::optional<nlohmann::json> reply = co_await asking;
  if (!current() || !reply) co_return;
  const std::optional<DirectCountry> home = DirectCountry::fromResponse(*reply);
  if (!home) co_return;
  setState([&] { home_ = PurchaseHomeCountry{home->code, home->name}; });
}

// The switch shows the new value while the owner saves it, and keeps it only when saved.
Task<void> SubscriptionPageState::_commitHomeDirect(bool value) {
  const auto& commit = widget().inputs.onHomeDirectCommit;
  // One save runs at a time, and none starts during an order or for the value already shown.
  if (!commit || homeCommitting_ || busy_ || value == homeDirect_) co_return;
  const Alive alive = this->alive();
  const bool before = homeDirect_;
  setState([&] {
    homeCommitting_ = true;
    homeDirect_ = value;
  });
  auto saving = commit(value);
  const bool saved = co_await saving;
  // Only the page's existence is tested here, not _current(): homeCommitting_ has to be cleared
  // even if the account changed, or the guard above would refuse every later switch.
  if (!alive || !mounted()) co_return;
  setState([&] {
    homeCommitting_ = false;
    if (!saved) homeDirect_ = before;
  });
}

Widgets SubscriptionPageState::_heading(BuildContext&) {
  const auto& in = widget().inputs;
  Widgets rows;
  // The trial's card names the route and holds its one local-sites switch.
  if (_nopay()) rows.push_back(_nopayCard());
  // The trial card replaces the banner, and the pending order card shows its own details only when
  // no banner does.
  const bool banner = !in.selectedRoute.empty() && !_nopay();
  if (in.pendingSummary) {
    PendingOrderCardOptions card{.summary = *in.pendingSummary, .showDetails = !banner};
    if (in.pendingOrder) card.lastFailure = in.pendingOrder->lastFailure;
    if (!busy_) card.onChange = [this] { _pop(false); };
    rows.push_back(MakePendingOrderCard(std::move(card)));
  }
  if (banner) {
    PurchaseRouteBannerOptions o{.label = in.selectedLocationLabel};
    for (const auto& leg : in.selectedRoute) o.route.push_back({leg.city, leg.country, leg.flag});
    if (in.onHomeDirectCommit && home_) {
      o.home = home_;
      o.homeDirect = homeDirect_;
      // Handlers are attached only while nothing is in progress, so the route and mode cannot be
      // changed from here during an order.
      if (!busy_ && !homeCommitting_) {
        o.onHomeDirect = [this](bool v) { spawn(_commitHomeDirect(v), "purchase home direct"); };
      }
    }
    if (!busy_) o.onChange = [this] { _pop(false); };
    rows.push_back(MakePurchaseRouteBanner(std::move(o)));
  }
  // Crypto pays once only: no renewal to choose, and the note says why.
  if (_cryptoOnly()) {
    rows.push_back(MakeCryptoOnlyNote({.key = Key("purchase-crypto-only")}));
    rows.push_back(MakeCryptoHowTo());
    return rows;
  }
  PurchaseModeToggleOptions toggle{.oneTimeLabel = tr("one_time_purchase"),
                                   .recurringLabel = tr("auto_renewal"),
                                   .recurring = recurring_,
                                   .recurringKey = "web-tab-subscribe"};
  toggle.recurringLocked = !_renewable();
  if (!busy_) {
    toggle.onOneTime = [this] { _setRecurring(false); };
    if (!toggle.recurringLocked) toggle.onRecurring = [this] { _setRecurring(true); };
  }
  rows.push_back(MakePurchaseModeToggle(std::move(toggle)));
  return rows;
}

}  // namespace quelvo
