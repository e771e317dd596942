#include "gtk/view.h"

#include <dlfcn.h>
#include <gmodule.h>

#include <memory>
#include <system_error>
#include <thread>

#include "channels/app_entry.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "gtk/lifecycle_bridge.h"
#include "gtk/lifecycle_source.h"
#include "gtk/root_host.h"
#include "widgets/fonts.h"

namespace quelvo::detail {
std::unique_ptr<RootHost> makeRootHost();
}

namespace {
constexpr quelvo::Logger kViewLog("view");

enum { kFirstFrameSignal, kLastSignal };
guint signals[kLastSignal];

struct ViewState {
  quelvo::ViewProject project;
  quelvo::InProcessMessenger messenger;
  quelvo::PluginRegistry registry{messenger};
  std::unique_ptr<quelvo::RootHost> host;
  std::shared_ptr<quelvo::GtkLifecycleSource> lifecycle;
  quelvo::Subscription lifecycleFeed;  // the toolkit's life-cycle states follow the window
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  GdkRGBA background{0, 0, 0, 0};
  bool entryScheduled = false;
  bool firstFrame = false;
};

}  // namespace

struct _QuelvoView {
  GtkBox parent_instance;
  ViewState* state;
};

G_DEFINE_TYPE(QuelvoView, quelvo_view, GTK_TYPE_BOX)

