#pragma once
// Asks the backend, at most every 30 s, which login approvals wait for this signed-in device and
// offers each code once per run of the application (it becomes the pending device-link code).
#include <chrono>
#include <optional>
#include <string>

#include "foundation/task.h"

namespace quelvo {

inline constexpr auto kLoginApprovalCheckGap = std::chrono::seconds(30);

class LoginApprovalPending {
 public:
  // The code newly offered, or nothing.
  static Task<std::optional<std::string>> check();
  static void markOffered(const std::string& code);
  static void resetForTest();
};

}  // namespace quelvo
