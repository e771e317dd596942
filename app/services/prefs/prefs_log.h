#pragma once
// The preferences store's log lines (the throttled debug log).

#include <string_view>

namespace quelvo {
void prefsLog(std::string_view line);
}  // namespace quelvo
