// The accessible objects of the drawing area, read in-process through ATK (the test command runs
// under Xvfb): roles, names, states, extents, the press action, texts, and the change events.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "gtk/render_host.h"
#include "support/settle_view.h"
#include "testing/sample_page.h"
#include "widgets/fonts.h"
#include "widgets/semantics.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

// A fixed 400 by 720 window around a render host. The order is: construct, runApp with the page,
// then show(). The host is a member, so it exists before the constructor body asks for its widget,
// and the destructor body destroys the window, with that widget in it, before the host goes.
struct Window {
  Window() {
    win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(win), 400, 720);
    gtk_window_set_resizable(GTK_WINDOW(win), FALSE);
    gtk_widget_set_size_request(host.widget(), 400, 720);
    gtk_container_add(GTK_CONTAINER(win), host.widget());
  }
  ~Window() { gtk_widget_destroy(win); }
  // Returns once the page is laid out, mapped and at rest, so that a test reads a tree that no
  // longer changes by itself. It returns void because the ASSERT macros need that.
  void show() {
    bool first = false;
    host.setFirstLayoutCallback([&] { first = true; });
    gtk_widget_show_all(win);
    ASSERT_TRUE(runMainLoopUntil([&] { return first && gtk_widget_get_mapped(win); }));
    ASSERT_TRUE(testing::settleView(host.view()));
  }
  RenderHost host;
  GtkWidget* win;
};

// Visits the descendants of o in depth-first order, parents first, without o itself. The child
// count is read once per level, so fn must not change the tree.
void walk(AtkObject* o, const std::function<void(AtkObject*)>& fn) {
  for (int i = 0, n = atk_object_get_n_accessible_children(o); i < n; ++i) {
    AtkObject* c = atk_object_ref_accessible_child(o, i);
    fn(c);
    walk(c, fn);
    g_object_unref(c);
  }
}

// The first object with role and name (borrowed: the bridge keeps it).
AtkObject* findObject(AtkObject* root, AtkRole role, const std::string& name) {
  // The walk always runs to its end; found keeps the first match in tree order, and stays null
  // when there is none.
  AtkObject* found = nullptr;
  walk(root, [&](AtkObject* o) {
    const char* n = atk_object_get_name(o);
    if (!found && atk_object_get_role(o) == role && n && name == n) found = o;
  });
  return found;
}

// The state set is a reference owned by the caller, so it is read first and then released.
bool hasState(AtkObject* o, AtkStateType t) {
  AtkStateSet* s = atk_object_ref_state_set(o);
  bool on = atk_state_set_contains_state(s, t);
  g_object_unref(s);
  return on;
}

// A skip or a fatal failure in SetUp keeps the test body from running, so no Window is created
// without a display or fonts.
class Accessible : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    ASSERT_TRUE(registerFonts());
  }
};

