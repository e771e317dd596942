#include "pages/home/view/home_view.h"

#include <algorithm>

#include "localization/translations.h"
#include "pages/home/connection_check_opener.h"
#include "pages/home/home_page_state.h"
#include "pages/home/view/home_navigation.h"
#include "pages/home/view/home_notices.h"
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

namespace {

constexpr const char* kSettingsIcon = "images/buttons/home/settings.png";
constexpr double kColumnGapBelow = 4;  // kept free under the column above the ring

bool isGear(VpnStatusDesign d) {
  return d == VpnStatusDesign::gearA || d == VpnStatusDesign::gearB || d == VpnStatusDesign::gearC;
}

class HomeViewWidget : public StatefulWidget {
 public:
  explicit HomeViewWidget(HomePageState* h) : home(h) {}
  HomePageState* home;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "HomeView"; }
};

class HomeViewState : public State<HomeViewWidget> {
 public:
  void initState() override {
    contents_ = std::make_unique<HomeSheetContents>(widget().home);
    fit_ = std::make_unique<RingFitLoop>(
        *this, [this] { return _fitInputs(); },
        [this](const std::function<void()>& change) {
          const bool was = fit_->state().cardHandleMode;
          const auto minStop = stops_ ? std::optional<double>(stops_->minStop) : std::nullopt;
          setState(change);
          if (!was && fit_->state().cardHandleMode) cardHandleFrom_ = minStop;
        },
        [this] { _afterCardHandle(); });
    designSub_ = VpnStatusDesignFlag::design().addListener([this] { setState(); });
    sheetSub_ = sheetController_.addListener([this] { _onVpnSheetMoved(); });
    // Signing in or out changes what home draws at once, before any reload answers.
    accountSub_ = MyAPI::accountRevision().addListener([this] { setState(); });
    // The tray's "choose" opens the sheet through the page.
    widget().home->model().hooks._animateSheet = [this](bool open) { return _animateSheet(open); };
  }
  void dispose() override {
    widget().home->model().hooks._animateSheet = nullptr;
    designSub_.reset();
    sheetSub_.reset();
    accountSub_.reset();
  }

  Widget build(BuildContext& context) override {
    HomePageState& h = *widget().home;
    h._syncDesktopTray(Translations::language());
    const MediaData& media = mediaOf(context);
    const auto design = VpnStatusDesignFlag::design().value();
    const bool signedIn = MyAPI::auth();
    const auto& m = h.model();
    const ConnectState ring = m.connect.connectState;
    const ConnectLabelPhase phase = phaseFor(ring);
    StatusFacts facts{.services = &m.services._services,
                      .activeServiceId = h.engine().activeServiceId(),
                      .selected = m.selection._selectedService,
                      .language = Translations::language()};
    if (trialWelcomeTakesOver({.signedIn = signedIn,
                               .servicesLoading = m.services._servicesLoading,
                               .servicesEmpty = m.services._services.empty(),
                               .homeError = m.error._homeError.has_value(),
                               .offer = m.trial._windowTrialOffer,
                               .dismissed = m.trial._trialDismissed})) {
      return HomeTrialWelcome(h, *contents_, media.tvMode);
    }
    MainActionFacts action = homeActionFacts(h, signedIn);
    const bool tappable = isMainActionTappable(action);
    const bool enabled = isMainActionEnabled(action);

    Widgets layers;
    if (design == VpnStatusDesign::accent) layers.push_back(PositionedFill(VpnStatusWash(phase)));
    if (design == VpnStatusDesign::header) {
      layers.push_back(PositionedFill(VpnTopLight(phase)));
      layers.push_back(Positioned({.left = 0,
                                   .top = media.padding.top + 62,
                                   .right = 0,
                                   .child = Center(VpnHeaderChip(phase))}));
    }
    layers.push_back(PositionedFill(GestureDetector(
        {.onTap = [this] { _closeSheet(); },
         .opaque = false,
         .child = _mainColumn(h, context, design, phase, facts, signedIn, tappable, enabled)})));
    if (signedIn && !m.services._servicesLoading && m.services._services.empty()) {
      if (Widget invite = homeViewSeams().inviteBanner()) {
        layers.push_back(PositionedFill(_inviteBanner(invite)));
      }
    }
    if (Widget banner = homeViewSeams().updateBanner(
            {.sheetHeight = collapsedPx_ > 0 ? std::optional<double>(collapsedPx_) : std::nullopt,
             .cardKey = &fit_->keys()._updateCardKey,
             .hidden = covers_,
             .onLayoutChanged = [this] { fit_->_scheduleRingFit(); }})) {
      layers.push_back(banner);
    }
    layers.push_back(
        PositionedFill(LayoutBuilder([this, &h, signedIn](BuildContext& c, const Constraints& k) {
          return _sheetArea(h, c, k, signedIn);
        })));
    if (isGear(design)) {
      std::function<void()> tap;
      if (tappable) tap = [&h] { spawn(h._pressConnectButton(), "home connect"); };
      layers.push_back(
          Positioned({.top = media.padding.top + 56,
                      .right = 8,
                      .child = Padding(EdgeInsets::all(0),
                                       MakeVpnGearStatus({.key = Key("home-status-row"),
                                                          .phase = phase,
                                                          .design = design,
                                                          .onTap = std::move(tap)}),
                                       fit_->keys()._statusRowKey)}));
    }
    layers.push_back(Positioned({.left = 0,
                                 .top = media.padding.top,
                                 .right = 0,
                                 .height = kPrimaryAppBarHeight,
                                 .child = _appBar(h)}));
    fit_->_scheduleRingFit();
    return PrimaryBackground(
        Stack(std::move(layers), {.key = Key("home-view"), .fit = StackFit::expand}),
        BgType::circle);
  }

