#pragma once
// A thin scrollbar over a scroll view driven by a page-owned controller: the thumb shows where the
// viewport is in the content and can be dragged; nothing shows while the content fits.
#include <optional>

#include "foundation/notifier.h"
#include "widgets/element.h"
#include "widgets/geometry.h"

namespace quelvo {

class ScrollController;

struct ScrollbarThumb {
  double top = 0;
  double length = 0;
  bool operator==(const ScrollbarThumb&) const = default;
};

// The thumb on a track as long as the viewport; none while the content fits.
std::optional<ScrollbarThumb> scrollbarThumb(double offset, double maxExtent, double viewport,
                                             double minLength = 24);

struct ScrollbarOptions {
  Key key;
  Borrowed<ScrollController> controller;  // the scroll view's
  Widget child;                           // the scroll view
  Color color = Color::argb(0x66FFFFFF);
  double thickness = 6;
};
Widget Scrollbar(ScrollbarOptions options);

}  // namespace quelvo
