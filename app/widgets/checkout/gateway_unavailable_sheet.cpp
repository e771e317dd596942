/*
 * Builds the sheet offered when a payment method is down and turns the user's tap into one
 * optional choice. showGatewayUnavailableSheet packs its arguments into options, and the modal's
 * builder adds an onDone that closes the sheet through the navigator found from its own context.
 * build wires each button to that single callback, so a choice travels from button to onDone to
 * the result the caller awaits. The sheet starts no payment itself.
 */
#include "widgets/checkout/gateway_unavailable_sheet.h"

#include <functional>
#include <utility>

#include "localization/translations.h"
#include "widgets/basic.h"
#include "widgets/bottom_sheet.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/checkout/checkout_parts.h"
#include "widgets/controls.h"
#include "widgets/dialogs/pop_with_choice.h"
#include "widgets/navigator.h"
#include "widgets/scroll.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

constexpr double kGatewaySheetMaxWidth = 560;
constexpr double kGatewaySheetButtonHeight = 48;

}  // namespace

Widget GatewayUnavailableSheet::build(BuildContext&) const {
  namespace c = checkout_colors;
  // Copied so that the tap handlers own the callback and need not reach back into this widget
  // after build has returned.
  const auto done = o.onDone;
  // Makes a tap handler for one choice. The choice is fixed when the row is built, and an unset
  // onDone makes the tap do nothing.
  auto pick = [done](GatewaySheetChoice choice) {
    return [done, choice] {
      if (done) done(choice);
    };
  };
  Widgets rows;
  rows.push_back(Row(
      {Expanded(Text(tr("checkout_gateway_unavailable_title", {{"method", o.failed.label}}),
                     {.key = Key("gateway-sheet-title"),
                      .style = {.size = 18, .weight = FontWeight::semiBold, .color = Colors::white},
                      .maxLines = 3})),
       IconButton({.key = Key("gateway-sheet-close"),
                   .icon = Icons::close,
                   .onPressed =
                       [done] {
                         // The empty optional means that nothing was picked, which callers must
                         // keep apart from a retry choice.
                         if (done) done(std::nullopt);
                       },
                   .tooltip = tr("close"),
                   .foreground = c::muted})},
      {.crossAxisAlignment = CrossAxisAlignment::center}));
  // True only when there is neither another method nor a one-time payment. Retry is still offered
  // then, because its row is added unconditionally.
  const bool allDown = o.alternatives.empty() && !o.oneTime;
  rows.push_back(Text(
      tr(allDown ? "checkout_gateway_all_down" : "checkout_gateway_unavailable_body"),
      {.key = Key("gateway-sheet-body"), .style = {.size = 14, .color = c::muted, .height = 1.4}}));
  if (o.oneTime) {
    // The price is read only inside this branch, so a oneTimePrice without oneTime has no effect.
    const std::string label = o.oneTimePrice
                                  ? tr("checkout_gateway_pay_once_price",
                                       {{"method", o.oneTime->label}, {"price", *o.oneTimePrice}})
                                  : tr("checkout_gateway_pay_once", {{"method", o.oneTime->label}});
    // This is the only choice with oneTime set to true, and its method code comes from the
    // one-time option, not from the failed one.
    rows.push_back(CheckoutSheetButton(
        "gateway-pay-once", label, true,
        pick({.kind = "one_time_same_method", .method = o.oneTime->code, .oneTime = true})));
  }
  for (size_t i = 0; i < o.alternatives.size(); ++i) {
    const auto& alternative = o.alternatives[i];
    // The flag is true for one row at most: pay-once if offered, else the first alternative. Two
    // alternatives without pay-once get true and false; with pay-once both get false. The key is
    // built from the code, so codes must differ within the list.
    rows.push_back(CheckoutSheetButton(
        "gateway-alternative-" + alternative.code,
        tr("checkout_gateway_pay_with", {{"method", alternative.label}}), i == 0 && !o.oneTime,
        pick({.kind = "other_method", .method = alternative.code, .oneTime = false})));
  }
  const std::string retry = tr("checkout_gateway_retry", {{"method", o.failed.label}});
  rows.push_back(TextButton(
      {.key = Key("gateway-retry"),
       .label = retry,
       .onPressed = pick({.kind = "retry_same_method", .method = o.failed.code, .oneTime = false}),
       .tooltip = retry,
       .foreground = c::accent,
       .height = kGatewaySheetButtonHeight,
       .expand = true}));
  // The scroll view keeps the lower rows reachable when many alternatives outgrow the height limit
  // of the modal.
  return Center(Container(
      {.key = Key("gateway-unavailable"),
       .maxWidth = kGatewaySheetMaxWidth,
       .padding = EdgeInsets::only(20, 8, 20, 24),
       .child =
           ScrollView({.child = Column(rows, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .mainAxisSize = MainAxisSize::min,
                                              .spacing = 12})})}));
}

Widget MakeGatewayUnavailableSheet(GatewayUnavailableSheetOptions options) {
  return widgetWithOptions<GatewayUnavailableSheet>(std::move(options));
}

Task<std::optional<GatewaySheetChoice>> showGatewayUnavailableSheet(
    BuildContext& context, std::vector<GatewayMethodOption> alternatives,
    GatewayMethodOption failed, std::optional<GatewayMethodOption> oneTime,
    std::optional<std::string> oneTimePrice) {
  GatewayUnavailableSheetOptions sheet{.alternatives = std::move(alternatives),
                                       .failed = std::move(failed),
                                       .oneTime = std::move(oneTime),
                                       .oneTimePrice = std::move(oneTimePrice)};
  // The height fraction is written as 2.0 / 3.0 because the integer division 2 / 3 would give 0.
  BottomSheetOptions options{.builder =
                                 [sheet](BuildContext& c) {
                                   // The captured options are const inside this lambda and serve
                                   // as a template. Each run of the builder takes its own copy,
                                   // which can then receive an onDone bound to the current
                                   // navigator.
                                   GatewayUnavailableSheetOptions o = sheet;
                                   NavigatorState* nav = navigatorOf(c);
                                   o.onDone = popWithChoice<GatewaySheetChoice>(nav);
                                   return MakeGatewayUnavailableSheet(std::move(o));
                                 },
                             .name = "gateway-unavailable-sheet",
                             .style = {.scrollControlled = true,
                                       .maxHeightFraction = 2.0 / 3.0,
                                       .background = checkout_colors::card}};
  return showModalBottomSheet<GatewaySheetChoice>(context, std::move(options));
}

}  // namespace quelvo
