#include "widgets/repaint_boundary.h"

#include <algorithm>

#include "widgets/canvas.h"
#include "widgets/render.h"
#include "widgets/semantics.h"

namespace quelvo {
namespace {

size_t g_liveBoundaries = 0;
// The layout pass running now (0: none; a whole tree's or a few boundaries'), and the last one
// handed out.
uint64_t g_boundaryLayoutPass = 0;
uint64_t g_boundaryLayoutPasses = 0;

class RenderRepaintBoundary : public RenderBox {
 public:
  RenderRepaintBoundary() { ++g_liveBoundaries; }
  ~RenderRepaintBoundary() override { --g_liveBoundaries; }
  void markDirty() { dirty_ = true; }
  // Where the content was last kept, and the layout it was kept at; nullopt when it was painted
  // through (a transformed canvas), so its rectangle is unknown.
  std::optional<Rect> keptAt;
  Rect laidOutAt;
  // The last pass that laid this boundary out, and how often it did: a parent that measured it
  // first (its natural height, say) may depend on more than its final size.
  uint64_t pass = 0;
  int layoutsInPass = 0;

  void paint(Canvas& canvas) override {
    auto at = canvas.drawCached(size, dirty_, cache_, [this](Canvas& c) { paintChildren(c); });
    // Canvases without pixels (recordings, the semantics walk) leave the surface as it is.
    if (!at) return;
    dirty_ = false;
    keptAt = at;
    laidOutAt = globalRect();
  }

 protected:
  Size performLayout(const Constraints& c) override {
    if (g_boundaryLayoutPass != 0) {
      if (pass != g_boundaryLayoutPass) pass = g_boundaryLayoutPass, layoutsInPass = 0;
      ++layoutsInPass;
    }
    if (auto* ch = onlyChild()) {
      ch->offset = {};
      return ch->layout(c);
    }
    return c.smallest();
  }

