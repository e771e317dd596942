/*
 * Takes the system padding from the media data of the given context.
 */
#include "utils/app_bar_inset.h"

#include "widgets/inherited.h"

namespace quelvo {

double appBarInset(BuildContext& context, double extra) {
  return mediaOf(context).padding.top + kToolbarHeight + extra;
}

}  // namespace quelvo
