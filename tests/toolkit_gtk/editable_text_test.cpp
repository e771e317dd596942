// Text fields through ATK's editable-text interface (in-process, under Xvfb): the edits of
// assistive tools go through the field's formatters and land in its controller; tabs show as a
// page-tab list.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "foundation/scheduler.h"
#include "gtk/render_host.h"
#include "quelvo_build_paths.h"
#include "support/settle_view.h"
#include "widgets/date_picker.h"
#include "widgets/fonts.h"
#include "widgets/tabs.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

// The host is held by pointer because the fixture object is constructed before SetUp has opened
// the display. The order in a test is show() with the page, then find() on its objects, with
// settle() after steps that start frames or transitions.
class EditableText : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    ASSERT_TRUE(registerFonts());
    hostPtr = std::make_unique<RenderHost>();  // needs the display
    win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_size_request(host().widget(), 400, 400);
    gtk_container_add(GTK_CONTAINER(win), host().widget());
  }
  // Runs after a skipped SetUp too, when win and hostPtr are still null. The window goes before
  // the host whose widget it contains.
  void TearDown() override {
    if (win) gtk_widget_destroy(win);
    hostPtr.reset();
  }
  void show(Widget root) {
    bool first = false;
    ASSERT_TRUE(runApp(std::move(root)));
    host().setFirstLayoutCallback([&] { first = true; });
    gtk_widget_show_all(win);
    ASSERT_TRUE(runMainLoopUntil([&] { return first && gtk_widget_get_mapped(win); }));
    ASSERT_TRUE(testing::settleView(host().view()));
  }
  // The first object with role (borrowed: the bridge keeps it).
  AtkObject* find(AtkRole role, const char* name = nullptr) {
    AtkObject* found = nullptr;
    std::function<void(AtkObject*)> walk = [&](AtkObject* o) {
      for (int i = 0, n = atk_object_get_n_accessible_children(o); i < n && !found; ++i) {
        AtkObject* c = atk_object_ref_accessible_child(o, i);
        const char* nm = atk_object_get_name(c);
        if (atk_object_get_role(c) == role && (!name || (nm && std::string(nm) == name)))
          found = c;
        else
          walk(c);
        g_object_unref(c);
      }
    };
    walk(gtk_widget_get_accessible(host().widget()));
    return found;
  }
  // The last step's frames and transitions are done; a failure when the view keeps changing.
  void settle() {
    EXPECT_TRUE(testing::settleView(host().view())) << "the view did not come to rest";
  }
  RenderHost& host() { return *hostPtr; }
  std::unique_ptr<RenderHost> hostPtr;
  GtkWidget* win = nullptr;
};

TEST_F(EditableText, EditsOfAssistiveToolsPassTheFormattersIntoTheController) {
  TextEditingController ctl;
  std::vector<std::string> changes;
  // The formatter lets digits, dots and commas through; the three edits below show what it drops.
  show(TextField({.key = Key("amount"),
                  .controller = &ctl,
                  .label = "Amount",
                  .formatters = {allowOnly(CharClass::digits() | CharClass::of(".,"))},
                  .onChanged = [&](const std::string& s) { changes.push_back(s); }}));
  AtkObject* field = find(ATK_ROLE_ENTRY);
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(ATK_IS_EDITABLE_TEXT(field));
  // The "a" is dropped and the rest kept: "12a.5" becomes "12.5". The controller is read right
  // after the call, so the edit must have landed by the time it returns.
  atk_editable_text_set_text_contents(ATK_EDITABLE_TEXT(field), "12a.5");
  EXPECT_EQ(ctl.text(), "12.5");
  // Position 2 lies between "12" and ".5". The length -1 means the whole string; of "x0" the
  // formatter leaves "0", which gives "120.5".
  gint at = 2;
  atk_editable_text_insert_text(ATK_EDITABLE_TEXT(field), "x0", -1, &at);
  EXPECT_EQ(ctl.text(), "120.5");
  // The end is exclusive, so 0 to 1 removes just the leading "1".
  atk_editable_text_delete_text(ATK_EDITABLE_TEXT(field), 0, 1);
  EXPECT_EQ(ctl.text(), "20.5");
  // One callback per edit, in order and with the text as formatted: the raw "12a.5" must not show
  // up.
  EXPECT_EQ(changes, (std::vector<std::string>{"12.5", "120.5", "20.5"}));
  // The accessible text follows the controller on a later frame.
  EXPECT_TRUE(runMainLoopUntil([&] {
    // An end offset of -1 reads to the end of the text. The field is looked up again on each turn,
    // so no pointer from an earlier frame is relied on.
    gchar* now = atk_text_get_text(ATK_TEXT(find(ATK_ROLE_ENTRY)), 0, -1);
    const bool caughtUp = now && std::string(now) == "20.5";
    g_free(now);
    return caughtUp;
  }));
  gchar* text = atk_text_get_text(ATK_TEXT(find(ATK_ROLE_ENTRY)), 0, -1);
  EXPECT_STREQ(text, "20.5");
  g_free(text);
  // Plain texts stay read-only.
  EXPECT_FALSE(ATK_IS_EDITABLE_TEXT(find(ATK_ROLE_LABEL, "Amount")));
}

