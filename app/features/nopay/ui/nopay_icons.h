#pragma once
// The trial's glyphs that its cards, sheets and pages share, by their look; the common ones are
// the toolkit's Icons.
#include "widgets/text.h"

namespace quelvo::nopay_icons {

inline const IconData bolt{0xea0b}, shield{0xe9e0}, timer{0xe425}, routeFork{0xe0b6},
    question{0xe8fd}, history{0xe889}, cancel{0xe5c9}, travelExplore{0xe2db};

}  // namespace quelvo::nopay_icons
