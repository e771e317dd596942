/*
 * Lays out the sheet for a subscription whose automatic charge failed. The callbacks double as
 * switches: whether onRebind and onPayOnce are set decides the lead text, which payment buttons
 * appear and which of them is the prominent one. build reads everything from the options and the
 * context and keeps nothing between runs. Taps go straight to the callbacks, so closing the sheet
 * or starting a payment is left to whoever supplied them.
 */
#include "widgets/checkout/past_due_payment_sheet.h"

#include "localization/translations.h"
#include "utils/service_dates.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/buttons/card_close_button.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/controls.h"
#include "widgets/home/service_place_flag.h"
#include "widgets/icon_mark.h"
#include "widgets/inherited.h"
#include "widgets/scroll.h"
#include "widgets/sheet_handle.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

namespace c = checkout_colors;
// An upper limit, not a fixed width: the container may be narrower on a small screen.
constexpr double kPastDueSheetWidth = 520;

// The primary button: at least 50 high, blue from left to right, a white bold label.
Widget pastDueGradientButton(const std::string& key, const std::string& label,
                             std::function<void()> onTap) {
  // The focus ring takes the same radius of 14 as the box so that it follows the corners. The box
  // gets padding and no fixed height, which lets it grow when a long translation wraps to the
  // second line.
  return MakeTvFocusRing(
      GestureDetector(
          {.key = Key(key),
           .onTap = std::move(onTap),
           .mouseCursor = "pointer",
           .label = label,
           .child = Container(
               {.padding = EdgeInsets::symmetric(18, 15),
                .decoration =
                    BoxDecoration{.gradient = Gradient::linear(
                                      Alignment::centerLeft(), Alignment::centerRight(),
                                      {{0, Color::argb(0xFF5B7CFA)}, {1, Color::argb(0xFF3D5BE0)}}),
                                  .radius = BorderRadius::circular(14)},
                .alignment = Alignment::center(),
                .child =
                    Text(label,
                         {.style = {.size = 15, .weight = FontWeight::bold, .color = Colors::white},
                          .maxLines = 2,
                          .align = TextAlign::center})})}),
      14);
}

// Small centred explanation placed directly below the button it belongs to; both payment buttons
// use it.
Widget pastDueNote(const std::string& key, const std::string& text) {
  return Text(text, {.key = Key(key),
                     .style = {.size = 12, .color = c::muted, .height = 1.35},
                     .align = TextAlign::center});
}

}  // namespace

