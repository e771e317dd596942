/*
 * Shows the view's semantics tree to assistive technology as ATK objects under a drawing area. The
 * tree is first built when someone reads the area's children or calls refresh(); from then on
 * treeChanged() queues a refresh from the main loop. A refresh matches objects to nodes by id,
 * signals what changed and turns departed objects defunct. The area finds its bridge through
 * widget data, and each node through a raw pointer that is cleared when the node or the bridge
 * goes. Presses and focus requests are queued and run on freshly collected data.
 */
#include "gtk/accessible.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gtk/accessible_nodes.h"
#include "gtk/accessible_relations.h"
#include "widgets/root_view.h"
#include "widgets/semantics.h"

namespace quelvo {

// What one accessible object shows; owned by the object, updated by the bridge.
struct NodeState {
  // Also null once the node has left the tree: an outside reference may keep the object alive
  // longer than its place in it.
  AccessibilityBridge::Impl* bridge = nullptr;  // null once the bridge is gone
  SemanticsData data;
  Rect rect;
  bool showing = true;
  bool text = false;  // implements AtkText
  bool fresh = true;  // not yet shown to anyone
  AtkObject* parent = nullptr;
  // Borrowed pointers; the references are in the bridge's nodes map, so this list must be emptied
  // before those are dropped.
  std::vector<AtkObject*> children;
};

}  // namespace quelvo

extern "C" {

// The drawing area and its accessible.
typedef struct {
  GtkDrawingArea parent;
} QuelvoArea;
typedef struct {
  GtkDrawingAreaClass parent;
} QuelvoAreaClass;
typedef struct {
  GtkWidgetAccessible parent;
} QuelvoAreaAccessible;
typedef struct {
  GtkWidgetAccessibleClass parent;
} QuelvoAreaAccessibleClass;

// One semantics node, and its subclass with the text interface.
typedef struct {
  AtkObject parent;
  // Allocated in quelvo_node_init and deleted in node_finalize, so it is valid as long as the
  // object is.
  quelvo::NodeState* state;
} QuelvoNode;
typedef struct {
  AtkObjectClass parent;
} QuelvoNodeClass;
typedef struct {
  QuelvoNode parent;
} QuelvoTextNode;
typedef struct {
  QuelvoNodeClass parent;
} QuelvoTextNodeClass;

GType quelvo_area_get_type();
GType quelvo_area_accessible_get_type();
GType quelvo_node_get_type();
GType quelvo_text_node_get_type();
}

namespace quelvo {

struct AccessibilityBridge::Impl {
  GtkWidget* area;
  RootView& view;
  bool active = false;  // someone read the tree
  // Source id of the queued refresh, 0 when none is queued.
  guint idle = 0;
  // The view's semantics revision the objects show; a frame that left it needs no refresh.
  std::optional<uint64_t> shown;
  size_t refreshes = 0;
  std::map<uint64_t, AtkObject*> nodes;  // one reference each
  // Borrowed like NodeState::children: the objects directly under the area, in tree order.
  std::vector<AtkObject*> top;
  // A node holds the keyboard's focus: then the area itself reports none.
  bool nodeFocused = false;

