/*
 * Runs the desktop application around a single window that holds one view. A launch arrives as a
 * command line, which stores the first launch's arguments and activates the application.
 * Activation either brings the existing window forward or builds a new one, still unshown, and
 * realizes its view. The view's first frame then shows the window, unless a hidden start was asked
 * for, and sends the stored arguments through the view's messenger. The view pointer is the shared
 * state: null means there is nobody to send to.
 */
#include "my_application.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <string>
#include <vector>

#include "desktop/plugins.h"
#include "foundation/app_id.h"
#include "gtk/render_host.h"
#include "gtk/view.h"
#include "plugin_registrant.h"

namespace {
constexpr int kWindowWidth = 400;
constexpr int kWindowHeight = 720;
constexpr const char* kWindowTitle = "QuelvoVPN";
constexpr const char* kBackground = "#0B1730";
constexpr const char* kHiddenStartArgument = "--quelvo-login";
}  // namespace

// The view is null until the first activation and null again once the view is destroyed, so code
// that runs later tests it first.
struct _MyApplication {
  GtkApplication parent_instance;
  char** stored_arguments;  // the first launch's arguments, program name dropped
  QuelvoView* view;         // weak: owned by the window
};

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

namespace {

// Takes a null-terminated array; a null array gives an empty list. The strings are copied, so the
// result outlives a later g_strfreev of the source.
std::vector<std::string> argumentsOf(char* const* argv) {
  std::vector<std::string> out;
  for (char* const* a = argv; a && *a; ++a) out.emplace_back(*a);
  return out;
}

// Without a view or a messenger the arguments are dropped, not queued.
void sendCommandLine(MyApplication* self, const std::vector<std::string>& arguments) {
  if (!self->view) return;
  quelvo::BinaryMessenger* messenger = quelvo_view_get_messenger(self->view);
  if (!messenger) return;
  quelvo::desktop::GtkApplicationChannel(*messenger).sendCommandLine(arguments);
}

// Connected swapped, hence self comes before the view. The hidden argument must match whole and
// may stand anywhere: {"--quelvo-login"} leaves the window unshown, yet the arguments are still
// sent below.
void first_frame_cb(MyApplication* self, QuelvoView* view) {
  bool hidden = false;
  for (char** a = self->stored_arguments; a && *a; ++a) {
    if (g_strcmp0(*a, kHiddenStartArgument) == 0) hidden = true;
  }
  // Started hidden, the window waits for the application's tray to decide.
  if (!hidden) gtk_widget_show(gtk_widget_get_toplevel(GTK_WIDGET(view)));
  sendCommandLine(self, argumentsOf(self->stored_arguments));
}

// A header bar is chosen everywhere except on an X11 screen whose window manager is not GNOME
// Shell; there the window manager draws the title.
bool wantsHeaderBar(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkScreen* screen = gtk_window_get_screen(window);
  // A build with X11 support can still run on another backend such as Wayland, where the X11 call
  // below would get a screen of the wrong type.
  if (GDK_IS_X11_SCREEN(screen)) {
    const gchar* wm = gdk_x11_screen_get_window_manager_name(screen);
    if (g_strcmp0(wm, "GNOME Shell") != 0) return false;
  }
#else
  (void)window;
#endif
  return true;
}

void my_application_activate(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  // The list belongs to GTK and is not freed. Showing comes before presenting because a window
  // started hidden may be in it: a second launch brings it up.
  if (GList* windows = gtk_application_get_windows(GTK_APPLICATION(application))) {
    GtkWindow* existing = GTK_WINDOW(windows->data);
    gtk_widget_show(GTK_WIDGET(existing));
    gtk_window_present(existing);
    return;
  }

  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));
  if (wantsHeaderBar(window)) {
    GtkHeaderBar* bar = GTK_HEADER_BAR(gtk_header_bar_new());
    gtk_header_bar_set_title(bar, kWindowTitle);
    gtk_header_bar_set_show_close_button(bar, TRUE);
    gtk_widget_show(GTK_WIDGET(bar));
    gtk_window_set_titlebar(window, GTK_WIDGET(bar));
  } else {
    gtk_window_set_title(window, kWindowTitle);
  }
  gtk_window_set_default_size(window, kWindowWidth, kWindowHeight);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);

  quelvo::ViewProject project = quelvo::ViewProject::withDefaultLocations();
  project.entryArguments = argumentsOf(self->stored_arguments);

  // The view hosts the application's root through the toolkit's renderer.
  quelvo::installRenderHost();
  QuelvoView* view = quelvo_view_new(project);
  GdkRGBA background;
  gdk_rgba_parse(&background, kBackground);
  quelvo_view_set_background_color(view, &background);
  gtk_widget_show(GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  self->view = view;
  // GObject sets the pointer to null when the view goes away, which keeps the null tests elsewhere
  // valid.
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&self->view));

  // Connected before the view is realized, so that the first frame cannot pass unheard.
  g_signal_connect_swapped(view, "first-frame", G_CALLBACK(first_frame_cb), self);
  // The window is still unshown, so nothing else would realize the view yet; this call realizes
  // its parents as well.
  gtk_widget_realize(GTK_WIDGET(view));
  fl_register_plugins(quelvo_view_get_registry(view));
  gtk_widget_grab_focus(GTK_WIDGET(view));
  // Not shown here: the first frame shows it.
}

