/*
 * Puts a render box around a child that reports pointer events without claiming the hit.
 * ListenerWidget creates the box and copies its callbacks into the box's gesture handlers on each
 * update, and hit testing adds the box to the path those events follow.
 */
#include "widgets/listener.h"

namespace quelvo {
namespace {

class RenderListener : public RenderBox {
 public:
  ListenerOptions o;
  GestureHandlers handlers;
  GestureHandlers* gestures() override { return &handlers; }

  // On the path wherever it covers the point, but a miss to its parent unless a child was hit,
  // so the siblings beneath are tested too.
  bool hitTest(std::vector<RenderBox*>& path, Offset local) override {
    if (!Rect::fromOffsetSize({}, size).contains(local)) return false;
    bool hit = false;
    // Goes from last to first, so the child painted on top is asked first, and stops at the first
    // hit.
    for (auto it = children.rbegin(); it != children.rend() && !hit; ++it)
      hit = (*it)->hitTest(path, local - (*it)->offset);
    // Added after the children, so the path runs from the innermost box outwards.
    path.push_back(this);
    return hit;
  }

 protected:
  Size performLayout(const Constraints& c) override {
    // Takes the child's size, so the listening area matches the child; without one it is the
    // smallest size allowed.
    if (auto* ch = onlyChild()) {
      ch->offset = {};
      return ch->layout(c);
    }
    return c.smallest();
  }
};

}  // namespace

std::unique_ptr<RenderBox> ListenerWidget::createRender() const {
  return std::make_unique<RenderListener>();
}

void ListenerWidget::updateRender(RenderBox& r) const {
  auto& l = static_cast<RenderListener&>(r);
  l.o = o;
  l.handlers.onPointer = [down = o.onPointerDown, move = o.onPointerMove, up = o.onPointerUp,
                          cancel = o.onPointerCancel](const PointerEvent& e) {
    using P = PointerEvent::Phase;
    // The last branch takes whatever is not down, move or up. A callback that was not given is
    // empty and is skipped below.
    const auto& fn = e.phase == P::down   ? down
                     : e.phase == P::move ? move
                     : e.phase == P::up   ? up
                                          : cancel;
    if (fn) fn(e);
  };
}

Widget Listener(ListenerOptions options) { return withOptions<ListenerWidget>(std::move(options)); }

}  // namespace quelvo
