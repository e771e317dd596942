/*
 * One shared flag, true while a sheet or popup is open, is cleared by whichever comes first, a
 * control's pop or the end of the showing task.
 */
#include "widgets/pop_once.h"

#include <exception>

#include "utils/my_navigator.h"

namespace quelvo {

void popOnce(BuildContext& context, const std::shared_ptr<bool>& open) {
  if (open && !*open) return;
  // Cleared before the pop, so a call that arrives while the pop runs already returns above.
  if (open) *open = false;
  MyNavigator::pop(context);
}

Task<void> clearOpenWhenClosed(Task<std::optional<std::any>> showing, std::shared_ptr<bool> open) {
  try {
    co_await showing;
  } catch (const std::exception&) {
    // Closed all the same.
  }
  *open = false;
}

}  // namespace quelvo
