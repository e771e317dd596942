/*
 * Draws the startup picture from two image assets, with the logo sized to the window. preload and
 * release name the same two assets that build draws, so an asset added to build belongs in both
 * lists too.
 */
#include "widgets/splash_screen.h"

#include <algorithm>

#include "widgets/basic.h"
#include "widgets/image_data.h"
#include "widgets/inherited.h"
#include "widgets/text.h"

namespace quelvo {

constexpr double kSplashLogoLimit = 256;

// A window of 800 by 600 gives 256, the limit; one of 200 by 400 gives 200, so the square logo
// fits the narrow side.
double SplashScreen::logoSizeFor(Size window) {
  return std::min(std::min(window.width, window.height), kSplashLogoLimit);
}

void SplashScreen::preload() { preloadImages({kSplashGradientAsset, kLaunchLogoAsset}); }
void SplashScreen::release() { evictImages({kSplashGradientAsset, kLaunchLogoAsset}); }

Widget SplashScreen::build(BuildContext& context) const {
  const double side = logoSizeFor(mediaOf(context).size);
  return Container(
      {.key = Key("startup-splash"),
       .color = Color::rgb(kSplashBackground),
       .child = Stack({PositionedFill(Image({.asset = kSplashGradientAsset, .fit = BoxFit::cover})),
                       Center(Image({.key = Key("startup-splash-logo"),
                                     .asset = kLaunchLogoAsset,
                                     .width = side,
                                     .height = side,
                                     .fit = BoxFit::contain}))},
                      {.fit = StackFit::expand})});
}

Widget Splash() { return make<SplashScreen>(); }

}  // namespace quelvo
