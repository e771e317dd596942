/*
 * Supplies the building blocks of the trial welcome: the terms box, the outlined button and the
 * divider. The first-charge day is worked out in one function, which the terms box calls and which
 * the cancel text can share, so both show the date alike. The widgets keep no state and take their
 * colours from trial_welcome_colors or from their options.
 */
#include "widgets/trial_welcome_parts.h"

#include "localization/translations.h"
#include "utils/service_dates.h"
#include "widgets/app_icons.h"
#include "widgets/buttons/pressable.h"
#include "widgets/store_trial_notice.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

Widget trialTermsRow(const IconData& icon, Color color, std::string text) {
  return Row({Icon(icon, {.size = 20, .color = color}), SizedBox(10, 0),
              Expanded(Text(std::move(text), {.style = {.size = 14, .color = Colors::white}}))},
             {.crossAxisAlignment = CrossAxisAlignment::center});
}

}  // namespace

// Dereferences offer.offer(), so the offer must carry one. Text that does not parse as a service
// date is returned unchanged, which keeps a charge day visible even in an unexpected format; an
// empty text stays empty.
std::string trialFirstChargeDay(const TrialOffer& offer, std::string_view locale) {
  const std::string& raw = offer.offer()->firstCharge;
  const std::optional<WallTime> day = parseServiceDate(raw);
  return day ? formatServiceDate(*day, locale) : raw;
}

Widget TrialTerms(const TrialOffer& offer, std::string_view locale) {
  namespace t = trial_welcome_colors;
  const std::string then =
      tr("trial_terms_then_gateway", {{"price", offer.price()},
                                      {"period", StoreTrialNotice::periodLabel(offer.period())},
                                      {"date", trialFirstChargeDay(offer, locale)}});
  return Container(
      {.key = Key("trial-offer-terms"),
       .padding = EdgeInsets::all(16),
       .decoration = BoxDecoration{.color = t::box, .radius = BorderRadius::circular(16)},
       .child =
           Column({trialTermsRow(Icons::checkCircle, t::green, tr("trial_terms_cancel_gateway")),
                   trialTermsRow(app_icons::calendarMonth, t::accent, then)},
                  {.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .mainAxisSize = MainAxisSize::min,
                   .spacing = 12})});
}

// The label is used twice, as the visible text and as the label of the pressable, so it is copied
// and not moved. The focus radius matches the border's corner radius of 14, and both should change
// together.
Widget OutlinedChoice(OutlinedChoiceOptions o) {
  Widget face = Container(
      {.padding = EdgeInsets::symmetric(16, 12),
       .decoration = BoxDecoration{.border = {.width = 1.4, .color = o.border},
                                   .radius = BorderRadius::circular(14)},
       .alignment = Alignment::center(),
       .child =
           Text(o.label, {.style = {.size = 15, .weight = FontWeight::semiBold, .color = o.text},
                          .align = TextAlign::center})});
  return Pressable({.key = o.key,
                    .onPressed = std::move(o.onPressed),
                    .focusRadius = 14,
                    .label = o.label,
                    .child = ConstrainedBox({.minHeight = 52, .child = std::move(face)})});
}

Widget OfferDivider() {
  // White with alpha 0x66, which is 102 of 255 or 40 percent. All three stops use this same
  // colour, so only the opacity changes along the line and no other tint appears.
  const Color line = Color::argb(0x66FFFFFF);
  return Container(
      {.height = 1.0,
       .decoration = BoxDecoration{
           .gradient = Gradient::linear(Alignment::centerLeft(), Alignment::centerRight(),
                                        {{.position = 0, .color = line, .opacity = 0},
                                         {.position = 0.5, .color = line},
                                         {.position = 1, .color = line, .opacity = 0}})}});
}

}  // namespace quelvo
