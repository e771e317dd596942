#pragma once
// The trial's glyphs that its cards, sheets and pages share, by their look; the common ones are
// the toolkit's Icons.
#include "widgets/app_icons.h"
#include "widgets/text.h"

namespace quelvo::nopay_icons {

inline const IconData bolt = app_icons::bolt, shield = app_icons::shield, timer = app_icons::timer,
                      routeFork = app_icons::split, question = app_icons::question,
                      history = app_icons::history, cancel = app_icons::cancel,
                      travelExplore = app_icons::travelExplore;

}  // namespace quelvo::nopay_icons
