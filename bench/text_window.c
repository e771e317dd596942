// The honest floor for a client that draws text at start: the bare window of the client's size
// showing one line of text, so fontconfig and Pango load as they do for the client's first frame.
#include <gtk/gtk.h>

static void activate(GtkApplication* app, gpointer data) {
  (void)data;
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), "text");
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 720);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_container_add(GTK_CONTAINER(window), gtk_label_new("Connect to a secure server"));
  gtk_widget_show_all(window);
}

int main(int argc, char** argv) {
  GtkApplication* app = gtk_application_new("com.quelvovpn.bench.text", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), NULL);
  const int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
