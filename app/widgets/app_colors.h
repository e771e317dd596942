#pragma once
// The colours the dark pages share, one name a role: a page that means the same colour as another
// uses the name here, and keeps a colour of its own only where the colour is its own.
#include "widgets/canvas.h"

namespace quelvo::app_colors {

// Secondary text, captions and small icons on the page background.
inline constexpr Color muted = Color::argb(0xFF9AB0D6);
// Secondary text in the sharing, referral and speed sheets.
inline constexpr Color mutedSoft = Color::argb(0xFF91A8CE);
// Body text of a dialog or notice, a step brighter than muted.
inline constexpr Color bodyText = Color::argb(0xFFB7C3DC);
// A card lifted off the page by a faint white, and the secondary text on it.
inline constexpr Color cardTint = Color::argb(0x14FFFFFF);
inline constexpr Color cardText = Color::argb(0x99FFFFFF);
// Secondary white text on the page background.
inline constexpr Color dimText = Color::argb(0xB3FFFFFF);
// The accent of buttons, links and selected marks, and the settings' brand blue beside it.
inline constexpr Color accent = Color::argb(0xFF597CFF);
inline constexpr Color brand = Color::argb(0xFF617CF4);
// The deeper blue the brand gradient starts from, and the primary marks drawn in it.
inline constexpr Color accentDeep = Color::argb(0xFF4265E8);
// The navy card of the sharing, referral and speed sheets, its border and the text on it.
inline constexpr Color sheetCard = Color::argb(0xFF111E36);
inline constexpr Color sheetBorder = Color::argb(0xFF243D9A);
inline constexpr Color sheetText = Color::argb(0xFFE6EDF8);
// The violet of the referral program: its button, guide, tariffs and the speed limit.
inline constexpr Color violet = Color::argb(0xFFA78BFA);
// The dark navy of fields and tiles and of the announcements' surface (popup, notification
// sheet), the tile on it and the inbox cards, and their secondary text.
inline constexpr Color noticeSurface = Color::argb(0xFF0E192D);
inline constexpr Color noticeTile = Color::argb(0xFF13233F);
inline constexpr Color noticeMuted = Color::argb(0xFF9AA9C4);
// The card of the settings, the TV and Happ pages and the review card, and its border.
inline constexpr Color darkCard = Color::argb(0xFF111B2E);
inline constexpr Color darkCardBorder = Color::argb(0xFF1F2C47);
// The panel under a list of steps or choices: the fixer's cards, the entry and best-location
// choices.
inline constexpr Color choicePanel = Color::argb(0xFF131D33);
// The card of a status page (the connection check, the suspended services).
inline constexpr Color statusCard = Color::argb(0xFF16223A);
// A quiet note on such a card, dimmer than muted.
inline constexpr Color noteText = Color::argb(0xFF8193B5);
// Secondary text of a notice or operation card, brighter than bodyText.
inline constexpr Color cardBodyText = Color::argb(0xFFC9D3E8);
// A box of terms or hints over a gradient, a step brighter than cardTint.
inline constexpr Color boxTint = Color::argb(0x1FFFFFFF);
// A card a step brighter than cardTint over the primary background: the business and import
// pages' cards.
inline constexpr Color raisedTint = Color::argb(0x1AFFFFFF);
// A hairline border or divider over the dark background.
inline constexpr Color hairline = Color::argb(0x33FFFFFF);
// An error line in text (a failed step, an overdue date) and an error message.
inline constexpr Color errorText = Color::argb(0xFFFF8A80);
inline constexpr Color errorRed = Color::argb(0xFFFF6B6B);

}  // namespace quelvo::app_colors
