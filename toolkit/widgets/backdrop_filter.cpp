/*
 * Blurs what is already on the canvas under the box, then paints the child on top. updateRender
 * copies sigma and radius from the widget to the render box, and each paint reads them there.
 */
#include "widgets/backdrop_filter.h"

namespace quelvo {
namespace {

class RenderBackdropFilter : public RenderBox {
 public:
  double sigma = 0;
  BorderRadius radius;
  void paint(Canvas& canvas) override {
    if (sigma > 0 && !size.isEmpty()) {
      Rect r = Rect::fromOffsetSize({}, size);
      std::optional<Path> clip;
      // Square corners leave clip empty, so the blur covers the plain rectangle.
      if (!radius.isZero()) clip = Path().addRoundedRect(r, radius);
      canvas.backdropBlur(r, clip, sigma, &cache_);
    }
    paintChildren(canvas);
  }

 protected:
  // The child's size; without a child it fills what it is given (when that is bounded).
  Size performLayout(const Constraints& c) override {
    if (auto* ch = onlyChild()) {
      ch->offset = {};
      return ch->layout(c);
    }
    return c.hasBoundedWidth() && c.hasBoundedHeight() ? c.biggest() : c.smallest();
  }

 private:
  // Handed to backdropBlur by address, so the canvas can fill or replace it; it lives as long as
  // this box.
  std::unique_ptr<BackdropBlurCache> cache_;
};

}  // namespace

std::unique_ptr<RenderBox> BackdropFilterWidget::createRender() const {
  return std::make_unique<RenderBackdropFilter>();
}

void BackdropFilterWidget::updateRender(RenderBox& r) const {
  auto& f = static_cast<RenderBackdropFilter&>(r);
  f.sigma = o.sigma;
  f.radius = o.radius;
}

Widget BackdropFilter(BackdropFilterOptions options) {
  return withOptions<BackdropFilterWidget>(std::move(options));
}

}  // namespace quelvo
