// The GTK renderer in a real window (the test command runs under Xvfb).
#include "gtk/render_host.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "foundation/scheduler.h"
#include "quelvo_build_paths.h"
#include "support/settle_view.h"
#include "testing/sample_page.h"
#include "widgets/fonts.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

// A fixed 400 by 720 window around a host, with a count of the host widget's draws so that a test
// can wait for the first one.
struct RenderHostWindow {
  RenderHostWindow() {
    win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(win), 400, 720);
    // A window that can't be resized takes its size from what its content requests, so the size
    // request on the host's widget is what holds it at 400 by 720.
    gtk_window_set_resizable(GTK_WINDOW(win), FALSE);
    gtk_widget_set_size_request(host.widget(), 400, 720);
    gtk_container_add(GTK_CONTAINER(win), host.widget());
    // The handler keeps a pointer to the draws member, so this object must stay where it was
    // built. Returning FALSE lets the other draw handlers run; TRUE would end the emission there.
    g_signal_connect(host.widget(), "draw",
                     G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer d) -> gboolean {
                       ++*static_cast<int*>(d);
                       return FALSE;
                     }),
                     &draws);
  }
  // The window and the signal handler on its child go first, while host and draws are still alive.
  ~RenderHostWindow() { gtk_widget_destroy(win); }
  RenderHost host;
  GtkWidget* win;
  int draws = 0;
};

// The window as it draws itself. Reading pixels back from the X server is not used: the tests
// share one server, and another test's window may lie on top under load.
cairo_surface_t* screenshot(GtkWidget* win) {
  // The image takes the allocated size, so one pixel stands for one unit of the window. The caller
  // owns the surface and must destroy it.
  int w = gtk_widget_get_allocated_width(win), h = gtk_widget_get_allocated_height(win);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  gtk_widget_draw(win, cr);
  cairo_destroy(cr);
  return s;
}

// A spinner-like loop that counts its ticks.
class TrayLoop : public StatefulWidget {
 public:
  explicit TrayLoop(int* ticks) : ticks_(ticks) {}
  std::unique_ptr<StateBase> createState() const override;
  // The counter belongs to the test, which can then read the ticks without reaching into the
  // state.
  int* ticks_;
};
class TrayLoopState : public State<TrayLoop> {
 public:
  void initState() override {
    // Every tick is counted and also marks the state for rebuilding, so a running loop keeps
    // asking for frames. That is why the test can watch both the ticks and the view's frame count.
    sub_ = ctl_.addListener([this] {
      ++*widget().ticks_;
      setState();
    });
    ctl_.repeat();
  }
  void dispose() override { ctl_.stop(); }
  // The height follows the animation, 20 at value 0, 30 at 0.5 and 40 at 1, so a tick changes the
  // layout and not just the paint.
  Widget build(BuildContext&) override { return SizedBox(40, 40 * (0.5 + ctl_.value() / 2)); }
  AnimationController ctl_{Duration(1000)};
  // Declared after the controller and so destroyed before it: the subscription ends while the
  // controller it listens to still exists.
  Subscription sub_;
};
// Defined here because make_unique needs the complete state class, which itself needs TrayLoop
// first.
std::unique_ptr<StateBase> TrayLoop::createState() const {
  return std::make_unique<TrayLoopState>();
}

// Arabic script in the interface's family list: its run is shaped with the shipped Arabic face,
// the Latin run with Raleway.
TEST(GtkRenderer, ArabicScriptShowsInTheShippedFallbackFace) {
  ASSERT_TRUE(registerFonts());
  EXPECT_EQ(resolvedFamily(kArabicFallbackFamily), kArabicFallbackFamily);
  PangoContext* ctx = pango_font_map_create_context(pango_cairo_font_map_get_default());
  PangoLayout* layout = pango_layout_new(ctx);
  PangoFontDescription* desc =
      pango_font_description_from_string((withScriptFallback("Raleway") + " 14").c_str());
  pango_layout_set_font_description(layout, desc);
  // The two scripts can't share a run, so the layout splits the text into at least a Latin and an
  // Arabic one, each with the font chosen for it. The -1 means the text ends at its null byte.
  pango_layout_set_text(layout, "VPN \u0645\u0631\u062D\u0628\u0627", -1);
  std::vector<std::string> families;
  PangoLayoutIter* it = pango_layout_get_iter(layout);
  // The iterator starts on the first run, so the body comes before the first step. At the end of a
  // line it stands on an empty run and gives null, hence the check.
  do {
    if (PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it)) {
      PangoFontDescription* used = pango_font_describe(run->item->analysis.font);
      // The family name belongs to the description, so it is copied into the vector before the
      // description is freed.
      families.emplace_back(pango_font_description_get_family(used));
      pango_font_description_free(used);
    }
  } while (pango_layout_iter_next_run(it));
  pango_layout_iter_free(it);
  pango_font_description_free(desc);
  g_object_unref(layout);
  g_object_unref(ctx);
  EXPECT_NE(std::find(families.begin(), families.end(), "Raleway"), families.end());
  EXPECT_NE(std::find(families.begin(), families.end(), kArabicFallbackFamily), families.end())
      << ::testing::PrintToString(families);
}

