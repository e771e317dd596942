// What the renewal page derives from its state: the action of the main button, the term, the
// method, the promo quote that still fits the cart and the part of the referral balance applied.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "localization/locale_tag.h"
#include "localization/translations.h"
#include "pages/service_renewal_page/service_renewal_state.h"
#include "utils/whole_decimal.h"
#include "widgets/checkout/referral_bonus_payment.h"

namespace quelvo {
namespace {

// The decimal value of a price text; 0 when it is not a number.
double serviceRenewalAmount(const std::string& text) {
  // std::from_chars skips no leading blanks, so they are cut off here, and the trailing ones as
  // well. The whole remainder must then parse: " 12.50 " gives 12.5, while "12.50 USD" stops
  // before the end and gives 0.
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return 0;
  double value = 0;
  const char* begin = text.data() + first;
  const char* end = text.data() + text.find_last_not_of(" \t") + 1;
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || stop != end || !std::isfinite(value)) return 0;
  return value;
}

// A term that is not a whole number counts as 0. Only "year" is converted, so term "2" with period
// "year" gives 24; with another period the number is returned as it stands.
int serviceRenewalTermMonths(const ServiceRenewalInfo& info) {
  const int term = wholeDecimal<int>(info.term).value_or(0);
  return info.period == "year" ? term * 12 : term;
}

}  // namespace

// Without an isCurrent callback, or when it answers with an empty optional, the page still counts
// as current; only an explicit false from it ends ownership.
bool ServiceRenewalPageState::_consumerCurrent() const {
  if (!mounted() || !_consumerAccount || !_consumerAccount->isCurrentNativeSession()) return false;
  const auto& isCurrent = widget().args.isCurrent;
  return !isCurrent || isCurrent() != std::optional<bool>(false);
}

// Turns "gateway" into "pay" when the caller or the user asked for a single payment and the
// service can be paid. Code that picks what to show should read this instead of renewalAction, or
// the two would disagree in that case.
std::string ServiceRenewalPageState::_effectiveAction() const {
  if (!_info) return {};
  const std::string& action = _info->renewalAction;
  if (action == "gateway" && (widget().args.forcePay || _payOnce) && _info->canPay) return "pay";
  return action;
}

bool ServiceRenewalPageState::_payHere() const {
  return _effectiveAction() == "pay" && _gatewayAllowed;
}

// Falls back to the first option when the wanted id is no longer in the list, so the result is
// null only without info or options. The pointer goes into _info->options and must not be kept
// once _info is replaced.
const RenewalOption* ServiceRenewalPageState::_option() const {
  if (!_info || _info->options.empty()) return nullptr;
  const std::string wanted = _selectedPricingId ? *_selectedPricingId : _info->pricingId;
  for (const auto& o : _info->options) {
    if (o.pricingId == wanted) return &o;
  }
  return &_info->options.front();
}

bool ServiceRenewalPageState::_otherTerm() const {
  const RenewalOption* option = _option();
  return option && option->pricingId != _info->pricingId;
}

std::string ServiceRenewalPageState::_pricingId() const {
  if (!_info) return {};
  if (const RenewalOption* option = _option()) return option->pricingId;
  return _info->pricingId;
}

// On the sheet, or when no payment is made here, the stored method is returned unchecked. On the
// full page it must still be offered; otherwise the first offered one stands in, or an empty text
// when there is none.
std::string ServiceRenewalPageState::_effectiveMethod() const {
  if (!widget().args.fullPage || !_payHere()) return _method;
  const WebMethods methods = _methods();
  for (const auto& m : methods) {
    if (m.first == _method) return _method;
  }
  return methods.empty() ? std::string() : methods.front().first;
}

// Holds what a quote depends on, as in "7|42|p1|paypal": account revision, service, term and
// method. A change in one of them gives another key, and _validPromo then stops using the quote.
std::string ServiceRenewalPageState::_promoCartKey() const {
  return std::to_string(MyAPI::accountRevision().value()) + "|" + widget().args.serviceId + "|" +
         _pricingId() + "|" + _effectiveMethod();
}

// The quote is tested at each read and is not cleared here. One that was put aside by a change of
// term counts again when the user goes back, as long as the code is the same and it has not
// expired.
std::optional<PromoQuote> ServiceRenewalPageState::_validPromo() const {
  if (!_promoQuote || _promoQuote->cartKey != _promoCartKey() || _promoQuote->code != _promoCode ||
      _promoQuote->expired()) {
    return std::nullopt;
  }
  return _promoQuote;
}

// The promo total wins over the list price, so the balance is measured against the reduced sum:
// totalMinor 1999 gives 19.99.
double ServiceRenewalPageState::_bonusTotal() const {
  if (const auto promo = _validPromo()) return static_cast<double>(promo->totalMinor) / 100.0;
  if (const RenewalOption* option = _option()) return serviceRenewalAmount(option->price);
  if (!_info) return 0;
  return serviceRenewalAmount(_info->totalPrice ? *_info->totalPrice : _info->price);
}