namespace {

void emitFirstFrame(QuelvoView* self) {
  if (!self->state || self->state->firstFrame) return;
  self->state->firstFrame = true;
  g_signal_emit(self, signals[kFirstFrameSignal], 0);
}

constexpr int kLibraryFlags = RTLD_NOW | RTLD_LOCAL;

// The application library loaded on a worker while GTK starts: the entry's own dlopen then finds it
// in place. It is never closed; a library that fails to load fails again, and is reported, there.
// A process that ends before its entry runs still lets the worker finish (a jthread joins).
std::jthread& libraryAhead() {
  static std::jthread worker;
  return worker;
}

// Loads the library and runs its entry. A library that does not load still lets the window come
// up (with the empty host), so the failure is visible rather than a process without a window.
void runEntry(QuelvoView* self) {
  ViewState& s = *self->state;
  if (std::jthread& ahead = libraryAhead(); ahead.joinable()) ahead.join();
  void* library = dlopen(s.project.applicationLibrary.c_str(), kLibraryFlags);
  if (!library) {
    kViewLog.error("application library {} did not load: {}", s.project.applicationLibrary,
                   dlerror());
    s.host->applicationStarted();
    return;
  }
  // The library stays loaded for the life of the process: its code may still be queued.
  auto entry = reinterpret_cast<QuelvoAppEntry>(dlsym(library, quelvo::kAppEntrySymbol));
  if (!entry) {
    kViewLog.error("{} has no entry {}", s.project.applicationLibrary, quelvo::kAppEntrySymbol);
    s.host->applicationStarted();
    return;
  }
  std::vector<const char*> argv;
  for (const auto& a : s.project.entryArguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  const QuelvoAppEntryContext context{static_cast<int>(s.project.entryArguments.size()),
                                      argv.data(), &s.messenger, &s.registry};
  const int status = entry(&context);
  if (status != 0) kViewLog.error("application entry answered {}", status);
  s.host->applicationStarted();
}

void quelvoViewRealize(GtkWidget* widget) {
  GTK_WIDGET_CLASS(quelvo_view_parent_class)->realize(widget);
  QuelvoView* self = QUELVO_VIEW(widget);
  if (!self->state || self->state->entryScheduled) return;
  self->state->entryScheduled = true;
  quelvo::scheduler().post([self, alive = self->state->alive] {
    if (*alive) runEntry(self);
  });
}

gboolean quelvoViewDraw(GtkWidget* widget, cairo_t* cr) {
  QuelvoView* self = QUELVO_VIEW(widget);
  if (self->state && self->state->background.alpha > 0) {
    gdk_cairo_set_source_rgba(cr, &self->state->background);
    cairo_paint(cr);
  }
  return GTK_WIDGET_CLASS(quelvo_view_parent_class)->draw(widget, cr);
}

// Asked for the focus, the view hands it to the drawing area that takes the keys.
void quelvoViewGrabFocus(GtkWidget* widget) {
  QuelvoView* self = QUELVO_VIEW(widget);
  if (self->state && self->state->host) gtk_widget_grab_focus(self->state->host->widget());
}

void quelvoViewDispose(GObject* object) {
  QuelvoView* self = QUELVO_VIEW(object);
  if (self->state) {
    *self->state->alive = false;
    if (quelvo::PluginRegistry::current() == &self->state->registry) {
      quelvo::PluginRegistry::setCurrent(nullptr);
    }
    ViewState* state = self->state;
    self->state = nullptr;
    delete state;
  }
  G_OBJECT_CLASS(quelvo_view_parent_class)->dispose(object);
}

}  // namespace

static void quelvo_view_class_init(QuelvoViewClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = quelvoViewDispose;
  GTK_WIDGET_CLASS(klass)->realize = quelvoViewRealize;
  GTK_WIDGET_CLASS(klass)->draw = quelvoViewDraw;
  GTK_WIDGET_CLASS(klass)->grab_focus = quelvoViewGrabFocus;
  signals[kFirstFrameSignal] =
      g_signal_new("first-frame", quelvo_view_get_type(), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                   nullptr, G_TYPE_NONE, 0);
}

static void quelvo_view_init(QuelvoView* self) {
  self->state = nullptr;
  gtk_orientable_set_orientation(GTK_ORIENTABLE(self), GTK_ORIENTATION_VERTICAL);
  // The keys go to the drawing area inside: the box itself never holds the focus.
  gtk_widget_set_can_focus(GTK_WIDGET(self), FALSE);
  gtk_widget_set_app_paintable(GTK_WIDGET(self), TRUE);
}

QuelvoView* quelvo_view_new(const quelvo::ViewProject& project) {
  auto* self = QUELVO_VIEW(g_object_new(quelvo_view_get_type(), nullptr));
  self->state = new ViewState();
  ViewState& s = *self->state;
  s.project = project;
  s.registry.setNativeView(self);
  quelvo::PluginRegistry::setCurrent(&s.registry);
  s.lifecycle = quelvo::GtkLifecycleSource::create(GTK_WIDGET(self));
  s.registry.provide<quelvo::AppLifecycle>(s.lifecycle);
  s.lifecycleFeed = quelvo::followDesktopLifecycle(*s.lifecycle);
  s.host = quelvo::detail::makeRootHost();
  s.host->setFirstLayoutCallback([self, alive = s.alive] {
    if (*alive) emitFirstFrame(self);
  });
  GtkWidget* root = s.host->widget();
  gtk_widget_show(root);
  gtk_box_pack_start(GTK_BOX(self), root, TRUE, TRUE, 0);
  return self;
}

quelvo::PluginRegistry* quelvo_view_get_registry(QuelvoView* view) {
  return view->state ? &view->state->registry : nullptr;
}

quelvo::BinaryMessenger* quelvo_view_get_messenger(QuelvoView* view) {
  return view->state ? &view->state->messenger : nullptr;
}

void quelvo_view_set_background_color(QuelvoView* view, const GdkRGBA* color) {
  if (!view->state || !color) return;
  view->state->background = *color;
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

gboolean quelvo_view_has_first_frame(QuelvoView* view) {
  return view->state && view->state->firstFrame;
}

void quelvo_view_prepare(const quelvo::ViewProject& project) {
  quelvo::prepareFonts();
  std::jthread& ahead = libraryAhead();
  if (ahead.joinable()) return;
  try {
    ahead = std::jthread([library = project.applicationLibrary] {
      // Through GModule, whose lock the load then holds from start to end: a library's
      // initialiser that opens a module itself (libsoup's does) cannot deadlock against GTK
      // opening its modules on the main thread meanwhile. RTLD_NOW | RTLD_LOCAL, as the entry's.
      g_module_open(library.c_str(), G_MODULE_BIND_LOCAL);
    });
  } catch (const std::system_error& e) {
    kViewLog.warn("the application library loads at the entry: {}", e.what());
  }
}
