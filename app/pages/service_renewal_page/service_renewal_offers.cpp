// The automatic-renewal pieces of the renewal page: the offer card, the choice's section with its
// terms and methods, and the choice's action bar.
#include "localization/translations.h"
#include "pages/service_renewal_page/service_renewal_layout_parts.h"
#include "pages/service_renewal_page/service_renewal_state.h"
#include "utils/plan_duration_label.h"
#include "utils/service_dates.h"
#include "widgets/app_icons.h"
#include "widgets/buttons/busy_primary_button.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/checkout/checkout_action_bar.h"
#include "widgets/checkout/checkout_card.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/checkout/checkout_method_grid.h"
#include "widgets/controls.h"
#include "widgets/primary_loading.h"
#include "widgets/suspended_services/suspended_renewal.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

namespace c = checkout_colors;

// The offer card and the choice's section both open with this row, so a change here shows in both.
// Expanded gives the text only the width left beside the icon and the gap, so a long translation
// wraps inside the row instead of running past its edge.
Widget serviceRenewalOffersTitle(const std::string& text) {
  return Row(
      {Icon(app_icons::autorenew, {.size = 22, .color = c::accent}), SizedBox(10, 0),
       Expanded(Text(
           text, {.style = {.size = 16, .weight = FontWeight::semiBold, .color = Colors::white}}))},
      {.crossAxisAlignment = CrossAxisAlignment::center});
}

}  // namespace

// The card and the section both take their first-charge sentence from here, so they cannot state
// different dates for one offer. The date appears only when the charge lies ahead; otherwise the
// text says that it is taken now.
std::string ServiceRenewalPageState::_firstChargeText(BuildContext& context,
                                                      const SubscribeOffer& offer) {
  // The time comes from the page's scheduler rather than from the system clock directly, so the
  // wording follows whatever clock that scheduler runs on.
  if (offer.startsLater(scheduler().wallNow())) {
    return tr("renewal_autorenew_first_later",
              {{"date", paidUntilLabel(offer.firstChargeAt, serviceDateLocale(context))}});
  }
  return tr("renewal_autorenew_first_now");
}

Widget ServiceRenewalPageState::_autoRenewOffer(BuildContext& context,
                                                const SubscribeOffer& offer) {
  // With no option to show, only the sentence with price and term is left out. The title, the
  // first charge and the button still appear, so every use of the pointer must stay inside the
  // check below.
  const RenewalOption* option = _subOption();
  Widgets rows{serviceRenewalOffersTitle(tr("renewal_autorenew_title"))};
  if (option) {
    rows.push_back(
        Text(tr("renewal_autorenew_body",
                {{"price", tidyServicePrice(option->price, option->currency)},
                 {"term", planDurationLabel(context, static_cast<int>(option->months()))}}),
             {.style = {.size = 14, .color = Colors::white}}));
  }
  rows.push_back(Text(
      _firstChargeText(context, offer),
      {.key = Key("renewal-autorenew-first-charge"), .style = {.size = 13.5, .color = c::muted}}));
  const std::string open = tr("renewal_autorenew_open");
  // While an operation runs the button receives an empty function, so a press has nothing to
  // start. The label and height stay as they are and the card does not jump.
  rows.push_back(
      OutlinedButton({.key = Key("renewal-autorenew-open"),
                      .label = open,
                      .onPressed = _busy ? std::function<void()>()
                                         : std::function<void()>([this] { _openSubscribe(); }),
                      .tooltip = open,
                      .foreground = Colors::white,
                      .height = 46.0,
                      .expand = true}));
  return CheckoutCard(Key("renewal-autorenew-offer"), c::accent, std::move(rows), 10);
}

