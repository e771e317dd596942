/*
 * Draws the home screen as a stack of layers and ties it to the home model, the ring fit loop and
 * the sheet controller. Each build reads the model afresh, chooses between the trial welcome and
 * the normal layers, and in the normal case ends by asking for a ring fit. The fit loop hands back
 * its results through its state, which later builds read for sizes, gaps and compact forms, while
 * changes in the size of observed parts ask for another fit. Build relies on the objects made in
 * initState, and callbacks that may outlive the view have to be cleared in dispose or guarded by
 * its alive token.
 */
#include "pages/home/view/home_view.h"

#include "pages/home/connection_check_opener.h"
#include "pages/home/view/home_view_state.h"
#include "widgets/home/status/vpn_status_widgets.h"
#include "widgets/size_observer.h"

namespace quelvo {

using namespace home_view;

namespace {
// The gear designs' status row at the top right (its width and the 8 px margin).
}  // namespace

// Makes the sheet contents and the fit loop first, because build dereferences both without a test,
// and then subscribes to what build reads directly.
void HomeViewState::initState() {
  contents_ = std::make_unique<HomeSheetContents>(widget().home);
  fit_ = std::make_unique<RingFitLoop>(
      *this, [this] { return _fitInputs(); },
      [this](const std::function<void()>& change) {
        // The old mode and lowest stop are read before the change runs, since it may alter them.
        // The stop is kept only when card handle mode goes from off to on, so further changes
        // within that mode leave the recorded value alone.
        const bool was = fit_->state().cardHandleMode;
        const auto minStop = stops_ ? std::optional<double>(stops_->minStop) : std::nullopt;
        setState(change);
        if (!was && fit_->state().cardHandleMode) cardHandleFrom_ = minStop;
      },
      [this] { _afterCardHandle(); });
  // Build reads the design's value without listening to it, so this subscription is what makes a
  // new design appear.
  designSub_ = VpnStatusDesignFlag::design().addListener([this] { setState(); });
  // Sheet movement goes through a method of its own rather than a plain redraw.
  sheetSub_ = sheetController_.addListener([this] { _onVpnSheetMoved(); });
  // Signing in or out changes what home draws at once, before any reload answers.
  accountSub_ = MyAPI::accountRevision().addListener([this] { setState(); });
  // The tray's "choose" opens the sheet through the page.
  widget().home->model().hooks._animateSheet = [this](bool open) { return _animateSheet(open); };
}

// The hook and the three subscriptions hold this view's pointer. The hook lives in the page's
// model, which can outlast the view, so a call after this point would otherwise reach a dead
// object.
void HomeViewState::dispose() {
  widget().home->model().hooks._animateSheet = nullptr;
  designSub_.reset();
  sheetSub_.reset();
  accountSub_.reset();
}

// Layers are pushed from back to front, so a later push draws over an earlier one. Moving a block
// here changes what covers what as well as the order of the code.
Widget HomeViewState::build(BuildContext& context) {
  HomePageState& h = *widget().home;
  h._syncDesktopTray(Translations::language());
  const MediaData& media = mediaOf(context);
  const auto design = VpnStatusDesignFlag::design().value();
  const bool signedIn = MyAPI::auth();
  const auto& m = h.model();
  NopayHomeHooks& trial = h._nopay();
  // The trial may lend the ring a look of its own, and the phase follows it. Wash, label and
  // status therefore agree with the ring even where the real connect state differs.
  const ConnectState ring = trial.ringLook().value_or(m.connect.connectState);
  const ConnectLabelPhase phase = phaseFor(ring);
  // The facts point into the model's service list instead of copying it, so they must not be used
  // beyond the life of the home state.
  StatusFacts facts{.services = &m.services._services,
                    .activeServiceId = h.engine().activeServiceId(),
                    .selected = m.selection._selectedService,
                    .language = Translations::language()};
  // The welcome replaces the whole screen. Returning here skips the ring, the sheet and the app
  // bar, and also the fit request at the end, as there is no ring to fit.
  if (trialWelcomeTakesOver({.signedIn = signedIn,
                             .servicesLoading = m.services._servicesLoading,
                             .servicesEmpty = m.services._services.empty(),
                             .homeError = m.error._homeError.has_value(),
                             .offer = m.trial._windowTrialOffer,
                             .dismissed = m.trial._trialDismissed,
                             .trialOwnsTunnel = trial.active()})) {
    return HomeTrialWelcome(h, *contents_, media.tvMode);
  }
  // Tappable and enabled are separate answers from the same facts: the first decides whether
  // handlers are attached, the second how the ring's face is drawn.
  MainActionFacts action = homeActionFacts(h, signedIn);
  const bool tappable = isMainActionTappable(action);
  const bool enabled = isMainActionEnabled(action);

  Widgets layers;
  if (design == VpnStatusDesign::accent) layers.push_back(PositionedFill(VpnStatusWash(phase)));
  // The chip sits 62 px below the top safe area, so a padding of 24 puts it at 86.
  if (design == VpnStatusDesign::header) {
    layers.push_back(PositionedFill(VpnTopLight(phase)));
    layers.push_back(Positioned({.left = 0,
                                 .top = media.padding.top + 62,
                                 .right = 0,
                                 .child = Center(VpnHeaderChip(phase))}));
  }
  // Lies beneath the banners and the sheet, so a tap on the free area around the ring closes an
  // open sheet.
  layers.push_back(PositionedFill(GestureDetector(
      {.onTap = [this] { _closeSheet(); },
       .opaque = false,
       .child = _mainColumn(h, context, design, phase, facts, signedIn, tappable, enabled)})));
  // An empty list counts as having no services only once loading has finished; otherwise the
  // invitation would flash up during each load.
  if (signedIn && !m.services._servicesLoading && m.services._services.empty() &&
      !trial.hidesBanners()) {
    // A seam may answer with an empty widget, which tests false, and then no layer is added.
    if (Widget invite = homeViewSeams().inviteBanner()) {
      layers.push_back(PositionedFill(_inviteBanner(invite)));
    }
  }
  if (!trial.active()) {
    // With 90 px of invite room and a gap of 20, the update banner is raised by 90 + 20 - 12 = 98
    // px. With no invite room the raise is 0 whatever the gap is.
    const RingFitState& fit = fit_->state();
    // Over an invite offer banner the update banner stands above it.
    const double overInvite =
        fit.inviteBannerRoom != 0 ? fit.inviteBannerRoom + fit.inviteBannerGap - 12 : 0;
    if (Widget banner = homeViewSeams().updateBanner(
            {.sheetHeight = fit.sheetFloorPx,
             .bottomGap = overInvite,
             .cardKey = &fit_->keys()._updateCardKey,
             .hidden = covers_ && signedIn && !m.services._services.empty(),
             .onLayoutChanged = [this] { fit_->_scheduleRingFit(); }})) {
      layers.push_back(banner);
    }
  }
  // The sheet needs the real height of its area, so it is built from the layout constraints, and
  // it comes after the banners to cover them when it opens.
  layers.push_back(
      PositionedFill(LayoutBuilder([this, &h, signedIn](BuildContext& c, const Constraints& k) {
        return _sheetArea(h, c, k, signedIn);
      })));
  // Added after the sheet, so the gear status stays visible over it. The tap stays empty when the
  // main action is not available.
  if (isGear(design)) {
    std::function<void()> tap;
    if (tappable) tap = [&h] { spawn(h._pressConnectButton(), "home connect"); };
    layers.push_back(Positioned({.top = media.padding.top + 56,
                                 .right = 8,
                                 .child = Padding(EdgeInsets::all(0),
                                                  MakeVpnGearStatus({.key = Key("home-status-row"),
                                                                     .phase = phase,
                                                                     .design = design,
                                                                     .onTap = std::move(tap)}),
                                                  fit_->keys()._statusRowKey)}));
  }
  // The last layer, so the bar and its buttons stay reachable above the sheet and the gear status.
  layers.push_back(Positioned({.left = 0,
                               .top = media.padding.top,
                               .right = 0,
                               .height = kPrimaryAppBarHeight,
                               .child = _appBar(h)}));
  // Any build may change the height of the parts around the ring, so the fit is asked for again
  // each time.
  fit_->_scheduleRingFit();
  return PrimaryBackground(
      Stack(std::move(layers), {.key = Key("home-view"), .fit = StackFit::expand}), BgType::circle);
}

// A tap on the bar itself closes the sheet, like a tap on the main column behind it.
Widget HomeViewState::_appBar(HomePageState& h) {
  Widgets actions;
  // The three seams share one type, which lets a single loop call them by address. Empty answers
  // are skipped so they leave no gap among the actions.
  for (auto* seam : {&homeViewSeams().giftButton, &homeViewSeams().referralButton,
                     &homeViewSeams().announcementBell}) {
    if (Widget w = (*seam)()) actions.push_back(w);
  }
  // Pushed after the optional buttons, so settings stays the last action whichever of them appear.
  actions.push_back(
      SizedBox(48, 48,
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

// Floor and gap are captured as values at build time. Until a sheet floor is known, a fifth of the
// height stands in for it: at 800 px with a gap of 16 the banner sits 160 + 16 = 176 px above the
// bottom.
Widget HomeViewState::_inviteBanner(Widget banner) {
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

void HomeViewState::_openSettings(HomePageState& h) {
  if (!h.mounted()) return;
  spawn(openSettingsFromHome(&h), "settings page");
}

// Stacks the top strip, the label, the ring and the block below the ring. The ring is the flexible
// part and takes what the others leave, so added height elsewhere makes it smaller.
Widget HomeViewState::_mainColumn(HomePageState& h, BuildContext& context, VpnStatusDesign design,
                                  ConnectLabelPhase phase, const StatusFacts& facts, bool signedIn,
                                  bool tappable, bool enabled) {
  const MediaData& media = mediaOf(context);
  const RingFitState& fit = fit_->state();
  const bool compact = fit.compact;
  // Strip and capsule go into a column of their own, which sits inside the air above the ring.
  // That air is a minimum height, so they use it up before they push the ring down.
  Widgets top;
  if (Widget strip = homeViewSeams().companyStrip(compact)) {
    // The gear status floats at the top end over this column: the strip's texts start below the
    // status's pill, so no state text of it (the longest is a busy one) is ever drawn over them.
    const double gearBand = gearStripInset(design, media.tvMode, media.padding.top);
    top.push_back(Padding(EdgeInsets::only(0, gearBand, 0, 0), _refitOnResize(strip),
                          fit_->keys()._inviteStripKey));
  }
  if (design == VpnStatusDesign::capsule) {
    top.push_back(Center(VpnStatusCapsule({.key = Key("home-status-capsule"),
                                           .phase = phase,
                                           .country = statusCountry(facts),
                                           .ip = statusIp(facts)})));
  }
  // The gap below is part of this height. For a height of 100 and a gap of 10 the inner column
  // gets at least 90, and a height smaller than the gap gives 0 rather than a negative minimum.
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
  // The place for variant a, above the ring; the places for b and c are in the block below. Each
  // draws itself only when the flag names it.
  column.push_back(_connectLabel(h, ConnectLabelVariant::a, design, phase, facts, tappable));
  const double screenHeight = media.size.height;
  const auto ringState = h._nopay().ringLook().value_or(h.model().connect.connectState);
  auto country = statusCountry(facts);
  auto flag = statusFlag(facts);
  // These stay empty when the ring is not tappable, so no press can start a connect then.
  std::function<void()> press, pressDown, pressCancel;
  if (tappable) {
    press = [this, &h] {
      ringPressed_ = false;
      spawn(h._pressConnectButton(), "home connect");
    };
    pressDown = [this] { setState([this] { ringPressed_ = true; }); };
    pressCancel = [this] { setState([this] { ringPressed_ = false; }); };
  }
  // Being tappable is part of the test, so a ring that loses its action while held down is no
  // longer drawn as pressed.
  const bool pressed = tappable && ringPressed_;
  const auto room = fit.ringRoom;
  // The tight form wins over the compact one: with both set the ring uses shortest.
  const RingShortMode mode = fit.compactTight ? RingShortMode::shortest
                             : compact        ? RingShortMode::compact
                                              : RingShortMode::none;
  // The slot hugs the ring: the block follows it in the room the fit left above the sheet.
  column.push_back(Flexible(Padding(
      EdgeInsets::all(0),
      LayoutBuilder(
          [=, this](BuildContext&, const Constraints& k) {
            // The size comes from the slot's constraints, the screen height and the room set by
            // the fit, so it is known only at layout time.
            const RingSize size = ringSize(k.maxWidth, k.maxHeight, screenHeight, room, mode);
            // Keeps the natural size of the latest layout. It is a plain write without setState,
            // so it causes no redraw from within the layout.
            ringNatural_ = size.natural;
            return Align(
                {.heightFactor = 1.0,
                 .child = MakeHomeRing({.key = Key("home-ring"),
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
                                        .focusNode = &connectFocus_})});
          },
          Key("home-ring-slot")),
      fit_->keys()._ringSlotKey)));
  // A spacer of zero is left out instead of being added as an empty box.
  if (fit.foldSpacer > 0) column.push_back(SizedBox(0, fit.foldSpacer));
  column.push_back(
      blockViewport(_belowRing(h, context, design, phase, facts, signedIn, tappable, compact),
                    media, design, fit, fit_->keys()));
  return Padding(EdgeInsets::only(24, 64, 24, 32), Column(std::move(column)));
}

// Called once for each slot in a build. The flag is listened to here, so a new variant redraws the
// slots without waiting for the whole view to build.
Widget HomeViewState::_connectLabel(HomePageState&, ConnectLabelVariant slot,
                                    VpnStatusDesign design, ConnectLabelPhase phase,
                                    const StatusFacts& facts, bool tappable) {
  // The pointer is taken for the handlers, which run after this call has returned.
  HomePageState* home = widget().home;
  return ValueListenableBuilder<ConnectLabelVariant>(
      ConnectLabelFlag::variant(),
      [=, this](BuildContext&, const ConnectLabelVariant& v) -> Widget {
        // A slot stays empty when the flag names another slot, when the design shows the state in
        // its own way, or when the fit has dropped the label to save room.
        if (v != slot || hidesConnectLabel(design) || !fit_->state().connectLabelShown) {
          return SizedBox(0, 0);
        }
        std::function<void()> press;
        if (tappable) press = [home] { spawn(home->_pressConnectButton(), "home connect"); };
        // Only the slot named by the flag gets this far, so the fit's label key is attached to one
        // widget at a time.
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

// Adds each part only when it applies, together with its own spacing, so a missing part leaves no
// hole. Compact mode shrinks most of the gaps to leave more height for the ring.
Widget HomeViewState::_belowRing(HomePageState& h, BuildContext& context, VpnStatusDesign design,
                                 ConnectLabelPhase phase, const StatusFacts& facts, bool signedIn,
                                 bool tappable, bool compact) {
  const auto& m = h.model();
  const MediaData& media = mediaOf(context);
  Widgets block;
  block.push_back(SizedBox(0, compact ? 4 : 16));
  const auto variant = ConnectLabelFlag::variant().value();
  // The ring design has no status row in its label, so with variant b the status stands in a block
  // above it.
  if (design == VpnStatusDesign::ring && variant == ConnectLabelVariant::b) {
    block.push_back(VpnStatusBlock(
        {.key = Key("home-status-block"), .phase = phase, .country = statusCountry(facts)}));
    block.push_back(SizedBox(0, 12));
  }
  block.push_back(_connectLabel(h, ConnectLabelVariant::b, design, phase, facts, tappable));
  block.push_back(_connectLabel(h, ConnectLabelVariant::c, design, phase, facts, tappable));
  // Without a label the busy ring gets a line, unless the trial's short card needs the room.
  if (variant == ConnectLabelVariant::off && isBusy(phase) &&
      h._nopay().connectingLine(fit_->state().ringRoom)) {
    block.push_back(Row(
        {status_pieces::spinner(Colors::white, 22), SizedBox(10, 0),
         Text(status_pieces::busyText(phase), {.style = {.size = 15.0, .color = Colors::white}})},
        {.key = Key("home-connecting-line"), .mainAxisAlignment = MainAxisAlignment::center}));
  }
  // Tests the real connect state and not the trial's look, so the banner shows only when the
  // tunnel itself is disconnected.
  if (m.connect._killSwitchBlocked && m.connect.connectState == ConnectState::disconnect) {
    block.push_back(KillSwitchBlockedBanner());
  }
  const auto& selected = m.selection._selectedService;
  // The trial's pill fills the place of the protocol choice while no service is selected; the two
  // are never shown together.
  if (!selected && !media.tvMode) {
    if (Widget pill = h._nopay().protocolPill()) {
      block.push_back(SizedBox(0, 12));
      block.push_back(Center(pill));
    }
  }
  const auto available = h._availableProtocols();
  // When a selected service has no available protocol there is nothing to choose, and the message
  // further down can explain why.
  if (selected && !available.empty()) {
    // A protocol change is held back while a connect or an earlier switch is still running.
    const bool disabled = isBusy(phase) || m.connect._switching;
    if (media.tvMode) {
      block.push_back(SizedBox(0, compact ? 4 : 12));
      const bool automatic = !h.engine().preferredProtocol().has_value();
      const auto sel = m.connect._selectedProtocol;
      // The selected protocol may be missing from this service's list. With two available and a
      // third selected, the row shows the first of the two. The list is not empty here, so taking
      // its first entry is valid.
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
      // Protocols offered for reinstalling are kept apart from the available ones, so the menu can
      // treat them differently.
      const auto reinstall =
          reinstallMenuProtocols(selected.get(), m.protocol._catalogAvailableIds,
                                 ProtocolChoice::_kestrixOnlyService(selected.get()));
      // The pill's width is measured over both lists, so a long name that is only up for
      // reinstalling counts as well.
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
                 // Read when the user picks and not when the pill was built, because the selection
                 // may have changed while the menu was open.
                 const auto selectedNow = home->model().connect._selectedProtocol;
                 ProtocolPickHooks hooks;
                 hooks.customerPicksProtocol = [home](VPNProtocolType q) {
                   return home->_customerPicksProtocol(q);
                 };
                 spawn(pickProtocol(p, selectedNow, std::move(hooks)), "protocol pick");
               }}));
    }
  }
  // The same list of available protocols decides both the choice above and this message, so they
  // cannot disagree within one build.
  if (auto key = unavailableProtocolMessageKey(h, available, media.tvMode)) {
    block.push_back(SizedBox(0, compact ? 6 : 12));
    block.push_back(
        Padding(EdgeInsets::symmetric(compact ? 12 : 32, 0),
                Text(tr(*key), {.key = Key("home-protocol-unavailable"),
                                .style = {.size = compact ? 12.0 : 14.0, .color = Colors::white},
                                .align = TextAlign::center})));
  }
  // Offered only to a signed-in user and only where the check is available.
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
  const bool cardCompact = compact;
  // The slot is asked first whether it has a card, so an empty one adds neither the 4 or 8 px gap
  // nor a measured wrapper.
  if (homeCardSlotFilled({.home = &h, .context = &context, .compact = cardCompact})) {
    HomePageState* home = &h;
    const GlobalKey* pairEntryKey = &fit_->keys()._pairEntryCardKey;
    // Built under its own context: a card's taps find the home view above them.
    Widget slot = Builder([home, pairEntryKey, cardCompact](BuildContext& at) {
      return homeCardSlot({.home = home, .context = &at, .compact = cardCompact}, pairEntryKey);
    });
    // Under the open location sheet the card is not shown but keeps its room, so the ring and
    // the sheet's stops stay where they are.
    const bool underSheet = covers_ && signedIn && !m.services._services.empty();
    block.push_back(SizedBox(0, compact ? 4 : 8));
    block.push_back(Padding(
        EdgeInsets::all(0),
        Visibility({.visible = !underSheet, .maintainSize = true, .child = std::move(slot)}),
        fit_->keys()._belowRingCardsKey));
  }
  // The zero padding adds no space and serves to carry the key. The observer inside it asks for a
  // fit when a part of the block appears, goes or changes height.
  return Padding(EdgeInsets::all(0),
                 _refitOnResize(Column(std::move(block), {.key = Key("home-below-ring"),
                                                          .mainAxisSize = MainAxisSize::min})),
                 fit_->keys()._belowRingNaturalKey);
}

// Wraps parts whose size can change without a build of this view, such as a strip that loads its
// own content.
Widget HomeViewState::_refitOnResize(Widget child) {
  // The callback keeps a copy of the alive token and tests it first, since a size report may
  // arrive after the view is gone and fit_ with it.
  return SizeObserver({.onSizeChanged =
                           [this, alive = alive()](Size) {
                             if (alive) fit_->_scheduleRingFit();
                           },
                       .child = std::move(child)});
}

std::unique_ptr<StateBase> HomeViewWidget::createState() const {
  return std::make_unique<HomeViewState>();
}

Widget MakeHomeView(HomePageState* home) { return make<HomeViewWidget>(home); }

// Looks upwards from the given context, so it works only from inside the home view. From
// elsewhere, or before the contents exist, it does nothing.
void showHomeSuspendedSection(BuildContext& context) {
  auto* view = context.findAncestorState<HomeViewState>();
  if (!view || !view->contents_) return;
  SuspendedJumpStops stops;
  // Without known stops the defaults remain: no minimum, no middle and a maximum of 1.
  if (view->stops_) {
    stops = {.minStop = view->stops_->minStop,
             .midStop = view->stops_->midStop,
             .maxStop = view->stops_->maxStop};
  }
  // The task gets pointers to the controller and key that the view owns. The view's alive token
  // goes along so the task can tell after a wait whether they still exist.
  spawn(_showSuspendedSection(&view->sheetController_, stops,
                              &view->contents_->suspendedSectionKey(), view->alive()),
        "show suspended section");
}

}  // namespace quelvo
