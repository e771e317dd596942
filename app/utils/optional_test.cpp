#include "utils/optional_test.h"

namespace quelvo {

bool optionalTestHolds(const std::function<std::optional<bool>()>& test, bool whenNone) {
  if (!test) return true;
  try {
    return test().value_or(whenNone);
  } catch (...) {
    return false;
  }
}

}  // namespace quelvo
