// The home view's sheet area: the start sheet or the VPN sheet, their stops and heights, the
// search's reseat and the sheet's animation.
#include "pages/home/view/home_view_state.h"

namespace quelvo {

using namespace home_view;

namespace {

// The trial's sizing of a guest's sheet around its start row, none for home's own.
std::optional<GuestSheetSizing> guestSheetSizing(NopayHomeHooks& trial, bool signedIn, double W,
                                                 double H, const MediaData& media, double tvInset) {
  if (signedIn) return std::nullopt;
  // The row gets the area's width less 50.7, held between 0 and 420: an area 390 wide leaves
  // 339.3. That width and the text scale decide whether the actions stack, and so whether the
  // trial is told 124 or 56 for their height.
  const double actionsWidth = std::clamp(W - 2.7 - 48, 0.0, 420.0);
  const double actions = guestAuthActionsStacked(actionsWidth, media.textScale) ? 124 : 56;
  return trial.guestSheet(actions, std::max(media.padding.bottom, 24.0), H, tvInset);
}

}  // namespace

// A signed-in user with at least one service gets the VPN sheet; everyone else, guests included,
// gets the start sheet. Both fill the whole area under the same two keys, so whatever finds the
// sheet by key need not know which one shows.
Widget HomeViewState::_sheetArea(HomePageState& h, BuildContext& context, const Constraints& k,
                                 bool signedIn) {
  const MediaData& media = mediaOf(context);
  const auto& m = h.model();
  const double W = k.maxWidth, H = k.maxHeight;
  // On TV 5% of the screen height is kept free, 54 of 1080. It is taken from the screen, while W
  // and H measure only the sheet's area.
  const double tvInset = media.tvMode ? media.size.height * 0.05 : 0;
  const auto foldFraction =
      sheetFoldFraction(homeFold(media), fit_->state().foldClear, media.size.height, H);
  if (signedIn && !m.services._services.empty()) {
    return Align(
        {.alignment = Alignment::bottomCenter(),
         .child = Padding(EdgeInsets::all(0),
                          SizedBox({.key = Key("home-sheet"),
                                    .width = W,
                                    .height = H,
                                    .child = _vpnSheet(h, media, W, H, foldFraction, tvInset)}),
                          fit_->keys()._sheetKey)});
  }
  NopayHomeHooks& trial = h._nopay();
  const bool trialOwns = trial.active();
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
  const StartSheetStops stops =
      startSheetStops({.areaWidth = W,
                       .areaHeight = H,
                       .bottomPadding = media.padding.bottom,
                       .tvInset = tvInset,
                       .textScale = media.textScale,
                       .tv = media.tvMode,
                       .signedIn = signedIn,
                       .emptyAccount = empty,
                       .fixed = isFixedStartSheet(st),
                       .foldFraction = foldFraction,
                       .guestSheet = guestSheetSizing(trial, signedIn, W, H, media, tvInset),
                       .inviteBannerRoom = fit_->state().inviteBannerRoom});
  // Kept for _animateSheet, which moves the start sheet between these two fractions, and for
  // _fitInputs, which hands the bottom stop's pixels to the ring fit. With minSize 0.2 in an area
  // 700 high, collapsedPx_ is 140.
  startMin_ = stops.minSize;
  startMax_ = stops.maxSize;
  collapsedPx_ = stops.minSize * H;
  HomePageState* home = &h;
  // The content callback below holds its own copy of these arguments, since it can run after this
  // method has returned and its locals are gone.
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
  return Align(
      {.alignment = Alignment::bottomCenter(),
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
                                                  [this, home, args](ScrollController& list) {
                                                    // Remembered so that _closeSheet can scroll the
                                                    // list. The VPN sheet stores its list in the same
                                                    // member, so it refers to the list of the sheet that
                                                    // reported last.
                                                    sheetListScroll_ = &list;
                                                    return homeStartSheetContent(home, *contents_,
                                                                                 args);
                                                  },
                                              .islandFocus = &sheetFocus_,
                                              .onClosed =
                                                  [this, tv = media.tvMode] {
                                                    if (tv) connectFocus_.requestFocus();
                                                  }})}),
           fit_->keys()._sheetKey)});
}

