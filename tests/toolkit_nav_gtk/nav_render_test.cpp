// Routes, a bottom sheet and a dialog drawn by the GTK renderer in a real window (the test command
// runs under Xvfb); each state is saved as a screenshot next to the build.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "foundation/scheduler.h"
#include "gtk/lifecycle_bridge.h"
#include "gtk/render_host.h"
#include "quelvo_build_paths.h"
#include "widgets/basic.h"
#include "widgets/bottom_sheet.h"
#include "widgets/navigator.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

// Puts the toolkit's render host in a GTK window. The destructor body runs before the members are
// destroyed, so GTK takes the window apart while the host still exists.
struct Window {
  Window() {
    // Offscreen: drawn by the real renderer without covering other tests' windows on the server.
    win = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(win), 400, 720);
    // Fixes the size that the pixel positions in the tests assume: 400 wide and 720 high.
    gtk_widget_set_size_request(host.widget(), 400, 720);
    gtk_container_add(GTK_CONTAINER(win), host.widget());
  }
  ~Window() { gtk_widget_destroy(win); }
  RenderHost host;
  GtkWidget* win;
};

// Owns the surface that capture() puts into it and releases it at the end of the scope. It is null
// until then, so at() may be called only after a capture.
struct Shot {
  cairo_surface_t* s = nullptr;
  ~Shot() {
    if (s) cairo_surface_destroy(s);
  }
  // Returns the colour as 0xRRGGBB with the alpha masked off, to compare directly with the page
  // colours. Cairo wants a flush before its bytes are read directly. The stride is in bytes, hence
  // the division by 4: with 1600 bytes a row, (5, 360) is pixel 360 * 400 + 5 = 144005.
  uint32_t at(int x, int y) const {
    cairo_surface_flush(s);
    auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
    return px[y * (cairo_image_surface_get_stride(s) / 4) + x] & 0xffffff;
  }
};

// Draws the window as it stands now (the renderer paints the tree's current frame) and saves it.
// Drawn offscreen rather than read back from the server, so a busy machine cannot make it stale.
void capture(Window& w, const std::string& name, Shot& out) {
  int width = gtk_widget_get_allocated_width(w.win),
      height = gtk_widget_get_allocated_height(w.win);
  out.s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(out.s);
  gtk_widget_draw(w.win, cr);
  // The surface keeps its own reference, so it outlives the context and can still be written and
  // read.
  cairo_destroy(cr);
  std::string path = std::string(QUELVO_BINARY_DIR) + "/toolkit_nav_" + name + ".png";
  // A fatal assertion returns from its function and so needs a void one, which is why the surface
  // comes back through a parameter. It ends this function but not the calling test.
  ASSERT_EQ(cairo_surface_write_to_png(out.s, path.c_str()), CAIRO_STATUS_SUCCESS);
}

// Searches depth first and stops descending once the key is found. The walk is a std::function so
// that it can pass itself to visitChildren.
bool hasKey(Element& root, const Key& key) {
  bool found = false;
  std::function<void(Element&)> walk = [&](Element& e) {
    if (e.widget()->key == key) found = true;
    if (!found) e.visitChildren(walk);
  };
  walk(root);
  return found;
}

// True when no route on the stack is animating, and also for an empty stack. The tests poll it
// from the main loop before they read pixels or press a button.
bool settled(NavigatorState& nav) {
  for (auto& r : nav.routes())
    if (r->animation().isAnimating()) return false;
  return true;
}

constexpr uint32_t kHome = 0x2e7d32, kDetail = 0x1565c0;

