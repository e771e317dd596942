/*
 * Derives the places the keyboard can reach from the semantics tree, puts them in reading order
 * and moves the focus among them. focusStops collects the stops of the current scope and sorts
 * them; traverseFocusStops and moveFocusWithinGroup build that list afresh per call, locate the
 * focused stop in it and hand the chosen one to focusStop. markFocusStops makes the same controls
 * focusable through semantics, and focusRingRect tells where a highlight belongs.
 */
#include "widgets/focus_stops.h"

#include <algorithm>
#include <map>

#include "widgets/element.h"
#include "widgets/focus.h"
#include "widgets/inherited.h"
#include "widgets/render.h"
#include "widgets/root_view.h"
#include "widgets/scroll.h"
#include "widgets/scroll_notifications.h"
#include "widgets/semantics.h"

namespace quelvo {
namespace {

// A control a screen reader can reach (what the readability check names), enabled.
bool takesFocus(const SemanticsData& d) {
  // An unset enabled counts as enabled. Plain text is left out even when it carries a press
  // action.
  if (d.role == SemanticsRole::text || !d.enabled.value_or(true)) return false;
  return d.focusable || d.onPress || d.onFocus || d.role == SemanticsRole::textField;
}

bool inScrollView(const RenderBox* box) {
  // Starts at the parent, so a scroll view does not count as being inside itself.
  for (const Element* e = box && box->element ? box->element->parent() : nullptr; e;
       e = e->parent())
    if (scrollControllerOf(*e)) return true;
  return false;
}

// The direction of the locale around box (a page may set its own), else the window's.
bool rightToLeft(const RootView& view, const RenderBox* box) {
  for (const Element* e = box ? box->element : nullptr; e; e = e->parent())
    if (auto* l = e->widget().as<InheritedData<LocaleData>>())
      return l->data.direction == TextDirection::rtl;
  return view.locale().direction == TextDirection::rtl;
}

// The subtree Tab stays in: the last modal route painted (the one on top), else everything.
const SemanticsNode& scopeOf(const SemanticsNode& root) {
  // The result refers into root, which must outlive it.
  const SemanticsNode* scope = &root;
  for (const SemanticsNode* n : flattenSemantics(root))
    if (n->data.role == SemanticsRole::dialog) scope = n;
  return *scope;
}

// n itself is not considered, just its descendants. group is the id of the nearest list or tab
// list above a stop, 0 for none: in a tab list with id 5, the tabs get group 5, while the tab list
// itself would carry the group outside it.
void collectStops(const SemanticsNode& n, std::vector<FocusStop>& out, uint64_t group = 0) {
  for (const auto& c : n.children) {
    const auto& d = c.data;
    // A control scrolled out of its view is still a stop: taking the focus brings it in.
    if (takesFocus(d) && d.box && d.alive && (c.showing || inScrollView(d.box)))
      out.push_back({d.id, d.focusNode.get(), d.onPress, d.box, d.alive, c.rect, group});
    const bool groups = d.role == SemanticsRole::list || d.role == SemanticsRole::tabList;
    collectStops(c, out, groups ? d.id : group);
  }
}

// Reading order: lines from the top (an item whose middle lies within a line's height joins
// it), each from the start side.
template <class T, class RectOf>
void sortReading(std::vector<T>& items, RectOf rectOf, bool rtl) {
  std::stable_sort(items.begin(), items.end(),
                   [&](const T& a, const T& b) { return rectOf(a).y < rectOf(b).y; });
  // top stays that of the line's first item, while bottom grows. With items at 0–40, 10–30 and
  // 50–70, the second has its middle at 20 and joins the first line; the third, at 60, lies past
  // 40 and starts a new one.
  for (size_t i = 0; i < items.size();) {
    double top = rectOf(items[i]).y, bottom = rectOf(items[i]).bottom();
    size_t j = i + 1;
    for (; j < items.size(); ++j) {
      const double middle = rectOf(items[j]).center().y;
      if (middle >= bottom || middle <= top) break;
      bottom = std::max(bottom, rectOf(items[j]).bottom());
    }
    std::stable_sort(items.begin() + static_cast<long>(i), items.begin() + static_cast<long>(j),
                     [&](const T& a, const T& b) {
                       // From the right, right edges are compared, so items of different widths
                       // line up on the start side. Ties keep their order from the first sort.
                       return rtl ? rectOf(a).right() > rectOf(b).right()
                                  : rectOf(a).x < rectOf(b).x;
                     });
    i = j;
  }
}

// The outermost scroll view around a stop (null outside any) and where the stop lies in its
// content: scrolled-out rows keep their place in the order, and the view's stops stay together
// where the view itself stands.
struct Placed {
  FocusStop stop;
  const Element* view = nullptr;
  Rect content;
};

// stop.box must not be null; collectStops ensures that. The walk goes on to the root, so view ends
// as the outermost scroll view and nested offsets add up. At offset 300, a row scrolled out to y
// -50 gets content y 250, ahead of a visible one at y 100, which gets 400.
Placed place(FocusStop stop) {
  Placed p{std::move(stop), nullptr, {}};
  p.content = p.stop.rect;
  for (const Element* e = p.stop.box->element ? p.stop.box->element->parent() : nullptr; e;
       e = e->parent()) {
    const ScrollController* c = scrollControllerOf(*e);
    if (!c) continue;
    p.view = e;
    if (scrollAxisOf(*e) == Axis::vertical)
      p.content.y += c->offset();
    else
      p.content.x += c->offset();
  }
  return p;
}

// Sorts in two levels: a scroll view stands as a single item among the loose stops, then is
// replaced by its own stops in content order.
void sortVisually(std::vector<FocusStop>& stops, bool rtl) {
  // Keyed by address, so the map's own order means nothing; items decides where a view comes.
  std::map<const Element*, std::vector<Placed>> views;
  struct Item {
    Rect rect;
    const Element* view;
    std::optional<FocusStop> stop;
  };
  std::vector<Item> items;
  for (auto& s : stops) {
    Placed p = place(std::move(s));
    if (!p.view) {
      items.push_back({p.stop.rect, nullptr, std::move(p.stop)});
      continue;
    }
    auto& in = views[p.view];
    // The first stop met in a view adds the item for the whole view.
    if (in.empty()) {
      const RenderBox* box = p.view->renderObject();
      items.push_back({box ? box->globalRect() : p.stop.rect, p.view, std::nullopt});
    }
    in.push_back(std::move(p));
  }
  sortReading(
      items, [](const Item& i) { return i.rect; }, rtl);
  std::vector<FocusStop> out;
  for (auto& item : items) {
    if (item.stop) {
      out.push_back(std::move(*item.stop));
      continue;
    }
    auto& in = views[item.view];
    sortReading(
        in, [](const Placed& p) { return p.content; }, rtl);
    for (auto& p : in) out.push_back(std::move(p.stop));
  }
  stops = std::move(out);
}

bool holds(const FocusStop& stop, const FocusManager& focus) {
  // A nonzero id means a plain control has the focus, so the id alone decides.
  if (const uint64_t id = focus.focusedControl()) return id == stop.id;
  FocusNode* p = focus.primary();
  if (!p) return false;
  if (stop.node == p) return true;
  // A node inside the control (a field's own node under its semantics).
  const Element* at = stop.box && stop.alive ? stop.box->element : nullptr;
  for (const Element* e = p->element(); e && at; e = e->parent())
    if (e == at) return true;
  return false;
}

std::vector<FocusStop>::const_iterator focusedStop(const std::vector<FocusStop>& stops,
                                                   const FocusManager& focus) {
  return std::find_if(stops.begin(), stops.end(),
                      [&](const FocusStop& s) { return holds(s, focus); });
}

void focusStop(RootView& view, const FocusStop& stop) {
  if (stop.node)
    view.focus().focus(stop.node);
  else
    view.focus().focusControl(stop.id, stop.press, stop.box, stop.alive);
  // Must follow the focus change, since it records the node and id that are focused now.
  view.focus().markTraversed();
  // alive is tested after the focus change because listeners have run by then and may have removed
  // the control, leaving box dangling.
  if (stop.alive && stop.box->element) revealInScrollViews(*stop.box->element);
}

}  // namespace

std::vector<FocusStop> focusStops(RootView& view) {
  const SemanticsNode tree = collectSemantics(view);
  std::vector<FocusStop> stops;
  collectStops(scopeOf(tree), stops);
  // One direction serves the whole list: that of the first stop in tree order.
  sortVisually(stops, !stops.empty() && rightToLeft(view, stops.front().box));
  return stops;
}

bool traverseFocusStops(RootView& view, bool backwards) {
  const auto stops = focusStops(view);
  // Focus nodes that no control declares (a bare Focus) still walk in tree order.
  if (stops.empty()) return view.focus().next(backwards);
  const auto at = focusedStop(stops, view.focus());
  const size_t n = stops.size();
  size_t next = backwards ? n - 1 : 0;
  if (at != stops.end()) {
    const size_t i = static_cast<size_t>(at - stops.begin());
    // Wraps at both ends. With four stops, forward from 3 gives 0, and backward from 0 gives (0 +
    // 4 - 1) % 4 = 3; adding n first keeps the unsigned value from underflowing.
    next = backwards ? (i + n - 1) % n : (i + 1) % n;
  }
  focusStop(view, stops[next]);
  return true;
}

// Both arrow axes step through the sorted stops in either kind of group. At the group's end the
// answer is false and the focus stays, so unlike Tab it does not wrap. A key held with shift, ctrl
// or alt is left unhandled.
bool moveFocusWithinGroup(RootView& view, const KeyEvent& key) {
  const bool horizontal = key.key == "ArrowLeft" || key.key == "ArrowRight";
  int step = 0;
  if (key.key == "ArrowDown" || key.key == "ArrowRight") step = 1;
  if (key.key == "ArrowUp" || key.key == "ArrowLeft") step = -1;
  if (step == 0 || key.shift || key.ctrl || key.alt) return false;
  const auto stops = focusStops(view);
  const auto at = focusedStop(stops, view.focus());
  if (at == stops.end() || at->group == 0) return false;
  // Right to left, the stop on the left comes later in the order, so ArrowLeft becomes +1.
  if (horizontal && rightToLeft(view, at->box)) step = -step;
  const uint64_t group = at->group;
  for (auto it = at;;) {
    // Checked before stepping, since moving an iterator before begin() is undefined.
    if (step < 0 && it == stops.begin()) return false;
    it += step;
    if (it == stops.end()) return false;
    // Stops of other groups in between, such as those of a nested list, are passed over.
    if (it->group == group) {
      focusStop(view, *it);
      return true;
    }
  }
}

void markFocusStops(RootView& view, SemanticsNode& root) {
  FocusManager& focus = view.focus();
  const uint64_t focused = focus.focusedControl();
  std::function<void(SemanticsNode&)> mark = [&](SemanticsNode& n) {
    for (auto& c : n.children) {
      auto& d = c.data;
      // A control with its own onFocus keeps it.
      if (!d.onFocus && takesFocus(d) && d.box) {
        d.focusable = true;
        // Holds the manager by reference, so the semantics tree's callbacks must not be called
        // after the manager is gone. markTraversed is not called, so a control newly focused this
        // way gets no ring from it.
        d.onFocus = [&focus, id = d.id, press = d.onPress, box = d.box, alive = d.alive] {
          if (alive) focus.focusControl(id, press, box, alive);
        };
      }
      // While a plain control has the focus, its id overrides the focused flag on the nodes below
      // root; otherwise the flags stay as collected.
      if (focused) d.focused = d.id == focused;
      mark(c);
    }
  };
  mark(root);
}

std::optional<Rect> focusRingRect(RootView& view) {
  const FocusManager& focus = view.focus();
  if (!focus.highlightShown() || !focus.traversedHere() || view.media().tvMode) return std::nullopt;
  if (const RenderBox* box = focus.focusedControlBox()) return box->globalRect();
  const FocusNode* p = focus.primary();
  const RenderBox* box = p && p->element() ? p->element()->renderObject() : nullptr;
  if (!box) return std::nullopt;
  return box->globalRect();
}

}  // namespace quelvo
