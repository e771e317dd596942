#include "widgets/home/report_height.h"

#include <cmath>
#include <optional>

#include "widgets/render.h"
#include "widgets/root_view.h"

namespace quelvo {
namespace {

class RenderReportHeight : public RenderBox {
 public:
  std::function<void(double)> onHeight;

 protected:
  Size performLayout(const Constraints& c) override {
    RenderBox* ch = onlyChild();
    Size s = c.smallest();
    if (ch) {
      ch->offset = {};
      s = ch->layout(c);
    }
    // A parent may lay this out more than once in a frame while it measures; only the last
    // layout of the frame counts, so the check runs once, after the frame.
    laidOut_ = s.height;
    if (!checkPending_ && element) {
      checkPending_ = true;
      element->root().addPostFrameCallback([this, alive = alive()] {
        if (!alive) return;
        checkPending_ = false;
        report();
      });
    }
    return s;
  }

 private:
  void report() {
    const double h = laidOut_;
    if (reported_ && std::abs(h - *reported_) <= kReportHeightTolerance) return;
    reported_ = h;
    if (auto fn = onHeight) fn(h);
  }

  std::optional<double> reported_;
  double laidOut_ = 0;
  bool checkPending_ = false;
};

}  // namespace

std::unique_ptr<RenderBox> ReportHeightWidget::createRender() const {
  return std::make_unique<RenderReportHeight>();
}

void ReportHeightWidget::updateRender(RenderBox& render) const {
  static_cast<RenderReportHeight&>(render).onHeight = onHeight;
}

Widget ReportHeight(Widget child, std::function<void(double)> onHeight, Key key) {
  auto w = std::make_shared<ReportHeightWidget>();
  w->child = std::move(child);
  w->onHeight = std::move(onHeight);
  w->key = std::move(key);
  return w;
}

}  // namespace quelvo
