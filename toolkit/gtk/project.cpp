/*
 * Works out the default file locations from the directory of the running executable, so that a
 * program at /opt/demo/app looks for its library in /opt/demo/lib and its data in /opt/demo/data.
 */
#include "gtk/project.h"

#include <glib.h>

#include "foundation/dev_overrides.h"
#include "foundation/test_mode.h"

namespace quelvo {

std::string programDirectory() {
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return ".";
  gchar* dir = g_path_get_dirname(exe);
  std::string out = dir;
  g_free(dir);
  g_free(exe);
  return out;
}

ViewProject ViewProject::withDefaultLocations() {
  const std::string dir = programDirectory();
  ViewProject p;
  p.applicationLibrary = dir + "/lib/libquelvo_app.so";
  p.dataPath = dir + "/data";
  p.assetsPath = p.dataPath + "/assets";
  // Only tests of a development build may swap the code the program runs.
  if (isTestMode()) {
    // An unset or empty override keeps the default library.
    if (const char* lib = developmentOverride("QUELVO_APP_LIBRARY"); lib && *lib)
      p.applicationLibrary = lib;
  }
  return p;
}

}  // namespace quelvo
