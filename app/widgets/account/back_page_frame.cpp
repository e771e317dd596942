/*
 * Overwrites the four leading-button fields, whatever the caller put there, and hands the
 * remaining options on to AccountPageFrame as they came.
 */
#include "widgets/account/back_page_frame.h"

#include <utility>

#include "localization/translations.h"

namespace quelvo {

Widget BackPageFrame(Key backKey, std::function<void()> onBack, AccountPageFrameOptions options) {
  options.leadingIcon = Icons::arrowBack;
  options.leadingKey = std::move(backKey);
  options.leadingTooltip = tr("back");
  options.onLeading = std::move(onBack);
  return AccountPageFrame(std::move(options));
}

}  // namespace quelvo