  Impl(GtkWidget* a, RootView& v) : area(a), view(v) {}
  void refresh();
  AtkObject* rootObject() const { return gtk_widget_get_accessible(area); }
  const std::vector<AtkObject*>& childrenOf(AtkObject* parent) const;
  NodeState* find(uint64_t id) const;
  // Runs fn on the node's current data from the main loop, after a fresh look at the tree.
  void later(uint64_t id, bool focus);
};

namespace {

constexpr const char* kBridgeKey = "quelvo-accessibility";

// An unchecked cast: obj must be a QuelvoNode or a type whose instance begins with one, as
// QuelvoTextNode does.
NodeState* stateOf(gpointer obj) { return reinterpret_cast<QuelvoNode*>(obj)->state; }

}  // namespace
// Null for a defunct node, so its stale data and callbacks are not handed out.
const SemanticsData* nodeSemantics(gpointer n) {
  return stateOf(n)->bridge ? &stateOf(n)->data : nullptr;
}
namespace {

// Null when the accessible has lost its widget, or when the widget carries no bridge.
AccessibilityBridge::Impl* bridgeOfArea(AtkObject* accessible) {
  GtkWidget* w = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
  return w ? static_cast<AccessibilityBridge::Impl*>(g_object_get_data(G_OBJECT(w), kBridgeKey))
           : nullptr;
}

AtkRole atkRole(const SemanticsData& d) {
  switch (d.role) {
    case SemanticsRole::button:
      return ATK_ROLE_PUSH_BUTTON;
    case SemanticsRole::toggleButton:
    case SemanticsRole::switchButton:
      return ATK_ROLE_TOGGLE_BUTTON;
    case SemanticsRole::checkBox:
      return ATK_ROLE_CHECK_BOX;
    case SemanticsRole::radioButton:
      return ATK_ROLE_RADIO_BUTTON;
    case SemanticsRole::textField:
      return d.obscured ? ATK_ROLE_PASSWORD_TEXT : ATK_ROLE_ENTRY;
    case SemanticsRole::text:
      return ATK_ROLE_LABEL;
    case SemanticsRole::image:
      return ATK_ROLE_IMAGE;
    case SemanticsRole::list:
      return ATK_ROLE_LIST;
    case SemanticsRole::listItem:
      return ATK_ROLE_LIST_ITEM;
    case SemanticsRole::dialog:
      return ATK_ROLE_DIALOG;
    case SemanticsRole::page:
      return ATK_ROLE_PAGE;
    case SemanticsRole::header:
      return ATK_ROLE_HEADING;
    case SemanticsRole::link:
      return ATK_ROLE_LINK;
    case SemanticsRole::tabList:
      return ATK_ROLE_PAGE_TAB_LIST;
    case SemanticsRole::tab:
      return ATK_ROLE_PAGE_TAB;
    case SemanticsRole::group:
      return ATK_ROLE_GROUPING;
    case SemanticsRole::none:
      return d.live ? ATK_ROLE_LABEL : ATK_ROLE_PANEL;  // a live region reads as its text
  }
  return ATK_ROLE_PANEL;
}

bool hasText(const SemanticsData& d) {
  return d.role == SemanticsRole::text || d.role == SemanticsRole::textField || d.live;
}

std::string textOf(const SemanticsData& d) {
  // A field's text is its value; its label goes out as the accessible name instead.
  if (d.role == SemanticsRole::textField) return d.value.value_or("");
  return d.label;
}

// The states the bridge reports changes of.
const AtkStateType kTracked[] = {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_FOCUSED,
                                 ATK_STATE_CHECKED, ATK_STATE_SELECTED,  ATK_STATE_EXPANDED,
                                 ATK_STATE_SHOWING, ATK_STATE_EDITABLE};

// Derives the full ATK state list from the node's data. refresh() calls it before and after an
// update to find the differences. A showing, enabled check box with onPress and checked = false
// gives VISIBLE, SHOWING, ENABLED, SENSITIVE, FOCUSABLE and CHECKABLE, but not CHECKED.
std::vector<AtkStateType> statesOf(const NodeState& s) {
  const auto& d = s.data;
  std::vector<AtkStateType> out{ATK_STATE_VISIBLE};
  if (s.showing) out.push_back(ATK_STATE_SHOWING);
  // An unset enabled counts as enabled.
  if (d.enabled.value_or(true))
    out.push_back(ATK_STATE_ENABLED), out.push_back(ATK_STATE_SENSITIVE);
  // Something that can be pressed or focused is focusable even without the flag, except plain
  // text, which needs focusable set.
  bool control = d.onPress || d.onFocus || d.role == SemanticsRole::textField;
  if (d.focusable || (control && d.role != SemanticsRole::text)) out.push_back(ATK_STATE_FOCUSABLE);
  if (d.focused) out.push_back(ATK_STATE_FOCUSED);
  // Here and for selected and expanded below, unset means the node lacks the ability, while false
  // means it has the ability but is off.
  if (d.checked) {
    out.push_back(ATK_STATE_CHECKABLE);
    if (*d.checked) out.push_back(ATK_STATE_CHECKED);
  }
  if (d.selected) {
    out.push_back(ATK_STATE_SELECTABLE);
    if (*d.selected) out.push_back(ATK_STATE_SELECTED);
  }
  if (d.expanded) {
    out.push_back(ATK_STATE_EXPANDABLE);
    if (*d.expanded) out.push_back(ATK_STATE_EXPANDED);
  }
  if (d.role == SemanticsRole::textField) {
    if (d.enabled.value_or(true)) out.push_back(ATK_STATE_EDITABLE);
    out.push_back(d.multiline ? ATK_STATE_MULTI_LINE : ATK_STATE_SINGLE_LINE);
  }
  if (d.role == SemanticsRole::dialog) out.push_back(ATK_STATE_MODAL);
  return out;
}

bool hasState(const std::vector<AtkStateType>& v, AtkStateType t) {
  return std::find(v.begin(), v.end(), t) != v.end();
}

// Tells listeners which children parent lost and gained; a set each way, as a list may hold many.
void announceChildren(AtkObject* parent, const std::vector<AtkObject*>& old,
                      const std::vector<AtkObject*>& now) {
  if (old == now) return;
  const std::set<AtkObject*> was(old.begin(), old.end()), is(now.begin(), now.end());
  // Removals carry the index in the old list, additions the index in the new one. From {A, B, C}
  // to {A, C, D}, B is removed at 1 and D is added at 2.
  for (size_t i = 0; i < old.size(); ++i)
    if (!is.count(old[i]))
      g_signal_emit_by_name(parent, "children-changed::remove", static_cast<guint>(i), old[i]);
  for (size_t i = 0; i < now.size(); ++i)
    if (!was.count(now[i]))
      g_signal_emit_by_name(parent, "children-changed::add", static_cast<guint>(i), now[i]);
}

// Text helpers over UTF-8, offsets in characters.
gchar* substring(const std::string& s, gint start, gint end) {
  glong n = g_utf8_strlen(s.c_str(), -1);
  // A negative or too large end means the end of the text. It is settled first because it is the
  // upper bound for start. For "héllo" with 1 and -1, end becomes 5 and the copy is the 5 bytes of
  // "éllo".
  if (end < 0 || end > n) end = static_cast<gint>(n);
  start = std::clamp<gint>(start, 0, end);
  const gchar* a = g_utf8_offset_to_pointer(s.c_str(), start);
  const gchar* b = g_utf8_offset_to_pointer(s.c_str(), end);
  // The copy belongs to the caller, who frees it with g_free.
  return g_strndup(a, b - a);
}

}  // namespace

// The area's accessible: its children are the top nodes.
const std::vector<AtkObject*>& AccessibilityBridge::Impl::childrenOf(AtkObject* parent) const {
  static const std::vector<AtkObject*> none;
  // The area keeps its children in top, not in a NodeState, so it is told apart before the node
  // cast.
  if (parent == rootObject()) return top;
  if (parent && G_TYPE_CHECK_INSTANCE_TYPE(parent, quelvo_node_get_type()))
    return stateOf(parent)->children;
  return none;
}

NodeState* AccessibilityBridge::Impl::find(uint64_t id) const {
  auto it = nodes.find(id);
  return it == nodes.end() ? nullptr : stateOf(it->second);
}

// Defers the callback so that it does not run inside the ATK call that asked for it. It carries
// the id rather than a NodeState, because the refresh before the call may replace or drop the
// object.
void AccessibilityBridge::Impl::later(uint64_t id, bool focus) {
  struct Call {
    Impl* impl;
    uint64_t id;
    bool focus;
    GtkWidget* area;
  };
  // The area holds the bridge: a call after the bridge is gone finds no bridge on it.
  auto* call = new Call{this, id, focus, area};
  // Keeps the widget valid for the lookup in the callback, even if it is destroyed meanwhile; the
  // destroy notify below gives the reference back.
  g_object_ref(area);
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        auto* c = static_cast<Call*>(p);
        // The stored pointer is only compared here; it may be dangling until the match shows that
        // this bridge is still attached.
        if (g_object_get_data(G_OBJECT(c->area), kBridgeKey) == c->impl) {
          c->impl->refresh();
          if (NodeState* s = c->impl->find(c->id); s && s->data.alive) {
            // A copy, since the callback may cause a refresh that overwrites the node's data while
            // it runs.
            auto fn = c->focus ? s->data.onFocus : s->data.onPress;
            if (fn) fn();
          }
        }
        return G_SOURCE_REMOVE;
      },
      call,
      [](gpointer p) {
        // GLib runs this when the source goes away, whether or not the callback ever ran.
        auto* c = static_cast<Call*>(p);
        g_object_unref(c->area);
        delete c;
      });
}

