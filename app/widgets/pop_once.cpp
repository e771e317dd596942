#include "widgets/pop_once.h"

#include "utils/my_navigator.h"

namespace quelvo {

void popOnce(BuildContext& context, const std::shared_ptr<bool>& open) {
  if (open && !*open) return;
  if (open) *open = false;
  MyNavigator::pop(context);
}

}  // namespace quelvo
