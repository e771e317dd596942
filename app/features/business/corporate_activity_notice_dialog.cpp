#include "features/business/corporate_activity_notice_dialog.h"

#include "services/startup/startup_seams.h"
#include "widgets/app_colors.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/buttons/pressable.h"
#include "widgets/dialog.h"
#include "widgets/dialogs/dialog_card_ground.h"
#include "widgets/dialogs/dialog_confirm_button.h"
#include "widgets/navigator.h"
#include "widgets/scroll.h"
#include "widgets/text.h"

namespace quelvo {

Widget CorporateNoticeCard(CorporateNoticeContent content, std::function<void(bool)> answer) {
  Widget acceptButton = DialogConfirmButton(Key(kCorporateNoticeAcceptKey), content.accept,
                                            [answer] { answer(true); });
  Widget refuseButton =
      Pressable({.key = Key(kCorporateNoticeRefuseKey),
                 .onPressed = [answer] { answer(false); },
                 .focusRadius = 18,
                 .child = Padding(
                     EdgeInsets::symmetric(16, 10),
                     Text(content.refuse, {.style = {.size = 14.0, .color = app_colors::bodyText},
                                           .align = TextAlign::center}))});
  Widgets column{
      Text(content.title,
           {.style = {.size = 20.0, .weight = FontWeight::semiBold, .color = Colors::white}}),
      Flexible(ScrollView({.child = Text(content.body, {.style = {.size = 14.0,
                                                                  .color = app_colors::bodyText,
                                                                  .height = 1.4}})})),
      SizedBox(0, 4),
      acceptButton,
      refuseButton,
  };
  GestureOptions g;
  g.onTap = [] {};  // taps on the card never reach the barrier
  g.child = Container(
      {.maxWidth = 440.0,
       .padding = EdgeInsets::all(24),
       .margin = EdgeInsets::all(24),
       .decoration =
           BoxDecoration{.color = kDialogCardGround, .radius = BorderRadius::circular(20)},
       .child = Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .mainAxisSize = MainAxisSize::min,
                                           .spacing = 12})});
  return GestureDetector(std::move(g));
}

Task<bool> showCorporateNotice(CorporateNoticeContent content) {
  auto& seams = startupSeams();
  // An automatic resume may run while the window is hidden in the tray: never ask unseen.
  if (seams.trayReady()) seams.showWindow();
  Element* root = oskelNavigatorKey().currentElement();
  if (!root || !rootNavigator()) co_return false;
  DialogOptions options;
  options.name = "corporate-activity-notice";
  options.barrierDismissible = false;
  options.builder = [content](BuildContext& c) {
    NavigatorState* navigator = navigatorOf(c);
    return CorporateNoticeCard(content, [navigator](bool yes) {
      if (navigator) navigator->pop(std::any(yes));
    });
  };
  Task<std::optional<bool>> shown = showDialog<bool>(*root, std::move(options));
  const std::optional<bool> answer = co_await shown;
  co_return answer.value_or(false);
}

void installCorporateNoticeDialog() {
  CorporateActivityNotice::setDefaultPresenter(showCorporateNotice);
}

}  // namespace quelvo