void AccessibilityBridge::Impl::refresh() {
  // This refresh does the work of a queued one, so the queued one is cancelled.
  if (idle) g_source_remove(idle), idle = 0;
  ++refreshes;
  // Noted before the tree is collected: if the revision moves after this point, treeChanged() sees
  // a difference and queues another refresh.
  shown = view.semanticsRevision();
  SemanticsNode tree = collectSemantics(view);
  AtkObject* rootObj = rootObject();
  // Objects still in use move from nodes to next, so whatever remains in nodes after the build has
  // left the tree.
  std::map<uint64_t, AtkObject*> next;
  AtkObject* focusedNow = nullptr;
  AtkObject* gainedFocus = nullptr;

  // Builds (or updates) the objects of nodes under parent, answering them in order.
  std::function<std::vector<AtkObject*>(const std::vector<SemanticsNode>&, AtkObject*)> build =
      [&](const std::vector<SemanticsNode>& list, AtkObject* parent) {
        std::vector<AtkObject*> out;
        for (const auto& n : list) {
          if (next.count(n.data.id)) continue;  // an id seen twice keeps its first place
          bool text = hasText(n.data);
          GType type = !text               ? quelvo_node_get_type()
                       : n.data.onTextEdit ? editableTextNodeType()
                                           : quelvo_text_node_get_type();
          AtkObject* obj = nullptr;
          auto it = nodes.find(n.data.id);
          // A GObject cannot change its type. A node that gains or loses text or editing gets a
          // new object under the same id, and the old one stays in nodes to become defunct.
          if (it != nodes.end() && G_OBJECT_TYPE(it->second) == type) {
            obj = it->second;
            nodes.erase(it);
          } else {
            // The reference from g_object_new is the one the map holds.
            obj = ATK_OBJECT(g_object_new(type, nullptr));
            stateOf(obj)->bridge = this;
            stateOf(obj)->text = text;
          }
          // Entered before the children are built, so a descendant repeating this id is skipped
          // too.
          next[n.data.id] = obj;
          NodeState& s = *stateOf(obj);
          // The old states, text, label and role must be taken before s.data is overwritten; the
          // comparisons below rest on them.
          std::vector<AtkStateType> before = statesOf(s);
          std::string oldText = textOf(s.data);
          bool fresh = s.fresh;
          s.fresh = false;
          std::string oldLabel = s.data.label, oldDescription = s.data.description;
          // An invalid role never equals a real one, so a new object has its role set.
          AtkRole oldRole = fresh ? ATK_ROLE_INVALID : atkRole(s.data);
          s.data = n.data;
          s.rect = n.rect;
          s.showing = n.showing;
          if (s.parent != parent) {
            s.parent = parent;
            atk_object_set_parent(obj, parent);
          }
          if (atkRole(s.data) != oldRole) atk_object_set_role(obj, atkRole(s.data));
          if (fresh || s.data.label != oldLabel) atk_object_set_name(obj, s.data.label.c_str());
          if (fresh || s.data.description != oldDescription)
            atk_object_set_description(obj, s.data.description.c_str());
          if (s.data.focused) focusedNow = obj;
          if (fresh && s.data.focused) gainedFocus = obj;
          // A new object sends no state or text changes: listeners learn of it through its
          // parent's children-changed signal and read it then.
          if (!fresh) {
            std::vector<AtkStateType> after = statesOf(s);
            for (AtkStateType t : kTracked)
              if (hasState(before, t) != hasState(after, t))
                atk_object_notify_state_change(obj, t, hasState(after, t));
            if (s.data.focused && !hasState(before, ATK_STATE_FOCUSED)) gainedFocus = obj;
            std::string newText = textOf(s.data);
            if (s.text && newText != oldText) {
              // A change is told as the whole old text going and the whole new text coming, with
              // lengths in characters. From "abc" to "abcd" this sends a removal of 3 at 0, then
              // an insertion of 4 at 0. An empty side sends no signal.
              if (!oldText.empty())
                g_signal_emit_by_name(obj, "text-remove", 0,
                                      static_cast<gint>(g_utf8_strlen(oldText.c_str(), -1)),
                                      oldText.c_str());
              if (!newText.empty())
                g_signal_emit_by_name(obj, "text-insert", 0,
                                      static_cast<gint>(g_utf8_strlen(newText.c_str(), -1)),
                                      newText.c_str());
              g_signal_emit_by_name(obj, "visible-data-changed");
            }
          }
          std::vector<AtkObject*> kids = build(n.children, obj);
          std::vector<AtkObject*> old = std::move(s.children);
          // The new list is in place before it is announced, so a listener that reads the children
          // from its handler gets the new ones.
          s.children = kids;
          announceChildren(obj, old, kids);
          out.push_back(obj);
        }
        return out;
      };

  std::vector<AtkObject*> newTop = build(tree.children, rootObj);
  std::vector<AtkObject*> oldTop = std::move(top);
  top = newTop;
  announceChildren(rootObj, oldTop, newTop);

  // What left the tree is defunct.
  for (auto& [id, obj] : nodes) {
    NodeState* s = stateOf(obj);
    // Cleared before the notification, so that a listener asking for the states already gets
    // DEFUNCT.
    s->bridge = nullptr;
    // The children may be released in this same loop, and this object may outlive them in an
    // outside holder's hands.
    s->children.clear();
    atk_object_notify_state_change(obj, ATK_STATE_DEFUNCT, TRUE);
    // Drops only the map's reference; a client that still holds the object can go on calling it.
    g_object_unref(obj);
  }
  nodes = std::move(next);
  // Exactly one object reports the focus: the focused node, else the area while it has it.
  if ((focusedNow != nullptr) != nodeFocused) {
    // Set before the signal because area_ref_state_set() reads it. When a node takes the focus the
    // area reports FOCUSED off, and when no node has it any more the area reports it on, each only
    // while the widget has GTK's focus.
    nodeFocused = focusedNow != nullptr;
    if (gtk_widget_has_focus(area))
      atk_object_notify_state_change(rootObj, ATK_STATE_FOCUSED, !nodeFocused);
  }
  // Sent once, after the whole tree is updated, so a listener following the focus finds parents
  // and children in their final form.
  if (gainedFocus) {
    g_signal_emit_by_name(gainedFocus, "focus-event", TRUE);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    atk_focus_tracker_notify(gainedFocus);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  // Runs after the map is replaced, so relations are built from current objects only. The sources
  // point into each NodeState and hold no copy.
  updateRelations(nodes, [](AtkObject* obj) {
    NodeState* s = stateOf(obj);
    return RelationSource{&s->data, &s->children};
  });
}

AccessibilityBridge::AccessibilityBridge(GtkWidget* area, RootView& view)
    : impl_(std::make_unique<Impl>(area, view)) {
  // A plain pointer without a destroy notify: the widget does not own the bridge, and the
  // destructor has to clear the key.
  g_object_set_data(G_OBJECT(area), kBridgeKey, impl_.get());
}

// The widget must still be alive here, as its data is written to.
AccessibilityBridge::~AccessibilityBridge() {
  // The queued refresh holds a raw pointer to impl_ and must not outlive it.
  if (impl_->idle) g_source_remove(impl_->idle);
  // From here on calls queued by later() do nothing, and the area answers that it has no children.
  g_object_set_data(G_OBJECT(impl_->area), kBridgeKey, nullptr);
  for (auto& [id, obj] : impl_->nodes) {
    NodeState* s = stateOf(obj);
    s->bridge = nullptr;
    s->children.clear();
    atk_object_notify_state_change(obj, ATK_STATE_DEFUNCT, TRUE);
    g_object_unref(obj);
  }
}

void AccessibilityBridge::treeChanged() {
  // Does nothing while nobody has read the tree, when a refresh is already queued, or when the
  // objects show the current revision. Several changes before the main loop is idle thus cost one
  // refresh.
  if (!impl_->active || impl_->idle || impl_->shown == impl_->view.semanticsRevision()) return;
  impl_->idle = g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer p) -> gboolean {
        auto* impl = static_cast<Impl*>(p);
        // Zeroed first; otherwise refresh() would remove the source that is running now.
        impl->idle = 0;
        impl->refresh();
        return G_SOURCE_REMOVE;
      },
      impl_.get(), nullptr);
}

