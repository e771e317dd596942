#include "widgets/snack_notice.h"

#include <utility>

#include "widgets/notice_impression.h"
#include "widgets/text.h"

namespace quelvo {

void showSnackNotice(SnackBarHostState& bars, Key key, std::string reason, std::string severity,
                     std::string text) {
  bars.show({.key = std::move(key),
             .content = NoticeImpression({.reason = std::move(reason),
                                          .severity = std::move(severity),
                                          .presentation = "snackbar",
                                          .child = Text(std::move(text))})});
}

SnackBarHostState* nearestSnackBars(BuildContext& context) {
  SnackBarHostState* bars = snackBarsOf(context);
  return bars != nullptr ? bars : rootSnackBars();
}

}  // namespace quelvo
