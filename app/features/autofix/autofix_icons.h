/*
 * Gives the fixer's views their own names for glyphs taken from the shared application icons.
 * Views that use these names keep one look, and changing the right-hand side here changes the
 * glyph for all of them at once.
 */
#pragma once
// The fixer's icons, one glyph a meaning across its card, page, steps and solution cards.
#include "widgets/app_icons.h"
#include "widgets/text.h"

namespace quelvo::autofix_icons {

// Each entry only points a local name at a shared icon, so a new glyph has to exist in app_icons
// first.
inline const IconData verified = app_icons::verified;
inline const IconData healing = app_icons::healing;
inline const IconData autoFix = app_icons::autoFix;
inline const IconData exclaim = app_icons::priorityHigh;
inline const IconData removed = app_icons::removeCircle;
inline const IconData errorMark = app_icons::errorOutline;
// signalOff and noWifi come from different shared icons, so one cannot stand in for the other.
inline const IconData signalOff = app_icons::noNetwork;
inline const IconData sync = app_icons::syncProblem;
inline const IconData noWifi = app_icons::noWifi;
inline const IconData hourglass = app_icons::hourglass;
inline const IconData hourglassOut = app_icons::hourglassOut;
inline const IconData question = app_icons::question;
inline const IconData agent = app_icons::support;  // support_agent
inline const IconData chat = app_icons::chatBubbleOutline;
inline const IconData bolt = app_icons::bolt;
inline const IconData tune = app_icons::tune;
inline const IconData bag = app_icons::bag;
inline const IconData tag = app_icons::tag;
inline const IconData thumb = app_icons::thumb;
// The solution kinds.
inline const IconData swap = app_icons::swap;            // swap_horiz
// The name differs from sync above, which shows the sync problem glyph.
inline const IconData autorenew = app_icons::autorenew;  // autorenew
inline const IconData place = app_icons::place;          // place
inline const IconData rebuild = app_icons::rebuild;      // build_circle
inline const IconData route = app_icons::altRoute;       // alt_route
inline const IconData device = app_icons::device;        // phonelink_setup

}  // namespace quelvo::autofix_icons
