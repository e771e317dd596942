// A row that is its own switch, read in-process through ATK: the toggle is named and described by
// the row's texts and points at them (labelled-by, described-by; label-for and description-for
// back), and a named group holds its own buttons.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "foundation/scheduler.h"
#include "gtk/render_host.h"
#include "widgets/control_row.h"
#include "widgets/fonts.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

// Visits the descendants of o, parents before their children; o itself is not passed to fn. The
// reference to a child is held until its whole subtree is done, so fn may use the object freely
// but must take its own reference to own it longer.
void walkRelationsTree(AtkObject* o, const std::function<void(AtkObject*)>& fn) {
  for (int i = 0, n = atk_object_get_n_accessible_children(o); i < n; ++i) {
    AtkObject* c = atk_object_ref_accessible_child(o, i);
    fn(c);
    walkRelationsTree(c, fn);
    g_object_unref(c);
  }
}

// The walk has no early exit, so the test of found is what keeps the first match from being
// overwritten by a later one. The result is borrowed: the walk has already dropped its reference.
AtkObject* findRelationsObject(AtkObject* root, AtkRole role, const std::string& name) {
  AtkObject* found = nullptr;
  walkRelationsTree(root, [&](AtkObject* o) {
    const char* n = atk_object_get_name(o);
    if (!found && atk_object_get_role(o) == role && n && name == n) found = o;
  });
  return found;
}

// The one target of obj's relation of type, or null.
AtkObject* target(AtkObject* obj, AtkRelationType type) {
  AtkRelationSet* set = atk_object_ref_relation_set(obj);
  AtkRelation* r = atk_relation_set_get_relation_by_type(set, type);
  AtkObject* t = nullptr;
  if (r) {
    GPtrArray* targets = atk_relation_get_target(r);
    // With two or more targets the result is null as well, so the checks below also prove that the
    // relation points at nothing else.
    if (targets->len == 1) t = ATK_OBJECT(g_ptr_array_index(targets, 0));
  }
  // The set belongs to this function, the target does not: t is returned without a reference of
  // its own.
  g_object_unref(set);
  return t;
}

TEST(AccessibleRelations, ARowSwitchPointsAtItsTextsAndAGroupHoldsItsButtons) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  ASSERT_TRUE(registerFonts());
  RenderHost host;
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 400, 720);
  gtk_widget_set_size_request(host.widget(), 400, 720);
  gtk_container_add(GTK_CONTAINER(win), host.widget());
  bool first = false;
  host.setFirstLayoutCallback([&] { first = true; });
  ASSERT_TRUE(runApp(Column({
      ControlRow({.title = "IPv6",
                  .subtitle = "Reach sites over IPv6",
                  .checked = true,
                  .onToggle = [] {},
                  .child = Row({Expanded(Column({Text("IPv6"), Text("Reach sites over IPv6")})),
                                Switch({.value = true, .onChanged = [](bool) {}})})}),
      Semantics(
          {.role = SemanticsRole::group,
           .label = "Rule 2, Streaming",
           .child = IconButton({.icon = Icons::close, .onPressed = [] {}, .tooltip = "Delete"})}),
  })));
  gtk_widget_show_all(win);
  ASSERT_TRUE(runMainLoopUntil([&] { return first && gtk_widget_get_mapped(win); }));
  AtkObject* root = gtk_widget_get_accessible(host.widget());
  ASSERT_GT(atk_object_get_n_accessible_children(root), 0);

  // The Switch is given no label of its own; the name searched for is the row's title, and the
  // description checked next is its subtitle.
  AtkObject* sw = findRelationsObject(root, ATK_ROLE_TOGGLE_BUTTON, "IPv6");
  ASSERT_NE(sw, nullptr);
  EXPECT_STREQ(atk_object_get_description(sw), "Reach sites over IPv6");
  AtkObject* label = target(sw, ATK_RELATION_LABELLED_BY);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(atk_object_get_role(label), ATK_ROLE_LABEL);
  EXPECT_STREQ(atk_object_get_name(label), "IPv6");
  // Compared as pointers: the way back must end at the very object the search found, not at
  // another one with the same name.
  EXPECT_EQ(target(label, ATK_RELATION_LABEL_FOR), sw);
  AtkObject* description = target(sw, ATK_RELATION_DESCRIBED_BY);
  ASSERT_NE(description, nullptr);
  EXPECT_STREQ(atk_object_get_name(description), "Reach sites over IPv6");
  EXPECT_EQ(target(description, ATK_RELATION_DESCRIPTION_FOR), sw);

  AtkObject* group = findRelationsObject(root, ATK_ROLE_GROUPING, "Rule 2, Streaming");
  ASSERT_NE(group, nullptr);
  // The search starts at the group, so a "Delete" button elsewhere in the window would not count.
  // The parent check below then requires the button to be a direct child, with no object in
  // between.
  AtkObject* remove = findRelationsObject(group, ATK_ROLE_PUSH_BUTTON, "Delete");
  ASSERT_NE(remove, nullptr);
  EXPECT_EQ(atk_object_get_parent(remove), group);
  gtk_widget_destroy(win);
}

}  // namespace
}  // namespace quelvo
