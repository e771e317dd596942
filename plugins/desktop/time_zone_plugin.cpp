/*
 * Finds the local zone name from the TZ variable, then from the localtime link, and settles on
 * "UTC". A candidate that does not look like a zone name is passed over for the next source.
 */
#include "desktop/time_zone_plugin.h"

#include <glib.h>

#include "desktop/plugins.h"

namespace quelvo::desktop {
namespace {

// "Europe/Berlin" from ".../zoneinfo/Europe/Berlin" (also "zoneinfo/posix/..." trees).
std::string zoneFromPath(const std::string& path) {
  // The longer markers must come first: "/zoneinfo/" also matches "/zoneinfo/posix/Europe/Berlin"
  // and would yield "posix/Europe/Berlin".
  for (const char* marker : {"/zoneinfo/posix/", "/zoneinfo/right/", "/zoneinfo/"}) {
    const auto at = path.find(marker);
    if (at != std::string::npos) return path.substr(at + std::string(marker).size());
  }
  return {};
}

bool looksLikeZoneName(const std::string& name) {
  return !name.empty() && name[0] != '/' && name.find("..") == std::string::npos;
}

}  // namespace

std::string SystemTimeZone::identifier() {
  if (const char* tz = g_getenv("TZ"); tz && *tz) {
    // A leading colon is allowed in TZ, so ":Europe/Berlin" becomes "Europe/Berlin".
    std::string name = tz[0] == ':' ? tz + 1 : tz;
    if (name.rfind('/', 0) == 0) name = zoneFromPath(name);
    if (looksLikeZoneName(name)) return name;
  }
  // The result is null when the path is missing or is a regular file rather than a link.
  if (gchar* target = g_file_read_link(localtimePath_.c_str(), nullptr)) {
    std::string name = zoneFromPath(target);
    g_free(target);
    if (looksLikeZoneName(name)) return name;
  }
  return "UTC";
}

void registerTimeZone(PluginRegistrar& registrar) {
  registrar.provide<LocalTimeZone>(std::make_shared<SystemTimeZone>());
}

}  // namespace quelvo::desktop
