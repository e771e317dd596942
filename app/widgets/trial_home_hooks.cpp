/*
 * Keeps the single hooks maker, empty at first, which callers replace through the returned
 * reference.
 */
#include "widgets/trial_home_hooks.h"

namespace quelvo {

NopayHomeHooksMaker& nopayHomeHooksMaker() {
  static NopayHomeHooksMaker maker;
  return maker;
}

}  // namespace quelvo