gint my_application_command_line(GApplication* application, GApplicationCommandLine* command_line) {
  MyApplication* self = MY_APPLICATION(application);
  gint argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  // Read before activation, which may create the view. First launch with "a": false, so "a" is
  // stored and goes out with the first frame only. Later launch with "b": true, so "b" is sent
  // below while "a" stays stored.
  const bool hadView = self->view != nullptr;
  // Only the first launch's arguments are stored; later launches never replace them.
  if (!self->stored_arguments) {
    // Skips the program name; with no arguments at all, argv + 1 would step past the terminator.
    self->stored_arguments = g_strdupv(argc > 0 ? argv + 1 : argv);
  }
  g_application_activate(application);
  if (hadView && self->view) sendCommandLine(self, argumentsOf(argc > 0 ? argv + 1 : argv));
  g_strfreev(argv);
  return 0;
}

gint command_line_cb(GApplication* application, GApplicationCommandLine* command_line, gpointer) {
  my_application_command_line(application, command_line);
  return 0;
}

// Chaining up is required, as the parent's startup initialises GTK.
void my_application_startup(GApplication* application) {
  // The first instance alone starts up: its library and fonts load while GTK initialises.
  quelvo_view_prepare(quelvo::ViewProject::withDefaultLocations());
  G_APPLICATION_CLASS(my_application_parent_class)->startup(application);
}

void my_application_shutdown(GApplication* application) {
  G_APPLICATION_CLASS(my_application_parent_class)->shutdown(application);
}

// Dispose can run more than once, so each step leaves a state that the next run skips. The weak
// pointer must be removed here, or a view that outlives this object would write into freed memory.
void my_application_dispose(GObject* object) {
  MyApplication* self = MY_APPLICATION(object);
  g_clear_pointer(&self->stored_arguments, g_strfreev);
  if (self->view) {
    g_object_remove_weak_pointer(G_OBJECT(self->view), reinterpret_cast<gpointer*>(&self->view));
    self->view = nullptr;
  }
  G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

}  // namespace

static void my_application_class_init(MyApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->activate = my_application_activate;
  G_APPLICATION_CLASS(klass)->command_line = my_application_command_line;
  G_APPLICATION_CLASS(klass)->startup = my_application_startup;
  G_APPLICATION_CLASS(klass)->shutdown = my_application_shutdown;
  G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
}

static void my_application_init(MyApplication* self) {
  self->stored_arguments = nullptr;
  self->view = nullptr;
  // The first handler's answer ends the emission, so the routine runs once per launch.
  g_signal_connect(self, "command-line", G_CALLBACK(command_line_cb), nullptr);
}

// The flag sends every launch's arguments to the command-line handler of the first instance, found
// by the application id.
MyApplication* my_application_new() {
  g_set_prgname(quelvo::kAppId);
  return MY_APPLICATION(g_object_new(my_application_get_type(), "application-id", quelvo::kAppId,
                                     "flags", G_APPLICATION_HANDLES_COMMAND_LINE, nullptr));
}