void AccessibilityBridge::refresh() {
  // Counts as a reader, so later tree changes are followed even if no client has asked for the
  // children.
  impl_->active = true;
  impl_->refresh();
}

AtkObject* AccessibilityBridge::root() const { return impl_->rootObject(); }

size_t AccessibilityBridge::refreshCount() const { return impl_->refreshes; }

// The pointer is borrowed: take a reference to keep it past the next refresh. An unknown id gives
// null.
AtkObject* AccessibilityBridge::objectFor(uint64_t id) const {
  auto it = impl_->nodes.find(id);
  return it == impl_->nodes.end() ? nullptr : it->second;
}

GtkWidget* newAccessibleDrawingArea() {
  return GTK_WIDGET(g_object_new(quelvo_area_get_type(), nullptr));
}

}  // namespace quelvo

using quelvo::NodeState;

extern "C" {

// The area's accessible: the top nodes are its children.

G_DEFINE_TYPE(QuelvoAreaAccessible, quelvo_area_accessible, GTK_TYPE_WIDGET_ACCESSIBLE)

static gint area_get_n_children(AtkObject* obj) {
  auto* b = quelvo::bridgeOfArea(obj);
  if (!b) return 0;
  // Set active before the refresh: its signals may make a listener read the children, which must
  // not start a second build inside the first.
  if (!b->active) b->active = true, b->refresh();
  return static_cast<gint>(b->top.size());
}

static AtkObject* area_ref_child(AtkObject* obj, gint i) {
  auto* b = quelvo::bridgeOfArea(obj);
  if (!b) return nullptr;
  if (!b->active) b->active = true, b->refresh();
  if (i < 0 || i >= static_cast<gint>(b->top.size())) return nullptr;
  // ATK's ref_child hands the caller a reference of its own.
  return ATK_OBJECT(g_object_ref(b->top[i]));
}

static AtkStateSet* area_ref_state_set(AtkObject* obj) {
  // GTK's own set has FOCUSED while the widget has the keyboard; it is taken out when a node
  // reports the focus instead.
  AtkStateSet* set = ATK_OBJECT_CLASS(quelvo_area_accessible_parent_class)->ref_state_set(obj);
  if (auto* b = quelvo::bridgeOfArea(obj); b && b->nodeFocused)
    atk_state_set_remove_state(set, ATK_STATE_FOCUSED);
  return set;
}

static void quelvo_area_accessible_class_init(QuelvoAreaAccessibleClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->ref_state_set = area_ref_state_set;
  atk->get_n_children = area_get_n_children;
  atk->ref_child = area_ref_child;
}
static void quelvo_area_accessible_init(QuelvoAreaAccessible*) {}

G_DEFINE_TYPE(QuelvoArea, quelvo_area, GTK_TYPE_DRAWING_AREA)
static void quelvo_area_class_init(QuelvoAreaClass* klass) {
  // Makes gtk_widget_get_accessible() create the accessible type above, whose methods look up the
  // bridge.
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), quelvo_area_accessible_get_type());
  gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), ATK_ROLE_DRAWING_AREA);
}
static void quelvo_area_init(QuelvoArea*) {}

