/*
 * Hosts a RootView in a GTK drawing area. GTK signals arrive at the static handlers in Signals,
 * which translate them into pointer, key, size and visibility calls on the view; in return the
 * view's callbacks queue redraws, set the mouse cursor and report the first frame. Typed text
 * takes a detour through the input method and comes back by its commit and preedit signals. The
 * signal handlers get the host as a raw pointer, so the destructor disconnects them before the
 * view is destroyed.
 */
#include "gtk/render_host.h"

#include <gtk/gtk.h>

#include <cmath>

#include "channels/clipboard.h"
#include "channels/plugin_registry.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "foundation/test_mode.h"
#include "gtk/im_composing.h"
#include "widgets/cairo_canvas.h"
#include "widgets/fonts.h"

namespace quelvo {
namespace {

constexpr Logger kRenderHostLog("RenderHost");

// A frame that leaves cairo in an error state lost everything drawn after the error. Tests stop
// at the frame that did it, so every rendering test guards the painting.
void checkFrame(cairo_t* cr) {
  const cairo_status_t status = cairo_status(cr);
  if (status == CAIRO_STATUS_SUCCESS) return;
  kRenderHostLog.error("a frame left cairo in error: {}", cairo_status_to_string(status));
  // g_error aborts the process after logging.
  if (isTestMode()) g_error("a frame left cairo in error: %s", cairo_status_to_string(status));
}

// Names the key in the view's vocabulary and copies the modifiers. GDK reports the modifiers as
// they were just before the event, so pressing Ctrl itself arrives with ctrl false.
KeyEvent keyEventOf(GdkEventKey* e) {
  KeyEvent k;
  k.down = e->type == GDK_KEY_PRESS;
  k.shift = e->state & GDK_SHIFT_MASK;
  k.ctrl = e->state & GDK_CONTROL_MASK;
  k.alt = e->state & GDK_MOD1_MASK;
  switch (e->keyval) {
    case GDK_KEY_Return:
      k.key = "Enter";
      break;
    case GDK_KEY_KP_Enter:
      k.key = "KP_Enter";
      break;
    // Shift+Tab usually arrives as this keyval; both become "Tab", with shift telling them apart.
    case GDK_KEY_ISO_Left_Tab:
    case GDK_KEY_Tab:
      k.key = "Tab";
      break;
    case GDK_KEY_BackSpace:
      k.key = "Backspace";
      break;
    case GDK_KEY_Delete:
      k.key = "Delete";
      break;
    case GDK_KEY_Escape:
      k.key = "Escape";
      break;
    case GDK_KEY_Left:
      k.key = "ArrowLeft";
      break;
    case GDK_KEY_Right:
      k.key = "ArrowRight";
      break;
    case GDK_KEY_Up:
      k.key = "ArrowUp";
      break;
    case GDK_KEY_Down:
      k.key = "ArrowDown";
      break;
    case GDK_KEY_Home:
      k.key = "Home";
      break;
    case GDK_KEY_End:
      k.key = "End";
      break;
    case GDK_KEY_space:
      k.key = " ";
      break;
    case GDK_KEY_Select:
      k.key = "Select";
      break;
    default: {
      // Other keys keep GDK's own name, such as "a" or "F5"; a keyval without a name gives an
      // empty key.
      const char* name = gdk_keyval_name(e->keyval);
      k.key = name ? name : "";
    }
  }
  return k;
}

PointerKind pointerKindOf(GdkEvent* e) {
  // The source device is the physical one; the event's own device may be the logical pointer that
  // merges several.
  GdkDevice* device = gdk_event_get_source_device(e);
  if (!device) return PointerKind::unknown;
  switch (gdk_device_get_source(device)) {
    case GDK_SOURCE_MOUSE:
    case GDK_SOURCE_TOUCHPAD:
    case GDK_SOURCE_TRACKPOINT:
      return PointerKind::mouse;
    case GDK_SOURCE_TOUCHSCREEN:
      return PointerKind::touch;
    case GDK_SOURCE_PEN:
    case GDK_SOURCE_ERASER:
      return PointerKind::pen;
    default:
      return PointerKind::unknown;
  }
}

}  // namespace

struct RenderHost::Signals {
  static gboolean draw(GtkWidget*, cairo_t* cr, gpointer self) {
    auto* h = static_cast<RenderHost*>(self);
    {
      // The inner scope destroys the canvas before checkFrame reads the status, so an error from
      // its cleanup is caught as well.
      CairoCanvas canvas(cr);
      h->view_->paint(canvas);
    }
    checkFrame(cr);
    // Done after painting so that the candidate window follows the caret of the frame just drawn.
    placeComposingCursor(static_cast<GtkIMContext*>(h->im_), *h);
    return FALSE;
  }
  static void sizeAllocate(GtkWidget*, GdkRectangle* a, gpointer self) {
    auto* h = static_cast<RenderHost*>(self);
    // Starts from a copy of the present media data, so the values set by syncSettings survive a
    // resize.
    MediaData m = h->view_->media();
    m.size = {static_cast<double>(a->width), static_cast<double>(a->height)};
    m.devicePixelRatio = gtk_widget_get_scale_factor(h->area_);
    h->view_->setMedia(m);
  }
  static gboolean press(GtkWidget* w, GdkEventButton* e, gpointer self) {
    auto* h = static_cast<RenderHost*>(self);
    gtk_widget_grab_focus(w);
    // On a double click GDK sends an extra GDK_2BUTTON_PRESS after the second ordinary press;
    // letting it through would count three presses instead of two.
    if (e->type != GDK_BUTTON_PRESS) return FALSE;
    switch (e->button) {
      case 1:
        h->view_->pointerDown({e->x, e->y}, pointerKindOf(reinterpret_cast<GdkEvent*>(e)));
        return TRUE;
      case 2:
        h->view_->middleTap({e->x, e->y});
        return TRUE;
      case 3:
        h->view_->secondaryTap({e->x, e->y});
        return TRUE;
      case 8:
        h->view_->backButton();
        return TRUE;  // the mouse's back button
      default:
        return FALSE;
    }
  }
  static gboolean release(GtkWidget*, GdkEventButton* e, gpointer self) {
    if (e->button != 1) return FALSE;
    static_cast<RenderHost*>(self)->view_->pointerUp({e->x, e->y});
    return TRUE;
  }
  static gboolean motion(GtkWidget*, GdkEventMotion* e, gpointer self) {
    auto* h = static_cast<RenderHost*>(self);
    // Motion counts as a drag only while the primary button is held; otherwise it is a hover.
    if (!(e->state & GDK_BUTTON1_MASK)) {
      h->view_->pointerHover({e->x, e->y});
      return FALSE;
    }
    h->view_->pointerMove({e->x, e->y});
    return TRUE;
  }
  static gboolean leave(GtkWidget*, GdkEventCrossing*, gpointer self) {
    static_cast<RenderHost*>(self)->view_->pointerExit();
    return FALSE;
  }
  static gboolean scroll(GtkWidget*, GdkEventScroll* e, gpointer self) {
    // Distance for one wheel notch; smooth scrolling scales it, so a delta of 0.5 moves 24.
    constexpr double kStep = 48;
    Offset d;
    switch (e->direction) {
      case GDK_SCROLL_UP:
        d = {0, -kStep};
        break;
      case GDK_SCROLL_DOWN:
        d = {0, kStep};
        break;
      case GDK_SCROLL_LEFT:
        d = {-kStep, 0};
        break;
      case GDK_SCROLL_RIGHT:
        d = {kStep, 0};
        break;
      case GDK_SCROLL_SMOOTH:
        d = {e->delta_x * kStep, e->delta_y * kStep};
        break;
    }
    static_cast<RenderHost*>(self)->view_->pointerScroll({e->x, e->y}, d);
    return TRUE;
  }
  // Serves both press and release. The order matters: repeat tracking sees every event, then the
  // input method gets its turn, and only presses it leaves go on to paste or the view.
  static gboolean key(GtkWidget*, GdkEventKey* e, gpointer self) {
    auto* h = static_cast<RenderHost*>(self);
    auto* im = static_cast<GtkIMContext*>(h->im_);
    KeyEvent k = keyEventOf(e);
    // GDK repeats a held key as further presses with no release between them.
    if (k.down)
      k.repeat = !h->heldKeys_.insert(e->hardware_keycode).second;
    else
      h->heldKeys_.erase(e->hardware_keycode);
    // Ctrl and Alt chords are left out so that shortcuts reach the view; space is tested apart and
    // goes to the input method even with those held.
    bool printable = !k.ctrl && !k.alt && gdk_keyval_to_unicode(e->keyval) >= 0x20 && k.key != " ";
    // Printable keys go through the input method, which commits their text.
    if (printable || k.key == " ") {
      // Text from a key taken here arrives through commit, so dispatching the key as well would
      // enter it twice.
      if (gtk_im_context_filter_keypress(im, e)) return TRUE;
    }
    // Releases were needed for heldKeys_ and the input method, but are not sent to the view.
    if (!k.down) return FALSE;
    // With a clipboard service the field reads it itself; without one the host reads GTK's.
    if (k.ctrl && (e->keyval == GDK_KEY_v || e->keyval == GDK_KEY_V) &&
        !platformService<Clipboard>()) {
      struct Pending {
        std::shared_ptr<bool> alive;  // the host may be gone by the time the clipboard answers
        RenderHost* host;
      };
      gtk_clipboard_request_text(
          gtk_widget_get_clipboard(h->area_, GDK_SELECTION_CLIPBOARD),
          [](GtkClipboard*, const gchar* text, gpointer data) {
            // Takes ownership first, so the request data is freed even when the host is gone or
            // the clipboard holds no text.
            std::unique_ptr<Pending> p(static_cast<Pending*>(data));
            if (*p->alive && text)
              p->host->view().dispatchKey(
                  KeyEvent{.key = "Paste", .text = text, .synthesized = true});
          },
          new Pending{h->alive_, h});
      // The key is consumed now; the text follows later as a "Paste" event.
      return TRUE;
    }
    return h->view_->dispatchKey(k);
  }
  // The committed text serves as both key and text, and may hold several characters at once.
  static void commit(GtkIMContext*, const char* text, gpointer self) {
    KeyEvent k;
    k.key = text;
    k.text = text;
    static_cast<RenderHost*>(self)->view_->dispatchKey(k);
  }
  // The input method needs a GdkWindow to place its popups, and the area has none before it is
  // realized.
  static void realize(GtkWidget* w, gpointer self) {
    gtk_im_context_set_client_window(
        static_cast<GtkIMContext*>(static_cast<RenderHost*>(self)->im_), gtk_widget_get_window(w));
  }
  static gboolean focusIn(GtkWidget*, GdkEvent*, gpointer self) {
    gtk_im_context_focus_in(static_cast<GtkIMContext*>(static_cast<RenderHost*>(self)->im_));
    return FALSE;
  }
  static gboolean focusOut(GtkWidget*, GdkEvent*, gpointer self) {
    gtk_im_context_focus_out(static_cast<GtkIMContext*>(static_cast<RenderHost*>(self)->im_));
    return FALSE;
  }
  static void mapChanged(GtkWidget* w, gpointer self) {
    // The window's keys belong to the client from its first frame, as in any GTK window.
    if (gtk_widget_get_mapped(w)) gtk_widget_grab_focus(w);
    static_cast<RenderHost*>(self)->syncShown();
  }
  static void hierarchyChanged(GtkWidget*, GtkWidget*, gpointer self) {
    static_cast<RenderHost*>(self)->watchToplevel();
  }
  // The event carries the new state, so it can be read at once without waiting for GTK to handle
  // it.
  static gboolean windowState(GtkWidget*, GdkEventWindowState* e, gpointer self) {
    auto* h = static_cast<RenderHost*>(self);
    h->minimised_ = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    h->syncShown();
    return FALSE;
  }
  static void settingChanged(GObject*, GParamSpec*, gpointer self) {
    static_cast<RenderHost*>(self)->syncSettings();
  }
};

RenderHost::RenderHost() : area_(newAccessibleDrawingArea()), im_(gtk_im_multicontext_new()) {
  registerFonts();
  // A new widget has a floating reference; sinking it makes the host an owner, so the area
  // survives removal from its container until the destructor lets go.
  g_object_ref_sink(area_);
  view_ = std::make_unique<RootView>();
  // Ambient loops (the home ring's art) look as smooth at half the frame rate, for half the cost.
  view_->setLoopFrameInterval(RootView::kLoopFrameInterval);
  accessibility_ = std::make_unique<AccessibilityBridge>(area_, *view_);
  gtk_widget_set_can_focus(area_, TRUE);
  gtk_widget_set_hexpand(area_, TRUE);
  gtk_widget_set_vexpand(area_, TRUE);
  // GDK delivers only the event kinds a widget asks for; without these masks the pointer, scroll
  // and key handlers below would stay silent.
  gtk_widget_add_events(area_,
                        GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                            GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                            GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK | GDK_LEAVE_NOTIFY_MASK);
  // Must match the selector in the style sheet below.
  gtk_widget_set_name(area_, "quelvo-root");
  // The page paints its own background; CSS gives the area the theme's surface under it.
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "#quelvo-root { background-color: #ffffff; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(area_), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The style context keeps its own reference to the provider.
  g_object_unref(css);
  g_signal_connect(area_, "draw", G_CALLBACK(Signals::draw), this);
  g_signal_connect(area_, "size-allocate", G_CALLBACK(Signals::sizeAllocate), this);
  g_signal_connect(area_, "button-press-event", G_CALLBACK(Signals::press), this);
  g_signal_connect(area_, "button-release-event", G_CALLBACK(Signals::release), this);
  g_signal_connect(area_, "motion-notify-event", G_CALLBACK(Signals::motion), this);
  g_signal_connect(area_, "scroll-event", G_CALLBACK(Signals::scroll), this);
  g_signal_connect(area_, "leave-notify-event", G_CALLBACK(Signals::leave), this);
  g_signal_connect(area_, "key-press-event", G_CALLBACK(Signals::key), this);
  g_signal_connect(area_, "key-release-event", G_CALLBACK(Signals::key), this);
  g_signal_connect(area_, "realize", G_CALLBACK(Signals::realize), this);
  g_signal_connect(area_, "map", G_CALLBACK(Signals::mapChanged), this);
  g_signal_connect(area_, "unmap", G_CALLBACK(Signals::mapChanged), this);
  g_signal_connect(area_, "hierarchy-changed", G_CALLBACK(Signals::hierarchyChanged), this);
  g_signal_connect(area_, "focus-in-event", G_CALLBACK(Signals::focusIn), this);
  g_signal_connect(area_, "focus-out-event", G_CALLBACK(Signals::focusOut), this);
  g_signal_connect(im_, "commit", G_CALLBACK(Signals::commit), this);
  connectComposing(static_cast<GtkIMContext*>(im_), this);
  if (GtkSettings* s = gtk_settings_get_default()) {
    g_signal_connect(s, "notify::gtk-enable-animations", G_CALLBACK(Signals::settingChanged), this);
    g_signal_connect(s, "notify::gtk-application-prefer-dark-theme",
                     G_CALLBACK(Signals::settingChanged), this);
    for (const char* n : {"notify::gtk-cursor-blink", "notify::gtk-cursor-blink-time",
                          "notify::gtk-cursor-blink-timeout"})
      g_signal_connect(s, n, G_CALLBACK(Signals::settingChanged), this);
  }
  // The notify signals report only later changes, so the present settings are read once here.
  syncSettings();
  syncShown();  // not mapped yet: nothing ticks until the window shows
  view_->onNeedsPaint = [this] {
    // A frame that changed only repaint boundaries invalidates their rectangles alone.
    const FrameDamage& damage = view_->damage();
    if (damage.full) gtk_widget_queue_draw(area_);
    for (const Rect& r : damage.rects) {
      // Rounds outwards so that partly covered pixels are redrawn: a span from 10.4 to 20.2
      // becomes x 10 with width 11.
      int x = static_cast<int>(std::floor(r.x)), y = static_cast<int>(std::floor(r.y));
      gtk_widget_queue_draw_area(area_, x, y, static_cast<int>(std::ceil(r.right())) - x,
                                 static_cast<int>(std::ceil(r.bottom())) - y);
    }
    // Called for partial frames too, since a small repaint may still change what a screen reader
    // should be told.
    accessibility_->treeChanged();
  };
  view_->onFirstFrame = [this] { reportFirstLayout(); };
  view_->onMouseCursor = [this](const std::string& name) {
    GdkWindow* window = gtk_widget_get_window(area_);
    // Before the area is realized there is no window to set a cursor on.
    if (window == nullptr) return;
    GdkCursor* cursor =
        name.empty() ? nullptr
                     : gdk_cursor_new_from_name(gdk_window_get_display(window), name.c_str());
    // A null cursor makes the window use its parent's; a set cursor is referenced by the window,
    // so the host's own reference can be dropped.
    gdk_window_set_cursor(window, cursor);
    if (cursor != nullptr) g_object_unref(cursor);
  };
  // Remembered so that the destructor can hand the role of app host back.
  previousHost_ = setAppHost(this);
}

// Order matters: first the shared flag tells pending callbacks that the host is gone, then the
// signals are cut. The bridge goes before the view it refers to, and the input method and the area
// are released last.
RenderHost::~RenderHost() {
  *alive_ = false;
  // Restores the earlier host only if no other has taken over since.
  if (appHost() == this) setAppHost(previousHost_);
  // The settings object is shared by the whole process and outlives the host, so its handlers must
  // be removed here.
  if (GtkSettings* s = gtk_settings_get_default()) g_signal_handlers_disconnect_by_data(s, this);
  g_signal_handlers_disconnect_by_data(area_, this);
  g_signal_handlers_disconnect_by_data(im_, this);
  if (toplevel_) {
    g_signal_handlers_disconnect_by_data(toplevel_, this);
    g_object_remove_weak_pointer(G_OBJECT(toplevel_), reinterpret_cast<gpointer*>(&toplevel_));
  }
  accessibility_.reset();
  view_.reset();
  g_object_unref(im_);
  g_object_unref(area_);
}

// Shown means mapped and not iconified, as a minimised window can stay mapped; both inputs call
// this on every change.
void RenderHost::syncShown() { view_->setShown(gtk_widget_get_mapped(area_) && !minimised_); }

void RenderHost::watchToplevel() {
  GtkWidget* top = gtk_widget_get_toplevel(area_);
  // For a widget outside any window GTK returns its topmost ancestor, possibly the area itself,
  // which is no window to watch.
  if (!GTK_IS_WINDOW(top)) top = nullptr;
  if (top == toplevel_) return;
  if (toplevel_) {
    g_signal_handlers_disconnect_by_data(toplevel_, this);
    g_object_remove_weak_pointer(G_OBJECT(toplevel_), reinterpret_cast<gpointer*>(&toplevel_));
  }
  toplevel_ = top;
  minimised_ = false;
  if (toplevel_) {
    // Lets GLib null toplevel_ if the window is destroyed first, so that no later call touches it.
    g_object_add_weak_pointer(G_OBJECT(toplevel_), reinterpret_cast<gpointer*>(&toplevel_));
    gtk_widget_add_events(toplevel_, GDK_STRUCTURE_MASK);
    g_signal_connect(toplevel_, "window-state-event", G_CALLBACK(Signals::windowState), this);
    // A window that is already minimised sends no event for it, so its state is read directly.
    if (GdkWindow* w = gtk_widget_get_window(toplevel_))
      minimised_ = (gdk_window_get_state(w) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  }
  syncShown();
}

// Copies the desktop's animation, theme and caret settings into the media data, leaving the size
// as it was. Without a settings object the view keeps its present values.
void RenderHost::syncSettings() {
  GtkSettings* s = gtk_settings_get_default();
  if (!s) return;
  gboolean animations = TRUE, dark = FALSE;
  g_object_get(s, "gtk-enable-animations", &animations, "gtk-application-prefer-dark-theme", &dark,
               nullptr);
  MediaData m = view_->media();
  m.reducedMotion = !animations;
  m.brightness = dark ? Brightness::dark : Brightness::light;
  gboolean blink = TRUE;
  gint blinkTime = 1200, blinkTimeout = 10;
  g_object_get(s, "gtk-cursor-blink", &blink, "gtk-cursor-blink-time", &blinkTime,
               "gtk-cursor-blink-timeout", &blinkTimeout, nullptr);
  m.caretBlink = blink;
  m.caretBlinkPeriod = Duration(std::max(0, blinkTime));
  // GTK gives the timeout in seconds but the blink time in milliseconds, so 10 becomes 10000;
  // widening before the multiplication avoids int overflow, and negative values count as 0.
  m.caretBlinkTimeout = Duration(static_cast<int64_t>(std::max(0, blinkTimeout)) * 1000);
  view_->setMedia(m);
}

// Must be set before the first report, which happens once and is not kept for a later callback.
void RenderHost::setFirstLayoutCallback(std::function<void()> callback) {
  firstLayout_ = std::move(callback);
}

void RenderHost::reportFirstLayout() {
  if (firstLayoutSent_) return;
  // Set before the call, so a callback that leads back here does not report twice.
  firstLayoutSent_ = true;
  if (firstLayout_) firstLayout_();
}

void RenderHost::applicationStarted() {
  // An app that mounted nothing still lets the window come up.
  if (mounted_) return;
  // Posted rather than called, so an app that mounts before the task runs still reports with its
  // first real frame; the copied flag covers a host destroyed in between.
  scheduler().post([this, alive = alive_] {
    if (*alive && !mounted_) reportFirstLayout();
  });
}

void RenderHost::mount(Widget root) {
  // Set before mounting, so a check already posted by applicationStarted leaves the report to the
  // first frame.
  mounted_ = true;
  view_->mount(std::move(root));
}

RootHostFactory installRenderHost() {
  // Each host's constructor registers the fonts too, so registerFonts has to stand repeated calls.
  registerFonts();
  return setRootHostFactory([] { return std::make_unique<RenderHost>(); });
}

}  // namespace quelvo