TEST(GtkRenderer, TheSamplePageRendersInRalewayInA400By720Window) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  ASSERT_TRUE(registerFonts());
  EXPECT_EQ(resolvedFamily("Raleway"), "Raleway");
  EXPECT_EQ(resolvedFamily("Material Icons"), "Material Icons");

  RenderHostWindow w;
  bool first = false;
  // Set before the app runs, so the first layout can't happen unnoticed.
  w.host.setFirstLayoutCallback([&] { first = true; });
  sample::SampleModel model;
  ASSERT_TRUE(runApp(sample::samplePage(model)));
  gtk_widget_show_all(w.win);
  // A mapped window may not have been laid out or drawn yet, so all three are waited for. The
  // message below prints each one to show which was missing.
  bool ok = runMainLoopUntil([&] { return first && w.draws > 0 && gtk_widget_get_mapped(w.win); });
  ASSERT_TRUE(ok) << first << " " << w.draws << " " << gtk_widget_get_mapped(w.win) << " frames "
                  << w.host.view().frameCount();
  // The first exposure's frames are done before the shot.
  ASSERT_TRUE(testing::settleView(w.host.view()));

  EXPECT_EQ(w.host.view().media().size, (Size{400, 720}));
  cairo_surface_t* shot = screenshot(w.win);
  // The picture is written to the build directory and the checks below read it back, so they judge
  // the file itself, which also stays there to be looked at.
  std::string path = std::string(QUELVO_BINARY_DIR) + "/toolkit_gtk_sample.png";
  ASSERT_EQ(cairo_surface_write_to_png(shot, path.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(shot);

  cairo_surface_t* back = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(back), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(back), 400);
  EXPECT_EQ(cairo_image_surface_get_height(back), 720);
  // Not a blank window: the green ring and dark title are there.
  cairo_surface_flush(back);
  auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(back));
  // The stride is in bytes and each pixel takes four, so this is the step between rows in pixels.
  // Rows may be padded, so the width can't stand in for it.
  int stride = cairo_image_surface_get_stride(back) / 4;
  int dark = 0, green = 0;
  for (int y = 0; y < 720; ++y)
    for (int x = 0; x < 400; ++x) {
      uint32_t p = px[y * stride + x];
      // A pixel holds alpha, red, green and blue from the top byte down. For example 0xff20a040
      // gives 32, 160 and 64: it counts as green, and not as dark because its green is over 80. No
      // pixel can count as both.
      int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      dark += r < 80 && g < 80 && b < 80;
      green += g > 100 && r < 90 && b < 90;
    }
  cairo_surface_destroy(back);
  EXPECT_GT(dark, 200);
  EXPECT_GT(green, 200);
}

// Hands a made-up button event straight to the widget, without going through the X server. The
// handlers have run when this returns, so a caller can check their effect at once. The widget must
// be realized, since the event carries its window.
void sendButton(GtkWidget* w, GdkEventType type, Offset at, guint button = 1) {
  GdkEvent* e = gdk_event_new(type);
  e->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w)));
  e->button.x = at.x;
  e->button.y = at.y;
  e->button.button = button;
  e->button.time = GDK_CURRENT_TIME;
  gdk_event_set_device(
      e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_widget_event(w, e);
  gdk_event_free(e);
}

// Moves the pointer with no button held, which is what hovering needs. The position is relative to
// the widget's window, as it is for the buttons.
void sendMotion(GtkWidget* w, Offset at) {
  GdkEvent* e = gdk_event_new(GDK_MOTION_NOTIFY);
  e->motion.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w)));
  e->motion.x = at.x;
  e->motion.y = at.y;
  e->motion.time = GDK_CURRENT_TIME;
  gdk_event_set_device(
      e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_widget_event(w, e);
  gdk_event_free(e);
}

