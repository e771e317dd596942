/*
 * Puts the company notice on screen and turns the user's choice into the bool that the presenter
 * contract expects. installCorporateNoticeDialog has to run before the notice can use this dialog;
 * from then on showCorporateNotice opens the card, and either button pops the dialog with its
 * answer.
 */
#include "features/business/corporate_activity_notice_dialog.h"

#include "services/startup/startup_seams.h"
#include "widgets/app_colors.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/dialog.h"
#include "widgets/dialogs/dialog_card.h"
#include "widgets/dialogs/dialog_confirm_button.h"
#include "widgets/navigator.h"
#include "widgets/scroll.h"
#include "widgets/text.h"

namespace quelvo {

Widget CorporateNoticeCard(CorporateNoticeContent content, std::function<void(bool)> answer) {
  Widget acceptButton = DialogConfirmButton(Key(kCorporateNoticeAcceptKey), content.accept,
                                            [answer] { answer(true); });
  Widget refuseButton = DialogQuietButton(Key(kCorporateNoticeRefuseKey), content.refuse,
                                          [answer] { answer(false); });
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
  return DialogCard({.maxWidth = 440, .child = DialogCardColumn(std::move(column))});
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
  // content is captured by value because the builder runs after this statement and may outlast the
  // options object it was set on.
  options.builder = [content](BuildContext& c) {
    NavigatorState* navigator = navigatorOf(c);
    return CorporateNoticeCard(content, [navigator](bool yes) {
      // The popped value has to hold a bool, the type that showDialog<bool> below is asked to
      // return.
      if (navigator) navigator->pop(std::any(yes));
    });
  };
  Task<std::optional<bool>> shown = showDialog<bool>(*root, std::move(options));
  const std::optional<bool> answer = co_await shown;
  // A close without a value gives nullopt and counts as a refusal.
  co_return answer.value_or(false);
}

void installCorporateNoticeDialog() {
  CorporateActivityNotice::setDefaultPresenter(showCorporateNotice);
}

}  // namespace quelvo
