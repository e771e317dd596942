#pragma once
// Transitions between children and sizes: AnimatedSwitcher brings a child with another key (or
// type) in through a transition builder while the shown one leaves through it in reverse;
// AnimatedSize follows its child's size over a duration; FractionalTranslation moves its child by
// a fraction of its own size; dashedPath cuts a path into dashes for a dashed stroke.
#include <functional>
#include <vector>

#include "widgets/animation.h"
#include "widgets/canvas.h"

namespace quelvo {

// value: 0 hidden .. 1 shown, already through the switch curve.
using SwitcherTransitionBuilder = std::function<Widget(Widget child, double value)>;

struct AnimatedSwitcherOptions {
  Key key;
  Duration duration{280};
  Curve switchInCurve = Curves::linear;
  Curve switchOutCurve = Curves::linear;
  SwitcherTransitionBuilder transitionBuilder;  // default: a fade
  Alignment alignment = Alignment::center();    // where the layers are stacked
  Widget child;
};
class AnimatedSwitcherWidget : public StatefulWidget {
 public:
  AnimatedSwitcherOptions o;
  std::unique_ptr<StateBase> createState() const override;
};
Widget AnimatedSwitcher(AnimatedSwitcherOptions options);

struct AnimatedSizeOptions {
  Key key;
  Duration duration{200};
  Curve curve = Curves::linear;
  Alignment alignment = Alignment::center();  // where the child sits while the size moves
  Widget child;
};
class AnimatedSizeWidget : public StatefulWidget {
 public:
  AnimatedSizeOptions o;
  std::unique_ptr<StateBase> createState() const override;
};
Widget AnimatedSize(AnimatedSizeOptions options);

class FractionalTranslationWidget : public RenderWidget {
 public:
  Offset fraction;
  Widget child;
  std::unique_ptr<RenderBox> createRender() const override;
  void updateRender(RenderBox& r) const override;
  Widgets childWidgets() const override { return {child}; }
};
Widget FractionalTranslation(Offset fraction, Widget child, Key key = {});

// The dashes of a stroke along path: the pattern of on and off lengths restarts at 0 on every
// contour, and the last dash may be cut by the contour's end. An empty or all-zero pattern gives
// the path unchanged.
Path dashedPath(const Path& path, const std::vector<double>& pattern);

}  // namespace quelvo
