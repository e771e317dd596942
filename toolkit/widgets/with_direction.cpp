/*
 * Copies the locale data found at the build context, replaces only its direction and provides the
 * copy to the child.
 */
#include "widgets/with_direction.h"

#include "widgets/builders.h"
#include "widgets/inherited.h"

namespace quelvo {

Widget WithDirection(TextDirection direction, Widget child) {
  return Builder([direction, child](BuildContext& context) {
    LocaleData locale = localeOf(context);
    locale.direction = direction;
    return Provide(locale, child);
  });
}

}  // namespace quelvo
