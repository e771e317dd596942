#pragma once
// A link value (a code, a token, an invitation) that waits in preferences until it is used.
#include <optional>
#include <string>

#include "foundation/task.h"

namespace quelvo {

// The value stored under `key`; none when there is none, it is empty, or preferences fail.
Task<std::optional<std::string>> pendingLinkValue(std::string key);

}  // namespace quelvo
