#include "gl_probe.h"

#include <gdk/gdk.h>

void disableGdkGl() {
  if (g_getenv("GDK_GL")) return;  // the user's own choice, kept as given
  // GDK reads GDK_GL once, when it parses its settings; the variable lives only until then so that
  // a browser or helper the program starts sees the environment it was given. Still one thread
  // here, so changing the environment is safe.
  g_setenv("GDK_GL", "disable", TRUE);
  gdk_parse_args(nullptr, nullptr);
  g_unsetenv("GDK_GL");
}
