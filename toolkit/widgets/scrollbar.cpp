/*
 * Draws a scrollbar thumb beside a scroll view and turns drags on its track into jumps of the
 * controller. scrollbarThumb holds the geometry that painting and dragging share, so the finger
 * and the thumb agree. The track is rebuilt when the controller notifies, and the new painter is
 * compared with what the old one last drew.
 */
#include "widgets/scrollbar.h"

#include <algorithm>
#include <memory>

#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/custom_paint.h"
#include "widgets/scroll.h"

namespace quelvo {
namespace {

constexpr double kMargin = 2;

// Reads the controller when it paints: the extents are set by the layout just before.
class ThumbPainter : public CustomPainter {
 public:
  ThumbPainter(Borrowed<ScrollController> controller, Color color, double thickness)
      : controller_(std::move(controller)), color_(color), thickness_(thickness) {}

  void paint(Canvas& canvas, Size size) override {
    painted_ = current();
    if (!painted_) return;
    const Rect r{size.width - thickness_ - kMargin, painted_->top, thickness_, painted_->length};
    canvas.drawRoundedRect(r, BorderRadius::circular(thickness_ / 2), Paint{.color = color_});
  }

  // Both painters may read the same controller, so asking the old one for its current thumb would
  // show no change. The thumb it recorded while painting is compared instead.
  bool shouldRepaint(const CustomPainter& old) const override {
    const auto* before = dynamic_cast<const ThumbPainter*>(&old);
    return !before || before->painted_ != current() || before->color_ != color_ ||
           before->thickness_ != thickness_;
  }

 private:
  std::optional<ScrollbarThumb> current() const {
    const ScrollController* c = controller_.get();
    if (!c) return std::nullopt;
    return scrollbarThumb(c->offset(), c->maxExtent(), c->viewportExtent());
  }

  Borrowed<ScrollController> controller_;
  Color color_;
  double thickness_;
  std::optional<ScrollbarThumb> painted_;
};

}  // namespace

std::optional<ScrollbarThumb> scrollbarThumb(double offset, double maxExtent, double viewport,
                                             double minLength) {
  if (maxExtent <= 0 || viewport <= 0) return std::nullopt;
  // The thumb takes the viewport's share of the whole content: 400 px of 1600 (maxExtent 1200)
  // give 100. The lower bound is capped at the viewport so that it never exceeds the upper one.
  const double length = std::clamp(viewport * viewport / (viewport + maxExtent),
                                   std::min(minLength, viewport), viewport);
  const double travel = viewport - length;
  // In that example travel is 300, so offset 600 puts the top at 150.
  const double top = travel * std::clamp(offset / maxExtent, 0.0, 1.0);
  return ScrollbarThumb{top, length};
}

Widget Scrollbar(ScrollbarOptions o) {
  ScrollController* controller = o.controller.get();
  if (!controller) return o.child;
  Borrowed<ScrollController> borrowed = o.controller;
  const Color color = o.color;
  const double thickness = o.thickness;
  Widget track = ListenableBuilder(*controller, [borrowed, color, thickness](BuildContext&) {
    return GestureDetector(
        {.key = Key("scrollbar-track"),
         .dragAxis = GestureHandlers::DragAxis::vertical,
         .onDragUpdate =
             [borrowed](Offset delta) {
               // Looked up again for this event, as the controller is only borrowed.
               ScrollController* c = borrowed.get();
               if (!c) return;
               const auto thumb = scrollbarThumb(c->offset(), c->maxExtent(), c->viewportExtent());
               if (!thumb) return;
               const double travel = c->viewportExtent() - thumb->length;
               // A viewport no longer than the minimum thumb leaves no travel to divide by.
               if (travel <= 0) return;
               // The inverse of the thumb's placement: with maxExtent 1200 and travel 300, a 10 px
               // drag scrolls 40 px.
               c->jumpTo(c->offset() + delta.y * c->maxExtent() / travel);
             },
         .child =
             CustomPaint({.painter = std::make_shared<ThumbPainter>(borrowed, color, thickness)})});
  });
  // The track is 10 px wide at the default thickness of 6, which leaves the margin on both sides
  // of the thumb.
  return Stack({std::move(o.child), Positioned({.top = 0,
                                                .right = 0,
                                                .bottom = 0,
                                                .width = thickness + 2 * kMargin,
                                                .child = std::move(track)})},
               {.key = std::move(o.key)});
}

}  // namespace quelvo
