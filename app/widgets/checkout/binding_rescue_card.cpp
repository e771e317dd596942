/*
 * Builds a card with a title, an explanation and a column of buttons, one for each way to pay that
 * the owner gave a callback for. rescueButton gives them all the same height and full width,
 * filled for paying once and for SberPay and outlined for the others. The order of the add calls
 * is the order on screen, and each press goes straight to the owner's callback.
 */
#include "widgets/checkout/binding_rescue_card.h"

#include "localization/translations.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/checkout/checkout_parts.h"
#include "widgets/controls.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

Widget rescueButton(const char* key, const std::string& label, std::function<void()> onPressed,
                    bool filled, std::optional<Color> foreground = std::nullopt) {
  ButtonOptions b{.key = Key(key),
                  .label = label,
                  .onPressed = std::move(onPressed),
                  .height = 46.0,
                  .expand = true};
  if (filled) {
    b.background = checkout_colors::accent;
    b.foreground = Colors::white;
    return FilledButton(std::move(b));
  }
  // The foreground argument counts only for outlined buttons; the filled ones have returned above
  // with white text.
  b.foreground = foreground.value_or(Colors::white);
  return OutlinedButton(std::move(b));
}

}  // namespace

Widget BindingRescueCard::build(BuildContext&) const {
  namespace c = checkout_colors;
  // The body text is chosen by the same onSberPay test that adds the SberPay button below, so the
  // two must stay in step.
  Widgets rows{
      Text(o.title.value_or(tr("binding_rescue_title")),
           {.style = {.size = 16, .weight = FontWeight::bold, .color = Colors::white}}),
      SizedBox(0, 6),
      Text(tr(o.onSberPay ? "binding_rescue_body" : "binding_rescue_body_site"),
           {.key = Key("binding-rescue-body"), .style = {.size = 13, .color = c::muted}}),
  };
  // The gap goes before each button, so none is left under the last one.
  const auto add = [&rows](Widget button) {
    rows.push_back(SizedBox(0, 10));
    rows.push_back(std::move(button));
  };
  if (o.onPayOnce) {
    add(rescueButton("binding-rescue-sbp-once",
                     o.payOnceLabel.value_or(tr("binding_rescue_pay_once")), o.onPayOnce, true));
  }
  if (o.onSberPay)
    add(rescueButton("binding-rescue-sberpay", tr("binding_rescue_sberpay"), o.onSberPay, true));
  if (o.onMirCard) {
    add(rescueButton("binding-rescue-mir-card",
                     o.mirCardLabel.value_or(tr("binding_rescue_mir_card")), o.onMirCard, false));
  }
  // Added without a test, so the card has at least this button even when the other callbacks are
  // empty.
  add(rescueButton("binding-rescue-site", tr("binding_rescue_site"), o.onSite, false));
  // An offer needs both its action and its label, because there is no translated fallback as there
  // is for the pay-once and Mir card labels.
  if (o.onOffer && o.offerLabel)
    add(rescueButton("binding-rescue-offer", *o.offerLabel, o.onOffer, false, c::green));
  return CheckoutCard(std::move(rows), {.key = Key("binding-rescue"),
                                        .padding = EdgeInsets::all(16),
                                        .radius = BorderRadius::circular(16),
                                        .border = {1, c::border}});
}

Widget MakeBindingRescueCard(BindingRescueCardOptions options) {
  return widgetWithOptions<BindingRescueCard>(std::move(options));
}

}  // namespace quelvo
