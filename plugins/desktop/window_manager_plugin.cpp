/*
 * Controls one GTK window and turns its signals into WindowEvents. Static handlers recover the
 * object from their data pointer and call emit, which passes the event to the listeners. GTK sets
 * window_ to null when the window is destroyed, so the methods test it first and do nothing
 * without a window. Registration takes the window from the registrar's native view.
 */
#include "desktop/window_manager_plugin.h"

#include "desktop/plugins.h"
#include "desktop/view_ref.h"

namespace quelvo::desktop {

GtkWindowManager::GtkWindowManager(GtkWindow* window)
    : window_(window),
      listeners_(std::make_shared<std::map<int, std::function<void(WindowEvent)>>>()) {
  // A null window is accepted: no signals are connected and later calls have no effect.
  if (!window_) return;
  // GTK keeps the address of window_ itself, so this object must stay in place until the
  // destructor removes it.
  g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(onDelete), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(onState), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(onFocusIn), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(onFocusOut), this);
  g_signal_connect(window_, "show", G_CALLBACK(onShow), this);
  g_signal_connect(window_, "hide", G_CALLBACK(onHide), this);
}

GtkWindowManager::~GtkWindowManager() {
  if (!window_) return;
  // The handlers carry a raw pointer to this object, so a window that lives longer must not keep
  // them. If the window went first, its handlers went with it.
  g_signal_handlers_disconnect_by_data(window_, this);
  g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
}

gboolean GtkWindowManager::onDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkWindowManager*>(data);
  // FALSE lets GTK go on to destroy the window. With preventClose_ set, TRUE stops that and the
  // listeners get the close event instead; without it no close event is sent.
  if (!self->preventClose_) return FALSE;
  self->emit(WindowEvent::close);
  return TRUE;
}

gboolean GtkWindowManager::onState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<GtkWindowManager*>(data);
  // The mask tells which states changed. Without this test, maximizing a window would also be
  // announced as a restore.
  if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) {
    self->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    self->emit(self->minimized_ ? WindowEvent::minimize : WindowEvent::restore);
  }
  return FALSE;
}

gboolean GtkWindowManager::onFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<GtkWindowManager*>(data)->emit(WindowEvent::focus);
  return FALSE;
}

gboolean GtkWindowManager::onFocusOut(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<GtkWindowManager*>(data)->emit(WindowEvent::blur);
  return FALSE;
}

void GtkWindowManager::onShow(GtkWidget*, gpointer data) {
  static_cast<GtkWindowManager*>(data)->emit(WindowEvent::show);
}

void GtkWindowManager::onHide(GtkWidget*, gpointer data) {
  static_cast<GtkWindowManager*>(data)->emit(WindowEvent::hide);
}

void GtkWindowManager::emit(WindowEvent event) {
  auto listeners = *listeners_;  // a listener may unsubscribe while called
  for (auto& [id, fn] : listeners) fn(event);
}

void GtkWindowManager::show() {
  if (window_) gtk_widget_show(GTK_WIDGET(window_));
}

void GtkWindowManager::hide() {
  if (window_) gtk_widget_hide(GTK_WIDGET(window_));
}

bool GtkWindowManager::isVisible() {
  return window_ && gtk_widget_get_visible(GTK_WIDGET(window_));
}

void GtkWindowManager::focus() {
  if (window_) gtk_window_present(window_);
}

bool GtkWindowManager::isFocused() { return window_ && gtk_window_is_active(window_); }

void GtkWindowManager::minimize() {
  if (window_) gtk_window_iconify(window_);
}

void GtkWindowManager::restore() {
  if (!window_) return;
  gtk_window_deiconify(window_);
  // Leaving the iconified state does not by itself promise focus, so the window is also presented.
  gtk_window_present(window_);
}

void GtkWindowManager::setSkipTaskbar(bool skip) {
  if (window_) gtk_window_set_skip_taskbar_hint(window_, skip);
}

// Without a window the default-constructed value is returned, as in position.
WindowSize GtkWindowManager::size() {
  WindowSize s;
  if (window_) gtk_window_get_size(window_, &s.width, &s.height);
  return s;
}

// GTK accepts only positive sizes, so a request such as 0 by 600 is ignored as a whole.
void GtkWindowManager::setSize(WindowSize size) {
  if (window_ && size.width > 0 && size.height > 0) {
    gtk_window_resize(window_, size.width, size.height);
  }
}

WindowPosition GtkWindowManager::position() {
  WindowPosition p;
  if (window_) gtk_window_get_position(window_, &p.x, &p.y);
  return p;
}

// This is a request that the window manager may adjust or ignore.
void GtkWindowManager::setPosition(WindowPosition position) {
  if (window_) gtk_window_move(window_, position.x, position.y);
}

void GtkWindowManager::destroy() {
  preventClose_ = false;
  // This bypasses the delete-event signal, so no close event is emitted; afterwards the weak
  // pointer has set window_ to null.
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

Subscription GtkWindowManager::addListener(std::function<void(WindowEvent)> listener) {
  const int id = nextListener_++;
  (*listeners_)[id] = std::move(listener);
  // The subscription holds the listener map weakly, so ending it after the manager is gone does
  // nothing.
  std::weak_ptr<std::map<int, std::function<void(WindowEvent)>>> weak = listeners_;
  return Subscription([weak, id] {
    if (auto l = weak.lock()) l->erase(id);
  });
}

void registerWindowManager(PluginRegistrar& registrar) {
  // The ViewRef serves only for this lookup; the manager then tracks the window with its own weak
  // pointer. A view outside any window yields a manager without one.
  ViewRef view(static_cast<GtkWidget*>(registrar.nativeView()));
  registrar.provide<WindowManager>(std::make_shared<GtkWindowManager>(view.window()));
}

}  // namespace quelvo::desktop
