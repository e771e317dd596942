#pragma once
// Wheel and touchpad scrolls over a box, offered to it before the scrollables inside it move (a
// sheet steps between its stops before its list scrolls).
#include <functional>

#include "widgets/element.h"
#include "widgets/render.h"

namespace quelvo {

// Delta as RootView::pointerScroll gets it (positive: towards the end of the content); answers
// true when it took the scroll.
using WheelHandler = std::function<bool(Offset delta)>;

class RenderWheelListener : public RenderBox {
 public:
  WheelHandler onWheel;

 protected:
  Size performLayout(const Constraints& c) override;
};

class WheelListenerWidget : public RenderWidget {
 public:
  WheelHandler onWheel;
  Widget child;
  std::unique_ptr<RenderBox> createRender() const override;
  void updateRender(RenderBox& r) const override;
  Widgets childWidgets() const override { return {child}; }
};
Widget WheelListener(WheelHandler onWheel, Widget child);

}  // namespace quelvo