 private:
  Widget _appBar(HomePageState& h) {
    Widgets actions;
    for (auto* seam : {&homeViewSeams().giftButton, &homeViewSeams().referralButton,
                       &homeViewSeams().announcementBell}) {
      if (Widget w = (*seam)()) actions.push_back(w);
    }
    actions.push_back(SizedBox(
        48, 48,
        GestureDetector(
            {.key = Key("home-settings"),
             .onTap = [&h] { _openSettings(h); },
             .mouseCursor = "pointer",
             .label = tr("settings"),
             .child = Center(Image({.asset = kSettingsIcon, .width = 28, .height = 28}))})));
    return PrimaryAppBar({.key = Key("home-app-bar"),
                          .leading = homeViewSeams().assistantTrigger(),
                          .actions = std::move(actions),
                          .onTap = [this] { _closeSheet(); }});
  }

  // Over the body above the start sheet; its size feeds the ring fit through its key.
  Widget _inviteBanner(Widget banner) {
    const RingFitState& fit = fit_->state();
    return LayoutBuilder([this, banner, floor = fit.sheetFloorPx, gap = fit.inviteBannerGap](
                             BuildContext&, const Constraints& k) {
      const double bottom = floor.value_or(0.2 * k.maxHeight) + gap;
      return Align(
          {.alignment = Alignment::bottomCenter(),
           .child = Padding(EdgeInsets::only(16, 0, 16, bottom),
                            ConstrainedBox({.maxWidth = 560,
                                            .child = Padding(EdgeInsets::all(0), banner,
                                                             fit_->keys()._inviteBannerKey)}))});
    });
  }

  static void _openSettings(HomePageState& h) {
    if (!h.mounted()) return;
    spawn(openSettingsFromHome(&h), "settings page");
  }