TEST_F(Accessible, TheSamplePageIsATreeOfObjectsWithRolesNamesStatesAndActions) {
  Window w;
  sample::SampleModel model;
  ASSERT_TRUE(runApp(sample::samplePage(model)));
  w.show();
  AtkObject* root = gtk_widget_get_accessible(w.host.widget());
  ASSERT_GT(atk_object_get_n_accessible_children(root), 0);

  AtkObject* add = findObject(root, ATK_ROLE_PUSH_BUTTON, "Add location");
  ASSERT_NE(add, nullptr);
  // Checked first, because the ATK_ACTION casts below need an object that implements the
  // interface.
  ASSERT_TRUE(ATK_IS_ACTION(add));
  ASSERT_EQ(atk_action_get_n_actions(ATK_ACTION(add)), 1);
  EXPECT_STREQ(atk_action_get_name(ATK_ACTION(add), 0), "press");
  EXPECT_TRUE(hasState(add, ATK_STATE_ENABLED));
  EXPECT_TRUE(hasState(add, ATK_STATE_SHOWING));
  // Extents are the laid-out rectangle, in the window.
  gint x, y, width, height;
  atk_component_get_extents(ATK_COMPONENT(add), &x, &y, &width, &height, ATK_XY_WINDOW);
  // The button leaves 40 of the window's 400 for the margins; a y above 600 places it in the
  // lowest 120 of the 720.
  EXPECT_EQ(width, 360);
  EXPECT_EQ(height, 48);
  EXPECT_GT(y, 600);
  EXPECT_EQ(atk_object_get_parent(add) != nullptr, true);
  EXPECT_GE(atk_object_get_index_in_parent(add), 0);

  AtkObject* sw = findObject(root, ATK_ROLE_TOGGLE_BUTTON, "");
  ASSERT_NE(sw, nullptr);
  EXPECT_TRUE(hasState(sw, ATK_STATE_CHECKABLE));
  EXPECT_TRUE(hasState(sw, ATK_STATE_CHECKED));
  AtkObject* email = findObject(root, ATK_ROLE_ENTRY, "Email");
  ASSERT_NE(email, nullptr);
  EXPECT_TRUE(ATK_IS_TEXT(email));
  EXPECT_TRUE(hasState(email, ATK_STATE_EDITABLE));
  AtkObject* title = findObject(root, ATK_ROLE_LABEL, "Quelvo sample");
  ASSERT_NE(title, nullptr);
  // The end offset is exclusive: 0 to 6 gives the six letters of "Quelvo". The string is newly
  // allocated for the caller, hence the g_free.
  gchar* text = atk_text_get_text(ATK_TEXT(title), 0, 6);
  EXPECT_STREQ(text, "Quelvo");
  g_free(text);
  AtkObject* list = findObject(root, ATK_ROLE_LIST, "");
  ASSERT_NE(list, nullptr);
  EXPECT_GT(atk_object_get_n_accessible_children(list), 2);

  // Pressing runs the button's action (from the main loop); the new row is announced.
  int added = 0;
  // The callback has to be a plain function, so the lambda captures nothing (the + makes it a
  // function pointer) and the counter travels as the user data.
  g_signal_connect(
      list, "children-changed::add",
      G_CALLBACK(+[](AtkObject*, guint, gpointer, gpointer d) { ++*static_cast<int*>(d); }),
      &added);
  // A true result means that the press was taken, not that it ran; the new row is therefore waited
  // for.
  ASSERT_TRUE(atk_action_do_action(ATK_ACTION(add), 0));
  EXPECT_TRUE(runMainLoopUntil([&] { return added > 0; }, std::chrono::milliseconds(3000)));
  EXPECT_NE(findObject(root, ATK_ROLE_PUSH_BUTTON, "New 1 0"), nullptr);

  // A state change is sent: the switch turned off.
  std::vector<std::string> changes;
  // Each change is noted as the state's name with + for on and - for off: "checked-" is the switch
  // going off.
  g_signal_connect(
      sw, "state-change", G_CALLBACK(+[](AtkObject*, const char* name, gboolean on, gpointer d) {
        static_cast<std::vector<std::string>*>(d)->push_back(std::string(name) + (on ? "+" : "-"));
      }),
      &changes);
  ASSERT_TRUE(atk_action_do_action(ATK_ACTION(sw), 0));
  EXPECT_TRUE(runMainLoopUntil([&] { return !changes.empty(); }, std::chrono::milliseconds(3000)));
  // Searched for rather than compared as a whole, since one press may change other states too.
  EXPECT_NE(std::find(changes.begin(), changes.end(), "checked-"), changes.end());
  // The handlers point at locals that are destroyed before w, the first declared. Disconnecting
  // them by their data pointer keeps signals sent while the window closes from writing to dead
  // variables.
  g_signal_handlers_disconnect_matched(sw, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &changes);
  g_signal_handlers_disconnect_matched(list, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &added);
}

