#pragma once
// The small status views beside the ring: the gear panel of the gear designs (also the connect
// control there), the status capsule and the status block, and the pieces they share.
#include <functional>
#include <optional>
#include <string>

#include "widgets/app_icons.h"
#include "widgets/element.h"
#include "widgets/home/status/connected_clock.h"
#include "widgets/home/status/vpn_status_design.h"
#include "widgets/text.h"
#include "widgets/text_style.h"

namespace quelvo {

inline constexpr Duration kGearPressAnimation{120};
inline constexpr Duration kGearLookAnimation{250};
inline constexpr double kGearPressedScale = 0.94;

namespace gear_colors {
inline constexpr Color on = status_colors::on;
inline constexpr Color off = Color::rgb(0xE8B25E);
inline constexpr Color busy = Color::rgb(0x7C9AF2);
}  // namespace gear_colors

namespace status_pieces {
// A glowing dot (the colour at 45 %, blur 8).
Widget dot(Color color, double size = 10, Key key = {});
Widget spinner(Color color, double size = 14, Key key = {});
// "connect_label_busy_connecting" while connecting, else the disconnecting text.
std::string busyText(ConnectLabelPhase phase);
// The large title of a phase (the status block, the C label): on, off, else busyText.
std::string phaseTitle(ConnectLabelPhase phase);
// The line under that title while the phase is not on: the off hint, else the busy one.
std::string phaseHint(ConnectLabelPhase phase);
// Raleway at line height 1.25; keeps sizes below 16.
TextStyle text(Color color, double size = 14, FontWeight w = FontWeight::semiBold);
// Arabic and Urdu are neither upper-cased nor letter-spaced.
bool caseless();
}  // namespace status_pieces

struct VpnGearStatusOptions {
  Key key;
  ConnectLabelPhase phase = ConnectLabelPhase::off;
  VpnStatusDesign design = VpnStatusDesign::gearC;
  std::function<void()> onTap;  // none while the main action cannot be pressed
};
Widget MakeVpnGearStatus(VpnGearStatusOptions options);
Color gearStateColor(ConnectLabelPhase phase);

// The gear panel's switch: the knob sits right when on, in the middle when busy, left when off
// (whatever the text direction).
Widget MiniSwitch(ConnectLabelPhase phase, Color color);
inline constexpr double kMiniSwitchWidth = 36, kMiniSwitchKnob = 14;

struct VpnStatusCapsuleOptions {
  Key key;
  ConnectLabelPhase phase = ConnectLabelPhase::off;
  std::optional<std::string> country, ip;
};
Widget VpnStatusCapsule(VpnStatusCapsuleOptions options);
std::string capsuleText(const VpnStatusCapsuleOptions& o);

struct VpnStatusBlockOptions {
  Key key;
  ConnectLabelPhase phase = ConnectLabelPhase::off;
  std::optional<std::string> country;
};
// Rebuilt once a second while on; its clock starts again whenever the phase leaves on.
Widget VpnStatusBlock(VpnStatusBlockOptions options);

}  // namespace quelvo
