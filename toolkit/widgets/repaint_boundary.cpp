#include "widgets/repaint_boundary.h"

#include <typeinfo>

#include "widgets/canvas.h"
#include "widgets/render.h"

namespace quelvo {
namespace {

size_t g_liveBoundaries = 0;

class RenderRepaintBoundary : public RenderBox {
 public:
  RenderRepaintBoundary() { ++g_liveBoundaries; }
  ~RenderRepaintBoundary() override { --g_liveBoundaries; }
  void markDirty() { dirty_ = true; }
  // Where the content was last kept, and the layout it was kept at; nullopt when it was painted
  // through (a transformed canvas), so its rectangle is unknown.
  std::optional<Rect> keptAt;
  Rect laidOutAt;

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

// Fills paintExtent from the leaves up.
void measureExtents(RenderBox& box) {
  Rect extent = Rect::fromOffsetSize({}, box.size);
  for (auto* ch : box.children) {
    measureExtents(*ch);
    extent = unite(extent, ch->paintExtent.shift(ch->offset));
  }
  box.paintExtent = extent;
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
  for (const Element* p = &e; p; p = p->parent()) {
    if (typeid(*p->widget()) != typeid(RepaintBoundaryWidget)) continue;
    // Nested boundaries: the content of every one around the change is stale.
    auto* box = static_cast<RenderRepaintBoundary*>(p->renderObject());
    box->markDirty();
    dirty_.push_back({box, box->alive()});
    inside = true;
  }
  if (!inside) full_ = true;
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
  if (!d.full && root) measureExtents(*root);
  full_ = false;
  dirty_.clear();
  return d;
}

}  // namespace quelvo