TEST_F(Accessible, FocusMovesAndLiveRegionChangesAreAnnounced) {
  Window w;
  ValueNotifier<std::string> status("Disconnected");
  FocusNode node("retry");
  ASSERT_TRUE(runApp(Column({
      Semantics({.liveRegion = true,
                 .child = ValueListenableBuilder<std::string>(
                     status, [](BuildContext&, const std::string& s) { return Text(s); })}),
      TextField({.key = Key("f"), .focusNode = &node, .label = "Server"}),
      ExcludeSemantics(Text("ornament")),
  })));
  w.show();
  AtkObject* root = gtk_widget_get_accessible(w.host.widget());
  AtkObject* live = findObject(root, ATK_ROLE_LABEL, "Disconnected");
  ASSERT_NE(live, nullptr);
  AtkAttributeSet* attrs = atk_object_get_attributes(live);
  // A missing attribute reads as an empty string through operator[], so the checks below fail
  // plainly.
  std::map<std::string, std::string> a;
  for (GSList* l = attrs; l; l = l->next) {
    auto* at = static_cast<AtkAttribute*>(l->data);
    a[at->name] = at->value;
  }
  atk_attribute_set_free(attrs);
  // The live region is set on the Semantics around the text, yet the attributes must be readable
  // on the label object that a screen reader gets the change from.
  EXPECT_EQ(a["live"], "polite");
  EXPECT_EQ(a["container-live"], "polite");
  EXPECT_EQ(findObject(root, ATK_ROLE_LABEL, "ornament"), nullptr);

  std::string inserted;
  bool renamed = false;
  // The text pointer belongs to the signal, so the callback copies it into the string.
  g_signal_connect(live, "text-insert",
                   G_CALLBACK(+[](AtkObject*, gint, gint, const char* t, gpointer d) {
                     *static_cast<std::string*>(d) = t;
                   }),
                   &inserted);
  g_signal_connect(
      live, "property-change::accessible-name",
      G_CALLBACK(+[](AtkObject*, gpointer, gpointer d) { *static_cast<bool*>(d) = true; }),
      &renamed);
  status.setValue("Connected");
  EXPECT_TRUE(runMainLoopUntil([&] { return !inserted.empty(); }, std::chrono::milliseconds(3000)));
  // The insertion carries the whole new text: the bare difference from "Disconnected" to
  // "Connected" would have been just "C".
  EXPECT_EQ(inserted, "Connected");
  // Checked without a wait of its own, so the rename must have been signalled by the time the
  // inserted text was seen.
  EXPECT_TRUE(renamed);
  // Read from the object found before the change: the label was updated in place, not replaced by
  // a new object.
  EXPECT_STREQ(atk_object_get_name(live), "Connected");

  AtkObject* field = findObject(root, ATK_ROLE_ENTRY, "Server");
  ASSERT_NE(field, nullptr);
  bool focused = false;
  // Stores the new value of the state, so losing the focus again would set it back to false.
  g_signal_connect(field, "state-change::focused",
                   G_CALLBACK(+[](AtkObject*, const char*, gboolean on, gpointer d) {
                     *static_cast<bool*>(d) = on;
                   }),
                   &focused);
  ASSERT_TRUE(atk_component_grab_focus(ATK_COMPONENT(field)));
  EXPECT_TRUE(runMainLoopUntil([&] { return focused; }, std::chrono::milliseconds(3000)));
  // Both sides must agree: the toolkit's own focus node and the state shown through ATK.
  EXPECT_TRUE(node.hasFocus());
  EXPECT_TRUE(hasState(field, ATK_STATE_FOCUSED));
  g_signal_handlers_disconnect_matched(live, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                       &inserted);
  g_signal_handlers_disconnect_matched(live, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &renamed);
  g_signal_handlers_disconnect_matched(field, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                       &focused);
}

