/*
 * Paints a child between two optional painters, one behind and one in front. updateRender hands
 * the painters to their layers, and each layer replays its recording until it turns invalid or the
 * size changes. When the canvas wants semantics, just the child is painted.
 */
#include "widgets/custom_paint.h"

#include "widgets/render.h"

namespace quelvo {
namespace {
size_t g_invocations = 0;

struct Layer {
  std::shared_ptr<CustomPainter> painter;
  RecordingCanvas recording;
  Size recordedAt{-1, -1};
  bool valid = false;

  void set(std::shared_ptr<CustomPainter> p) {
    // The types are compared first, so shouldRepaint sees an old painter of its own class and may
    // downcast it. A null or differently typed painter drops the recording.
    if (p && painter && typeid(*p) == typeid(*painter) && !p->shouldRepaint(*painter)) {
      painter = std::move(p);
      return;
    }
    painter = std::move(p);
    valid = false;
  }
  void paint(Canvas& canvas, Size size) {
    if (!painter) return;
    if (!valid || !(recordedAt == size)) {
      recording.clear();
      ++g_invocations;
      painter->paint(recording, size);
      recordedAt = size;
      valid = true;
    }
    recording.replay(canvas);
  }
};

class RenderCustomPaint : public RenderBox {
 public:
  Layer back, front;
  Size preferred;
  void paint(Canvas& canvas) override {
    // What a painter draws (glyphs along a path, say) is picture, not text to read.
    if (canvas.wantsSemantics()) return paintChildren(canvas);
    back.paint(canvas, size);
    paintChildren(canvas);
    front.paint(canvas, size);
  }

 protected:
  Size performLayout(const Constraints& c) override {
    // With a child the box takes the child's size, and preferred is not used.
    if (auto* ch = onlyChild()) {
      ch->offset = {};
      return ch->layout(c);
    }
    return c.constrain(preferred);
  }
};
}  // namespace

size_t painterInvocations() { return g_invocations; }

std::unique_ptr<RenderBox> CustomPaintWidget::createRender() const {
  return std::make_unique<RenderCustomPaint>();
}
void CustomPaintWidget::updateRender(RenderBox& r) const {
  auto& p = static_cast<RenderCustomPaint&>(r);
  p.back.set(o.painter);
  p.front.set(o.foregroundPainter);
  p.preferred = o.size;
}

Widget CustomPaint(CustomPaintOptions options) {
  return withOptions<CustomPaintWidget>(std::move(options));
}

}  // namespace quelvo
