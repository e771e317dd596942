/*
 * Creates the application first, so GL is disabled after naming and before running.
 */
#include "gl_probe.h"
#include "my_application.h"

int main(int argc, char** argv) {
  MyApplication* app = my_application_new();
  disableGdkGl();
  const int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
