/*
 * Asks a yes-or-no question in a dialog and returns the answer through the navigator: each button
 * pops the dialog with a bool, which showDialog hands to the awaiting caller.
 */
#include "features/gift/gift_ask.h"

#include <any>
#include <utility>

#include "features/gift/gift_ui.h"
#include "localization/translations.h"
#include "widgets/dialog.h"
#include "widgets/navigator.h"
#include "widgets/text.h"

namespace quelvo {

Task<std::optional<bool>> giftAsk(BuildContext& context, GiftAskTexts texts) {
  DialogOptions o;
  o.name = texts.name;
  // The builder owns a copy of the texts, because it can run after giftAsk has returned.
  o.builder = [texts](BuildContext& c) {
    NavigatorState* nav = navigatorOf(c);
    // The popped value must stay a bool to match showDialog<bool>; without a navigator a press
    // does nothing.
    auto answer = [nav](bool yes) {
      if (nav) nav->pop(std::any(yes));
    };
    return giftDialog(
        c, {.key = Key(texts.name),
            .title = tr(texts.title),
            .content =
                Text(tr(texts.body), {.style = {.size = 14.0, .color = gift_palette::dialogText}}),
            .actions = {
                giftDialogButton(Key(texts.keepKey), tr(texts.keep), [answer] { answer(false); }),
                giftDialogButton(
                    Key(texts.confirmKey), tr(texts.confirm), [answer] { answer(true); },
                    texts.confirmColor)}});
  };
  return showDialog<bool>(context, std::move(o));
}

}  // namespace quelvo
