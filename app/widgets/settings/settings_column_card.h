#pragma once
// The card of a settings page's section: its children stretched in a column, on the settings card
// colour with its hairline border.
#include "widgets/basic.h"
#include "widgets/settings/settings_tiles.h"

namespace quelvo {

struct SettingsColumnCardOptions {
  Key key;
  Widgets children;
  double padding = 16;
  double spacing = 0;  // between the children
  Color border = kSettingsCardBorder;
};

Widget SettingsColumnCard(SettingsColumnCardOptions options);

}  // namespace quelvo
