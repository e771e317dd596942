#pragma once
// The focus decoration of TV mode and the two wrappers every tappable element uses: TvFocusRing
// (a ring while focus is anywhere inside) and TvFocusable (a focusable control activated by
// Enter, Space, Select or the game-pad A button).
#include <functional>
#include <optional>
#include <string>

#include "widgets/basic.h"
#include "widgets/focus.h"

namespace quelvo {

inline constexpr uint32_t kTvFocusBlue = 0x8FB0FF;

class TvFocus {
 public:
  static BoxDecoration decoration(double radius);
  // The child with the decoration in front of it when focused, an empty one otherwise.
  static Widget wrap(Widget child, bool focused, double radius);
  // Whether a key activates a focused control.
  static bool activates(const KeyEvent& e);
};

Widget MakeTvFocusRing(Widget child, double radius = 0);

struct TvFocusableOptions {
  Key key;
  Widget child;
  std::function<void()> onTap;  // none: disabled
  double radius = 0;
  bool autofocus = false;
  Borrowed<FocusNode> focusNode;  // the caller's, else an own one
  std::string semanticLabel;
};
class TvFocusable : public StatefulWidget {
 public:
  explicit TvFocusable(TvFocusableOptions o) : o(std::move(o)) {}
  TvFocusableOptions o;
  std::unique_ptr<StateBase> createState() const override;
};
Widget MakeTvFocusable(TvFocusableOptions options);

}  // namespace quelvo
