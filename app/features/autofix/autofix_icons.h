#pragma once
// The fixer's icons, one glyph a meaning across its card, page, steps and solution cards.
#include "widgets/text.h"

namespace quelvo::autofix_icons {

inline const IconData verified{0xef76};
inline const IconData healing{0xe3f3};
inline const IconData autoFix{0xe663};
inline const IconData exclaim{0xe645};
inline const IconData removed{0xe15c};
inline const IconData errorMark{0xe001};
inline const IconData signalOff{0xe1da};
inline const IconData sync{0xe629};
inline const IconData noWifi{0xe648};
inline const IconData hourglass{0xe88b};
inline const IconData hourglassOut{0xea5c};
inline const IconData question{0xe8fd};
inline const IconData agent{0xf0e2};  // support_agent
inline const IconData chat{0xe0cb};
inline const IconData bolt{0xea0b};
inline const IconData tune{0xe429};
inline const IconData bag{0xf1cc};
inline const IconData tag{0xe54e};
inline const IconData thumb{0xe8dc};
// The solution kinds.
inline const IconData swap{0xe8d4};       // swap_horiz
inline const IconData autorenew{0xe863};  // autorenew
inline const IconData place{0xe55f};      // place
inline const IconData rebuild{0xef48};    // build_circle
inline const IconData route{0xf184};      // alt_route
inline const IconData device{0xe0de};     // phonelink_setup

}  // namespace quelvo::autofix_icons