// Sends a full stroke, the press and then the release, both with the same modifier state. The
// modifier has no key events of its own: Ctrl+V is a v with the control bit set.
void sendKey(GtkWidget* w, guint keyval, guint state = 0) {
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* e = gdk_event_new(type);
    e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w)));
    e->key.keyval = keyval;
    e->key.state = state;
    e->key.time = GDK_CURRENT_TIME;
    // The hardware code is looked up in the display's keymap, and the first entry is taken when a
    // symbol sits on several keys. With no entry the code stays 0 and the event is still sent. The
    // array is ours to free, and g_free accepts null.
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                          keyval, &keys, &n) &&
        n > 0)
      e->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    gdk_event_set_device(
        e, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(w, e);
    gdk_event_free(e);
  }
}

TEST(GtkRenderer, ClicksAndKeysFromGtkReachTheTree) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  RenderHostWindow w;
  sample::SampleModel model;
  ASSERT_TRUE(runApp(sample::samplePage(model)));
  gtk_widget_show_all(w.win);
  ASSERT_TRUE(runMainLoopUntil([&] { return w.draws > 0 && gtk_widget_get_mapped(w.win); }));
  // Walks the whole tree, so if a key occurs twice the last one visited wins. The lambda is held
  // in a std::function because it has to call itself by name.
  auto rectOf = [&](const char* key) {
    Rect r;
    std::function<void(Element&)> walk = [&](Element& e) {
      if (e.widget()->key == Key(key)) r = e.globalRect();
      e.visitChildren(walk);
    };
    walk(*w.host.view().rootElement());
    return r;
  };
  // The test reads the page's own state object, so it sees the outcome of the input and not just
  // its picture. A cast to the wrong type throws here and fails the test.
  auto& page = dynamic_cast<sample::SamplePageState&>(
      dynamic_cast<StatefulElement&>(*[&] {
        Element* found = nullptr;
        std::function<void(Element&)> walk = [&](Element& e) {
          if (!found && e.widget().as<sample::SamplePage>()) found = &e;
          e.visitChildren(walk);
        };
        walk(*w.host.view().rootElement());
        return found;
      }())
          .state());
  ASSERT_TRUE(page.isProtected());
  Offset sw = rectOf("sample-switch").center();
  sendButton(w.host.widget(), GDK_BUTTON_PRESS, sw);
  sendButton(w.host.widget(), GDK_BUTTON_RELEASE, sw);
  EXPECT_FALSE(page.isProtected());

  Offset field = rectOf("sample-email").center();
  sendButton(w.host.widget(), GDK_BUTTON_PRESS, field);
  sendButton(w.host.widget(), GDK_BUTTON_RELEASE, field);
  // The text grows to "hix" and the backspace takes the x away again.
  for (guint k : {GDK_KEY_h, GDK_KEY_i, GDK_KEY_x, GDK_KEY_BackSpace}) sendKey(w.host.widget(), k);
  EXPECT_EQ(page.email().text(), "hi");
  // Ctrl+V pastes the clipboard's text at the cursor.
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "@example.com", -1);
  sendKey(w.host.widget(), GDK_KEY_v, GDK_CONTROL_MASK);
  EXPECT_TRUE(runMainLoopUntil([&] { return page.email().text() == "hi@example.com"; },
                               std::chrono::seconds(5)))
      << page.email().text();
}

// Gives the first element with the key, parents before children, or null if there is none. Tests
// use the null to wait for things to disappear, and they search again on each poll because the
// tree changes in between.
Element* findKey(RootView& view, const char* key) {
  Element* found = nullptr;
  std::function<void(Element&)> walk = [&](Element& e) {
    if (!found && e.widget()->key == Key(key)) found = &e;
    if (!found) e.visitChildren(walk);
  };
  walk(*view.rootElement());
  return found;
}

