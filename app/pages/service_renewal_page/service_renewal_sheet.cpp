// The renewal page as the sheet a renewal notice opens: the notice's date and texts, the service
// with its dates, a one-time payment with a drop-down of methods and one main button. The offer
// card opens the full page in automatic-renewal mode above it.
#include "localization/locale_format.h"
#include "localization/translations.h"
#include "pages/service_renewal_page/service_renewal_layout_parts.h"
#include "pages/service_renewal_page/service_renewal_state.h"
#include "utils/service_dates.h"
#include "utils/tariff_display_name.h"
#include "widgets/app_icons.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/checkout/referral_bonus_payment.h"
#include "widgets/controls.h"
#include "widgets/menu.h"
#include "widgets/notification_sheet/notification_sheet.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

namespace c = checkout_colors;

// One line of the sheet's method drop-down. The id is the menu value and is stored in _method when
// picked, so it has to be an id that the payment code knows; the label is only for the eye.
struct ServiceRenewalSheetMethod {
  const char* label;  // shown as it stands unless it is a translation key
  const char* id;
  // False by default, so a plain name needs just two values in the table. Set it when the label is
  // a key, or the user would see the key itself.
  bool translated = false;
};

// The drop-down lists the methods in this order, so moving a line here moves it on the sheet.
const ServiceRenewalSheetMethod kServiceRenewalSheetMethods[] = {
    {"Visa / Mastercard", "stripe_card"},
    {"СБП", "payssion_sbp_ru"},
    {"МИР / Visa / Mastercard (RUB)", "payssion_bankcard_ru"},
    {"СберPay", "payssion_sberpay_ru"},
    {"Т-Банк", "payssion_tbank_ru"},
    {"ЮMoney", "payssion_yoomoney_ru"},
    {"PayPal", "paypal"},
    {"checkout_method_crypto", "cryptomus", true},
};

Widget serviceRenewalSheetText(const std::string& text, double size, Color color,
                               FontWeight weight = FontWeight::regular, Key key = {}) {
  return Text(text,
              {.key = std::move(key), .style = {.size = size, .weight = weight, .color = color}});
}

}  // namespace

// Text that does not parse as a date is returned unchanged, so the user still sees what the server
// sent. Otherwise the date and the time are formatted separately and joined by a space: 5 March
// 2025, 14:30 in English gives "Mar 5, 2025 14:30".
std::string ServiceRenewalPageState::_date(BuildContext& context, const std::string& text) {
  const auto moment = parseServiceDate(text);
  if (!moment) return text;
  const std::string locale = serviceDateLocale(context);
  return formatDateTimeSkeleton(*moment, "yMMMd", locale) + " " +
         formatDateTimeSkeleton(*moment, "Hm", locale);
}

// The order of the checks is the rule. Restoring wins over everything, and paid is tested before
// suspended, so a service whose loaded status still says suspended reads as confirmed once the
// payment is known.
std::string ServiceRenewalPageState::_statusKey() const {
  if (_effectiveAction() == "restoring") return "renewal_restoring";
  if (_paid) return "renewal_confirmed";
  if (_info && _info->status == "suspended") return "renewal_suspended";
  return "renewal_details";
}

