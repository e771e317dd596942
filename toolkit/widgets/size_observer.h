#pragma once
// Hears its child's laid-out size change. A subtree that rebuilds on its own (a card whose
// content lands late) changes the size of what an ancestor measured without rebuilding that
// ancestor; the ancestor wraps it here to measure again. onSizeChanged runs once the layout that
// gave the new size is done (after the frame's layout, before its paint), the first layout
// included; a layout that keeps the size reports nothing.
#include <functional>

#include "widgets/element.h"
#include "widgets/render.h"

namespace quelvo {

struct SizeObserverOptions {
  Key key;
  std::function<void(Size)> onSizeChanged;
  Widget child;
};
class SizeObserverWidget : public RenderWidget {
 public:
  SizeObserverOptions o;
  std::unique_ptr<RenderBox> createRender() const override;
  void updateRender(RenderBox& r) const override;
  Widgets childWidgets() const override { return {o.child}; }
  std::string typeName() const override { return "SizeObserver"; }
};
Widget SizeObserver(SizeObserverOptions options);

}  // namespace quelvo