// Building this section may write _subMethod, and does so without setState because the build
// already under way draws the new value. When no methods are offered the stored choice is left
// untouched.
Widgets ServiceRenewalPageState::_subscribeSection(BuildContext& context,
                                                   const SubscribeOffer& offer) {
  // A method no longer offered, or none chosen yet, becomes the first offered one.
  if (!_subMethods().empty()) _subMethod = _effectiveSubMethod();
  Widgets out{serviceRenewalOffersTitle(tr("renewal_autorenew_title")),
              Text(tr("renewal_autorenew_keeps") + " " + _firstChargeText(context, offer),
                   {.key = Key("renewal-autorenew-first-charge"),
                    .style = {.size = 14, .color = Colors::white}}),
              ServiceRenewalHeading(tr("renewal_choose_term"))};
  // The loop owns the temporary list for its whole run, so the buttons can be moved out of it one
  // by one.
  for (Widget& button :
       ServiceRenewalTermButtons(context, offer.options, _subOption(), "renewal-autorenew-term-",
                                 [this](const std::string& id) {
                                   // The buttons keep their handler at all times, so this check is
                                   // what freezes the term. Without it the term and the price in
                                   // the bar could change while an operation runs or its payment
                                   // is still awaited.
                                   if (_busy || _awaitingPayment) return;
                                   setState([&] { _subPricingId = id; });
                                 })) {
    out.push_back(std::move(button));
  }
  out.push_back(ServiceRenewalHeading(tr("checkout_payment_method")));
  out.push_back(MakeCheckoutMethodGrid(
      {.methods = _subMethods(),
       .selected = _effectiveSubMethod(),
       .onSelect = [this](const std::string& id) { setState([&] { _subMethod = id; }); },
       .disabled = _busy}));
  const std::string back = tr("renewal_autorenew_back");
  out.push_back(Align({.alignment = Alignment::centerLeft(),
                       .child = TextButton({.key = Key("renewal-autorenew-back"),
                                            .label = back,
                                            .onPressed = _busy ? std::function<void()>()
                                                               : std::function<void()>([this] {
                                                                   // Going back also drops the error, so a message
                                                                   // about automatic renewal does not follow the user
                                                                   // into the other mode. The chosen term and method
                                                                   // are not cleared here.
                                                                   setState([this] {
                                                                     _subscribeMode = false;
                                                                     _error.reset();
                                                                   });
                                                                 }),
                                            .tooltip = back,
                                            .foreground = c::accent})}));
  return out;
}

Widget ServiceRenewalPageState::_subscribeBar(BuildContext& context) {
  const RenewalOption* option = _subOption();
  std::string summary;
  std::string amount;
  // Without an option both texts stay empty and the bar shows just its button and notes. With one,
  // the summary has up to three parts joined by dots: the term, the caption and the method.
  if (option) {
    summary = planDurationLabel(context, static_cast<int>(option->months())) + " · " +
              tr("renewal_autorenew_caption");
    const WebMethods methods = _subMethods();
    const std::string method = _effectiveSubMethod();
    // Each method is a pair of id and translation key. The first key is the starting value and a
    // matching id replaces it: with methods (a, x) and (b, y), method b gives y, and an unmatched
    // id gives x. An empty list leaves the key empty, and the method part is then omitted.
    std::string key = methods.empty() ? std::string() : methods.front().second;
    for (const auto& [id, label] : methods) {
      if (id == method) key = label;
    }
    if (!key.empty()) summary += " · " + tr(key);
    amount = tidyServicePrice(option->price, option->currency);
  }
  const std::string cta = tr("renewal_autorenew_cta");
  Widget action =
      BusyPrimaryButton(_busy, Key("renewal-autorenew-busy"),
                        {.key = Key("renewal-autorenew-pay"),
                         .text = cta,
                         .onPressed = [this] { spawn(_subscribe(), "renewal autorenew"); },
                         .width = 10000,
                         .height = 56});
  return MakeCheckoutActionBar(
      {.summary = summary, .amount = amount, .action = action, .notes = _barErrorNotes()});
}

}  // namespace quelvo
