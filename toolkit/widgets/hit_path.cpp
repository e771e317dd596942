/*
 * Answers what lies under a point by walking a freshly collected semantics tree and turning each
 * node on the path into an entry. Long presses come from a separate render hit test and are
 * matched to the nodes by rectangle. The last press and the focused element reuse the same walk
 * with their own point.
 */
#include "widgets/hit_path.h"

#include "widgets/element.h"
#include "widgets/focus.h"
#include "widgets/render.h"
#include "widgets/root_view.h"

namespace quelvo {
namespace {

// Children are tried last to first, and recursing before the push puts the innermost node first.
// The node passed in is not added itself.
void collect(const SemanticsNode& n, Offset at, std::vector<const SemanticsNode*>& out) {
  for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) {
    if (!it->rect.contains(at)) continue;
    collect(*it, at, out);
    out.push_back(&*it);
    return;  // the topmost child that contains the point, as a hit test picks
  }
}

// Rectangles that only share an edge do not overlap.
bool overlaps(Rect a, Rect b) {
  return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

}  // namespace

std::vector<HitPathEntry> hitPathAt(RootView& view, Offset at) {
  // Long presses are no semantics action: the render hit path tells which areas take one.
  std::vector<RenderBox*> boxes;
  if (auto* r = view.hitTestRoot()) r->hitTest(boxes, at);
  std::vector<Rect> longPresses;
  for (auto* b : boxes)
    if (auto* g = b->gestures(); g && g->onLongPress) longPresses.push_back(b->globalRect());

  // nodes points into this tree, so it must stay alive and unchanged until the entries are built.
  SemanticsNode root = collectSemantics(view);
  std::vector<const SemanticsNode*> nodes;
  collect(root, at, nodes);
  std::vector<HitPathEntry> out;
  for (const auto* n : nodes) {
    const auto& d = n->data;
    HitPathEntry e{d.role, d.label, d.checked};
    e.tap = static_cast<bool>(d.onPress);
    e.textEditing = d.role == SemanticsRole::textField;
    e.focused = d.focused;
    e.bareTapArea = d.implicit && !d.enabled.has_value();
    e.rect = n->rect;
    for (Rect r : longPresses) e.longPress = e.longPress || overlaps(r, n->rect);
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<HitPathEntry> hitPathAtLastPointerDown(RootView& view) {
  auto at = view.lastPointerDown();
  return at ? hitPathAt(view, *at) : std::vector<HitPathEntry>{};
}

std::vector<HitPathEntry> focusedRenderChain(RootView& view) {
  FocusNode* node = view.focus().primary();
  if (!node || !node->element()) return {};
  return hitPathAt(view, node->element()->globalRect().center());
}

}  // namespace quelvo
