#pragma once
// The scrolling content of the location sheet: the collapsed part the sheet hands it, then, only
// while the sheet is pulled up, the search field (from five services on), the list header, the
// services in groups, a no-results line, the add-server button and the footer.
#include <functional>
#include <optional>

#include "widgets/draggable_sheet.h"
#include "widgets/focus.h"
#include "widgets/home/sheet/vpn_sheet_data.h"
#include "widgets/text_field.h"

namespace quelvo {

// The search field shows from this many services on (counted before the source filter).
inline constexpr size_t kRoutesSearchFrom = 5;
// The list counts as collapsed up to this far above the sheet's minimum.
inline constexpr double kCollapsedSlack = 0.005;
// A sheet shrinking to within this many px of its minimum takes the list back to its top.
inline constexpr double kShrinkResetPx = 32;

struct VpnRoutesListOptions {
  Borrowed<DraggableSheetController> sheetController;
  std::optional<double> minSize;
  VpnSheetData data;
  std::function<void(const ActiveServicePtr&)> onSelect;
  Borrowed<ScrollController> scrollController;
  Widgets head;
  bool hideSelected = false;
};

class VpnRoutesList : public StatefulWidget {
 public:
  explicit VpnRoutesList(VpnRoutesListOptions o) : o(std::move(o)) {}
  VpnRoutesListOptions o;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "VpnRoutesList"; }
};
Widget MakeVpnRoutesList(VpnRoutesListOptions options);

// The sheets' "add_new_server" button: 244 wide with the add icon.
Widget AddServerButton(Key key, std::function<void()> onPressed, double height);

// A search query as rows are matched against it: trimmed and lower-cased.
std::string vpnRoutesQuery(const std::string& text);

}  // namespace quelvo
