#pragma once
// The home view's state, shared by the files that build it: the frame, the ring and the column
// above and below it (home_view.cpp), the sheet area and the VPN sheet (home_view_sheet.cpp).
#include <algorithm>

#include "localization/translations.h"
#include "pages/home/home_page_state.h"
#include "pages/home/view/home_card_slot_view.h"
#include "pages/home/view/home_navigation.h"
#include "pages/home/view/home_notices.h"
#include "pages/home/view/home_view.h"
#include "pages/home/view/home_view_facts.h"
#include "pages/home/view/home_view_seams.h"
#include "pages/home/view/location_sheet_stops.h"
#include "pages/home/view/main_action_rules.h"
#include "pages/home/view/protocol_row.h"
#include "pages/home/view/ring_fit_view.h"
#include "pages/home/view/sheet_contents.h"
#include "pages/home/view/start_sheet.h"
#include "pages/home/view/status_line.h"
#include "pages/home/view/trial_welcome.h"
#include "pages/settings/settings_seams.h"
#include "pages/settings_page.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "utils/my_navigator.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/buttons/location_tile.h"
#include "widgets/controls.h"
#include "widgets/home/ring/home_ring.h"
#include "widgets/home/ring/ring_protocol_picker.h"
#include "widgets/home/sheet/vpn_sheet.h"
#include "widgets/home/status/connect_status_label.h"
#include "widgets/home/status/service_badges.h"
#include "widgets/home/status/vpn_status_art.h"
#include "widgets/home/status/vpn_status_widgets.h"
#include "widgets/inherited.h"
#include "widgets/others/primary_background.h"
#include "widgets/text.h"

namespace quelvo {
namespace home_view {

inline constexpr const char* kSettingsIcon = "images/buttons/home/settings.png";
inline constexpr double kColumnGapBelow = 4;  // kept free under the column above the ring

inline bool isGear(VpnStatusDesign d) {
  return d == VpnStatusDesign::gearA || d == VpnStatusDesign::gearB || d == VpnStatusDesign::gearC;
}

}  // namespace home_view

class HomeViewWidget : public StatefulWidget {
 public:
  explicit HomeViewWidget(HomePageState* h) : home(h) {}
  HomePageState* home;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "HomeView"; }
};

class HomeViewState : public State<HomeViewWidget> {
 public:
  void initState() override;
  void dispose() override;

  Widget build(BuildContext& context) override;

 private:
  Widget _appBar(HomePageState& h);

  // Over the body above the start sheet; its size feeds the ring fit through its key.
  Widget _inviteBanner(Widget banner);

  static void _openSettings(HomePageState& h);

  Widget _mainColumn(HomePageState& h, BuildContext& context, VpnStatusDesign design,
                     ConnectLabelPhase phase, const StatusFacts& facts, bool signedIn,
                     bool tappable, bool enabled);

  Widget _connectLabel(HomePageState&, ConnectLabelVariant slot, VpnStatusDesign design,
                       ConnectLabelPhase phase, const StatusFacts& facts, bool tappable);

  Widget _belowRing(HomePageState& h, BuildContext& context, VpnStatusDesign design,
                    ConnectLabelPhase phase, const StatusFacts& facts, bool signedIn, bool tappable,
                    bool compact);

  Widget _sheetArea(HomePageState& h, BuildContext& context, const Constraints& k, bool signedIn);

  Widget _vpnSheet(HomePageState& h, const MediaData& media, double W, double H,
                   std::optional<double> foldFraction, double tvInset);

  RingFitInputs _fitInputs();

  // What the fit measures but home does not build alone (a card whose content lands later in its
  // own subtree, the company notices): a change of its size runs the fit again.
  Widget _refitOnResize(Widget child);

  // Card-handle mode was entered with the sheet at rest on the old bottom stop: it follows.
  void _afterCardHandle();

  void _reseat(double previousMin);

  void _onHeaderHeight(double height);

  void _onListHeight(double height);

  void _onSearchActive(bool on);

  void _onVpnSheetMoved();

  // Moves the showing sheet fully open or to its bottom stop; done when the motion ends.
  Task<void> _animateSheet(bool open);

  // Taps on the page or the app bar close whichever sheet is open and scroll its list back up.
  void _closeSheet();

  // A home card, or the company-invitation strip, stands in the room of the sheet's header.
  bool _cardShown();

  friend void ::quelvo::showHomeSuspendedSection(BuildContext& context);

  std::unique_ptr<HomeSheetContents> contents_;
  std::unique_ptr<RingFitLoop> fit_;
  double ringNatural_ = 0;
  bool ringPressed_ = false;  // between a press on the ring and its release or cancel
  double collapsedPx_ = 0;
  std::optional<double> cardHandleFrom_;
  DraggableSheetController sheetController_;
  DraggableSheetController startController_;
  FocusNode sheetFocus_{"VPN sheet"};
  FocusNode connectFocus_{"Connect"};
  double startMin_ = 0.2, startMax_ = 0.58;
  std::optional<double> headerHeight_;
  std::optional<double> listHeight_, listHeightLatest_;
  bool searching_ = false;
  std::optional<double> preSearchPx_;
  // The list of whichever sheet shows.
  Borrowed<ScrollController> sheetListScroll_;
  std::optional<SheetStops> stops_;
  bool covers_ = false;
  bool movePending_ = false;
  Subscription designSub_;
  Subscription sheetSub_;
  Subscription accountSub_;
};

}  // namespace quelvo
