#pragma once
// Gives a stretching row the height of its tallest child. A row's stretch needs a bounded
// height, which a scrolling column does not hand down: this lays the child out once without a
// height limit to learn its natural height, then again with exactly that height.
//
//   StretchToTallest(Row({Expanded(a), Expanded(b)},
//                        {.crossAxisAlignment = CrossAxisAlignment::stretch}))
#include "widgets/widget.h"

namespace quelvo {

class StretchToTallestWidget : public RenderWidget {
 public:
  Widget child;
  std::unique_ptr<RenderBox> createRender() const override;
  void updateRender(RenderBox& render) const override;
  Widgets childWidgets() const override { return {child}; }
};
Widget StretchToTallest(Widget child, Key key = {});

}  // namespace quelvo
