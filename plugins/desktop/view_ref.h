#pragma once
// A weak reference on the view the plug-ins serve: null once GTK destroyed it.
#include <gtk/gtk.h>

namespace quelvo::desktop {

class ViewRef {
 public:
  explicit ViewRef(GtkWidget* view) : view_(view) {
    if (view_) g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  }
  ~ViewRef() {
    if (view_) g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  }
  ViewRef(const ViewRef&) = delete;
  ViewRef& operator=(const ViewRef&) = delete;

  GtkWidget* view() const { return view_; }
  // The view's top-level window, or null.
  GtkWindow* window() const {
    if (!view_) return nullptr;
    GtkWidget* top = gtk_widget_get_toplevel(view_);
    return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  }

 private:
  GtkWidget* view_;
};

}  // namespace quelvo::desktop
