#include "services/prefs/prefs_log.h"

#include <glib.h>

#include <string>

namespace quelvo {
void prefsLog(std::string_view line) { g_debug("%s", std::string(line).c_str()); }
}  // namespace quelvo
