#pragma once
// The loading indicator (a ring of fading dots, always turning) and the product logo.
#include "widgets/element.h"

namespace quelvo {

Widget PrimaryLoading(double size, Key key = {});

inline constexpr const char* kTarnelLogoAsset = "assets/images/logos/tarnel_logo.png";
inline constexpr double kTarnelLogoAspect = 158.0 / 211.0;
Widget TarnelLogo(double height, Key key = {});

}  // namespace quelvo
