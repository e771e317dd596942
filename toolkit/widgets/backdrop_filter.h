#pragma once
// BackdropFilter blurs what was painted beneath it, inside its own box (rounded by radius), then
// paints its child over the blur:
//
//   Stack({PositionedFill(page), PositionedFill(BackdropFilter({.sigma = 5, .child = card}))})
#include <string>

#include "widgets/basic.h"

namespace quelvo {

struct BackdropFilterOptions {
  Key key;
  double sigma = 0;  // Gaussian sigma in logical px on both axes; 0 blurs nothing
  BorderRadius radius;
  Widget child;
};

class BackdropFilterWidget : public RenderWidget {
 public:
  BackdropFilterOptions o;
  std::unique_ptr<RenderBox> createRender() const override;
  void updateRender(RenderBox& r) const override;
  Widgets childWidgets() const override { return {o.child}; }
  std::string typeName() const override { return "BackdropFilter"; }
};
Widget BackdropFilter(BackdropFilterOptions options);

}  // namespace quelvo
