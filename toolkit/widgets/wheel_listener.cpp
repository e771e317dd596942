/*
 * Wraps one child in a box that takes exactly the child's size, or the smallest allowed size
 * without a child. createRender leaves the handler empty, and updateRender copies it in from the
 * widget.
 */
#include "widgets/wheel_listener.h"

namespace quelvo {

Size RenderWheelListener::performLayout(const Constraints& c) {
  if (children.empty()) return c.smallest();
  children.front()->offset = {};
  return children.front()->layout(c);
}

std::unique_ptr<RenderBox> WheelListenerWidget::createRender() const {
  return std::make_unique<RenderWheelListener>();
}
void WheelListenerWidget::updateRender(RenderBox& r) const {
  static_cast<RenderWheelListener&>(r).onWheel = onWheel;
}
Widget WheelListener(WheelHandler onWheel, Widget child) {
  auto w = std::make_shared<WheelListenerWidget>();
  w->onWheel = std::move(onWheel), w->child = std::move(child);
  return w;
}

}  // namespace quelvo
