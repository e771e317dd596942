#pragma once
// Tells its owner how tall its child was laid out: the first height, then every change of more
// than half a pixel, each after the frame that produced it (a report may rebuild the owner).
#include <functional>

#include "widgets/element.h"

namespace quelvo {

// Changes of at most this many px are not reported again.
constexpr double kReportHeightTolerance = 0.5;

class ReportHeightWidget : public RenderWidget {
 public:
  Widget child;
  std::function<void(double)> onHeight;
  std::unique_ptr<RenderBox> createRender() const override;
  void updateRender(RenderBox& render) const override;
  Widgets childWidgets() const override { return {child}; }
  std::string typeName() const override { return "ReportHeight"; }
};
// The child is laid out with the incoming constraints; the reporter takes its size. A new
// callback given on a rebuild replaces the old one.
Widget ReportHeight(Widget child, std::function<void(double)> onHeight, Key key = {});

}  // namespace quelvo
