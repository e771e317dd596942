#pragma once
// The split badge row of a split-routed service: a "split" chip, then the flags of the exits its
// traffic leaves through, fitted to the width (or the one country's name when it fits).
#include <optional>
#include <string>

#include "services/split_routing/split_exits.h"
#include "widgets/element.h"

namespace quelvo {

// Keyed "vpn-tag-split".
Widget VpnSplitChip();
// A globe for the direct exit, else the round place flag of the exit's service (18 px).
Widget VpnSplitExitMark(const SplitExit& exit, Key key = {});

struct VpnSplitRowLayout {
  bool singleCountry = false;  // chip, flag and the country's name
  int flags = 0;               // of rowExits, from the first
  int more = 0;                // exits left out
  bool operator==(const VpnSplitRowLayout&) const = default;
};
// chipWidth, countryWidth and plusWidth are the measured texts ("+" and the number of row exits);
// width may be infinite.
VpnSplitRowLayout vpnSplitRowLayout(const std::optional<SplitExits>& exits, double width,
                                    double chipWidth, double countryWidth, double plusWidth);

// Keyed "vpn-split-badge-row"; 6 px below what precedes it.
Widget VpnSplitBadgeRow(std::optional<SplitExits> exits, bool centered = false);

}  // namespace quelvo
