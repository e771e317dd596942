#pragma once
// A translucent pointer listener: Listener({.onPointerDown = ..., .child = ...}) hears every
// down, move, up and cancel of a press that begins over it, with the device kind and button, and
// never takes the gesture: what lies below it (or inside it) still gets its tap or drag.
#include <functional>

#include "widgets/element.h"
#include "widgets/render.h"

namespace quelvo {

struct ListenerOptions {
  Key key;
  std::function<void(const PointerEvent&)> onPointerDown, onPointerMove, onPointerUp,
      onPointerCancel;
  Widget child;
};
class ListenerWidget : public RenderWidget {
 public:
  ListenerOptions o;
  std::unique_ptr<RenderBox> createRender() const override;
  void updateRender(RenderBox& r) const override;
  Widgets childWidgets() const override { return {o.child}; }
  std::string typeName() const override { return "Listener"; }
};
Widget Listener(ListenerOptions options);

}  // namespace quelvo
