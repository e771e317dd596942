#pragma once
// The connect label beside the ring: says the state in words, counts the time shown connected and
// carries the connect pill. Three layouts (A, B, C); variant off draws nothing.
#include <functional>
#include <optional>
#include <string>

#include "foundation/scheduler.h"
#include "widgets/element.h"
#include "widgets/home/status/connect_label_flag.h"
#include "widgets/home/status/vpn_status_design.h"

namespace quelvo {

inline constexpr Duration kConnectPillAnimation{200};
inline constexpr double kConnectPillMinWidth = 220, kConnectPillMinHeight = 56;
inline constexpr double kConnectLabelCardMaxWidth = 342;

struct ConnectLabelPalette {
  Color primaryText, secondaryText, on, off, busy, cardSurface, mutedFill, outline, mutedText,
      accentFill, danger;
  static const ConnectLabelPalette& dark();
  static const ConnectLabelPalette& light();
  Color stateColor(ConnectLabelPhase phase) const;
};

// The pill's look, by the phase and the danger form.
struct ConnectPillLook {
  Color fill, text;
  std::optional<Color> border;
};
ConnectPillLook connectPillLook(const ConnectLabelPalette& p, ConnectLabelPhase phase,
                                bool dangerOn);

struct ConnectStatusLabelOptions {
  Key key;
  ConnectLabelVariant variant = ConnectLabelVariant::b;
  ConnectLabelPhase phase = ConnectLabelPhase::off;
  std::optional<std::string> city;  // empty counts as none
  std::function<void()> onPressed;  // none disables the pill
  bool showStatusRow = false;       // layout B only
  bool darkStatusColors = false;    // layout B only
};

Widget MakeConnectStatusLabel(ConnectStatusLabelOptions options);

}  // namespace quelvo
