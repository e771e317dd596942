#pragma once
// The splash screen shown while the start steps run: the runner's background colour, the
// gradient image over the whole window and the logo in the middle.
#include "widgets/element.h"

namespace quelvo {

inline constexpr uint32_t kSplashBackground = 0x0B1730;
inline constexpr const char* kSplashGradientAsset = "icons/gradient_splash.png";
inline constexpr const char* kLaunchLogoAsset = "icons/launch.png";

class SplashScreen : public StatelessWidget {
 public:
  Widget build(BuildContext& context) const override;
  // The window's shorter side, at most 256.
  static double logoSizeFor(Size window);
  // Starts decoding the splash's images, so the first frame does not wait for them.
  static void preload();
  // Drops the decoded images once the splash is gone for good.
  static void release();
};
Widget Splash();

}  // namespace quelvo
