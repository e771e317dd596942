#pragma once
#include "widgets/inherited.h"

namespace quelvo {

// The colours a dark panel's fields and controls take; text and marks on the surface are white.
struct LightOnDarkColors {
  Color primary;
  Color surface;
  Color muted;
  Color outline;
  Color onPrimary = Colors::white;
  Color error = ThemeData{}.error;
};

// The theme of white text on a dark panel, in the panel's own colours.
ThemeData lightOnDarkTheme(const LightOnDarkColors& colors);

}  // namespace quelvo