  Widget _mainColumn(HomePageState& h, BuildContext& context, VpnStatusDesign design,
                     ConnectLabelPhase phase, const StatusFacts& facts, bool signedIn,
                     bool tappable, bool enabled) {
    const MediaData& media = mediaOf(context);
    const RingFitState& fit = fit_->state();
    const bool compact = fit.compact;
    Widgets top;
    if (Widget strip = homeViewSeams().companyStrip()) {
      top.push_back(Padding(EdgeInsets::all(0), strip, fit_->keys()._inviteStripKey));
    }
    if (design == VpnStatusDesign::capsule) {
      top.push_back(Center(VpnStatusCapsule({.key = Key("home-status-capsule"),
                                             .phase = phase,
                                             .country = statusCountry(facts),
                                             .ip = statusIp(facts)})));
    }
    const double air = topAir(media, design, fit);
    Widgets column;
    // The air above the ring eases to each new value; the fit runs again once it has settled.
    column.push_back(TweenBuilder(
        {.key = Key("home-column-air"),
         .end = air,
         .duration = kRingSizeAnimation,
         .curve = Curves::easeInOut,
         .builder =
             [top = std::move(top)](BuildContext&, double height) {
               return Padding(
                   EdgeInsets::only(0, 0, 0, kColumnGapBelow),
                   ConstrainedBox({.minHeight = std::max(height - kColumnGapBelow, 0.0),
                                   .child = Column(top, {.mainAxisSize = MainAxisSize::min})}));
             },
         .onEnd = [this] { fit_->_scheduleRingFit(); }}));
    column.push_back(_connectLabel(h, ConnectLabelVariant::a, design, phase, facts, tappable));
    const double screenHeight = media.size.height;
    const auto ringState = h.model().connect.connectState;
    auto country = statusCountry(facts);
    auto flag = statusFlag(facts);
    std::function<void()> press, pressDown, pressCancel;
    if (tappable) {
      press = [this, &h] {
        ringPressed_ = false;
        spawn(h._pressConnectButton(), "home connect");
      };
      pressDown = [this] { setState([this] { ringPressed_ = true; }); };
      pressCancel = [this] { setState([this] { ringPressed_ = false; }); };
    }
    const bool pressed = tappable && ringPressed_;
    const auto room = fit.ringRoom;
    const RingShortMode mode = fit.compactTight ? RingShortMode::shortest
                               : compact        ? RingShortMode::compact
                                                : RingShortMode::none;
    column.push_back(Expanded(Padding(
        EdgeInsets::all(0),
        LayoutBuilder(
            [=, this](BuildContext&, const Constraints& k) {
              const RingSize size = ringSize(k.maxWidth, k.maxHeight, screenHeight, room, mode);
              ringNatural_ = size.natural;
              return Center(MakeHomeRing({.key = Key("home-ring"),
                                          .targetSize = size.target,
                                          .face = {.design = design,
                                                   .ringState = ringState,
                                                   .size = size.target,
                                                   .pressed = pressed,
                                                   .enabled = enabled,
                                                   .flag = flag,
                                                   .country = country.value_or("")},
                                          .tappable = tappable,
                                          .onPressDown = pressDown,
                                          .onPressCancel = pressCancel,
                                          .onPress = press,
                                          .onSizeSettled = [this] { fit_->_scheduleRingFit(); },
                                          .focusNode = &connectFocus_}));
            },
            Key("home-ring-slot")),
        fit_->keys()._ringSlotKey)));
    if (fit.foldSpacer > 0) column.push_back(SizedBox(0, fit.foldSpacer));
    column.push_back(
        blockViewport(_belowRing(h, context, design, phase, facts, signedIn, tappable, compact),
                      media, design, fit, fit_->keys()));
    return Padding(EdgeInsets::only(24, 64, 24, 32), Column(std::move(column)));
  }

  Widget _connectLabel(HomePageState&, ConnectLabelVariant slot, VpnStatusDesign design,
                       ConnectLabelPhase phase, const StatusFacts& facts, bool tappable) {
    HomePageState* home = widget().home;
    return ValueListenableBuilder<ConnectLabelVariant>(
        ConnectLabelFlag::variant(),
        [=, this](BuildContext&, const ConnectLabelVariant& v) -> Widget {
          if (v != slot || hidesConnectLabel(design) || !fit_->state().connectLabelShown) {
            return SizedBox(0, 0);
          }
          std::function<void()> press;
          if (tappable) press = [home] { spawn(home->_pressConnectButton(), "home connect"); };
          return Padding(
              EdgeInsets::all(0),
              MakeConnectStatusLabel(
                  {.key = slot == ConnectLabelVariant::a ? Key() : Key("home-connect-label"),
                   .variant = v,
                   .phase = phase,
                   .city = statusCity(facts),
                   .onPressed = std::move(press),
                   .showStatusRow = design != VpnStatusDesign::ring &&
                                    design != VpnStatusDesign::capsule &&
                                    design != VpnStatusDesign::accent,
                   .darkStatusColors = design != VpnStatusDesign::current}),
              fit_->keys()._connectLabelKey);
        });
  }