// The sheet and its list move together. _animateSheet resets the list itself only for the VPN
// sheet, so for the start sheet the scroll started here is what brings the list back to its top.
void HomeViewState::_closeSheet() {
  spawn(_animateSheet(false), "sheet close");
  if (ScrollController* list = sheetListScroll_.get(); list && list->attached()) {
    spawn(list->animateTo(0, Duration(300), Curves::easeInOut), "sheet list to top");
  }
}

// Each build computes the stops from the measured heights and landmarks, and the callbacks set
// here report new measurements that rebuild it. The handlers ignore small differences, which lets
// this loop settle.
Widget HomeViewState::_vpnSheet(HomePageState& h, const MediaData& media, double W, double H,
                                std::optional<double> foldFraction, double tvInset) {
  // Whether the sheet covers the page is judged only after the frame, because the new stops may
  // have changed the answer without the sheet being dragged.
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
  // These three are assigned after fill, so they stand whatever fill has written into the data.
  data.onCollapsedHeight = [this](double height) { _onHeaderHeight(height); };
  data.onListHeight = [this](double height) { _onListHeight(height); };
  data.onSearchActive = [this](bool on) { _onSearchActive(on); };
  const double insets = media.padding.bottom + tvInset;
  const RingFitState& fit = fit_->state();
  const SheetLandmarks& lm = fit.landmarks;
  const bool card = _cardShown();
  const bool cardOrStrip = card || fit.topStripBottom > 0;
  const double air =
      collapsedBottomAir(insets, media.size.height < kCompactScreenHeight, cardOrStrip);
  const bool handleOnly =
      sheetHandleOnly(media.tvMode, card, fit.handleOnlyForced, fit.cardHandleMode);
  const SheetStops stops =
      computeSheetStops({.width = W,
                         .height = H,
                         .foldFraction = foldFraction,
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
  // The old bottom stop is captured before stops_ is overwritten below. After the frame _reseat
  // compares the sheet with that old value and reads the new one from stops_. Shifts up to 0.005
  // are left alone.
  if (stops_ && std::abs(stops_->minStop - stops.minStop) > 0.005) {
    addPostFrameCallback([this, alive = alive(), previous = stops_->minStop] {
      if (alive) _reseat(previous);
    });
  }
  stops_ = stops;
  const bool tv = media.tvMode;
  // In handle-only mode the header height passed is 10, the same 10 that computeSheetStops counts
  // for the collapsed sheet; the two must change together.
  return MakeVpnSheet(
      {.key = Key("home-vpn-sheet"),
       // A drag during a search leaves the sheet where the user put it when the search ends.
       .onUserDrag =
           [this] {
             if (searching_) preSearchPx_.reset();
           },
       .compactHint = cardOrStrip,
       .midSize = stops.midStop,
       .handleOnly = handleOnly,
       .availableHeight = H,
       .headerHeight = handleOnly ? 10 : headerHeight_.value_or(VpnSheet::collapsedHeight),
       .extraBottom = tvInset,
       .onScrollController = [this](ScrollController& list) { sheetListScroll_ = &list; },
       .data = std::move(data),
       .controller = &sheetController_,
       .minSize = stops.minStop,
       .maxSize = stops.maxStop,
       .islandFocus = &sheetFocus_,
       .onCollapsed =
           [this, tv] {
             if (tv) connectFocus_.requestFocus();
           }});
}

bool HomeViewState::_cardShown() {
  return homeCardShown(
      {.home = widget().home, .context = &context(), .compact = fit_->state().compact});
}

// collapsedPx_ is what the last sheet build left there, so the fit sees the bottom stop of
// whichever sheet was built last.
RingFitInputs HomeViewState::_fitInputs() {
  return ringFitInputs(mediaOf(context()), VpnStatusDesignFlag::design().value(), collapsedPx_,
                       ringNatural_, _cardShown());
}

// Moves the sheet only if it still rests where the mode found it. From 0.30 with a new bottom stop
// of 0.12, a sheet at 0.31 jumps to 0.12, while one at 0.45 has been moved and stays. The fit is
// scheduled in both cases; a sheet already on the new stop needs neither.
void HomeViewState::_afterCardHandle() {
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

// Keeps a resting sheet on the bottom stop when that stop moves; a sheet opened further keeps its
// size. The second test covers an old stop that coincides with the new top one: old stop 0.500,
// top 0.504 and sheet 0.522 miss the first test by 0.002 but pass the second.
void HomeViewState::_reseat(double previousMin) {
  if (!mounted() || !sheetController_.attached() || !stops_) return;
  const double now = sheetController_.size();
  if (std::abs(now - previousMin) <= 0.02 || (std::abs(previousMin - stops_->maxStop) <= 0.005 &&
                                              std::abs(now - stops_->maxStop) <= 0.02)) {
    sheetController_.jumpTo(stops_->minStop);
  }
  // Runs even when the sheet stayed put, because the bottom stop the fit reads has changed.
  fit_->_scheduleRingFit();
}

// The old stop is read before setState, and the jump waits for the frame that computes the new
// one. A sheet no more than 0.02 above the old stop follows the header; without an old stop it
// goes to the new one wherever it is.
void HomeViewState::_onHeaderHeight(double height) {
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

// During a search the measured height is only remembered: a filtered list is shorter, and using it
// would pull the top stop down while the user types. A first measurement is accepted even then,
// since there is none to keep.
void HomeViewState::_onListHeight(double height) {
  listHeightLatest_ = height;
  if (!mounted() || (searching_ && listHeight_)) return;
  if (std::abs(height - listHeight_.value_or(-1)) > 1) setState([&] { listHeight_ = height; });
}

// Opening a search raises the sheet to its top stop and remembers where it was. If it was already
// within 0.02 of the top nothing is remembered, and closing the search moves nothing.
void HomeViewState::_onSearchActive(bool on) {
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
    // The stops may have changed during the search, so the remembered pixels are turned back into
    // a fraction and held within the present ones.
    const double to =
        std::clamp(sheetController_.pixelsToSize(*before), stops_->minStop, stops_->maxStop);
    spawn(sheetController_.animateTo(to, Duration(220), Curves::easeOut), "sheet search close");
  }
  // Takes over the height held back during the search, one frame later so that a fresh report can
  // replace it first. A search reopened meanwhile cancels this.
  addPostFrameCallback([this, alive = alive()] {
    if (!alive || !mounted() || searching_ || !listHeightLatest_) return;
    if (std::abs(*listHeightLatest_ - listHeight_.value_or(-1)) > 1) {
      setState([&] { listHeight_ = listHeightLatest_; });
    }
  });
}

// movePending_ folds repeated calls within a frame into one check. setState runs only when the
// answer flips: each build of the VPN sheet calls this again, so an unconditional one would
// rebuild endlessly.
void HomeViewState::_onVpnSheetMoved() {
  if (!mounted() || movePending_) return;
  movePending_ = true;
  addPostFrameCallback([this, alive = alive()] {
    // Must come before any member is touched, since the state may be gone by then.
    if (!alive) return;
    movePending_ = false;
    const bool covers = sheetController_.attached() &&
                        sheetController_.size() > (stops_ ? stops_->minStop : 0) + 0.005;
    if (covers != covers_) setState([&] { covers_ = covers; });
  });
}

// Whichever controller is attached decides which sheet moves; with neither, the returned task is
// already done.
Task<void> HomeViewState::_animateSheet(bool open) {
  if (sheetController_.attached()) {
    if (!open) {
      // The list jumps to its top before the sheet shrinks, so the collapsed sheet does not show a
      // list scrolled halfway.
      if (ScrollController* list = sheetListScroll_.get(); list && list->attached())
        list->jumpTo(0);
    }
    return sheetController_.animateTo(open ? 1.0 : 0.0, Duration(300), Curves::easeInOut);
  }
  if (startController_.attached()) {
    // Open means 0.6 where the stops allow it; with the initial limits of 0.2 and 0.58 it gives
    // 0.58.
    const double to = open ? std::clamp(0.6, startMin_, startMax_) : startMin_;
    return startController_.animateTo(to, Duration(300), Curves::easeInOut);
  }
  return readyTask();
}

}  // namespace quelvo