// The rows are pushed in the order they appear from top to bottom. The action and payHere are read
// once at the start, so every row of one build agrees on them.
Widget ServiceRenewalPageState::_buildSheet(BuildContext& context) {
  const auto& a = widget().args;
  const std::string action = _effectiveAction();
  const bool payHere = _payHere();
  Widgets rows;
  // The header shows the notice's date when there is one and the service number otherwise. In the
  // first case the number moves to the service line further down.
  const std::string header =
      a.at ? formatDateTimeSkeleton(*a.at, "yMMMMd", serviceDateLocale(context))
           : "VPN #" + a.serviceId;
  rows.push_back(Row({Icon(app_icons::alarm, {.size = 18, .color = c::muted}), SizedBox(8, 0),
                      Expanded(serviceRenewalSheetText(header, 12.5, c::muted, FontWeight::regular,
                                                       Key("renewal-sheet-header")))},
                     {.crossAxisAlignment = CrossAxisAlignment::center}));
  rows.push_back(serviceRenewalSheetText(a.title ? *a.title : tr(_statusKey()), 20, Colors::white,
                                         FontWeight::bold, Key("renewal-sheet-title")));
  if (a.body && !a.body->empty())
    rows.push_back(serviceRenewalSheetText(*a.body, 14, Colors::white));
  // The spinner does not replace the rest: when the details are read again while the old ones are
  // still held, it appears above them.
  if (_loading) rows.push_back(Center(Spinner({.color = c::accent, .size = 28})));
  // All that follows inside needs the loaded details. Until they arrive the sheet has the header,
  // the title, the notice's text, the spinner while loading, and the closing rows.
  if (_info) {
    const ServiceRenewalInfo& info = *_info;
    const std::string label = sharedTariffDisplayLabel(info.label, info.isSharedVpn());
    const std::string boxTitle = label.empty() ? info.locationName : label;
    std::vector<std::string> items;
    if (!info.locationName.empty() && info.locationName != label)
      items.push_back(info.locationName);
    if (!info.ipv4.empty()) items.push_back(info.ipv4);
    if (a.at) items.push_back("VPN #" + a.serviceId);
    // The dot goes in only when the line already has text, so items A, B and C give "A · B · C"
    // and a single item has no stray separator.
    std::string line;
    for (const auto& item : items) line += (line.empty() ? "" : " · ") + item;
    Widgets box{serviceRenewalSheetText(boxTitle, 16, Colors::white, FontWeight::semiBold)};
    if (!line.empty()) {
      box.push_back(serviceRenewalSheetText(line, 12.5, c::muted, FontWeight::regular,
                                            Key("renewal-sheet-service-line")));
    }
    // When the notice brings its own title, the status has not been shown yet and goes here.
    // Without one the status already is the headline, and this row would repeat it.
    if (a.title) {
      box.push_back(serviceRenewalSheetText(tr(_statusKey()), 13.5, c::amber, FontWeight::regular,
                                            Key("renewal-sheet-status")));
    }
    if (!info.paidUntil.empty()) {
      box.push_back(serviceRenewalSheetText(
          trArgs("renewal_paid_until", {_date(context, info.paidUntil)}), 13.5, Colors::white,
          FontWeight::regular, Key("renewal-sheet-paid-until")));
    }
    // The restore deadline matters only while the service is suspended, so a date that comes with
    // another status is not shown.
    if (!info.restoreUntil.empty() && info.status == "suspended") {
      box.push_back(serviceRenewalSheetText(
          trArgs("renewal_restore_until", {_date(context, info.restoreUntil)}), 13.5, c::amber,
          FontWeight::regular, Key("renewal-sheet-restore-until")));
    }
    rows.push_back(
        Container({.key = Key("renewal-sheet-service"),
                   .padding = EdgeInsets::all(14),
                   .decoration = BoxDecoration{.color = c::card,
                                               .border = {.width = 1, .color = c::border},
                                               .radius = BorderRadius::circular(14)},
                   .child = Column(box, {.crossAxisAlignment = CrossAxisAlignment::start,
                                         .mainAxisSize = MainAxisSize::min,
                                         .spacing = 4})}));
    // The dereference relies on _showOffer() being true only when _offer() is not null. Keep that
    // bond when changing either getter.
    if (_showOffer()) rows.push_back(_autoRenewOffer(context, *_offer()));
    if (const SubscribeOffer* store = _storeOffer())
      rows.push_back(_storeAutoRenewOffer(context, *store));
    // A single option leaves nothing to choose, so the buttons appear from two options up.
    if (payHere && info.options.size() > 1) {
      for (auto& w : _termButtons(context, info, false)) rows.push_back(std::move(w));
    }
    if (payHere) {
      const RenewalOption* option = _option();
      // Price, currency, term and period switch together on the same test, so a price is never
      // paired with the currency or term of another source. With no option chosen the total price
      // from the details is preferred, then the plain price. For instance 9.99, USD, 3 and month
      // give "9.99 USD / 3 " followed by the translation of renewal_period_month.
      const std::string price =
          option ? option->price : (info.totalPrice ? *info.totalPrice : info.price);
      const std::string currency = option ? option->currency : info.currency;
      const std::string term = option ? std::to_string(option->term) : info.term;
      const std::string period = option ? option->period : info.period;
      rows.push_back(serviceRenewalSheetText(
          price + " " + currency + " / " + term + " " + tr("renewal_period_" + period), 16,
          Colors::white, FontWeight::semiBold, Key("renewal-sheet-price")));
    }
    // The balance switch and the methods vanish once a payment is awaited or confirmed, because
    // they would no longer affect it.
    if (payHere && !_awaitingPayment && !_paid) {
      rows.push_back(_referralBonus());
      // When the bonus pays the whole price there is nothing left to charge, so no method is asked
      // for.
      if (_bonusLeavesMethods()) {
        std::vector<MenuEntry> entries;
        for (const auto& m : kServiceRenewalSheetMethods) {
          entries.push_back({.value = m.id, .label = m.translated ? tr(m.label) : m.label});
        }
        rows.push_back(Dropdown({.key = Key("renewal-sheet-method"),
                                 .items = std::move(entries),
                                 .value = _method,
                                 .hint = tr("checkout_payment_method"),
                                 .onChanged = _busy ? std::function<void(const std::string&)>()
                                                    : std::function<void(const std::string&)>(
                                                          [this](const std::string& id) {
                                                            setState([&] { _method = id; });
                                                          })}));
      }
    }
    if (payHere && !_pricingId().empty() && !_awaitingPayment && !_paid) {
      rows.push_back(_promoField());
    }
    // Renewal is possible here but the gateway is not allowed, so the sheet explains where to pay.
    // With a store offer its card above already gives the way, and the note is left out.
    if (action == "pay" && !_gatewayAllowed && !_storeOffer()) {
      rows.push_back(serviceRenewalSheetText(_storeOnlyText(context, info), 14, Colors::white,
                                             FontWeight::regular, Key("renewal-store-note")));
    }
    if (action == "apple" || action == "google" || action == "gateway") {
      rows.push_back(serviceRenewalSheetText(tr("renewal_subscription_hint"), 14, Colors::white));
    }
    // An empty action is treated like "unavailable", so the user reads a reason instead of finding
    // a sheet without a button.
    if (action == "unavailable" || action.empty()) {
      rows.push_back(serviceRenewalSheetText(tr("renewal_unavailable"), 14, Colors::white));
    }
    // One button serves all four actions: _mainLabelKey() names it and _act() does the work, so a
    // new action has to be handled in both as well as here. The test is wider than payHere because
    // managed services need the button too.
    if ((action == "pay" || action == "gateway" || action == "apple" || action == "google") &&
        !_awaitingPayment && !_paid) {
      const std::string label = tr(_mainLabelKey());
      rows.push_back(FilledButton(
          {.key = Key("renewal-sheet-pay"),
           .label = label,
           .child =
               _busy ? Spinner({.color = Colors::white, .thickness = 2, .size = 20}) : Widget(),
           .onPressed = _busy ? std::function<void()>()
                              : std::function<void()>([this] { spawn(_act(), "renewal act"); }),
           .tooltip = label,
           .background = c::accent,
           .foreground = Colors::white,
           .height = 50.0,
           .expand = true}));
    }
    if (_awaitingPayment) {
      rows.push_back(serviceRenewalSheetText(tr("renewal_checking"), 14, Colors::white));
      rows.push_back(_notCompletedButton());
    }
  }
  // This stands outside the details block, so an awaited payment can be checked by hand even when
  // no details are loaded.
  if (_awaitingPayment || action == "restoring") rows.push_back(_reloadButton());
  for (auto& w : _trailer()) rows.push_back(std::move(w));
  return NotificationSheet(Column(rows, {.key = Key("renewal-sheet"),
                                         .crossAxisAlignment = CrossAxisAlignment::stretch,
                                         .mainAxisSize = MainAxisSize::min,
                                         .spacing = 12}));
}

}  // namespace quelvo
