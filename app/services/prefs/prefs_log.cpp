/*
 * Forwards preferences log lines to the shared log at debug level.
 */
#include "services/prefs/prefs_log.h"

#include "foundation/log.h"

namespace quelvo {
void prefsLog(std::string_view line) { logLine(LogLevel::debug, line); }
}  // namespace quelvo
