#pragma once
// The pieces the split exit warnings share: one warm amber accent, the close button, the icon in
// an amber disc, the pill button and the impressions of the down-exit views.
#include <functional>
#include <optional>
#include <string>

#include "models/active_service.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/text.h"

namespace quelvo::split_exit_parts {

inline constexpr Color kAmber = Color::argb(0xFFF5A524);
inline constexpr Color kAmberText = Color::argb(0xFFFCD58A);
inline constexpr Color kCardFill = Color::argb(0xFF231C14);
inline constexpr Color kBody = Color::argb(0xFFD9DEE8);
inline constexpr Color kMuted = Color::argb(0xFF9AA6BD);
inline constexpr Color kDisabled = Color::argb(0xFF6B7488);

TextStyle titleStyle(double size = 15);
TextStyle bodyStyle(double size = 13, Color color = kBody);

// The amber-bordered surface of every warning.
BoxDecoration warningSurface(double radius = 16);
// The shared card close button, view key "split-exit-dismiss".
Widget CloseButton(std::function<void()> onPressed, double size);
// The icon (22) in an amber disc of 40.
Widget RoundIcon(const IconData& icon);
// A full-width pill, enabled exactly with a callback; the blue gradient when primary and enabled.
Widget PillButton(Key key, const std::string& label, std::function<void()> onPressed, bool primary,
                  double height);
// A home warning card: the round icon, the title (two lines) and the body (three, left out when
// compact) and the close button over a centred open button of the given width; compact centres
// the head.
struct WarningCardParts {
  Key key;
  const IconData& icon;
  std::string title;
  std::optional<std::string> body;
  bool compact = false;
  std::function<void()> onDismiss;
  Key openKey;
  std::string openLabel;
  std::function<void()> onOpen;
  double openWidth = 180;
};
Widget WarningCard(WarningCardParts parts);
// A flat text button in the accent, greyed and inert without a callback.
Widget AccentTextButton(Key key, const std::string& label, std::function<void()> onPressed);

// The content wrapped once per down exit (innermost first, in list order), so each exit reports
// its own impression: identity the status's "via", view key reason + "-" + service id.
Widget perExitImpressions(Widget content, const std::string& reason,
                          const ActiveServiceList& exits);

}  // namespace quelvo::split_exit_parts
