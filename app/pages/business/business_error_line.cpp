/*
 * Builds a red text line tied to one failure of a page through its stamp.
 */
#include "pages/business/business_error_line.h"

#include <optional>
#include <utility>

#include "widgets/buttons/brand_colors.h"
#include "widgets/texts/texts.h"

namespace quelvo {

// Prefix "x-error-" and serial 3 give the key "x-error-3", so a repeated failure gets a new line
// even with equal text.
Widget BusinessErrorLine(StateBase& page, const std::string& keyPrefix, const std::string& text,
                         const NoticeStamp& stamp, const int64_t* latestSerial, std::string reason,
                         TextAlign align) {
  const Alive alive = page.alive();
  return BodySimpleText(
      {.key = Key(keyPrefix + std::to_string(stamp.serial)),
       .text = text,
       .color = brand::red,
       .textAlign = align,
       .origin = stamp.origin,
       .reason = std::move(reason),
       .stillShown = [&page, alive, stamp, latestSerial]() -> std::optional<bool> {
         // latestSerial points into the page, so alive must be tested before it is read.
         return alive && stamp.isCurrent(page.mounted(), *latestSerial);
       }});
}

}  // namespace quelvo
