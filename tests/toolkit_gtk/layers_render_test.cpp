// Layers, key repeats and pointer kinds through a real GTK window (under Xvfb).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "fake/fake_platform.h"
#include "gtk/render_host.h"
#include "widgets/custom_paint.h"
#include "widgets/listener.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

// A black square with a round hole punched by a dstOut layer.
class HolePainter : public CustomPainter {
 public:
  // The square goes straight to the canvas. Only the circle is inside the layer, so the blend mode
  // acts on the square as a whole when the layer is put back.
  void paint(Canvas& c, Size) override {
    c.drawRect({0, 0, 100, 100}, Paint{.color = Colors::black});
    // With dstOut the layer's alpha removes what lies under it and its colour plays no part, so an
    // opaque circle clears the square and the rest of the layer leaves it alone.
    c.saveLayer({0, 0, 100, 100}, 1, BlendMode::dstOut);
    c.drawCircle({50, 50}, 30, Paint{.color = Colors::black});
    c.restore();
  }
  bool shouldRepaint(const CustomPainter&) const override { return false; }
};

// The destructor body runs before the members are destroyed, so the window goes while the host
// still exists.
struct Shown {
  explicit Shown(Widget root) {
    win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_size_request(host.widget(), 200, 200);
    gtk_container_add(GTK_CONTAINER(win), host.widget());
    host.mount(std::move(root));
    gtk_widget_show_all(win);
  }
  ~Shown() { gtk_widget_destroy(win); }
  RenderHost host;
  GtkWidget* win;
};

GdkEvent* eventFor(GtkWidget* w, GdkEventType type) {
  GdkEvent* e = gdk_event_new(type);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  bool key = type == GDK_KEY_PRESS || type == GDK_KEY_RELEASE;
  // gdk_event_free drops a reference on the window, so the event needs one of its own. The widget
  // must be realized by now, or it has no window.
  e->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w)));
  gdk_event_set_device(e, key ? gdk_seat_get_keyboard(seat) : gdk_seat_get_pointer(seat));
  return e;
}

TEST(GtkLayers, ADstOutLayerPunchesAHoleInTheWindow) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  Shown w(Stack({Positioned(
      {.left = 0,
       .top = 0,
       .child = CustomPaint({.painter = std::make_shared<HolePainter>(), .size = {100, 100}})})}));
  ASSERT_TRUE(runMainLoopUntil(
      [&] { return gtk_widget_get_mapped(w.win) && w.host.view().frameCount() > 0; }));
  cairo_surface_t* shot = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 200);
  cairo_t* cr = cairo_create(shot);
  // This draws the window into the image instead of reading the screen, so nothing lying over the
  // window can get into the shot.
  gtk_widget_draw(w.win, cr);
  cairo_destroy(cr);
  cairo_surface_flush(shot);
  // The stride is in bytes, so the row is found before the cast to 32-bit pixels.
  auto pixel = [&](int x, int y) {
    auto* row = cairo_image_surface_get_data(shot) + y * cairo_image_surface_get_stride(shot);
    return reinterpret_cast<uint32_t*>(row)[x];
  };
  // Alpha is tested too: a fully transparent pixel is 0, and its green alone would pass as dark.
  auto dark = [](uint32_t p) { return ((p >> 24) & 0xff) > 200 && ((p >> 8) & 0xff) < 40; };
  // This point is about 64 from the circle's centre and (95, 50) is 45 away, both outside the
  // radius of 30.
  EXPECT_TRUE(dark(pixel(5, 5)));
  EXPECT_FALSE(dark(pixel(50, 50)));  // the hole
  EXPECT_TRUE(dark(pixel(95, 50)));
  cairo_surface_destroy(shot);
}

TEST(GtkLayers, HeldKeysRepeatAndPointerKindsComeFromTheDevice) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  std::vector<std::string> downs;
  Shown w(Listener(
      {.onPointerDown = [&](const PointerEvent& e) { downs.push_back(pointerKindName(e.kind)); },
       .child = SizedBox(200, 200)}));
  ASSERT_TRUE(runMainLoopUntil(
      [&] { return gtk_widget_get_mapped(w.win) && w.host.view().frameCount() > 0; }));
  std::vector<std::string> keys;
  auto sub = w.host.view().addKeyObserver([&](const KeyEvent& e) {
    keys.push_back(e.key + (e.repeat ? " repeat" : "") + (e.synthesized ? " synthesized" : ""));
  });
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_PRESS, GDK_KEY_RELEASE, GDK_KEY_PRESS}) {
    GdkEvent* e = eventFor(w.host.widget(), type);
    e->key.keyval = GDK_KEY_Escape;
    e->key.hardware_keycode = 9;
    gtk_widget_event(w.host.widget(), e);
    gdk_event_free(e);
  }
  // The second press has no release before it, so it counts as a repeat. The release ends that,
  // and the last press is a plain one again.
  EXPECT_EQ(keys, (std::vector<std::string>{"Escape", "Escape repeat", "Escape"}));

  GdkEvent* press = eventFor(w.host.widget(), GDK_BUTTON_PRESS);
  press->button.x = press->button.y = 20;
  press->button.button = 1;
  gtk_widget_event(w.host.widget(), press);
  gdk_event_free(press);
  ASSERT_EQ(downs.size(), 1u);
  // Xvfb's core pointer is a mouse.
  EXPECT_EQ(downs[0], "mouse");
}

}  // namespace
}  // namespace quelvo
