#pragma once
// Debug lines of the engine (each line carries its own tag, e.g. "[daemon] ...").
#include <string_view>

namespace quelvo {

void engineDebug(std::string_view line);

}  // namespace quelvo