 private:
  bool dirty_ = true;
  std::unique_ptr<CanvasCache> cache_;
};

Rect unite(Rect a, Rect b) {
  double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  return {x0, y0, std::max(a.right(), b.right()) - x0, std::max(a.bottom(), b.bottom()) - y0};
}

// box's paintExtent from its children's.
void uniteExtents(RenderBox& box) {
  Rect extent = Rect::fromOffsetSize({}, box.size);
  for (auto* ch : box.children) extent = unite(extent, ch->paintExtent.shift(ch->offset));
  box.paintExtent = extent;
}

// Fills paintExtent from the leaves up.
void measureExtents(RenderBox& box) {
  for (auto* ch : box.children) measureExtents(*ch);
  uniteExtents(box);
}

// Whether anything in box's subtree may show in the semantics: a Semantics widget, a text, a
// labelled image or anything taking gestures (tappable areas read as buttons, scrolls as lists).
bool declaresSemantics(const RenderBox& box) {
  if (box.element && dynamic_cast<const SemanticsWidget*>(box.element->widget().get())) return true;
  if (!box.debugText().empty() || !box.debugLabel().empty()) return true;
  if (const_cast<RenderBox&>(box).gestures()) return true;
  return std::any_of(box.children.begin(), box.children.end(),
                     [](const RenderBox* c) { return declaresSemantics(*c); });
}

bool dirtyHas(const std::vector<std::pair<RenderBox*, Alive>>& dirty, const RenderBox* box) {
  return std::any_of(dirty.begin(), dirty.end(), [box](const auto& d) { return d.first == box; });
}

}  // namespace

std::unique_ptr<RenderBox> RepaintBoundaryWidget::createRender() const {
  return std::make_unique<RenderRepaintBoundary>();
}

void RepaintBoundaryWidget::updateRender(RenderBox& r) const {
  // A new widget from the parent may change anything below.
  static_cast<RenderRepaintBoundary&>(r).markDirty();
}

Widget RepaintBoundary(Widget child, Key key) {
  auto w = std::make_shared<RepaintBoundaryWidget>();
  w->key = std::move(key);
  w->child = std::move(child);
  return w;
}

void DamageTracker::noteRebuild(const Element& e) {
  // Most trees have no boundary: no walk up then.
  if (full_ || g_liveBoundaries == 0) {
    full_ = true;
    if (g_liveBoundaries == 0) return;
  }
  bool inside = false;
  for (const Element* p = e.boundary(); p; p = p->parent() ? p->parent()->boundary() : nullptr) {
    inside = true;
    // Nested boundaries: the content of every one around the change is stale.
    auto* box = static_cast<RenderRepaintBoundary*>(p->renderObject());
    // Noted already by an earlier rebuild of this frame, and so are the ones around it.
    if (dirtyHas(dirty_, box)) break;
    box->markDirty();
    dirty_.push_back({box, box->alive()});
  }
  if (!inside) full_ = true;
}

bool DamageTracker::layoutBoundariesOnly() {
  if (full_ || lastFullPass_ == 0) return false;
  // Nothing rebuilt and nothing else changed: the layout stands.
  if (dirty_.empty()) return true;
  std::vector<RenderRepaintBoundary*> outermost;
  for (auto& [box, alive] : dirty_) {
    if (!alive) return false;
    auto* b = static_cast<RenderRepaintBoundary*>(box);
    // Inside another dirty boundary: laid out with it.
    bool nested = false;
    for (const RenderBox* p = b->parent; p && !nested; p = p->parent) nested = dirtyHas(dirty_, p);
    if (nested || std::find(outermost.begin(), outermost.end(), b) != outermost.end()) continue;
    // Laid out once by the last whole-tree pass, or by a later pass of its own.
    if (b->pass < lastFullPass_ || b->layoutsInPass != 1 || !b->element) return false;
    outermost.push_back(b);
  }
  bool same = true;
  g_boundaryLayoutPass = ++g_boundaryLayoutPasses;
  for (auto* b : outermost) {
    if (!same) break;
    const Size before = b->size;
    syncRenderTree(*b->element);
    b->layout(b->constraints);
    same = b->size == before;
  }
  g_boundaryLayoutPass = 0;
  return same;
}

void DamageTracker::layoutAll(Element& root, Size size) {
  syncRenderTree(root);
  RenderBox* r = root.renderObject();
  if (!r) return;
  r->parent = nullptr;
  r->offset = {};
  g_boundaryLayoutPass = lastFullPass_ = ++g_boundaryLayoutPasses;
  r->layout(Constraints::tight(size));
  g_boundaryLayoutPass = 0;
  extentsValid_ = false;
}

FrameDamage DamageTracker::finish(RenderBox* root) {
  FrameDamage d;
  d.full = full_;
  for (auto& [box, alive] : dirty_) {
    if (!alive) {
      d.full = true;
      continue;
    }
    auto* b = static_cast<RenderRepaintBoundary*>(box);
    // Moved, resized or never kept: its old and new places are unknown to the host.
    if (!b->keptAt || !(b->laidOutAt == b->globalRect())) {
      d.full = true;
      continue;
    }
    d.rects.push_back(*b->keptAt);
  }
  if (d.full) d.rects.clear();
  // A boundary-only frame changed what assistive tools see only if a rebuilt boundary holds
  // something that declares semantics (a painter alone declares none).
  semanticsChanged_ = d.full || std::any_of(dirty_.begin(), dirty_.end(), [](const auto& b) {
                        return declaresSemantics(*b.first);
                      });
  if (d.full) extentsValid_ = false;
  if (!d.full && root) {
    if (!extentsValid_) {
      measureExtents(*root);
    } else {
      // Only the dirty boundaries' subtrees changed: them, then the boxes above them.
      for (auto& [box, alive] : dirty_) {
        const Rect was = box->paintExtent;
        measureExtents(*box);
        // A box whose extent stayed leaves every box above it as it was.
        bool moved = !(box->paintExtent == was);
        for (RenderBox* p = box->parent; p && moved; p = p->parent) {
          const Rect before = p->paintExtent;
          uniteExtents(*p);
          moved = !(p->paintExtent == before);
        }
      }
    }
    extentsValid_ = true;
  }
  full_ = false;
  dirty_.clear();
  return d;
}

}  // namespace quelvo
