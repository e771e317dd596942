#include "widgets/dialogs/app_confirm_dialog.h"

#include <cmath>

#include "localization/translations.h"
#include "widgets/app_colors.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/buttons/pressable.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/dialog.h"
#include "widgets/navigator.h"
#include "widgets/text.h"

namespace quelvo {
namespace {
const Color kAppConfirmDialogCard = Color::argb(0xFF101B30);
}  // namespace

Widget AppConfirmDialogCard(std::string message, std::string confirmKey, std::string confirmLabel,
                            std::string title, ConfirmDialogExtras extras,
                            std::function<void(bool)> answer) {
  Widget confirm;
  if (extras.danger) {
    auto label =
        Text(confirmLabel,
             {.style = {.size = 15.0, .weight = FontWeight::semiBold, .color = Colors::white},
              .maxLines = 1,
              .align = TextAlign::center,
              .upperCase = true,
              .scaleDown = true});
    confirm = Pressable(
        {.key = Key(confirmKey),
         .onPressed = [answer] { answer(true); },
         .focusRadius = 23,
         .child = Container({.height = 46.0,
                             .padding = EdgeInsets::symmetric(18, 0),
                             .decoration = BoxDecoration{.color = kDangerColor, .stadium = true},
                             .alignment = Alignment::center(),
                             .child = label})});
  } else {
    confirm =
        LayoutBuilder([confirmKey, confirmLabel, answer](BuildContext&, const Constraints& c) {
          return PrimaryTextButton({.key = Key(confirmKey),
                                    .text = confirmLabel,
                                    .onPressed = [answer] { answer(true); },
                                    .width = std::isfinite(c.maxWidth) ? c.maxWidth : 280,
                                    .height = 48,
                                    .fontSize = 15});
        });
  }
  Widgets column{
      Text(title, {.style = {.size = 20.0, .weight = FontWeight::semiBold, .color = Colors::white},
                   .align = TextAlign::center}),
      Text(message, {.style = {.size = 14.0, .color = app_colors::bodyText, .height = 1.4},
                     .align = TextAlign::center}),
      SizedBox(0, 8),
      confirm,
  };
  if (extras.showCancel) {
    std::string cancel = extras.cancelText.value_or(tr("cancel"));
    column.push_back(Pressable(
        {.key = Key(kConfirmDialogCancelKey),
         .onPressed = [answer] { answer(false); },
         .focusRadius = 18,
         .autofocus = extras.focusCancel,
         .child = Padding(EdgeInsets::symmetric(16, 10),
                          Text(cancel, {.style = {.size = 14.0, .color = app_colors::bodyText},
                                        .align = TextAlign::center}))}));
  }
  GestureOptions g;
  g.onTap = [] {};  // taps on the card never reach the barrier
  g.child = Container(
      {.maxWidth = 400.0,
       .padding = EdgeInsets::all(24),
       .margin = EdgeInsets::all(24),
       .decoration =
           BoxDecoration{.color = kAppConfirmDialogCard, .radius = BorderRadius::circular(20)},
       .child = Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .mainAxisSize = MainAxisSize::min,
                                           .spacing = 12})});
  return GestureDetector(std::move(g));
}

Task<std::optional<bool>> showAppConfirmDialog(BuildContext& context, std::string message,
                                               std::string confirmKey, std::string confirmLabel,
                                               std::string title, ConfirmDialogExtras extras) {
  DialogOptions o;
  o.name = "app-confirm-dialog";
  o.builder = [=](BuildContext& c) {
    NavigatorState* nav = navigatorOf(c);
    return AppConfirmDialogCard(message, confirmKey, confirmLabel, title, extras, [nav](bool yes) {
      if (nav) nav->pop(std::any(yes));
    });
  };
  return showDialog<bool>(context, std::move(o));
}

}  // namespace quelvo
