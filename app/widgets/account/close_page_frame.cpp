/*
 * Fills in an AccountPageFrame with an empty title and a close button. It passes ready children
 * and no itemBuilder, so the column body is used, with the default width limit and no pull to
 * refresh.
 */
#include "widgets/account/close_page_frame.h"

#include <utility>

#include "localization/translations.h"
#include "widgets/account/account_page_frame.h"

namespace quelvo {

Widget ClosePageFrame(Key key, Key closeKey, std::function<void()> onClose, Widgets children) {
  return AccountPageFrame({.key = std::move(key),
                           .title = "",
                           .leadingIcon = Icons::close,
                           .leadingKey = std::move(closeKey),
                           .leadingTooltip = tr("close"),
                           .onLeading = std::move(onClose),
                           .children = std::move(children)});
}

}  // namespace quelvo
