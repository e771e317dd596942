// The renewal page's service card, its term buttons and its framed notes.
#include "localization/translations.h"
#include "pages/service_renewal_page/service_renewal_layout_parts.h"
#include "pages/service_renewal_page/service_renewal_state.h"
#include "services/service_place.h"
#include "utils/plan_duration_label.h"
#include "utils/service_dates.h"
#include "utils/tariff_display_name.h"
#include "widgets/buttons/product_button.h"
#include "widgets/checkout/checkout_card.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/home/service_place_flag.h"
#include "widgets/suspended_services/suspended_renewal.h"
#include "widgets/text.h"

namespace quelvo {
namespace {
namespace c = checkout_colors;

}  // namespace

Widget ServiceRenewalPageNote(const std::string& text, Key key) {
  return Container({.key = std::move(key),
                    .padding = EdgeInsets::all(14),
                    .decoration = BoxDecoration{.color = c::card,
                                                .border = {.width = 1, .color = c::border},
                                                .radius = BorderRadius::circular(14)},
                    .child = Text(text, {.style = {.size = 14.5, .color = Colors::white}})});
}

// Builds the card from top to bottom: flag, names and service number, then the state, the deletion
// date and the paid-until date, each only when the service has it.
Widget ServiceRenewalPageState::_vpnCard(BuildContext& context, const ServiceRenewalInfo& info) {
  const std::string language = Translations::language();
  // The renewal answer names the place by its text alone: the badge is the title's letter.
  const ServicePlace place = ServicePlace::resolve(language, info.locationName);
  const std::string title = place.title();
  const std::string dateLocale = serviceDateLocale(context);
  std::vector<std::string> items;
  const std::string label = sharedTariffDisplayLabel(info.label, info.isSharedVpn());
  // A label equal to the place's name is left out, so the card does not say the same thing twice.
  if (!label.empty() && label != info.locationName) items.push_back(label);
  if (!info.ipv4.empty()) items.push_back(info.ipv4);
  std::string details;
  // The separator goes in only once there is text before it: a label and an address give "label ·
  // address", and either one alone stands without a dot.
  for (const auto& item : items) details += (details.empty() ? "" : " · ") + item;

  Widgets names{
      Text(title, {.style = {.size = 16.5, .weight = FontWeight::bold, .color = Colors::white},
                   .maxLines = 1,
                   .overflow = TextOverflow::ellipsis})};
  if (!details.empty()) {
    names.push_back(Text(details, {.style = {.size = 13, .color = c::muted},
                                   .maxLines = 2,
                                   .overflow = TextOverflow::ellipsis}));
  }
  Widgets rows{
      Row({ServicePlaceFlag({.key = Key("renewal-flag"),
                             .countryCode = place.countryCode,
                             .name = title,
                             .size = 30}),
           SizedBox(12, 0),
           Expanded(Column(names, {.crossAxisAlignment = CrossAxisAlignment::start,
                                   .mainAxisSize = MainAxisSize::min,
                                   .spacing = 2})),
           SizedBox(8, 0),
           Text("VPN #" + widget().args.serviceId, {.style = {.size = 12, .color = c::muted}})},
          {.crossAxisAlignment = CrossAxisAlignment::center})};
  // Restoring wins over suspended. A service with status "suspended" and action "restoring" gets
  // the green restoring text and no deletion date, as a warning would contradict the restoration
  // under way.
  const bool suspended = info.status == "suspended";
  const bool restoring = info.renewalAction == "restoring";
  if (suspended || restoring) {
    rows.push_back(Text(tr(restoring ? "renewal_restoring" : "renewal_suspended"),
                        {.style = {.size = 14,
                                   .weight = FontWeight::semiBold,
                                   .color = restoring ? c::green : c::amber}}));
  }
  if (suspended && !restoring) {
    // A date that is missing or can't be parsed simply leaves this line out.
    if (const auto until = parseServiceDate(info.restoreUntil)) {
      rows.push_back(Text(
          tr("suspended_will_be_deleted", {{"date", formatServiceDateTime(*until, dateLocale)}}),
          {.key = Key("renewal-will-be-deleted"), .style = {.size = 13.5, .color = c::amber}}));
    }
  }
  // Three cases: an empty date shows no line, a date that counts as forever shows its own text,
  // and everything else goes through paidUntilLabel, including text that can't be parsed.
  if (!info.paidUntil.empty()) {
    const auto paid = parseServiceDate(info.paidUntil);
    rows.push_back(
        Text(paid && isForeverDate(*paid)
                 ? tr("service_forever")
                 : trArgs("renewal_paid_until", {paidUntilLabel(info.paidUntil, dateLocale)}),
             {.style = {.size = 13.5, .color = Colors::white}}));
  }
  return CheckoutCard(Key("renewal-vpn-card"), c::border, std::move(rows), 10);
}

// The term is locked while an order is being sent or awaits payment, so the screen can't drift
// from what was ordered. The quote was obtained for the earlier choice, so a pick drops it, even a
// pick of the same term; the typed code is kept.
void ServiceRenewalPageState::_pickTerm(const std::string& pricingId) {
  if (_busy || _awaitingPayment) return;
  setState([&] {
    _selectedPricingId = pricingId;
    _promoQuote.reset();
  });
}

// Draws the heading when asked, one button per option and the date the chosen term would reach.
// With no chosen option, no button is marked and the date line is left out.
Widgets ServiceRenewalPageState::_termButtons(BuildContext& context, const ServiceRenewalInfo& info,
                                              bool heading) {
  Widgets out;
  if (heading) out.push_back(ServiceRenewalHeading(tr("renewal_choose_term")));
  const RenewalOption* chosen = _option();
  // The returned list is a temporary that lives until the loop ends, so its buttons can be moved
  // out one by one.
  for (Widget& button :
       ServiceRenewalTermButtons(context, info.options, chosen, "renewal-term-",
                                 [this](const std::string& id) { _pickTerm(id); })) {
    out.push_back(std::move(button));
  }
  if (chosen && !chosen->paidUntil.empty()) {
    out.push_back(
        Text(trArgs("renewal_new_paid_until",
                    {paidUntilLabel(chosen->paidUntil, serviceDateLocale(context))}),
             {.key = Key("renewal-new-paid-until"), .style = {.size = 13.5, .color = c::muted}}));
  }
  return out;
}

Widget ServiceRenewalHeading(const std::string& text) {
  return Padding(
      EdgeInsets{.top = 6},
      Text(text, {.style = {.size = 15, .weight = FontWeight::semiBold, .color = Colors::white}}));
}

// Takes the choice and the tap handler from its caller and keeps no state of its own. The prefix
// keeps keys apart when several lists are on screen: "renewal-term-" with the id "p12" gives
// "renewal-term-p12". Ids must be unique within one list, or two buttons share a key and both look
// selected.
Widgets ServiceRenewalTermButtons(BuildContext& context, const std::vector<RenewalOption>& options,
                                  const RenewalOption* chosen, const std::string& keyPrefix,
                                  const std::function<void(const std::string&)>& onPick) {
  Widgets out;
  for (const auto& option : options) {
    const std::string id = option.pricingId;
    // The tap handler holds its own copies of the callback and the id, because it runs long after
    // this loop and its variables are gone. Selection compares ids, not pointers, so the chosen
    // option may come from another copy of the list.
    out.push_back(
        ProductButton({.key = Key(keyPrefix + id),
                       .title = planDurationLabel(context, static_cast<int>(option.months())),
                       .price = tidyServicePrice(option.price, option.currency),
                       .onPressed = [onPick, id] { onPick(id); },
                       .selected = chosen && chosen->pricingId == id,
                       .height = 64}));
  }
  return out;
}

// The dated text needs both a suspended service and a restore date that can be parsed. A suspended
// service without such a date falls through to the general text, so no blank date is ever shown.
std::string ServiceRenewalPageState::_storeOnlyText(BuildContext& context,
                                                    const ServiceRenewalInfo& info) const {
  if (info.status == "suspended") {
    if (const auto until = parseServiceDate(info.restoreUntil)) {
      return tr("renewal_store_restore_on_site",
                {{"date", formatServiceDateTime(*until, serviceDateLocale(context))}});
    }
  }
  return tr("renewal_store_new_vpn_or_site");
}

}  // namespace quelvo