TEST(NavRender, ARouteTransitionABottomSheetAndADialogRender) {
  // Comes before any widget is created, as GTK cannot make one without a display.
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  Window w;
  NavigatorOptions o;
  o.root = true;
  o.routes["/"] = [](BuildContext&, const RouteSettings&) {
    return Container({.color = Color::rgb(kHome), .child = Center(Text("Home"))});
  };
  o.routes["/detail"] = [](BuildContext&, const RouteSettings&) {
    return Container({.color = Color::rgb(kDetail), .child = Center(Text("Detail"))});
  };
  ASSERT_TRUE(runApp(Navigator(std::move(o))));
  gtk_widget_show_all(w.win);
  // The navigator is dereferenced right after this, so the wait must cover its creation as well as
  // the window being mapped.
  ASSERT_TRUE(runMainLoopUntil([&] { return rootNavigator() && gtk_widget_get_mapped(w.win); }));
  NavigatorState& nav = *rootNavigator();

  // Mid-slide both pages show: the new one on the right, the old one on the left.
  // A slow slide, so the capture lands in the middle of it.
  auto detail = nav.routeNamed("/detail");
  // Has to be set before the push, which starts the transition.
  detail->transitionDuration = Duration(1500);
  (void)nav.pushRoute(detail);
  ASSERT_TRUE(runMainLoopUntil([&] { return detail->animation().value() > 0.2; }));
  {
    Shot s;
    capture(w, "slide", s);
    // Read after the capture: if the slide is below 0.9 now, it was no further along when the
    // picture was drawn. On a slow machine that got past this point the pixel checks are skipped
    // rather than failed.
    if (detail->animation().value() < 0.9) {
      EXPECT_EQ(s.at(5, 360), kHome);
      EXPECT_EQ(s.at(395, 360), kDetail);
    }
  }
  ASSERT_TRUE(runMainLoopUntil([&] { return settled(nav); }));
  {
    Shot s;
    capture(w, "detail", s);
    EXPECT_EQ(s.at(5, 360), kDetail);
    EXPECT_EQ(s.at(395, 360), kDetail);
  }

  (void)showModalBottomSheet(
      nav.context(), {.builder = [](BuildContext&) {
        return SizedBox({.height = 240, .child = Center(Text("Choose a location"))});
      }});
  ASSERT_TRUE(runMainLoopUntil([&] { return settled(nav); }));
  {
    Shot s;
    capture(w, "sheet", s);
    // The sheet is 240 px high and so covers y from 480 to 720, while the next sample at y = 100
    // lies on the page above it.
    EXPECT_EQ(s.at(200, 700), 0xffffff) << "the sheet's surface at the bottom";
    uint32_t top = s.at(5, 100);
    EXPECT_NE(top, kDetail) << "the barrier darkens the page";
    // Compares the blue byte, 0xc0 for the detail page. A barrier that merely changed the colour
    // without lowering it would fail here.
    EXPECT_LT(top & 0xff, kDetail & 0xff);
  }
  nav.pop();
  // Waits for the sheet to leave the tree, not just for the animations to stop, so that it cannot
  // show up in the dialog's picture.
  ASSERT_TRUE(
      runMainLoopUntil([&] { return !hasKey(*w.host.view().rootElement(), Key("modal-sheet")); }));

  (void)showDialog(
      nav.context(), {.builder = [](BuildContext&) {
        return AlertDialog({.title = "Disconnect?", .content = Text("The tunnel closes.")});
      }});
  ASSERT_TRUE(runMainLoopUntil([&] { return settled(nav); }));
  {
    Shot s;
    capture(w, "dialog", s);
    EXPECT_EQ(s.at(200, 360), 0xffffff) << "the dialog card in the middle";
    EXPECT_NE(s.at(5, 5), kDetail) << "the barrier around it";
    // Both points should show the same darkened page; a sheet left behind would make the lower one
    // differ from the corner.
    EXPECT_EQ(s.at(200, 700), s.at(5, 5)) << "the sheet has gone";
  }
}

