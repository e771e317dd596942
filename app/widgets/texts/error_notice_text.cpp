/*
 * Shows an error text and wraps it in an impression notice, unless it is silent or has no origin.
 */
#include "widgets/texts/error_notice_text.h"

#include <utility>

#include "widgets/notice_impression.h"

namespace quelvo {

Widget ErrorNoticeText(ErrorNoticeTextOptions options) {
  Widget text = Text(options.text, std::move(options.textOptions));
  if (options.silent || !options.origin) return text;
  const NoticeOrigin origin = *options.origin;
  auto isCurrent = std::move(options.isCurrent);
  return NoticeImpression(
      {.reason = std::move(options.reason),
       .severity = "error",
       .presentation = "inline",
       .identity =
           options.text + '\x1f' + std::to_string(origin.accountRevision) + '\x1f' + origin.owner,
       .stillCurrent = [origin, isCurrent]() -> std::optional<bool> {
         // The origin is asked first, and its no is final. A missing isCurrent, or one that
         // returns no answer, counts as still current.
         if (!origin.isCurrent()) return false;
         if (!isCurrent) return true;
         return isCurrent().value_or(true);
       },
       .child = text});
}

}  // namespace quelvo
