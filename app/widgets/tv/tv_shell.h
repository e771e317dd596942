#pragma once
// The application frame in TV mode: a centred column at most `maxContentWidth` wide (90 % of the
// window at most), with 5 % of the height added to the top and bottom insets for the screen's
// overscan, on a filled backdrop; arrow down and up move the focus. Outside TV mode the child
// is left as it is.
#include "widgets/element.h"

namespace quelvo {

inline constexpr double kTvShellMaxContentWidth = 560;
inline constexpr uint32_t kTvBackdrop = 0x0A1220;
// The full-frame layer under the frame: a fresh fill at every paint, one blue step off the
// backdrop so a compositor never keeps an old frame's picture.
inline constexpr uint32_t kTvFullFrameFill = 0x0A1221;

class TvShell : public StatefulWidget {
 public:
  TvShell(Widget child, double maxContentWidth)
      : child(std::move(child)), maxContentWidth(maxContentWidth) {}
  Widget child;
  double maxContentWidth;
  std::unique_ptr<StateBase> createState() const override;
  // The extra bottom space pages leave in TV mode.
  static double bottomInset(BuildContext& context);
};
Widget MakeTvShell(Widget child, double maxContentWidth = kTvShellMaxContentWidth);

}  // namespace quelvo
