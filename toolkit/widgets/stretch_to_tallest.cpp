/*
 * Measures its only child without a height limit, then lays it out again at the clamped result;
 * nothing is kept between layouts.
 */
#include "widgets/stretch_to_tallest.h"

#include <algorithm>

#include "widgets/render.h"

namespace quelvo {
namespace {

class RenderStretchToTallest : public RenderBox {
 protected:
  Size performLayout(const Constraints& c) override {
    RenderBox* ch = onlyChild();
    if (!ch) return c.smallest();
    ch->offset = {};
    const Size natural = ch->layout({c.minWidth, c.maxWidth, c.minHeight, kInfinity});
    // Keeps the result within the parent's limits: a natural height of 120 under a maximum of 100
    // becomes 100.
    const double height = std::clamp(natural.height, c.minHeight, c.maxHeight);
    return ch->layout({c.minWidth, c.maxWidth, height, height});
  }
};

}  // namespace

std::unique_ptr<RenderBox> StretchToTallestWidget::createRender() const {
  return std::make_unique<RenderStretchToTallest>();
}
void StretchToTallestWidget::updateRender(RenderBox&) const {}

Widget StretchToTallest(Widget child, Key key) {
  auto w = std::make_shared<StretchToTallestWidget>();
  w->child = std::move(child);
  w->key = std::move(key);
  return w;
}

}  // namespace quelvo