// Nodes.

static void node_component_init(AtkComponentIface* iface);
static void node_action_init(AtkActionIface* iface);
static void node_text_init(AtkTextIface* iface);

// Every node has the component and action interfaces, but only the text subclass implements
// AtkText, so a client's interface check tells the two apart.
G_DEFINE_TYPE_WITH_CODE(QuelvoNode, quelvo_node, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, node_component_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, node_action_init))
G_DEFINE_TYPE_WITH_CODE(QuelvoTextNode, quelvo_text_node, quelvo_node_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, node_text_init))

static void node_finalize(GObject* obj) {
  delete quelvo::stateOf(obj);
  G_OBJECT_CLASS(quelvo_node_parent_class)->finalize(obj);
}

static gint node_get_n_children(AtkObject* obj) {
  return static_cast<gint>(quelvo::stateOf(obj)->children.size());
}

static AtkObject* node_ref_child(AtkObject* obj, gint i) {
  auto& kids = quelvo::stateOf(obj)->children;
  if (i < 0 || i >= static_cast<gint>(kids.size())) return nullptr;
  return ATK_OBJECT(g_object_ref(kids[i]));
}

static gint node_get_index_in_parent(AtkObject* obj) {
  NodeState* s = quelvo::stateOf(obj);
  // A defunct node has no place among siblings. The list is searched on each call, so the index
  // follows the latest refresh.
  if (!s->bridge || !s->parent) return -1;
  const auto& siblings = s->bridge->childrenOf(s->parent);
  auto it = std::find(siblings.begin(), siblings.end(), obj);
  return it == siblings.end() ? -1 : static_cast<gint>(it - siblings.begin());
}