// Presses the button on an ordinary page, which must go, and on a guarded one, which must stay.
// The guard counts its calls, so the test can tell a refusal from a press that never arrived.
TEST(NavRender, TheMouseBackButtonPopsAPushedPageUnlessAGuardRefuses) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  Window w;
  NavigatorOptions o;
  o.root = true;
  o.routes["/"] = [](BuildContext&, const RouteSettings&) { return Center(Text("Home")); };
  o.routes["/detail"] = [](BuildContext&, const RouteSettings&) { return Center(Text("Detail")); };
  int refusals = 0;
  o.routes["/guarded"] = [&refusals](BuildContext&, const RouteSettings&) {
    return PopScope({.canPop =
                         [&refusals] {
                           ++refusals;
                           return false;
                         },
                     .child = Center(Text("Guarded"))});
  };
  ASSERT_TRUE(runApp(Navigator(std::move(o))));
  gtk_widget_show_all(w.win);
  ASSERT_TRUE(runMainLoopUntil([&] { return rootNavigator() && gtk_widget_get_mapped(w.win); }));
  NavigatorState& nav = *rootNavigator();
  // Builds a press of button 8 and hands it straight to the host's widget, without passing through
  // the display server.
  auto backButton = [&] {
    GdkEvent* e = gdk_event_new(GDK_BUTTON_PRESS);
    // gdk_event_free drops a reference to the window, so the event needs one of its own.
    e->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w.host.widget())));
    e->button.x = 200;
    e->button.y = 360;
    e->button.button = 8;
    e->button.time = GDK_CURRENT_TIME;
    // gdk_event_new leaves the device unset, so the seat's pointer is filled in by hand.
    gdk_event_set_device(
        e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(w.host.widget(), e);
    gdk_event_free(e);
  };
  nav.open("/detail");
  // Waits for the push to finish, so that the press does not meet a page still sliding in.
  ASSERT_TRUE(runMainLoopUntil([&] { return nav.routes().size() == 2 && settled(nav); }));
  backButton();
  EXPECT_TRUE(runMainLoopUntil([&] { return nav.routes().size() == 1; })) << nav.routes().size();

  nav.open("/guarded");
  ASSERT_TRUE(runMainLoopUntil([&] { return nav.routes().size() == 2 && settled(nav); }));
  // The guard may have been asked before the press, so what counts is a rise above this number.
  const int asked = refusals;
  backButton();
  // The guard's answer is the refusal: once it was asked, no pop follows.
  ASSERT_TRUE(runMainLoopUntil([&] { return refusals > asked; })) << "the guard was never asked";
  // Gives a pop that had wrongly begun the time to finish, so that it would show in the route
  // count.
  ASSERT_TRUE(runMainLoopUntil([&] { return settled(nav); }));
  EXPECT_EQ(nav.routes().size(), 2u);
  EXPECT_EQ(nav.current()->name(), "/guarded");
}

// The desktop source as the window would drive it.
class FakeDesktopLifecycle : public AppLifecycle {
 public:
  AppLifecycleState state() override { return state_; }
  // Keeps a single listener: another registration replaces it. The returned subscription clears it
  // through this object, which must therefore outlive the subscription.
  Subscription addStateListener(std::function<void(AppLifecycleState)> l) override {
    listener_ = std::move(l);
    return Subscription([this] { listener_ = nullptr; });
  }
  void setExitHandler(std::function<Task<void>()>) override {}
  void set(AppLifecycleState s) {
    // Stored before the listener is called, so a listener that asks for the state gets the new
    // one.
    state_ = s;
    if (listener_) listener_(s);
  }

 private:
  // The follower takes over this starting state as soon as it attaches, which puts the first
  // "inactive" in the log.
  AppLifecycleState state_ = AppLifecycleState::inactive;
  std::function<void(AppLifecycleState)> listener_;
};

TEST(NavRender, TheWindowsLifeCycleDrivesTheToolkitStates) {
  AppLifecycleNotifier target;
  FakeDesktopLifecycle desktop;
  std::vector<std::string> seen;
  auto listen = target.addListener([&](LifecycleState s) { seen.push_back(lifecycleName(s)); });
  {
    // Following lasts as long as this object. The inner scope ends it while the desktop and the
    // target are still alive.
    auto feed = followDesktopLifecycle(desktop, target);
    EXPECT_EQ(target.state(), LifecycleState::inactive);
    // The desktop's hidden becomes the toolkit's paused, reached through hidden, so this one call
    // adds two entries and the resume after it adds three.
    desktop.set(AppLifecycleState::hidden);  // to the tray
    desktop.set(AppLifecycleState::resumed);
    desktop.set(AppLifecycleState::detached);
  }
  desktop.set(AppLifecycleState::resumed);  // no longer followed
  EXPECT_EQ(seen, (std::vector<std::string>{"inactive", "hidden", "paused", "hidden", "inactive",
                                            "resumed", "detached"}));
}

}  // namespace
}  // namespace quelvo
