#pragma once
// The small visual pieces of the approval wait page and the QR sign-in page: their text style, the
// page frame, the round mark at the top and the two full-width buttons.
#include <functional>
#include <optional>
#include <string>

#include "widgets/app_colors.h"
#include "widgets/basic.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/signal_colors.h"
#include "widgets/text.h"

namespace quelvo {

inline constexpr double kApprovalPageMaxWidth = 460;
inline constexpr Color kApprovalAccent = app_colors::accent;
inline constexpr Color kApprovalDanger = brand::red;
inline constexpr Color kApprovalSuccess = signal_colors::approved;
inline const char* const kApprovalBackKey = "approval-back";

struct ApprovalTextArgs {
  std::optional<Color> color;
  std::optional<double> height;
  std::optional<double> letterSpacing;
  std::optional<FontWeight> weight;
};
// Raleway (then Roboto, DejaVu Sans) with lining figures, white unless told.
TextStyle approvalText(double size, ApprovalTextArgs args = {});

struct ApprovalPageFrameOptions {
  Key key;
  Widget child;
  std::function<void()> onBack;
  double maxWidth = kApprovalPageMaxWidth;
};
// The page background and app bar (back button), the content scrolling behind the bar, centred at
// the top.
Widget ApprovalPageFrame(BuildContext& context, ApprovalPageFrameOptions options);

// A circle tinted and ringed with color, holding the icon.
Widget ApprovalLogoMark(IconData icon, Color color, Key key = {});

// A full-width filled button.
Widget ApprovalPrimaryButton(std::string label, std::function<void()> onPressed, Key key = {});
// A full-width outlined text button, 48 high, corners of radius 16.
Widget ApprovalGhostButton(std::string label, std::function<void()> onPressed, Key key = {},
                           bool autofocus = false, std::optional<IconData> icon = std::nullopt);

}  // namespace quelvo