TEST(GtkRenderer, TheRightAndMiddleButtonsHoverAndTheClipboardServiceReachTheTree) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  // Declared before the window, so the platform is still there while the window and its tree are
  // torn down.
  fake::FakePlatform platform;
  RenderHostWindow w;
  TextEditingController field("copy me");
  ASSERT_TRUE(runApp(Align(
      {.alignment = Alignment::topCenter(),
       .child = SizedBox({.width = 300,
                          .child = Column({TextField({.key = Key("field"), .controller = &field}),
                                           IconButton({.key = Key("help"),
                                                       .icon = Icons::help,
                                                       .onPressed = [] {},
                                                       .tooltip = "What is this?"})})})})));
  gtk_widget_show_all(w.win);
  ASSERT_TRUE(runMainLoopUntil([&] { return w.draws > 0 && gtk_widget_get_mapped(w.win); }));
  RootView& view = w.host.view();
  GtkWidget* area = w.host.widget();
  Rect r = findKey(view, "field")->globalRect();
  Offset at{r.x + 30, r.y + r.height / 2};

  // Ctrl+A, Ctrl+C: through the clipboard service, not GTK's board.
  sendButton(area, GDK_BUTTON_PRESS, at);
  sendButton(area, GDK_BUTTON_RELEASE, at);
  sendKey(area, GDK_KEY_a, GDK_CONTROL_MASK);
  sendKey(area, GDK_KEY_c, GDK_CONTROL_MASK);
  // Selecting and copying fill two separate texts: the clipboard proper and the primary selection.
  EXPECT_EQ(platform.clipboard->text, "copy me");
  EXPECT_EQ(platform.clipboard->primary, "copy me");
  // Set directly on the fake. The whole text is still selected after the copy, so pasting replaces
  // it instead of adding to it.
  platform.clipboard->text = "pasted";
  sendKey(area, GDK_KEY_v, GDK_CONTROL_MASK);
  EXPECT_TRUE(runMainLoopUntil([&] { return field.text() == "pasted"; })) << field.text();

  // The middle button pastes the primary selection; the right one opens the text menu.
  platform.clipboard->primary = "!";
  // The point is 20 in from the field's right edge, beyond the short text, so the paste lands at
  // its end and "pasted" becomes "pasted!".
  sendButton(area, GDK_BUTTON_PRESS, {r.x + r.width - 20, r.y + r.height / 2}, 2);
  EXPECT_TRUE(runMainLoopUntil([&] { return field.text() == "pasted!"; })) << field.text();
  sendButton(area, GDK_BUTTON_PRESS, at, 3);
  EXPECT_TRUE(runMainLoopUntil([&] { return findKey(view, "menu-item-select-all") != nullptr; }));

  sendKey(area, GDK_KEY_Escape);
  // The column is 300 wide and centred in 400, so it spans 50 to 350 and this click at x 5 misses
  // it. The menu must be gone before the pointer moves, or it could lie between the pointer and
  // the icon.
  sendButton(area, GDK_BUTTON_PRESS, {5, 700});
  sendButton(area, GDK_BUTTON_RELEASE, {5, 700});
  ASSERT_TRUE(runMainLoopUntil([&] { return findKey(view, "menu-item-select-all") == nullptr; }));
  sendMotion(area, findKey(view, "help")->globalRect().center());
  EXPECT_TRUE(runMainLoopUntil([&] { return findKey(view, "tooltip") != nullptr; },
                               std::chrono::seconds(5)));
}

}  // namespace
}  // namespace quelvo

namespace quelvo {
namespace {

// Closed to the tray (the close button hides the window, as the tray's close does): over five
// seconds of fake time no frame is drawn and the loop never ticks; shown again, both go on.
TEST(GtkRenderer, AWindowClosedToTheTrayDrawsNoFrameForFiveSecondsAndShownAgainFramesAgain) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  // Time moves only through this clock, so the seconds below cost no real waiting. Declared before
  // the window, it also outlives it.
  ScopedFakeScheduler clock;
  RenderHostWindow w;
  // This handler hides the window and reports the event as handled, which keeps GTK from
  // destroying it. The pointer stays valid for showing it again and for the destructor.
  g_signal_connect(w.win, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  int ticks = 0;
  ASSERT_TRUE(runApp(Center(make<TrayLoop>(&ticks))));
  gtk_widget_show_all(w.win);
  ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_mapped(w.win); }));
  clock.advance(std::chrono::seconds(1));
  EXPECT_TRUE(w.host.view().shown());
  // Shows that the loop really runs while visible. Without this, the unchanged counts below would
  // also hold for a loop that never started.
  ASSERT_GT(ticks, 10);

  gtk_window_close(GTK_WINDOW(w.win));  // as the title bar's close button does
  // The close request is carried out later by the main loop, so the counts are taken only once the
  // window is really unmapped.
  ASSERT_TRUE(runMainLoopUntil([&] { return !gtk_widget_get_mapped(w.win); }));
  EXPECT_FALSE(w.host.view().shown());
  const int frames = w.host.view().frameCount(), hiddenTicks = ticks;
  clock.advance(std::chrono::seconds(5));
  // Runs whatever is already pending, without blocking, so a frame that was queued but not yet
  // drawn would show up in the counts.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(w.host.view().frameCount(), frames);
  EXPECT_EQ(ticks, hiddenTicks);
  EXPECT_FALSE(w.host.view().frameScheduled()) << "nothing left to wake the hidden client";

  gtk_widget_show_all(w.win);
  ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_mapped(w.win); }));
  clock.advance(std::chrono::seconds(1));
  // The margin of ten asks for a loop that is running again; a single redraw from showing the
  // window would not be enough.
  EXPECT_GT(w.host.view().frameCount(), frames + 10);
  EXPECT_GT(ticks, hiddenTicks + 10);
}

}  // namespace
}  // namespace quelvo
