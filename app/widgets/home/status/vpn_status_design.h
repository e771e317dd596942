#pragma once
// The status designs the backend picks for the home status area, the phase every status view
// draws, and the design flag that follows the account's switch.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/notifier.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/geometry.h"
#include "widgets/home/connect_state.h"

namespace quelvo {

enum class VpnStatusDesign {
  ring,
  capsule,
  accent,
  halo,
  arc,
  header,
  gearA,
  gearB,
  gearC,
  jelly,
  liquid,
  globe,
  current
};

// "VpnStatusDesign.<member>".
std::string toString(VpnStatusDesign d);

// Designs that draw their own status and so leave out the connect label.
bool hidesConnectLabel(VpnStatusDesign d);
// Designs whose ring border turns green while the tunnel is up.
bool greenRingWhenOn(VpnStatusDesign d);

// The order matters: the halo painter selects by it.
enum class ConnectLabelPhase { off, connecting, on, disconnecting };

std::string toString(ConnectLabelPhase p);
ConnectLabelPhase phaseFor(ConnectState s);
inline bool isBusy(ConnectLabelPhase p) {
  return p == ConnectLabelPhase::connecting || p == ConnectLabelPhase::disconnecting;
}

// Phase colours of the art views, the capsule and the block.
namespace status_colors {
inline constexpr Color on = Color::rgb(0x3DDC84);
inline constexpr Color off = Color::rgb(0xFFB454);
inline constexpr Color busy = Color::rgb(0x9DB8F2);
inline constexpr Color ground = brand::pageBackground;
// The grey of the line under the state (the block's subtitle, the gear's label), and the halo
// about the art at rest.
inline constexpr Color subtitle = Color::rgb(0xB4C4E4);
inline constexpr Color idleHalo = Color::rgb(0x99B4EE);
}  // namespace status_colors
Color phaseColor(ConnectLabelPhase p);

class VpnStatusDesignFlag {
 public:
  // Trimmed and lower-cased; an unknown or empty word gives gearC.
  static VpnStatusDesign parse(std::string_view word);
  // A blank word changes nothing; listeners hear only a change.
  static void applyServerDesign(std::string_view word);
  // Starts at gearC in every process; never stored.
  static ValueNotifier<VpnStatusDesign>& design();
  // Receives the account's switch, ignoring a revision that is no longer the account's.
  static void install();
  static void resetForTest();
};

}  // namespace quelvo
