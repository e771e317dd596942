#pragma once
// The colours of states and accents that many pages share beside the roles of app_colors: a page
// that shows a failure, a success or a slow measure uses the name here.
#include "widgets/app_colors.h"
#include "widgets/canvas.h"

namespace quelvo::signal_colors {

// A failure, an alert or a removal.
inline constexpr Color failure = Color::argb(0xFFF06B6B);
// A success, a granted or healthy state.
inline constexpr Color success = Color::argb(0xFF6FD39B);
// A softer success: a repair offered, a delivered gift, a healthy server, an applied limit.
inline constexpr Color softSuccess = Color::argb(0xFF7FD1A3);
// A softer failure beside it: a failed speed limit, a gift's error.
inline constexpr Color softFailure = Color::argb(0xFFE57373);
// The green of an active or checked item: a selected protocol, a lit link, a highlighted tile.
inline constexpr Color activeGreen = Color::argb(0xFF4CD98B);
// The green of a confirmed choice: a paired entry, a paid slot, a saved limit, the trial's terms.
inline constexpr Color confirmed = Color::argb(0xFF34C77B);
// The Material green of an approved login and an account's success.
inline constexpr Color approved = Color::argb(0xFF43A047);
// A pending or capped state beside confirmed: a pairing not done, a slot on hold, a set limit.
inline constexpr Color pending = Color::argb(0xFFFFB300);
// A warning or an offer not taken: an invalid exit, an inactive free plan, a checkout boost.
inline constexpr Color warning = Color::argb(0xFFFBBF24);
// A paused or cautioned state: a suspended service, an update to look at, a workspace warning.
inline constexpr Color caution = Color::argb(0xFFFFC46B);
// A late or overdue operation, and a flow's waiting state.
inline constexpr Color overdue = Color::argb(0xFFFFA25C);
// The dark red ground under a failure: a problem card, a blocked place's mark.
inline constexpr Color failureGround = Color::argb(0xFF3A1620);
// The green of a good or picked location (a fast measure, the picked row, a place open from
// Russia) and the amber of one to mind (a middling measure, a place that may not open there).
inline constexpr Color locationGood = Color::argb(0xFF4CD08A);
inline constexpr Color locationWarn = Color::argb(0xFFE6B84D);
// A lighter blue for what runs on course or is picked: an operation on time, a picked city.
inline constexpr Color onCourse = Color::argb(0xFF6F93FF);
// The accent of the sharing, device and location pages: a selected border, a primary action.
inline constexpr Color shareAccent = Color::argb(0xFF4B6EF0);
// A quiet blue for a secondary state: a slow measure, an unknown group, a muted label.
inline constexpr Color quietBlue = Color::argb(0xFF789BDD);
// The referral programme's violet, and the lighter purple of its badges and marks.
inline constexpr Color referralViolet = Color::argb(0xFF8B5CF6);
inline constexpr Color referralPurple = app_colors::violet;

}  // namespace quelvo::signal_colors
