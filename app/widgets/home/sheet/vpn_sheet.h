#pragma once
// The draggable location sheet at the bottom of home. Collapsed it shows the selected service;
// pulled up the same list continues with the search, the source filter and every service. The
// drag island above the panel moves it by drag, click, fling or remote activation. The home page
// computes the stops and owns the controller; the sheet only draws and moves between them.
#include <functional>
#include <optional>
#include <vector>

#include "widgets/draggable_sheet.h"
#include "widgets/focus.h"
#include "widgets/home/sheet/vpn_sheet_data.h"

namespace quelvo {

// Within this of a stop counts as resting on it.
inline constexpr double kSheetStopSlack = 0.02;
inline constexpr double kSheetFlingVelocity = 500;  // px/s
inline constexpr auto kSheetSnapDuration = Duration(200);
inline constexpr auto kSheetToggleDuration = Duration(280);
// Below these screen heights the sheet is compact, then tiny.
inline constexpr double kCompactScreenHeight = 700;
inline constexpr double kTinyScreenHeight = 600;

struct VpnSheetOptions {
  Key key;
  // A pointer moved at least 1 px vertically anywhere over the sheet.
  std::function<void()> onUserDrag;
  bool compactHint = false;  // a home card or the company invitation strip shows
  std::optional<double> midSize;
  bool handleOnly = false;  // collapsed, only a 10 px handle strip shows
  double availableHeight = 0;
  double headerHeight = 0;  // the home page's own record of the collapsed header
  double extraBottom = 0;
  std::function<void(ScrollController&)> onScrollController;
  VpnSheetData data;
  Borrowed<DraggableSheetController> controller;
  double minSize = 0.2;
  double maxSize = 1.0;
  Borrowed<FocusNode> islandFocus;
  std::function<void()> onCollapsed;
};

class VpnSheet : public StatefulWidget {
 public:
  explicit VpnSheet(VpnSheetOptions o) : o(std::move(o)) {}
  VpnSheetOptions o;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "VpnSheet"; }
  // The collapsed header's height the home page assumes until the sheet reports its own.
  static constexpr double collapsedHeight = 150;
};
Widget MakeVpnSheet(VpnSheetOptions options);

// The next resting extent of a toggle: a click from collapsed opens (to the middle stop when
// there is one), from anywhere else collapses; a remote activation (cycle) goes collapsed ->
// middle -> full -> collapsed.
double vpnSheetToggleTarget(double current, double minSize, std::optional<double> midSize,
                            double maxSize, bool cycle);
// Where an island drag settles: the nearest stop, or after a fling faster than 500 px/s one stop
// from where the drag began (down for a velocity of 0 or more).
double vpnSheetSnapTarget(double current, std::optional<double> dragStart, double velocity,
                          double minSize, std::optional<double> midSize, double maxSize);
// The middle stop is in force: it exists and lies more than 0.005 below the maximum.
bool vpnSheetTwoStops(std::optional<double> midSize, double maxSize);

}  // namespace quelvo