  Widget _belowRing(HomePageState& h, BuildContext& context, VpnStatusDesign design,
                    ConnectLabelPhase phase, const StatusFacts& facts, bool signedIn, bool tappable,
                    bool compact) {
    const auto& m = h.model();
    const MediaData& media = mediaOf(context);
    Widgets block;
    block.push_back(SizedBox(0, compact ? 4 : 16));
    const auto variant = ConnectLabelFlag::variant().value();
    if (design == VpnStatusDesign::ring && variant == ConnectLabelVariant::b) {
      block.push_back(VpnStatusBlock(
          {.key = Key("home-status-block"), .phase = phase, .country = statusCountry(facts)}));
      block.push_back(SizedBox(0, 12));
    }
    block.push_back(_connectLabel(h, ConnectLabelVariant::b, design, phase, facts, tappable));
    block.push_back(_connectLabel(h, ConnectLabelVariant::c, design, phase, facts, tappable));
    if (m.connect._killSwitchBlocked && m.connect.connectState == ConnectState::disconnect) {
      block.push_back(KillSwitchBlockedBanner());
    }
    const auto& selected = m.selection._selectedService;
    const auto available = h._availableProtocols();
    if (selected && !available.empty()) {
      const bool disabled = isBusy(phase) || m.connect._switching;
      if (media.tvMode) {
        block.push_back(SizedBox(0, compact ? 4 : 12));
        const bool automatic = !h.engine().preferredProtocol().has_value();
        const auto sel = m.connect._selectedProtocol;
        const auto current = std::find(available.begin(), available.end(), sel) != available.end()
                                 ? sel
                                 : available[0];
        block.push_back(Padding(
            EdgeInsets::all(0),
            TvProtocolRow(
                {.value =
                     automatic ? tr("tv_protocol_automatic") : std::string(displayLabel(current)),
                 .disabled = disabled,
                 .onOpen = [home = &h] { spawn(openTvProtocolChoice(home), "tv protocol page"); }}),
            fit_->keys()._protocolPillKey));
      } else {
        block.push_back(SizedBox(0, 12));
        const auto reinstall =
            reinstallMenuProtocols(selected.get(), m.protocol._catalogAvailableIds, false);
        auto measured = available;
        measured.insert(measured.end(), reinstall.begin(), reinstall.end());
        HomePageState* home = &h;
        block.push_back(ProtocolPill(
            {.available = available,
             .reinstall = reinstall,
             .ipv6Unsupported = m.protocol._catalogIpv6UnsupportedIds,
             .selected = m.connect._selectedProtocol,
             .disabled = disabled,
             .maxWidth = measuredProtocolPillWidth(tr("vpn_protocol"), measured, media.textScale,
                                                   media.size.width),
             .onPress = [home] { spawn(home->_refreshDaemonProtocols(), "daemon protocols"); },
             .onPick =
                 [home](VPNProtocolType p) {
                   const auto selectedNow = home->model().connect._selectedProtocol;
                   ProtocolPickHooks hooks;
                   hooks.customerPicksProtocol = [home](VPNProtocolType q) {
                     return home->_customerPicksProtocol(q);
                   };
                   spawn(pickProtocol(p, selectedNow, std::move(hooks)), "protocol pick");
                 }}));
      }
    }
    if (auto key = unavailableProtocolMessageKey(h, available, media.tvMode)) {
      block.push_back(SizedBox(0, compact ? 6 : 12));
      block.push_back(
          Padding(EdgeInsets::symmetric(compact ? 12 : 32, 0),
                  Text(tr(*key), {.key = Key("home-protocol-unavailable"),
                                  .style = {.size = compact ? 12.0 : 14.0, .color = Colors::white},
                                  .align = TextAlign::center})));
    }
    if (signedIn && connectionCheckAvailable()) {
      block.push_back(SizedBox(0, compact ? 0 : 4));
      HomePageState* home = &h;
      Widget check = TextButton(
          {.key = Key("home-connection-check"),
           .label = tr("connection_check"),
           .onPressed = [home] { spawn(home->_openConnectionCheck(), "connection check"); },
           .foreground = Colors::white,
           .height = compact ? std::optional<double>(44) : std::nullopt});
      block.push_back(compact ? Padding(EdgeInsets::symmetric(12, 0), check) : check);
    }
    if (!(covers_ && signedIn && !m.services._services.empty())) {
      if (Widget card = homeViewSeams().homeCard()) {
        block.push_back(SizedBox(0, compact ? 4 : 8));
        block.push_back(Padding(EdgeInsets::all(0), card, fit_->keys()._belowRingCardsKey));
      }
    }
    return Padding(EdgeInsets::all(0),
                   Column(std::move(block),
                          {.key = Key("home-below-ring"), .mainAxisSize = MainAxisSize::min}),
                   fit_->keys()._belowRingNaturalKey);
  }