// The drawing area holds the window's keys from the first frame; each Tab puts the focused state
// on exactly one object (the area's own goes) with a focus event, plain controls included. (The
// keys' way through GTK is the program test's: this display has no window manager to focus.)
TEST_F(Accessible, EachTabFocusesExactlyOneObjectWithAFocusEvent) {
  Window w;
  auto plain = [](const std::string& label) {
    return Semantics({.role = SemanticsRole::button,
                      .label = label,
                      .onPress = [] {},
                      .child = SizedBox(80, 40)});
  };
  ASSERT_TRUE(runApp(Column({plain("first"), plain("second")})));
  w.show();
  EXPECT_TRUE(gtk_widget_is_focus(w.host.widget()));
  AtkObject* root = gtk_widget_get_accessible(w.host.widget());
  std::map<std::string, int> events;
  std::vector<AtkObject*> nodes;
  for (const char* name : {"first", "second"}) {
    AtkObject* o = findObject(root, ATK_ROLE_PUSH_BUTTON, name);
    ASSERT_NE(o, nullptr) << name;
    nodes.push_back(o);
    // Counts focus gains by object name; the event for a loss arrives with in false and is
    // ignored.
    g_signal_connect(o, "focus-event", G_CALLBACK(+[](AtkObject* o, gboolean in, gpointer d) {
                       if (in)
                         ++(*static_cast<std::map<std::string, int>*>(d))[atk_object_get_name(o)];
                     }),
                     &events);
  }
  auto focusedNodes = [&] {
    std::vector<std::string> out;
    for (AtkObject* o : nodes)
      if (hasState(o, ATK_STATE_FOCUSED)) out.push_back(atk_object_get_name(o));
    return out;
  };
  // The third step expects "first" again: Tab on the last control wraps round to the first.
  for (const char* want : {"first", "second", "first"}) {
    // On the second visit "first" already has an event, so the wait is for a count above the
    // earlier one, not for any event at all.
    const int before = events[want];
    w.host.view().dispatchKey(KeyEvent{.key = "Tab"});
    EXPECT_TRUE(
        runMainLoopUntil([&] { return events[want] > before; }, std::chrono::milliseconds(3000)))
        << want;
    // Comparing the whole list catches a state left behind on the previous control as well as one
    // that never arrived.
    EXPECT_EQ(focusedNodes(), std::vector<std::string>{want});
    EXPECT_FALSE(hasState(root, ATK_STATE_FOCUSED));
  }
  for (AtkObject* o : nodes)
    g_signal_handlers_disconnect_matched(o, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &events);
}

TEST_F(Accessible, ObjectsOutlivingTheirHostAreDefunctAndAPendingPressIsDropped) {
  int presses = 0;
  // Declared outside the block, since the object has to be used after the window and its host are
  // gone.
  AtkObject* kept = nullptr;
  {
    auto w = std::make_unique<Window>();
    ASSERT_TRUE(
        runApp(Center(FilledButton({.label = "Connect", .onPressed = [&] { ++presses; }}))));
    w->show();
    AtkObject* root = gtk_widget_get_accessible(w->host.widget());
    AtkObject* button = findObject(root, ATK_ROLE_PUSH_BUTTON, "Connect");
    ASSERT_NE(button, nullptr);
    kept = ATK_OBJECT(g_object_ref(button));  // as an assistive technology holds it
    // Accepted while the host still lives, but merely queued: nothing between here and the end of
    // the block runs the main loop.
    ASSERT_TRUE(atk_action_do_action(ATK_ACTION(kept), 0));
    // The host goes before the main loop runs the press.
  }
  // The press waits in an idle of the loop: once the loop has nothing ready, it ran or was dropped.
  ASSERT_TRUE(runMainLoopUntil([] { return !g_main_context_pending(nullptr); }));
  EXPECT_EQ(presses, 0);
  EXPECT_TRUE(hasState(kept, ATK_STATE_DEFUNCT));
  // A defunct object still answers calls, but it refuses actions and focus.
  EXPECT_FALSE(atk_action_do_action(ATK_ACTION(kept), 0));
  EXPECT_FALSE(atk_component_grab_focus(ATK_COMPONENT(kept)));
  // No values are compared here; the step is that the call on an object without a host returns at
  // all.
  gint x = -1, y = -1, width = -1, height = -1;
  atk_component_get_extents(ATK_COMPONENT(kept), &x, &y, &width, &height, ATK_XY_SCREEN);
  // The name can still be read after the host is gone, while the object has no place in a parent
  // any more, hence the index -1.
  EXPECT_STREQ(atk_object_get_name(kept), "Connect");
  EXPECT_EQ(atk_object_get_index_in_parent(kept), -1);
  g_object_unref(kept);
}

}  // namespace
}  // namespace quelvo
