#pragma once
// The analytics app-instance report; inert on this desktop.
#include <optional>
#include <string>

#include "foundation/task.h"

namespace quelvo {

class Ga4AppInstance {
 public:
  // Single flight around a report that sends nothing here.
  static Task<void> reportIfSignedIn();
  static Task<std::optional<std::string>> peekInstanceId();
};

}  // namespace quelvo