  Widget _sheetArea(HomePageState& h, BuildContext& context, const Constraints& k, bool signedIn) {
    const MediaData& media = mediaOf(context);
    const auto& m = h.model();
    const double W = k.maxWidth, H = k.maxHeight;
    const double tvInset = media.tvMode ? media.size.height * 0.05 : 0;
    if (signedIn && !m.services._services.empty()) {
      return Align({.alignment = Alignment::bottomCenter(),
                    .child = Padding(EdgeInsets::all(0),
                                     SizedBox({.key = Key("home-sheet"),
                                               .width = W,
                                               .height = H,
                                               .child = _vpnSheet(h, media, W, H, tvInset)}),
                                     fit_->keys()._sheetKey)});
    }
    const bool trialOwns = false;
    StartSheetState st{.signedIn = signedIn,
                       .servicesEmpty = m.services._services.empty(),
                       .hasSavedFree = m.trial._hasSavedFree,
                       .trialOwnsTunnel = trialOwns,
                       .suspendedLoading = m.suspended._suspendedLoading,
                       .suspendedFailed = m.suspended._suspendedFailed,
                       .suspendedEmpty = m.suspended._suspendedServices.empty(),
                       .servicesLoading = m.services._servicesLoading,
                       .homeError = m.error._homeError.has_value(),
                       .tv = media.tvMode};
    const bool empty = isEmptyAccount(st);
    const StartSheetStops stops = startSheetStops({.areaWidth = W,
                                                   .areaHeight = H,
                                                   .bottomPadding = media.padding.bottom,
                                                   .tvInset = tvInset,
                                                   .textScale = media.textScale,
                                                   .tv = media.tvMode,
                                                   .signedIn = signedIn,
                                                   .emptyAccount = empty,
                                                   .fixed = isFixedStartSheet(st)});
    startMin_ = stops.minSize;
    startMax_ = stops.maxSize;
    collapsedPx_ = stops.minSize * H;
    HomePageState* home = &h;
    const StartSheetContentArgs args{
        .stops = stops,
        .signedIn = signedIn,
        .empty = empty,
        .width = W,
        .screenHeight = media.size.height,
        .bottomInset = media.padding.bottom,
        .wide = media.size.width > 600,
        .onSourcePicked = [this, max = stops.maxSize] {
          if (startController_.attached()) {
            spawn(startController_.animateTo(max, Duration(280), Curves::easeOut), "start sheet");
          }
        }};
    return Align({.alignment = Alignment::bottomCenter(),
                  .child = Padding(
                      EdgeInsets::all(0),
                      SizedBox({.key = Key("home-sheet"),
                                .width = W,
                                .height = H,
                                .child = StartSheetView({.stops = stops,
                                                         .controller = &startController_,
                                                         .signedIn = signedIn,
                                                         .areaHeight = H,
                                                         .tvInset = tvInset,
                                                         .content =
                                                             [this, home, args](ScrollController&) {
                                                               return homeStartSheetContent(
                                                                   home, *contents_, args);
                                                             },
                                                         .islandFocus = &sheetFocus_})}),
                      fit_->keys()._sheetKey)});
  }