static AtkStateSet* node_ref_state_set(AtkObject* obj) {
  AtkStateSet* set = atk_state_set_new();
  NodeState* s = quelvo::stateOf(obj);
  // The data kept from before the node left no longer describes anything, so DEFUNCT is the only
  // state given.
  if (!s->bridge) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  for (AtkStateType t : quelvo::statesOf(*s)) atk_state_set_add_state(set, t);
  return set;
}

static AtkAttributeSet* node_get_attributes(AtkObject* obj) {
  NodeState* s = quelvo::stateOf(obj);
  AtkAttributeSet* set = nullptr;
  auto add = [&](const char* name, const char* value) {
    // The list and its strings go to the caller, who frees them; the strings are copied because
    // some values come from temporaries.
    auto* a = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
    a->name = g_strdup(name);
    a->value = g_strdup(value);
    set = g_slist_append(set, a);
  };
  // With setSize 500 and positionInSet 41 this gives posinset=41 and setsize=500; a setSize of 0
  // means the node is in no counted set.
  if (s->data.setSize > 0) {
    // A long list builds only the rows in view; these tell where a row stands among all of them.
    add("posinset", std::to_string(s->data.positionInSet).c_str());
    add("setsize", std::to_string(s->data.setSize).c_str());
  }
  if (s->data.live) {
    add("live", "polite");
    add("container-live", "polite");
    add("atomic", "true");
  }
  return set;
}

