/*
 * Derives the application's life-cycle state from GTK and tells listeners when it changes. Signals
 * from the view, its top-level window and the default GApplication lead to update, which works the
 * state out afresh, or to applicationEnding, which fixes it at detached and runs the exit handler.
 * The GTK objects are held by weak pointers that GLib nulls when they go, so each use checks for
 * null first.
 */
#include "gtk/lifecycle_source.h"

#include "foundation/log.h"
#include "foundation/scheduler.h"

namespace quelvo {
namespace {
constexpr Logger kLog("lifecycle");

void addWeak(gpointer object, gpointer* slot) {
  if (object) g_object_add_weak_pointer(G_OBJECT(object), slot);
}
void removeWeak(gpointer object, gpointer* slot) {
  if (object) g_object_remove_weak_pointer(G_OBJECT(object), slot);
}
}  // namespace

std::shared_ptr<GtkLifecycleSource> GtkLifecycleSource::create(GtkWidget* view) {
  // attach is a separate step because shared_from_this works only once a shared_ptr owns the
  // object, which is not yet so in the constructor.
  std::shared_ptr<GtkLifecycleSource> source(new GtkLifecycleSource(view));
  source->attach();
  return source;
}

GtkLifecycleSource::GtkLifecycleSource(GtkWidget* view) : view_(view) {}

void GtkLifecycleSource::attach() {
  addWeak(view_, reinterpret_cast<gpointer*>(&view_));
  if (view_) {
    g_signal_connect(view_, "hierarchy-changed", G_CALLBACK(onHierarchy), this);
    // Called by hand once, since a view already placed in a window sends no signal for it.
    onHierarchy(view_, nullptr, this);
  }
  app_ = g_application_get_default();
  if (app_) {
    addWeak(app_, reinterpret_cast<gpointer*>(&app_));
    g_signal_connect(app_, "shutdown", G_CALLBACK(onShutdown), this);
    untilShutdown_ = shared_from_this();
  }
}

// The handlers carry a raw this, so they are disconnected before the object goes; the weak
// pointers are removed too, or GLib would later write into freed memory.
GtkLifecycleSource::~GtkLifecycleSource() {
  for (gpointer object : {static_cast<gpointer>(view_), static_cast<gpointer>(window_),
                          static_cast<gpointer>(app_)}) {
    if (object) g_signal_handlers_disconnect_by_data(object, this);
  }
  removeWeak(view_, reinterpret_cast<gpointer*>(&view_));
  removeWeak(window_, reinterpret_cast<gpointer*>(&window_));
  removeWeak(app_, reinterpret_cast<gpointer*>(&app_));
}

void GtkLifecycleSource::onHierarchy(GtkWidget* view, GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkLifecycleSource*>(data);
  GtkWidget* top = gtk_widget_get_toplevel(view);
  self->watchWindow(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr);
}

void GtkLifecycleSource::watchWindow(GtkWindow* window) {
  // Moves within the same window also raise hierarchy-changed; without this return the handlers
  // would be connected twice.
  if (window == window_) return;
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    removeWeak(window_, reinterpret_cast<gpointer*>(&window_));
  }
  window_ = window;
  if (window_) {
    addWeak(window_, reinterpret_cast<gpointer*>(&window_));
    g_signal_connect(window_, "show", G_CALLBACK(onWindowChange), this);
    g_signal_connect(window_, "hide", G_CALLBACK(onWindowChange), this);
    g_signal_connect(window_, "notify::is-active", G_CALLBACK(onActiveNotify), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(onWindowEvent), this);
  }
  // Needed for a null window too: a view taken out of its window becomes hidden.
  update();
}

void GtkLifecycleSource::onWindowChange(GtkWidget*, gpointer data) {
  static_cast<GtkLifecycleSource*>(data)->update();
}

void GtkLifecycleSource::onActiveNotify(GObject*, GParamSpec*, gpointer data) {
  static_cast<GtkLifecycleSource*>(data)->update();
}

gboolean GtkLifecycleSource::onWindowEvent(GtkWidget*, GdkEvent*, gpointer data) {
  // Read the new state after GTK took it in.
  auto* self = static_cast<GtkLifecycleSource*>(data);
  // The posted task may run after the source is gone, so it holds only a weak reference.
  std::weak_ptr<GtkLifecycleSource> weak = self->weak_from_this();
  scheduler().post([weak] {
    if (auto s = weak.lock()) s->update();
  });
  return FALSE;
}

void GtkLifecycleSource::onShutdown(GApplication*, gpointer data) {
  static_cast<GtkLifecycleSource*>(data)->applicationEnding();
}

// Hidden is the starting assumption: a visible window that is not iconified is resumed when
// active, otherwise inactive. A window without a GdkWindow yet counts as not minimised.
void GtkLifecycleSource::update() {
  if (ended_) return;
  AppLifecycleState next = AppLifecycleState::hidden;
  if (window_ && gtk_widget_get_visible(GTK_WIDGET(window_))) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    const bool minimised = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED);
    if (!minimised) {
      next =
          gtk_window_is_active(window_) ? AppLifecycleState::resumed : AppLifecycleState::inactive;
    }
  }
  setState(next);
}

void GtkLifecycleSource::setState(AppLifecycleState next) {
  if (next == state_) return;
  state_ = next;
  auto listeners = listeners_;  // a listener may unsubscribe while called
  for (auto& [id, fn] : listeners) fn(next);
}

// The listener hears later changes only; a caller wanting the present state reads state() itself.
// The returned subscription holds the source weakly, so it may outlive it.
Subscription GtkLifecycleSource::addStateListener(std::function<void(AppLifecycleState)> listener) {
  const int id = nextListener_++;
  listeners_[id] = std::move(listener);
  std::weak_ptr<GtkLifecycleSource> weak = weak_from_this();
  return Subscription([weak, id] {
    if (auto self = weak.lock()) self->listeners_.erase(id);
  });
}

void GtkLifecycleSource::applicationEnding() {
  if (ended_) return;
  auto keep = shared_from_this();  // a listener may drop the last other reference
  untilShutdown_.reset();
  // Comes before ended_ and the exit handler, so listeners hear of detached first; from then on
  // update() leaves the state alone.
  setState(AppLifecycleState::detached);
  ended_ = true;
  if (!exitHandler_) return;
  try {
    Task<void> task = exitHandler_();
    // The main loop has stopped: turn it here until the handler is done.
    if (!runMainLoopUntil([&] { return task.done(); }, kExitHandlerLimit)) {
      kLog.warn("exit handler still running after {} s; ending anyway",
                std::chrono::duration_cast<std::chrono::seconds>(kExitHandlerLimit).count());
    } else if (task.failed()) {
      // Called on a failed task so that its exception reaches the catch below and is logged.
      task.get();
    }
  } catch (const std::exception& e) {
    kLog.error("exit handler failed: {}", e.what());
  }
}

}  // namespace quelvo