  Widget _vpnSheet(HomePageState& h, const MediaData& media, double W, double H, double tvInset) {
    addPostFrameCallback([this, alive = alive()] {
      if (alive) _onVpnSheetMoved();
    });
    const auto& m = h.model();
    HomePageState* home = &h;
    VpnSheetData data;
    data.services = m.services._services;
    if (m.selection._selectedService) data.selectedId = m.selection._selectedService->id;
    data.connected = m.connect.connectState == ConnectState::connect;
    data.connecting = m.connect.connectState == ConnectState::connecting;
    data.onSelect = [home](const ActiveServicePtr& s) {
      spawn(home->_selectService(s), "select service");
    };
    data.onSettings = [home](const ActiveServicePtr& s) {
      spawn(openServerSettings(home, s), "server settings");
    };
    data.onAddServer = [home] { spawn(home->_addNewServer(), "add server"); };
    data.bottomInset = media.padding.bottom;
    contents_->fill(data);
    data.onCollapsedHeight = [this](double height) { _onHeaderHeight(height); };
    data.onListHeight = [this](double height) { _onListHeight(height); };
    data.onSearchActive = [this](bool on) { _onSearchActive(on); };
    const double insets = media.padding.bottom + tvInset;
    const double air = std::max(24.0 - insets, 4.0);
    const RingFitState& fit = fit_->state();
    const SheetLandmarks& lm = fit.landmarks;
    const bool handleOnly = fit.handleOnlyForced || fit.cardHandleMode;
    const SheetStops stops =
        computeSheetStops({.width = W,
                           .height = H,
                           .bottomInset = media.padding.bottom,
                           .tvInset = tvInset,
                           .tv = media.tvMode,
                           .handleOnly = handleOnly,
                           .gearDesign = isGear(VpnStatusDesignFlag::design().value()),
                           .topSafeInset = media.padding.top,
                           .screenHeight = media.size.height,
                           .collapsedBottomAir = air,
                           .headerHeight = headerHeight_,
                           .listHeight = listHeight_,
                           .sheetBottom = lm.sheetBottom,
                           .statusRowBottom = lm.statusRowBottom,
                           .topStripBottom = fit.topStripBottom,
                           .ringSlotTop = lm.ringSlotTop,
                           .ringSlotBottom = lm.ringSlotBottom,
                           .belowRingTop = lm.belowRingTop,
                           .belowRingBottom = lm.belowRingBottom,
                           .pillTop = lm.pillTop,
                           .pillBottom = lm.pillBottom,
                           .cardsTop = lm.cardsTop},
                          stops_);
    collapsedPx_ = stops.collapsedPx;
    if (stops_ && std::abs(stops_->minStop - stops.minStop) > 0.005) {
      addPostFrameCallback([this, alive = alive(), previous = stops_->minStop] {
        if (alive) _reseat(previous);
      });
    }
    stops_ = stops;
    return MakeVpnSheet({.key = Key("home-vpn-sheet"),
                         .midSize = stops.midStop,
                         .handleOnly = handleOnly,
                         .availableHeight = H,
                         .headerHeight = headerHeight_.value_or(VpnSheet::collapsedHeight),
                         .extraBottom = tvInset,
                         .data = std::move(data),
                         .controller = &sheetController_,
                         .minSize = stops.minStop,
                         .maxSize = stops.maxStop,
                         .islandFocus = &sheetFocus_});
  }

  RingFitInputs _fitInputs() {
    return ringFitInputs(mediaOf(context()), VpnStatusDesignFlag::design().value(), collapsedPx_,
                         ringNatural_, static_cast<bool>(homeViewSeams().homeCard()));
  }

  // Card-handle mode was entered with the sheet at rest on the old bottom stop: it follows.
  void _afterCardHandle() {
    const auto from = cardHandleFrom_;
    if (!sheetController_.attached() || !stops_ || !from) return;
    const double now = sheetController_.size();
    if (std::abs(now - *from) >= 0.02) {
      fit_->_scheduleRingFit();
    } else if (now > stops_->minStop + 0.005) {
      sheetController_.jumpTo(stops_->minStop);
      fit_->_scheduleRingFit();
    }
  }

  void _reseat(double previousMin) {
    if (!mounted() || !sheetController_.attached() || !stops_) return;
    const double now = sheetController_.size();
    if (std::abs(now - previousMin) <= 0.02 || (std::abs(previousMin - stops_->maxStop) <= 0.005 &&
                                                std::abs(now - stops_->maxStop) <= 0.02)) {
      sheetController_.jumpTo(stops_->minStop);
    }
  }