Widget PastDuePaymentSheet::build(BuildContext& context) const {
  // Read once and used for the access date and the charge date, so both are written in the same
  // manner.
  const std::string locale = serviceDateLocale(context);
  // These two flags steer the rest of the method. An unset callback removes its button and note,
  // so the owner hides an option by leaving its callback empty.
  const bool rebind = static_cast<bool>(o.onRebind);
  const bool payOnce = static_cast<bool>(o.onPayOnce);
  Widgets rows;
  rows.push_back(SheetHandle(c::muted.withOpacity(0.5), EdgeInsets{.top = 4}));
  // The close button and the later button at the bottom report through separate callbacks, so the
  // owner can treat the two exits differently.
  rows.push_back(Align({.alignment = Alignment::centerRight(),
                        .child = CardCloseButton({.key = Key("pastdue-close-area"),
                                                  .onPressed = o.onClose,
                                                  .buttonKey = Key("pastdue-close")})}));
  rows.push_back(Center(IconMark(56, {.color = c::amber.withOpacity(0.18), .circle = true},
                                 Icon(app_icons::creditCard, {.size = 28, .color = c::amber}))));
  rows.push_back(Text(tr("pastdue_title"),
                      {.key = Key("pastdue-title"),
                       .style = {.size = 20, .weight = FontWeight::bold, .color = Colors::white},
                       .align = TextAlign::center}));
  // With both ways available the general lead is used, and with only pay-once the "once" variant.
  // The last case covers rebind alone and also the case where neither callback is set.
  const char* lead = rebind && payOnce ? "pastdue_lead"
                     : payOnce         ? "pastdue_lead_once"
                                       : "pastdue_lead_rebind";
  rows.push_back(Text(tr(lead), {.key = Key("pastdue-lead"),
                                 .style = {.size = 14, .color = c::muted, .height = 1.4},
                                 .align = TextAlign::center}));
  // The VPN card.
  std::string detail;
  // Appends a part with a separator only when something already stands before it, and skips empty
  // parts. An empty address, id 42 and a price line of "5 USD" give "#42 · 5 USD", with no leading
  // dot.
  const auto join = [&](const std::string& part) {
    if (part.empty()) return;
    detail += (detail.empty() ? "" : " · ") + part;
  };
  join(o.ipv4);
  // The number sign makes this part non-empty in every case, so the detail line holds at least the
  // subscription id.
  join("#" + std::to_string(o.subscriptionId));
  join(o.priceLine);
  // A missing end date selects a sentence of its own, since the dated one would have a gap in it.
  // The hint below switches on the same field, so the two lines agree.
  const std::string until =
      o.accessUntil
          ? tr("pastdue_works_until", {{"date", formatServiceDate(*o.accessUntil, locale)}})
          : tr("pastdue_works_until_nodate");
  const std::string hint =
      tr(o.accessUntil ? "pastdue_works_until_hint" : "pastdue_works_until_hint_nodate");
  // Title and detail are limited to one line each and sit in an Expanded, which gives them the
  // width left beside the flag. Without that bound a long place name could not be cut with an
  // ellipsis. The amber box inside has no line limit, so its date and hint may wrap.
  rows.push_back(Container(
      {.padding = EdgeInsets::all(14),
       .decoration = BoxDecoration{.color = c::tile,
                                   .border = {.width = 1, .color = c::border},
                                   .radius = BorderRadius::circular(16)},
       .child = Column(
           {Row({ServicePlaceFlag({.countryCode = o.countryCode, .name = o.placeTitle, .size = 34}),
                 SizedBox(12, 0),
                 Expanded(Column({Text(o.placeTitle, {.key = Key("pastdue-place"),
                                                      .style = {.size = 15,
                                                                .weight = FontWeight::semiBold,
                                                                .color = Colors::white},
                                                      .maxLines = 1,
                                                      .overflow = TextOverflow::ellipsis}),
                                  Text(detail, {.key = Key("pastdue-detail"),
                                                .style = {.size = 12, .color = c::muted},
                                                .maxLines = 1,
                                                .overflow = TextOverflow::ellipsis})},
                                 {.crossAxisAlignment = CrossAxisAlignment::start,
                                  .mainAxisSize = MainAxisSize::min}))}),
            SizedBox(0, 12),
            Container(
                {.padding = EdgeInsets::all(10),
                 .decoration = BoxDecoration{.color = c::amber.withOpacity(0.12),
                                             .radius = BorderRadius::circular(12)},
                 .child =
                     Row({Icon(app_icons::clock, {.size = 18, .color = c::amber}), SizedBox(8, 0),
                          Expanded(Column({Text(until, {.key = Key("pastdue-until"),
                                                        .style = {.size = 13,
                                                                  .weight = FontWeight::semiBold,
                                                                  .color = c::amber}}),
                                           Text(hint, {.key = Key("pastdue-until-hint"),
                                                       .style = {.size = 12, .color = c::muted}})},
                                          {.crossAxisAlignment = CrossAxisAlignment::start,
                                           .mainAxisSize = MainAxisSize::min}))},
                         {.crossAxisAlignment = CrossAxisAlignment::start})})},
           {.crossAxisAlignment = CrossAxisAlignment::stretch,
            .mainAxisSize = MainAxisSize::min})}));
  // A count of zero or less leaves the line out.
  if (o.others > 0) {
    rows.push_back(Text(tr("pastdue_others", {{"count", std::to_string(o.others)}}),
                        {.key = Key("pastdue-others"),
                         .style = {.size = 13, .color = c::muted},
                         .align = TextAlign::center}));
  }
  // Rebind comes before pay-once and takes the gradient style whenever it is available.
  if (rebind) {
    rows.push_back(pastDueGradientButton("pastdue-rebind", tr("pastdue_rebind"), o.onRebind));
    std::string note;
    // chargeNow wins over chargeAt: if it is set, a date is ignored. Otherwise the note names the
    // date when there is one and falls back to the wording without a date.
    if (o.chargeNow) {
      note = tr("pastdue_rebind_note");
    } else if (!o.chargeAt) {
      note = tr("pastdue_rebind_note_later_nodate");
    } else {
      note = tr("pastdue_rebind_note_later", {{"date", formatServiceDate(*o.chargeAt, locale)}});
    }
    rows.push_back(pastDueNote("pastdue-rebind-note", note));
  }
  if (payOnce) {
    const std::string label = tr("pastdue_pay_once");
    // Pay-once is drawn as the primary button only when it stands alone, so the sheet has one
    // gradient button at most. The key is the same in both styles, so finding the button by key
    // does not depend on which one was chosen.
    if (!rebind) {
      rows.push_back(pastDueGradientButton("pastdue-pay-once", label, o.onPayOnce));
    } else {
      // The outlined variant repeats the radius of 14 and the focus ring of the gradient button,
      // so the two look alike in shape when stacked.
      rows.push_back(MakeTvFocusRing(OutlinedButton({.key = Key("pastdue-pay-once"),
                                                     .label = label,
                                                     .onPressed = o.onPayOnce,
                                                     .tooltip = label,
                                                     .foreground = Colors::white,
                                                     .height = 50,
                                                     .expand = true,
                                                     .radius = BorderRadius::circular(14)}),
                                     14));
    }
    // The note belongs to both styles and therefore stands outside the inner choice.
    rows.push_back(pastDueNote("pastdue-pay-once-note", tr("pastdue_pay_once_note")));
  }
  const std::string later = tr("pastdue_later");
  // Added without a condition, so the sheet offers this exit even when both payment callbacks are
  // unset.
  rows.push_back(TextButton({.key = Key("pastdue-later"),
                             .label = later,
                             .onPressed = o.onLater,
                             .tooltip = later,
                             .foreground = c::muted,
                             .height = 44,
                             .expand = true}));
  // The system inset is added to the normal padding of 20, which keeps the last button clear of
  // the area at the screen edge. An inset of 34 gives a bottom padding of 54.
  const double bottom = mediaOf(context).padding.bottom;
  // On a wide window the sheet stays centred at the bottom edge. The shrink-wrapped scroll view
  // and the minimum-size column make it as tall as its content, and the content scrolls once it no
  // longer fits.
  return Align(
      {.alignment = Alignment::bottomCenter(),
       .child = Container(
           {.key = Key("pastdue-sheet"),
            .maxWidth = kPastDueSheetWidth,
            .padding = EdgeInsets{.left = 20, .top = 6, .right = 20, .bottom = 20 + bottom},
            .decoration = BoxDecoration{.color = c::card, .radius = BorderRadius::vertical(28, 0)},
            .child = ScrollView({.key = Key("pastdue-scroll"),
                                 .child = Column(std::move(rows),
                                                 {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .mainAxisSize = MainAxisSize::min,
                                                  .spacing = 12}),
                                 .shrinkWrap = true})})});
}

Widget MakePastDuePaymentSheet(PastDuePaymentSheetOptions options) {
  return widgetWithOptions<PastDuePaymentSheet>(std::move(options));
}

}  // namespace quelvo