double ServiceRenewalPageState::_bonusApplied() const {
  const bool enabled = _useReferralBalance && _gatewayAllowed && _info && _info->canPay &&
                       _info->currency == "USD" && !_pricingId().empty();
  return referralBonusAmount(enabled, _referralBalance, _bonusTotal());
}

// Half a cent of slack absorbs rounding in the doubles. With a total of 10.00, an applied 9.99 is
// below 9.995 and leaves a rest to pay by a method; 10.00 does not.
bool ServiceRenewalPageState::_bonusLeavesMethods() const {
  const double applied = _bonusApplied();
  return applied <= 0 || applied < _bonusTotal() - 0.005;
}

bool ServiceRenewalPageState::_russianMethods() const {
  const LocaleTag locale = Translations::locale();
  const std::string language = locale.empty() ? std::string("en") : locale.languageCode;
  return language == "ru" || _checkoutCountry == "RU";
}

WebMethods ServiceRenewalPageState::_methods() const {
  return orderWebMethods(availableWebMethods(gatewayMethodTable()), false, _russianMethods(),
                         _checkoutCountry == "RU");
}

// Needs the gateway, whereas _storeOffer needs it to be absent, so at most one of the two is
// non-null. Both point into _info.
const SubscribeOffer* ServiceRenewalPageState::_offer() const {
  if (!_info || !_info->subscribeOffer || _effectiveAction() != "pay" || !_gatewayAllowed)
    return nullptr;
  return &*_info->subscribeOffer;
}

bool ServiceRenewalPageState::_showOffer() const {
  return _offer() && !_awaitingPayment && !_paid && !_subscribed && !_subscribeMode;
}

int ServiceRenewalPageState::_months() const {
  if (const RenewalOption* option = _option()) return static_cast<int>(option->months());
  return _info ? serviceRenewalTermMonths(*_info) : 0;
}

bool ServiceRenewalPageState::_bonusCovers() const {
  const double applied = _bonusApplied();
  return applied > 0 && std::fabs(applied - _bonusTotal()) < 0.005;
}

// The bonus is tested first because a fully covered payment can have the action "pay" too and
// would otherwise get the plain payment label.
std::string ServiceRenewalPageState::_mainLabelKey() const {
  if (_bonusCovers()) return "bonus_confirm";
  if (_effectiveAction() == "pay") {
    return _gatewayAllowed ? "renewal_pay" : "oskel_renew_new_vpn_confirm";
  }
  return "renewal_manage";
}

const SubscribeOffer* ServiceRenewalPageState::_storeOffer() const {
  if (!_info || !_info->subscribeOffer || _effectiveAction() != "pay" || _gatewayAllowed ||
      !_info->subscribeOffer->store || _awaitingPayment || _paid) {
    return nullptr;
  }
  return &*_info->subscribeOffer;
}

// Tries the subscription the user picked, then the one as long as the chosen one-time term, then
// the first. Someone looking at a 12-month term is thus shown the 12-month subscription if there
// is one.
const RenewalOption* ServiceRenewalPageState::_subOption() const {
  const SubscribeOffer* offer = _offer();
  if (!offer || offer->options.empty()) return nullptr;
  if (_subPricingId) {
    for (const auto& o : offer->options) {
      if (o.pricingId == *_subPricingId) return &o;
    }
  }
  if (const RenewalOption* oneTime = _option()) {
    for (const auto& o : offer->options) {
      if (o.months() == oneTime->months()) return &o;
    }
  }
  return &offer->options.front();
}

WebMethods ServiceRenewalPageState::_subMethods() const {
  static const char* const kSubscriptionMethods[] = {
      "stripe_applepay",      "stripe_card",          "paypal",
      "payssion_bankcard_ru", "payssion_yoomoney_ru", "payssion_sbp_ru",
      "payssion_sberpay_ru"};
  const SubscribeOffer* offer = _offer();
  WebMethods allowed;
  for (const char* id : kSubscriptionMethods) {
    // An offer with an empty method list sets no limit; a filled list narrows the fixed ids above.
    const bool listed =
        !offer || offer->methods.empty() ||
        std::find(offer->methods.begin(), offer->methods.end(), id) != offer->methods.end();
    if (!listed) continue;
    for (const auto& m : gatewayMethodTable()) {
      if (m.first == id) allowed.push_back(m);
    }
  }
  return orderWebMethods(availableWebMethods(allowed), false, _russianMethods(),
                         _checkoutCountry == "RU");
}

std::string ServiceRenewalPageState::_effectiveSubMethod() const {
  const WebMethods methods = _subMethods();
  for (const auto& m : methods) {
    if (m.first == _subMethod) return _subMethod;
  }
  return methods.empty() ? std::string() : methods.front().first;
}

}  // namespace quelvo