static void quelvo_node_class_init(QuelvoNodeClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = node_finalize;
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_n_children = node_get_n_children;
  atk->ref_child = node_ref_child;
  atk->get_index_in_parent = node_get_index_in_parent;
  atk->ref_state_set = node_ref_state_set;
  atk->get_attributes = node_get_attributes;
}
static void quelvo_node_init(QuelvoNode* self) { self->state = new NodeState(); }

static void quelvo_text_node_class_init(QuelvoTextNodeClass*) {}
static void quelvo_text_node_init(QuelvoTextNode*) {}

// Component: extents from the laid-out rectangle.

static void node_get_extents(AtkComponent* c, gint* x, gint* y, gint* w, gint* h,
                             AtkCoordType coords) {
  NodeState* s = quelvo::stateOf(c);
  // The rectangle is relative to the area. With the node at (10, 5), the area at (0, 40) in its
  // window and the window at (300, 200), the answer is (10, 45) for window and (310, 245) for
  // screen coordinates. A defunct node answers its last rectangle without an offset.
  quelvo::Rect r = s->rect;
  double ox = 0, oy = 0;
  if (s->bridge) {
    GtkWidget* area = s->bridge->area;
    if (coords == ATK_XY_PARENT) {
      // Under another node, the parent's origin is subtracted: x 120 in a parent at 100 gives 20.
      // Directly under the area the rectangle is already relative to the parent.
      if (s->parent && G_TYPE_CHECK_INSTANCE_TYPE(s->parent, quelvo_node_get_type()))
        ox = -quelvo::stateOf(s->parent)->rect.x, oy = -quelvo::stateOf(s->parent)->rect.y;
    } else {
      GtkWidget* top = gtk_widget_get_toplevel(area);
      int wx = 0, wy = 0;
      if (gtk_widget_translate_coordinates(area, top, 0, 0, &wx, &wy)) ox = wx, oy = wy;
      if (coords == ATK_XY_SCREEN) {
        if (GdkWindow* win = gtk_widget_get_window(top)) {
          int sx = 0, sy = 0;
          gdk_window_get_origin(win, &sx, &sy);
          ox += sx, oy += sy;
        }
      }
    }
  }
  // A caller may pass null for the values it does not want.
  if (x) *x = static_cast<gint>(std::lround(r.x + ox));
  if (y) *y = static_cast<gint>(std::lround(r.y + oy));
  if (w) *w = static_cast<gint>(std::lround(r.width));
  if (h) *h = static_cast<gint>(std::lround(r.height));
}