TEST_F(EditableText, TabsArePageTabsInAPageTabList) {
  TabController tabs(2);
  show(Column({TabBar({.controller = &tabs, .tabs = {"Invite", "History"}}),
               Expanded(TabView({.controller = &tabs, .children = {Text("one"), Text("two")}}))}));
  ASSERT_NE(find(ATK_ROLE_PAGE_TAB_LIST), nullptr);
  AtkObject* history = find(ATK_ROLE_PAGE_TAB, "History");
  ASSERT_NE(history, nullptr);
  ASSERT_TRUE(atk_action_do_action(ATK_ACTION(history), 0));
  // The press is not assumed to have run when the action returns, so the controller's index is
  // waited for; "History" is the second tab, index 1.
  EXPECT_TRUE(runMainLoopUntil([&] { return tabs.index() == 1; }));
}

TEST_F(EditableText, EveryDayAndTimeOfThePickersIsANamedButton) {
  NavigatorOptions o;
  // Marks this navigator as the one that rootNavigator() below is to return, for opening the
  // pickers and for popping them.
  o.root = true;
  o.routes["/"] = [](BuildContext&, const RouteSettings&) { return Text("home"); };
  show(Navigator(std::move(o)));
  // Waits until the expected button exists, then walks the whole tree and counts the push buttons
  // and those whose name is null or empty.
  auto check = [&](const char* expected) {
    // The picker's route is built on a later frame: wait for its button, not for a while.
    EXPECT_TRUE(runMainLoopUntil([&] { return find(ATK_ROLE_PUSH_BUTTON, expected) != nullptr; },
                                 std::chrono::seconds(10)))
        << expected;
    int buttons = 0, unnamed = 0;
    std::function<void(AtkObject*)> walk = [&](AtkObject* x) {
      for (int i = 0, n = atk_object_get_n_accessible_children(x); i < n; ++i) {
        AtkObject* c = atk_object_ref_accessible_child(x, i);
        if (atk_object_get_role(c) == ATK_ROLE_PUSH_BUTTON) {
          ++buttons;
          const char* nm = atk_object_get_name(c);
          unnamed += !nm || !*nm;
        }
        walk(c);
        g_object_unref(c);
      }
    };
    walk(gtk_widget_get_accessible(host().widget()));
    // Keeps the next check from passing on an almost empty tree, where no button would be unnamed
    // either. For the date picker, February 2026 alone has 28 days, all between first and last.
    EXPECT_GT(buttons, 20);
    EXPECT_EQ(unnamed, 0);
    EXPECT_NE(find(ATK_ROLE_PUSH_BUTTON, expected), nullptr) << expected;
  };
  auto date =
      showDatePicker(rootNavigator()->context(),
                     {.first = {2026, 1, 10}, .last = {2026, 3, 5}, .initial = {2026, 2, 14}});
  check("2026-02-20");
  rootNavigator()->pop();
  // Lets the closed picker's route finish leaving, so that its buttons are not counted with those
  // of the time picker.
  settle();
  auto time = showTimePicker(rootNavigator()->context(), {.initial = {18, 40}});
  check("18:00");
  rootNavigator()->pop();
  settle();
}

// Dark pixels in a band of the window as it draws itself.
int darkPixels(GtkWidget* win, int top, int bottom) {
  int w = gtk_widget_get_allocated_width(win), h = gtk_widget_get_allocated_height(win);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  gtk_widget_draw(win, cr);
  cairo_destroy(cr);
  // Pending drawing has to reach the image before its memory is read directly.
  cairo_surface_flush(s);
  std::string path = std::string(QUELVO_BINARY_DIR) + "/toolkit_gtk_decorations.png";
  cairo_surface_write_to_png(s, path.c_str());
  auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
  // The stride is in bytes and a pixel takes four, so the division gives the row step in pixels,
  // which may exceed w. The loop below tests the lowest byte, which is blue in this format; for
  // black text on a light ground that is enough to tell the two apart.
  int stride = cairo_image_surface_get_stride(s) / 4, n = 0;
  for (int y = top; y < std::min(bottom, h); ++y)
    for (int x = 0; x < w; ++x) n += (px[y * stride + x] & 0xff) < 0x80;
  cairo_surface_destroy(s);
  return n;
}

TEST_F(EditableText, StruckThroughAndComposingTextDrawTheirLines) {
  TextEditingController composed;
  // Makes each row exactly 50 high, so the plain price lies in rows 0 to 50 and the struck one in
  // 50 to 100, the bands measured at the end.
  auto band = [](Widget w) {
    return SizedBox(
        {.height = 50, .child = Align({.alignment = Alignment::topLeft(), .child = w})});
  };
  TextStyle big{.size = 24.0, .color = Colors::black};
  // A copy of big, so the line is the one difference between the two prices and any extra dark
  // pixels come from it.
  TextStyle struck = big;
  struck.decoration = TextDecoration::lineThrough;
  show(Column({band(Text("$9.99", {.style = big})), band(Text("$9.99", {.style = struck})),
               band(TextField({.key = Key("f"), .controller = &composed, .autofocus = true}))}));
  settle();
  // Text still being composed by an input method arrives as a "Preedit" key: it already stands in
  // the controller, with a composing range that is not empty. The field has the focus through
  // autofocus, once the page has settled.
  host().view().dispatchKey(KeyEvent{.key = "Preedit", .text = "ni"});
  settle();
  EXPECT_EQ(composed.text(), "ni");
  EXPECT_FALSE(composed.composing().empty());
  // Both bands hold the same glyphs, so their counts would match without the line; the margin of
  // 10 absorbs small differences in drawing. If the plain band has 200 dark pixels, the struck one
  // needs at least 211.
  EXPECT_GT(darkPixels(win, 50, 100), darkPixels(win, 0, 50) + 10) << "the line through the price";
}

}  // namespace
}  // namespace quelvo
