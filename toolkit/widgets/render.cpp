/*
 * Runs layout, painting and hit testing down the tree of boxes. Layout has to come first: it
 * stores the sizes and child offsets that painting and hit testing use to move between parent and
 * child coordinates. Subclasses supply their own measuring through performLayout, while layout
 * does the clamping and counting around it.
 */
#include "widgets/render.h"

#include "widgets/canvas.h"

namespace quelvo {
namespace {
size_t g_painted = 0;
size_t g_renderLaidOut = 0;
}  // namespace

size_t paintedBoxes() { return g_painted; }
size_t laidOutBoxes() { return g_renderLaidOut; }

const char* pointerKindName(PointerKind kind) {
  switch (kind) {
    case PointerKind::mouse:
      return "mouse";
    case PointerKind::touch:
      return "touch";
    case PointerKind::pen:
      return "pen";
    case PointerKind::unknown:
      return "unknown";
  }
  return "unknown";
}

Size RenderBox::layout(const Constraints& c) {
  ++g_renderLaidOut;
  // Kept so that a repaint boundary can later be laid out alone under the same constraints.
  constraints = c;
  size = c.constrain(performLayout(c));
  return size;
}

Size RenderBox::performLayout(const Constraints& c) {
  // Default: children stacked at the origin, sized as the largest of them.
  Size s = c.smallest();
  for (auto* ch : children) {
    Size cs = ch->layout(c);
    ch->offset = {};
    s.width = std::max(s.width, cs.width);
    s.height = std::max(s.height, cs.height);
  }
  return s;
}

void RenderBox::paint(Canvas& canvas) { paintChildren(canvas); }

void RenderBox::paintChildren(Canvas& canvas) {
  for (auto* ch : children) paintChild(canvas, *ch);
}

void RenderBox::paintChild(Canvas& canvas, RenderBox& child) {
  if (canvas.quickReject(child.paintExtent.shift(child.offset))) return;
  ++g_painted;
  canvas.save();
  canvas.translate(child.offset.x, child.offset.y);
  child.paint(canvas);
  canvas.restore();
}

bool RenderBox::hitTest(std::vector<RenderBox*>& path, Offset local) {
  if (!Rect::fromOffsetSize({}, size).contains(local)) return false;
  bool hit = false;
  // Later children are painted over earlier ones, so the topmost is asked first and the first hit
  // ends the search.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if ((*it)->hitTest(path, local - (*it)->offset)) {
      hit = true;
      break;
    }
  }
  // A hit child also puts this box on the path, behind its descendants.
  if (hit || hitSelf(local) || gestures()) {
    path.push_back(this);
    return true;
  }
  return false;
}

Offset RenderBox::globalOffset() const {
  Offset o;
  for (const RenderBox* r = this; r; r = r->parent) o = o + r->offset;
  return o;
}

}  // namespace quelvo
