#pragma once
// Custom painting: a painter draws on a canvas; it repaints only when shouldRepaint says its inputs
// changed (or the size did), otherwise the recorded drawing is replayed.
#include <memory>

#include "widgets/canvas.h"
#include "widgets/element.h"

namespace quelvo {

class CustomPainter {
 public:
  virtual ~CustomPainter() = default;
  virtual void paint(Canvas& canvas, Size size) = 0;
  // Called with the painter this one replaces; answer false when the drawing would be the same.
  virtual bool shouldRepaint(const CustomPainter& old) const = 0;
};

struct CustomPaintOptions {
  Key key;
  std::shared_ptr<CustomPainter> painter;
  std::shared_ptr<CustomPainter> foregroundPainter;
  Size size;  // used when there is no child
  Widget child;
};
class CustomPaintWidget : public RenderWidget {
 public:
  CustomPaintOptions o;
  std::unique_ptr<RenderBox> createRender() const override;
  void updateRender(RenderBox& r) const override;
  Widgets childWidgets() const override { return {o.child}; }
};
Widget CustomPaint(CustomPaintOptions options);

// How many times painters were asked to paint (not replayed from their recording).
size_t painterInvocations();

}  // namespace quelvo