  void _onHeaderHeight(double height) {
    if (!mounted() || !headerHeightChanged(headerHeight_, height)) return;
    const auto before = stops_ ? std::optional<double>(stops_->minStop) : std::nullopt;
    setState([&] { headerHeight_ = height; });
    addPostFrameCallback([this, alive = alive(), before] {
      if (!alive || !mounted() || !sheetController_.attached() || !stops_) return;
      if (!before || sheetController_.size() <= *before + 0.02) {
        sheetController_.jumpTo(stops_->minStop);
      }
    });
  }

  void _onListHeight(double height) {
    listHeightLatest_ = height;
    if (!mounted() || (searching_ && listHeight_)) return;
    if (std::abs(height - listHeight_.value_or(-1)) > 1) setState([&] { listHeight_ = height; });
  }

  void _onSearchActive(bool on) {
    if (!mounted() || on == searching_) return;
    setState([&] { searching_ = on; });
    if (!sheetController_.attached() || !stops_) return;
    if (on) {
      if (stops_->maxStop > sheetController_.size() + 0.02) {
        preSearchPx_ = sheetController_.pixels();
        spawn(sheetController_.animateTo(stops_->maxStop, Duration(220), Curves::easeOut),
              "sheet search open");
      }
      return;
    }
    const auto before = preSearchPx_;
    preSearchPx_.reset();
    if (before) {
      const double to =
          std::clamp(sheetController_.pixelsToSize(*before), stops_->minStop, stops_->maxStop);
      spawn(sheetController_.animateTo(to, Duration(220), Curves::easeOut), "sheet search close");
    }
    addPostFrameCallback([this, alive = alive()] {
      if (!alive || !mounted() || searching_ || !listHeightLatest_) return;
      if (std::abs(*listHeightLatest_ - listHeight_.value_or(-1)) > 1) {
        setState([&] { listHeight_ = listHeightLatest_; });
      }
    });
  }

  void _onVpnSheetMoved() {
    if (!mounted() || movePending_) return;
    movePending_ = true;
    addPostFrameCallback([this, alive = alive()] {
      if (!alive) return;
      movePending_ = false;
      const bool covers = sheetController_.attached() &&
                          sheetController_.size() > (stops_ ? stops_->minStop : 0) + 0.005;
      if (covers != covers_) setState([&] { covers_ = covers; });
    });
  }

  // Moves the showing sheet fully open or to its bottom stop; done when the motion ends.
  Task<void> _animateSheet(bool open) {
    if (sheetController_.attached()) {
      return sheetController_.animateTo(open ? 1.0 : 0.0, Duration(300), Curves::easeInOut);
    }
    if (startController_.attached()) {
      const double to = open ? std::clamp(0.6, startMin_, startMax_) : startMin_;
      return startController_.animateTo(to, Duration(300), Curves::easeInOut);
    }
    return readyTask();
  }

  // Taps on the page or the app bar close whichever sheet is open.
  void _closeSheet() { spawn(_animateSheet(false), "sheet close"); }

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
  std::optional<SheetStops> stops_;
  bool covers_ = false;
  bool movePending_ = false;
  Subscription designSub_;
  Subscription sheetSub_;
  Subscription accountSub_;
};

std::unique_ptr<StateBase> HomeViewWidget::createState() const {
  return std::make_unique<HomeViewState>();
}

}  // namespace

Widget MakeHomeView(HomePageState* home) { return make<HomeViewWidget>(home); }

void showHomeSuspendedSection(BuildContext& context) {
  auto* view = context.findAncestorState<HomeViewState>();
  if (!view || !view->contents_) return;
  SuspendedJumpStops stops;
  if (view->stops_) {
    stops = {.minStop = view->stops_->minStop,
             .midStop = view->stops_->midStop,
             .maxStop = view->stops_->maxStop};
  }
  spawn(_showSuspendedSection(&view->sheetController_, stops,
                              &view->contents_->suspendedSectionKey(), view->alive()),
        "show suspended section");
}

}  // namespace quelvo
