/*
 * Chooses between spinner and button on each build, so while busy there is no button to press
 * again.
 */
#include "widgets/buttons/busy_primary_button.h"

#include <utility>

#include "widgets/primary_loading.h"

namespace quelvo {

Widget BusyPrimaryButton(bool busy, Key loadingKey, PrimaryTextButtonOptions button) {
  if (busy) return PrimaryLoading(28, std::move(loadingKey));
  return PrimaryTextButton(std::move(button));
}

}  // namespace quelvo