static gboolean node_grab_focus(AtkComponent* c) {
  NodeState* s = quelvo::stateOf(c);
  if (!s->bridge || !s->data.onFocus) return FALSE;
  // TRUE tells only that the request was queued; the focus moves later, if the node is still
  // there.
  s->bridge->later(s->data.id, true);
  return TRUE;
}

static void node_component_init(AtkComponentIface* iface) {
  iface->get_extents = node_get_extents;
  iface->grab_focus = node_grab_focus;
}

// Action: press.

static gint node_get_n_actions(AtkAction* a) {
  NodeState* s = quelvo::stateOf(a);
  // A disabled control offers no action, in step with the check in node_do_action().
  return s->data.onPress && s->data.enabled.value_or(true) ? 1 : 0;
}

static gboolean node_do_action(AtkAction* a, gint i) {
  NodeState* s = quelvo::stateOf(a);
  // Checked again because a client may call without asking for the count, or after the node became
  // defunct.
  if (i != 0 || !s->bridge || !s->data.onPress || !s->data.enabled.value_or(true)) return FALSE;
  s->bridge->later(s->data.id, false);
  return TRUE;
}

static const gchar* node_action_name(AtkAction*, gint i) { return i == 0 ? "press" : nullptr; }
static const gchar* node_action_localized_name(AtkAction*, gint i) {
  return i == 0 ? "Press" : nullptr;
}
static const gchar* node_action_description(AtkAction*, gint i) {
  return i == 0 ? "Presses the control" : nullptr;
}

static void node_action_init(AtkActionIface* iface) {
  iface->get_n_actions = node_get_n_actions;
  iface->do_action = node_do_action;
  iface->get_name = node_action_name;
  iface->get_localized_name = node_action_localized_name;
  iface->get_description = node_action_description;
}

// Text: the text of a text node or live region, a field's shown text.

static gchar* node_get_text(AtkText* t, gint start, gint end) {
  return quelvo::substring(quelvo::textOf(quelvo::stateOf(t)->data), start, end);
}

static gint node_get_character_count(AtkText* t) {
  return static_cast<gint>(g_utf8_strlen(quelvo::textOf(quelvo::stateOf(t)->data).c_str(), -1));
}

static gint node_get_caret_offset(AtkText* t) {
  const auto& d = quelvo::stateOf(t)->data;
  // Only a field has a caret; -1 says there is none.
  return d.role == quelvo::SemanticsRole::textField ? static_cast<gint>(d.caret) : -1;
}

static gunichar node_get_character_at_offset(AtkText* t, gint offset) {
  std::string s = quelvo::textOf(quelvo::stateOf(t)->data);
  // Offsets count characters, and one at or past the end gives 0 instead of reading beyond the
  // string.
  if (offset < 0 || offset >= g_utf8_strlen(s.c_str(), -1)) return 0;
  return g_utf8_get_char(g_utf8_offset_to_pointer(s.c_str(), offset));
}

static gchar* node_get_string_at_offset(AtkText* t, gint offset, AtkTextGranularity granularity,
                                        gint* start, gint* end) {
  std::string s = quelvo::textOf(quelvo::stateOf(t)->data);
  gint n = static_cast<gint>(g_utf8_strlen(s.c_str(), -1));
  gint a = 0, b = n;
  // Only CHAR narrows the range; any other granularity gets the whole text. In "abc", offset 1
  // gives "b" with range 1 to 2, and offset 3 gives an empty string with range 3 to 3.
  if (granularity == ATK_TEXT_GRANULARITY_CHAR)
    a = std::clamp(offset, 0, n), b = std::min(a + 1, n);
  if (start) *start = a;
  if (end) *end = b;
  return quelvo::substring(s, a, b);
}

static void node_text_init(AtkTextIface* iface) {
  iface->get_text = node_get_text;
  iface->get_character_count = node_get_character_count;
  iface->get_caret_offset = node_get_caret_offset;
  iface->get_character_at_offset = node_get_character_at_offset;
  iface->get_string_at_offset = node_get_string_at_offset;
}

}  // extern "C"
