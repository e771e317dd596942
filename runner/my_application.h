#pragma once
// The desktop application object: one instance per session; later launches hand their arguments
// to the running one.
#include <gtk/gtk.h>

G_BEGIN_DECLS
G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)
G_END_DECLS

// Sets the program name to the application id, then makes the application.
MyApplication* my_application_new();
