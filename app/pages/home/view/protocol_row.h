#pragma once
// The protocol control under the ring: the drop-down pill on the desktop, the row that opens the
// protocol page in TV mode, and the pill's width rule.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "models/vpn_protocol_type.h"
#include "widgets/element.h"
#include "widgets/text.h"

namespace quelvo {

inline constexpr double kProtocolPillMinWidth = 284;

// The widest label (measured at 14 pt; Kestrix as "QuelvoVPN") and the title (at 15 pt).
double protocolPillWidth(double titleWidth, double itemWidth, double screenWidth);
// The text a protocol's menu entry measures and shows.
std::string protocolMenuText(VPNProtocolType protocol);

// A protocol's label, start-aligned on one line: the premium protocol with its badge under it, then
// the trailing view when given, each 3 px below.
Widget protocolLabel(VPNProtocolType protocol, TextStyle style, Widget trailing = Widget());
double measuredProtocolPillWidth(const std::string& title,
                                 const std::vector<VPNProtocolType>& protocols, double textScale,
                                 double screenWidth);

struct ProtocolMenuItem {
  std::optional<VPNProtocolType> protocol;  // none: the divider
  std::string text;
  bool kestrixBadge = false;
  bool noIpv6 = false;
  bool enabled = true;
  bool operator==(const ProtocolMenuItem&) const = default;
};
// The available protocols (a divider right after the leading one), then the reinstall entries.
std::vector<ProtocolMenuItem> protocolMenuItems(const std::vector<VPNProtocolType>& available,
                                                const std::vector<VPNProtocolType>& reinstall,
                                                const std::set<std::string>& ipv6Unsupported);

struct ProtocolPillOptions {
  std::vector<VPNProtocolType> available;
  std::vector<VPNProtocolType> reinstall;
  std::set<std::string> ipv6Unsupported;
  VPNProtocolType selected = VPNProtocolType::quelvoKestrix;
  bool disabled = false;
  double maxWidth = kProtocolPillMinWidth;
  std::function<void()> onPress;  // every press: the daemon's list is read again
  std::function<void(VPNProtocolType)> onPick;
};
Widget ProtocolPill(ProtocolPillOptions options);

struct TvProtocolRowOptions {
  std::string value;  // "tv_protocol_automatic" translated, or the current protocol's label
  bool disabled = false;
  std::function<void()> onOpen;
};
Widget TvProtocolRow(TvProtocolRowOptions options);

}  // namespace quelvo
