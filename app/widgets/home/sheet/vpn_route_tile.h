#pragma once
// One service row of the location sheet and its pieces: the place line (flag, place, tier
// badge), the tag chips, the meta line (date, label, address), the connection state dot and the
// settings gear. None holds state; they draw what VpnRouteLabels derived.
#include <functional>
#include <string>
#include <vector>

#include "widgets/element.h"
#include "widgets/home/sheet/vpn_route_labels.h"

namespace quelvo {

inline constexpr const char* kMetaSeparator = "  \u00B7  ";

// The place line: flag, title and the tier badge; large for the selected service.
Widget VpnRouteLines(const VpnRouteLabels& labels, bool large = false);
// A coloured chip keyed "vpn-tag-" and the kind; with onPressed, a button named by its text.
Widget VpnTagChip(const VpnTag& tag, std::function<void()> onPressed = {});
// The chips in a wrapping row; nothing for none.
Widget VpnTagsWrap(const std::vector<VpnTag>& tags);

// Every item inside directional isolate marks, joined by " · " with blanks around.
std::string vpnMetaJoined(const std::vector<std::string>& items);
// The lines the meta shows at a width: one (the single item, or all joined) when it fits or is
// alone, else one line per item. measure gives a text's one-line width.
std::vector<std::string> vpnMetaLines(const std::vector<std::string>& items, double width,
                                      const std::function<double(const std::string&)>& measure);
// The meta line, 6 px below what precedes it; nothing for no items.
Widget VpnMeta(std::vector<std::string> items, bool centered = false);

struct VpnStateDotOptions {
  Key key;
  bool connected = false;
  bool connecting = false;
  bool flexible = false;  // one line with an ellipsis, may shrink
};
Widget VpnStateDot(VpnStateDotOptions options);

// The 44 px server settings button.
Widget VpnGearButton(std::function<void()> onPressed, const std::string& keyText);

struct VpnRouteTileOptions {
  VpnRouteLabels labels;
  bool selected = false;
  std::function<void()> onTap;
  std::function<void()> onGear;
  Widgets notices;
  Widgets footers;
};
class VpnRouteTileWidget : public StatelessWidget {
 public:
  explicit VpnRouteTileWidget(VpnRouteTileOptions o) : o(std::move(o)) {}
  VpnRouteTileOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "VpnRouteTile"; }
};
// Keyed "vpn-route-tile-" and the service id.
Widget VpnRouteTile(VpnRouteTileOptions options);

}  // namespace quelvo
