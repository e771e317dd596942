/*
 * Passes the line as an argument of "%s", so percent signs stay literal.
 */
#include "services/my_vpn/engine_log.h"

#include <glib.h>

#include <string>

namespace quelvo {

void engineDebug(std::string_view line) {
  const std::string text(line);
  g_log("quelvo", G_LOG_LEVEL_DEBUG, "%s", text.c_str());
}

}  // namespace quelvo
