// The floor of the start and memory figures: a bare GTK 3 window of the desktop client's size.
#include <gtk/gtk.h>

static void activate(GtkApplication* app, gpointer data) {
  (void)data;
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 720);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_widget_show_all(window);
}

int main(int argc, char** argv) {
  GtkApplication* app = gtk_application_new("com.quelvovpn.bench.bare", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), NULL);
  const int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
