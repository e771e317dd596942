#pragma once
// The view: a GtkWidget that loads the application library, runs its entry with the project's
// entry-point arguments, hosts the application's root, and emits "first-frame" once the first
// root build is laid out (also while its window stays hidden).
#include <gtk/gtk.h>

#include "channels/binary_messenger.h"
#include "channels/plugin_registry.h"
#include "gtk/project.h"

G_BEGIN_DECLS
G_DECLARE_FINAL_TYPE(QuelvoView, quelvo_view, QUELVO, VIEW, GtkBox)
G_END_DECLS

// The view's plug-in registry becomes the current one. The entry runs on the main loop's next
// pass after the view is realised, so plug-ins registered right after realising are in place.
QuelvoView* quelvo_view_new(const quelvo::ViewProject& project);
// Starts loading the project's application library and the fonts on workers, so that a view made
// later finds them ready; for the start, while GTK initialises.
void quelvo_view_prepare(const quelvo::ViewProject& project);

quelvo::PluginRegistry* quelvo_view_get_registry(QuelvoView* view);
quelvo::BinaryMessenger* quelvo_view_get_messenger(QuelvoView* view);
void quelvo_view_set_background_color(QuelvoView* view, const GdkRGBA* color);
// True once "first-frame" was emitted.
gboolean quelvo_view_has_first_frame(QuelvoView* view);
