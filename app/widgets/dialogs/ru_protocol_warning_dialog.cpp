/*
 * Asks a two-way question and hands the answer back as an optional bool. The show function opens
 * the dialog with a builder that binds onDone to the navigator; a button then calls onDone, which
 * pops the route with its bool as the result of the task. The widget itself knows nothing of the
 * navigator and only calls the callback it was given.
 */
#include "widgets/dialogs/ru_protocol_warning_dialog.h"

#include <utility>

#include "localization/translations.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/checkout/checkout_parts.h"
#include "widgets/controls.h"
#include "widgets/dialog.h"
#include "widgets/dialogs/dialog_card.h"
#include "widgets/dialogs/pop_with_choice.h"
#include "widgets/navigator.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {

Widget RuProtocolWarningDialog::build(BuildContext&) const {
  namespace c = checkout_colors;
  // Each button's closure copies this callback, so neither of them refers back to the widget.
  const auto done = o.onDone;
  // Only the label depends on kestrixInUse. Both labels answer false, so a caller tells staying
  // from switching by the flag it passed in.
  const std::string primary = tr(o.kestrixInUse ? "ru_protocol_warning_keep_kestrix"
                                                : "ru_protocol_warning_switch_kestrix");
  const std::string go = tr("ru_protocol_warning_continue");
  Widgets rows{
      Semantics({.role = SemanticsRole::header,
                 .child = Text(
                     tr("ru_protocol_warning_title"),
                     {.style = {.size = 19, .weight = FontWeight::semiBold, .color = Colors::white},
                      .align = TextAlign::center})}),
      Text(tr("ru_protocol_warning_body"),
           {.style = {.size = 14, .color = c::muted, .height = 1.4}, .align = TextAlign::center}),
      SizedBox(0, 4),
      CheckoutSheetButton("ru-protocol-warning-keep-kestrix", primary, true,
                          [done] {
                            // The false arrives as an optional that holds a value, so
                            // popWithChoice pops with a result of false, which differs from
                            // popping with none.
                            if (done) done(false);
                          }),
      TextButton({.key = Key("ru-protocol-warning-continue"),
                  .label = go,
                  .onPressed =
                      [done] {
                        if (done) done(true);
                      },
                  .tooltip = go,
                  .foreground = c::muted})};
  Widget card = CheckoutCard(std::move(rows), {.key = Key("ru-protocol-warning"),
                                               .maxWidth = 400.0,
                                               .padding = EdgeInsets::all(24),
                                               .margin = EdgeInsets::all(24),
                                               .radius = BorderRadius::circular(20),
                                               .spacing = 12});
  // The tap catcher wraps the card and not the Center, so the space around the card is left to the
  // barrier.
  return Center(Semantics({.role = SemanticsRole::dialog,
                           .label = tr("ru_protocol_warning_title"),
                           .child = DialogTapCatcher(std::move(card))}));
}

Widget MakeRuProtocolWarningDialog(RuProtocolWarningDialogOptions options) {
  return widgetWithOptions<RuProtocolWarningDialog>(std::move(options));
}

Task<std::optional<bool>> showRuProtocolWarningDialog(BuildContext& context, bool kestrixInUse) {
  DialogOptions options;
  options.name = "ru-protocol-warning";
  options.barrierLabel = tr("close");
  // The flag is captured by value because the builder may run after this function's parameters are
  // gone.
  options.builder = [kestrixInUse](BuildContext& c) {
    NavigatorState* nav = navigatorOf(c);
    return MakeRuProtocolWarningDialog(
        {.kestrixInUse = kestrixInUse, .onDone = popWithChoice<bool>(nav)});
  };
  // The type has to match popWithChoice<bool> above: the choice travels in a std::any, which gives
  // its value back only as the exact type stored.
  return showDialog<bool>(context, std::move(options));
}

}  // namespace quelvo
