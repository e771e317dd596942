/*
 * Lays out its only child, compares the resulting size with the last one reported, and queues a
 * post-frame call when they differ.
 */
#include "widgets/size_observer.h"

#include <optional>

#include "widgets/root_view.h"

namespace quelvo {
namespace {

class RenderSizeObserver : public RenderBox {
 public:
  std::function<void(Size)> onSizeChanged;

 protected:
  Size performLayout(const Constraints& c) override {
    Size s = c.smallest();
    if (auto* ch = onlyChild()) {
      ch->offset = {};
      s = ch->layout(c);
    }
    s = c.constrain(s);
    // reported_ starts empty, so the first layout counts as a change. After that, 100x40 following
    // 100x40 queues nothing, and 100x60 queues one call.
    if (reported_ != s) {
      reported_ = s;
      // The callback may rebuild or measure: it waits until the whole tree is laid out.
      if (element && onSizeChanged) {
        // fn and s are copies, so a later updateRender does not alter a call already queued.
        element->root().addPostFrameCallback([fn = onSizeChanged, s, alive = alive()] {
          if (alive) fn(s);
        });
      }
    }
    return s;
  }

 private:
  std::optional<Size> reported_;
};

}  // namespace

std::unique_ptr<RenderBox> SizeObserverWidget::createRender() const {
  return std::make_unique<RenderSizeObserver>();
}

void SizeObserverWidget::updateRender(RenderBox& r) const {
  static_cast<RenderSizeObserver&>(r).onSizeChanged = o.onSizeChanged;
}

Widget SizeObserver(SizeObserverOptions options) {
  return withOptions<SizeObserverWidget>(std::move(options));
}

}  // namespace quelvo
