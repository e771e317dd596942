/*
 * Builds what the location sheet shows around its rows: notices, the selected service's extras and
 * controls, the list header and footer, and the notice and footer of a row. fill is the entry
 * point and reads the home page's model; plan functions choose the pieces and the view seams build
 * many of the widgets. Taps record an event where needed, then start a task on the home page or
 * change the model through rebuild, from which the next build takes its data. An empty Widget
 * means nothing to show and is left out of the lists.
 */
#include "pages/home/view/sheet_contents.h"

#include "features/business/business_state.h"
#include "features/business/vpn_source_groups.h"
#include "localization/translations.h"
#include "pages/change_location/change_location_page.h"
#include "pages/home/home_page_state.h"
#include "pages/home/home_seams.h"
#include "pages/home/view/home_navigation.h"
#include "pages/home/view/home_view_seams.h"
#include "pages/home/view/sheet_facts.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "utils/app_routes.h"
#include "utils/my_navigator.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/buttons/location_tile.h"
#include "widgets/controls.h"
#include "widgets/home/sheet/vpn_source_filter.h"
#include "widgets/home/status/free_home_strips.h"
#include "widgets/home/status/service_badges.h"
#include "widgets/notice_impression.h"
#include "widgets/snack_bar.h"
#include "widgets/split/split_exit_notices.h"
#include "widgets/text.h"
#include "widgets/texts/texts.h"

namespace quelvo {

namespace {

// The returned function asks BusinessState at the moment of each lookup, so it holds no copy of
// the organizations.
OrganizationLookup businessLookup() {
  return [](const std::string& id) { return BusinessState::instance().organizationForService(id); };
}

// Selection, connection state and the engine's active service are gathered in one place, so the
// footer cards and the extras under the selected place are planned from the same kind of input.
FreeCardsInput cardsInput(HomePageState& h, const HomeFreeFacts& free) {
  const auto& m = h.model();
  return {.services = m.services._services,
          .selected = m.selection._selectedService,
          .connected = m.connect.connectState == ConnectState::connect,
          .engineServiceId = h.engine().activeServiceId(),
          .free = free};
}

// When the seam has no facts, a default HomeFreeFacts is used, and callers need no separate branch
// for that case.
HomeFreeFacts freeFacts(HomePageState& h) {
  return homeViewSeams().freeFacts(h.model().trial).value_or(HomeFreeFacts{});
}

// A strip or a row of buttons under the selected place keeps the sheet's side margins.
Widget sheetStrip(Widget strip) { return Padding(EdgeInsets::only(24, 8, 24, 4), strip); }
}  // namespace

void HomeSheetContents::fill(VpnSheetData& data) {
  data.visibleServices = sourceServices();
  data.notices = _sheetNotices();
  data.activeExtras = _sheetActiveExtras();
  data.activeControls = _sheetActiveControls();
  data.listHeader = _sheetListHeader();
  data.listFooter = _sheetListFooter();
  // The row callbacks run later, when a row is built, and hold a bare this. This object must
  // therefore outlive the data it fills.
  data.rowNotice = [this](const ActiveServicePtr& s) { return _sheetRowNotice(s); };
  data.rowFooter = [this](const ActiveServicePtr& s) { return _sheetRowFooter(s); };
}

// The same source and saved-free flag go to the filter control in the list header, so the rows
// shown match the choice displayed there.
ActiveServiceList HomeSheetContents::sourceServices() const {
  const auto& m = home_->model();
  return filterVpnSources(m.services._services, m.trial._vpnSource, m.trial._hasSavedFree,
                          businessLookup());
}

Widgets HomeSheetContents::_sheetListHeader() {
  const auto& m = home_->model();
  HomePageState* home = home_;
  return {MakeVpnSourceFilter({.key = Key("home-source-filter"),
                               .services = m.services._services,
                               .source = m.trial._vpnSource,
                               .includeFree = m.trial._hasSavedFree,
                               .onChanged =
                                   [home](const std::string& source) {
                                     // The callback can fire after the page has been unmounted,
                                     // when a rebuild is no longer allowed.
                                     if (!home->mounted()) return;
                                     // The source is changed inside rebuild so that sourceServices
                                     // runs again with the new value.
                                     home->rebuild(
                                         [&] { home->model().trial._vpnSource = source; });
                                   },
                               .compact = true})};
}

// The home error comes before the suspended services notice. hasActive is taken from the
// unfiltered service list, so choosing a source that hides every row does not change it.
Widgets HomeSheetContents::_sheetNotices() {
  Widgets out;
  const auto& m = home_->model();
  if (m.error._homeError) {
    out.push_back(Padding(EdgeInsets::symmetric(16, 0), _buildHomeErrorNotice()));
  }
  if (Widget w = suspendedServices(!m.services._services.empty())) out.push_back(std::move(w));
  return out;
}

Widget HomeSheetContents::suspendedServices(bool hasActive) {
  HomePageState* home = home_;
  const auto& s = home_->model().suspended;
  return homeViewSeams().suspendedServices(
      {.services = s._suspendedServices,
       .retrying = s._suspendedRetrying,
       .failed = s._suspendedFailed,
       .hasActive = hasActive,
       .revision = s._suspendedRevision,
       .owner = s._suspendedOwner,
       .onRetry = [home] { spawn(home->_retrySuspendedServices(), "suspended retry"); }});
}

Widget HomeSheetContents::_buildHomeErrorNotice() {
  const auto& e = home_->model().error;
  if (!e._homeError) return Widget();
  // Serial and origin are captured as they are now. They tie the dismiss button and the currency
  // check to this very error, not to one that replaces it later.
  const int64_t serial = e._homeErrorSerial;
  const HomeErrorOriginPtr origin = e._homeErrorOrigin;
  HomePageState* home = home_;
  // The address serves just for comparison in _dismissHomeError and is not dereferenced there.
  const void* originId = origin.get();
  Widgets content;
  // The text takes the remaining width and is cut with an ellipsis after six lines. The close
  // button keeps an area of at least 48 by 48, however small its icon.
  content.push_back(
      Row({Expanded(Text(*e._homeError, {.key = Key("home-error"),
                                         .style = {.size = 14.0, .color = app_colors::errorText},
                                         .maxLines = 6,
                                         .overflow = TextOverflow::ellipsis,
                                         .align = TextAlign::center})),
           ConstrainedBox(
               {.minWidth = 48,
                .minHeight = 48,
                .child = IconButton(
                    {.key = Key("home-error-dismiss"),
                     .icon = Icons::close,
                     .onPressed = [this, serial, originId] { _dismissHomeError(serial, originId); },
                     .tooltip = tr("close"),
                     .foreground = app_colors::errorText})})},
          {.crossAxisAlignment = CrossAxisAlignment::center}));
  // The seam may return no actions, and then the notice consists of the error row alone.
  if (e._vpnPermissionDenied) {
    if (Widget actions = homeViewSeams().vpnPermissionActions([home] {
          if (!home->mounted()) return;
          // The old error is cleared before the new attempt starts, so that clearing can't wipe
          // out an error the attempt reports.
          home->_setHomeError(std::nullopt, nullptr);
          spawn(home->_connect({}), "connect after permission");
        })) {
      content.push_back(actions);
    }
  }
  const auto alive = home_->alive();
  // The identity joins the error's serial and its account revision: serial 7 at revision 3 gives
  // "7:3", and without an origin it gives "7:0". The same text raised again under a new serial
  // thus has a new identity.
  return NoticeImpression(
      {.key = Key("home-error-notice"),
       .reason = homeErrorNoticeCode(e._homeError),
       .severity = "error",
       .presentation = "inline",
       .screen = "home",
       .identity =
           std::to_string(serial) + ":" + std::to_string(origin ? origin->accountRevision : 0),
       .stillCurrent = [alive, home, serial, origin]() -> std::optional<bool> {
         // The page's token is tested before home is used. After that, the notice counts as
         // current while serial and origin are unchanged and the origin, if there is one, still
         // holds.
         if (!alive || !home->mounted()) return false;
         const auto& now = home->model().error;
         return now._homeErrorSerial == serial && now._homeErrorOrigin == origin &&
                (!origin || origin->isCurrent());
       },
       .child = Column(std::move(content), {.mainAxisSize = MainAxisSize::min})});
}

// Clears the error if it is still the one whose button was tapped. If serial 4 was on screen and
// serial 5 has replaced it, the tap returns without an event and the new error stays.
void HomeSheetContents::_dismissHomeError(int64_t serial, const void* origin) {
  if (!home_->mounted()) return;
  const auto& e = home_->model().error;
  if (!e._homeError || e._homeErrorSerial != serial || e._homeErrorOrigin.get() != origin ||
      (e._homeErrorOrigin && !e._homeErrorOrigin->isCurrent())) {
    return;
  }
  nlohmann::ordered_json props = {{"action", "home_error_dismissed"}};
  // The service id is added when a service is selected; otherwise the event goes out without that
  // field.
  if (const auto& s = home_->model().selection._selectedService) props["service_id"] = s->id;
  homeSeams().sendAppAction("ui_action", std::move(props));
  home_->_setHomeError(std::nullopt, nullptr);
}

Widget HomeSheetContents::suspendedSection() {
  HomePageState* home = home_;
  const auto& s = home_->model().suspended;
  // The scope is copied out of the model, so isCurrent judges the session this section was built
  // for, even if the model has since moved on to another scope.
  const auto scope = s._suspendedScope;
  const Alive alive = home_->alive();
  Widget section = homeViewSeams().suspendedSection(
      {.services = s._suspendedServices,
       .retrying = s._suspendedRetrying,
       .scope = scope,
       .onRetry = [home] { spawn(home->_retrySuspendedServices(), "suspended retry"); },
       .isCurrent =
           [alive, home, scope] {
             // The order matters: the token guards home, and the scope is tested for null before
             // it is asked about its session.
             return alive && home->mounted() && scope && scope->isCurrentNativeSession();
           }});
  // Returned unwrapped, because a Padding around nothing would look like a real section to the
  // footer.
  if (!section) return Widget();
  return Padding(EdgeInsets::all(0), std::move(section), _suspendedSectionKey);
}

// Order from the top: free cards, the suspended section, then the reload button.
Widgets HomeSheetContents::_sheetListFooter() {
  Widgets out = _sheetFreeCards();
  HomePageState* home = home_;
  const auto& m = home_->model();
  if (Widget section = suspendedSection()) out.push_back(std::move(section));
  // The reload button is offered to a signed-in account. A selected service of the shared tier
  // gives it a label of its own; in other cases the label stays empty.
  if (MyAPI::auth()) {
    const auto& sel = m.selection._selectedService;
    std::optional<std::string> label;
    if (sel && sel->vpnTier == "shared") label = tr("shared_vpn_refresh_list");
    out.push_back(Center(MakeServerListReloadButton(
        {.key = Key("home-reload"),
         .loading = m.services._servicesRefreshing,
         .label = std::move(label),
         .onPressed = [home] { spawn(home->_refreshActiveServers(), "reload services"); },
         .height = 55})));
  }
  return out;
}

// Builds the common click event of the free offers. For placement "home_usage" and target "shared"
// the event has two fields; the promo field is added when a code is passed.
void HomeSheetContents::trackFree(const std::string& placement, const std::string& target,
                                  const std::optional<std::string>& promo) {
  nlohmann::json props = {{"placement", placement}, {"target", target}};
  if (promo) props["promo"] = *promo;
  homeViewSeams().freeTrack("free_upsell_click", std::move(props));
}

Widgets HomeSheetContents::_sheetFreeCards() {
  Widgets out;
  // One reading of the facts feeds the plan, the code, the discount and the cards, so they can't
  // disagree within a build.
  const HomeFreeFacts free = freeFacts(*home_);
  const FreeCardsInput in = cardsInput(*home_, free);
  const FreeCardsPlan plan = planFreeCards(in);
  HomePageState* home = home_;
  const std::string code = freeOfferCode(free);
  const int discount = firstHourDiscount(free);
  // Makes a tap callback for a placement. It stores the bare pointer, not a copy of the text, so
  // pass string literals.
  auto shared = [this, home](const char* placement) {
    return [this, home, placement] {
      trackFree(placement, "shared");
      spawn(home->_addNewServer(true), "add shared server");
    };
  };
  // The code is copied into each callback, because the tap comes after this function has returned.
  // Placement and source are bare pointers here too.
  auto promo = [this, code](const char* placement, const char* source) {
    return [this, code, placement, source] {
      trackFree(placement, "personal_promo", code);
      spawn(_openFreePersonalWithPromo(code, source), "free promo purchase");
    };
  };
  // The selected service is dereferenced without a test, so planFreeCards has to set community
  // just when one is selected.
  if (plan.community) {
    const auto& id = in.selected->id;
    if (Widget w = homeViewSeams().freeCard(
            {.kind = FreeCardKind::community, .serviceId = id, .upsell = free.upsell})) {
      // The outer padding sets the margins; the inner one adds no space and carries a key with the
      // service id, so the card's key differs between services.
      out.push_back(Padding(EdgeInsets::only(24, 0, 24, 16),
                            Padding(EdgeInsets::all(0), w, Key("free-community-" + id))));
    }
  }
  // The first-hour and usage cards: the promo code's personal offer beside the shared one.
  auto promoCard = [&](FreeCardKind kind, const char* placement, const char* source,
                       std::optional<WallTime> deadline) {
    // promoCard itself borrows locals and is called within this function, while the callbacks it
    // hands to the card hold their own copies and may run later.
    if (Widget w = homeViewSeams().freeCard({.kind = kind,
                                             .deadline = deadline,
                                             .code = code,
                                             .discount = discount,
                                             .upsell = free.upsell,
                                             .onPersonal = promo(placement, source),
                                             .onShared = shared(placement)})) {
      out.push_back(w);
    }
  };
  // The first-hour card passes on its deadline; the usage card below has none.
  if (plan.firstHour) {
    promoCard(FreeCardKind::firstHour, "home_first_hour", "free_home_first_hour",
              free.firstHourDeadline);
  }
  if (plan.usage) promoCard(FreeCardKind::usage, "home_usage", "free_home_usage", std::nullopt);
  if (plan.upsell) {
    // If the facts carry no speed for the offer, the fallback constant is shown.
    FreeCardArgs args{.kind = FreeCardKind::upsell,
                      .speedMbps = free.upsellSpeedMbps.value_or(kFreeUpsellSpeedFallback),
                      .upsell = free.upsell};
    args.onPersonal = [this, home] {
      trackFree("home_card", "personal");
      spawn(home->_addNewServer(false), "add personal server");
    };
    args.onShared = shared("home_card");
    args.onCompare = [this, home] {
      trackFree("home_card", "compare");
      // The capabilities are read at the tap, so a load finished since the build is taken into
      // account. Without them the comparison gets no limits.
      const FreeVpnCapabilitiesPtr& caps = home->model().trial._freeCapabilities;
      homeViewSeams().freeComparePlans(
          caps ? caps->limits : std::nullopt,
          [home] { spawn(home->_addNewServer(false), "add personal server"); },
          [home] { spawn(home->_addNewServer(true), "add shared server"); });
    };
    // onTrial is set when an offer is loaded; otherwise it stays empty. A tap goes through
    // _openTrial, which loads the offer afresh before opening anything.
    if (home_->model().trial._windowTrialOffer) {
      args.onTrial = [this] {
        trackFree("home_card", "trial");
        spawn(_openTrial("free_home_card"), "open trial");
      };
    }
    if (Widget w = homeViewSeams().freeCard(std::move(args))) out.push_back(w);
  }
  return out;
}

Widgets HomeSheetContents::_sheetActiveExtras() {
  Widgets out;
  const auto& sel = home_->model().selection._selectedService;
  // Everything below describes the selected service, so without one the list is empty.
  if (!sel) return out;
  const HomeFreeFacts free = freeFacts(*home_);
  const FreeCardsInput in = cardsInput(*home_, free);
  // The dismissal goes into the plan, which thus decides whether the speed cap banner is shown.
  const ActiveExtrasPlan plan = planActiveExtras(in, _speedCapDismissed);
  HomePageState* home = home_;
  const std::string code = freeOfferCode(free);
  if (plan.caption) {
    out.push_back(
        Padding(EdgeInsets::symmetric(16, 0), ServiceConnectionCaption(*sel, free.capabilities)));
  }
  // The banner shows the rate from the limits when they carry one, else the default cap, and
  // beside it the speed offered by the upgrade.
  if (plan.speedCap) {
    const auto& limits = free.limits();
    out.push_back(sheetStrip(FreeSpeedCapBanner(
        {.key = Key("home-free-speed-cap"),
         .onTap =
             [this, code] {
               trackFree("home_speed_cap", "personal_promo", code);
               spawn(_openFreePersonalWithPromo(code, "free_home_speed_cap"),
                     "free promo purchase");
             },
         .onDismiss =
             [this, home] {
               if (!home->mounted()) return;
               // The flag is a member of this object and not part of the home model, so a
               // dismissal lasts no longer than the object does.
               home->rebuild([this] { _speedCapDismissed = true; });
             },
         .capMbps = limits && limits->rateMbps ? *limits->rateMbps : kFreeDefaultCapMbps,
         .unlockedMbps = free.upsellSpeedMbps.value_or(kFreeUpsellSpeedFallback)})));
  }
  if (plan.continueButtons) {
    out.push_back(
        sheetStrip(FreeHomeContinueButton({.key = Key("home-free-continue"),
                                           .onContinueShared =
                                               [this, home] {
                                                 trackFree("home_ended", "shared");
                                                 spawn(home->_addNewServer(true), "add server");
                                               },
                                           .onTryPersonal =
                                               [this, home] {
                                                 trackFree("home_ended", "personal");
                                                 spawn(home->_addNewServer(false), "add server");
                                               }})));
    // Returning here keeps the upgrade strip from appearing together with the continue buttons,
    // even if the plan asks for both.
    return out;
  }
  if (plan.upgradeStrip) {
    // Taken once per build and copied into the tap callback, so the strip's look, the recorded
    // target and the action taken agree with each other.
    const bool trial = home_->model().trial._windowTrialOffer.has_value();
    FreeHomeUpgradeStripOptions strip{.key = Key("home-free-strip"),
                                      .limits = free.limits(),
                                      .upsell = free.upsell.view,
                                      .trialOffered = trial};
    // Code and discount are set together, so the strip has no discount without the code it belongs
    // to.
    if (plan.stripPromo) {
      strip.promoCode = code;
      strip.discount = firstHourDiscount(free);
    }
    strip.onTap = [this, home, trial] {
      trackFree("home_strip", trial ? "trial" : "shared");
      // With a trial on offer the tap starts the trial flow; otherwise it adds a shared server.
      if (trial) {
        spawn(_openTrial("free_home_strip"), "open trial");
      } else {
        spawn(home->_addNewServer(true), "add server");
      }
    };
    out.push_back(sheetStrip(FreeHomeUpgradeStrip(std::move(strip))));
  }
  return out;
}

Widgets HomeSheetContents::_sheetActiveControls() {
  Widgets out;
  const auto& m = home_->model();
  // Copied from the model, so the callbacks below act on the service shown when they were built,
  // even if the selection changes before the tap.
  const ActiveServicePtr sel = m.selection._selectedService;
  if (!sel) return out;
  const ActiveControlsPlan plan = planActiveControls(sel.get());
  if (plan.changeLocation) {
    out.push_back(Center(
        Chip({.key = Key("home-shared-change-location-chip"),
              .label = tr("change_location"),
              .icon = app_icons::swap,
              .onSelected = [this, sel] { spawn(_openChangeLocation(sel), "change location"); }})));
  }
  if (plan.ipv6) {
    std::optional<std::string> address;
    // While the address family is being changed the address stays empty, so the old one is not
    // shown as if it were still in use.
    if (!m.selection._ipFamilyChanging) address = sel->ipv6;
    out.push_back(ServiceIpv6Text({.key = Key("home-ipv6"),
                                   .address = std::move(address),
                                   .label = std::string("IPv6"),
                                   .horizontalPadding = 16}));
  }
  if (plan.shareLoad) {
    // The seam may decide that there is no strip for this service; the test keeps an empty padded
    // row out of the list.
    if (Widget w = homeViewSeams().shareLoadStrip(
            sel, [this, sel] { spawn(_openShareLoadSettings(sel), "share load settings"); })) {
      out.push_back(Padding(EdgeInsets::only(24, 8, 24, 2), w));
    }
  }
  return out;
}

// Collects the facts about one row, lets sheetRowNoticeKind pick a single kind and builds the
// notice for it. A row shows at most one of these notices, and a null service gets none.
Widget HomeSheetContents::_sheetRowNotice(const ActiveServicePtr& service) {
  if (!service) return Widget();
  const auto& m = home_->model();
  // The result is a pointer and may be null; the operation case below then passes nullopt on.
  const auto* snapshot = m.selection._operationSnapshots.find(service);
  // The backend marks a down split exit on the service itself; "via" names the exit service.
  const std::optional<std::string> exitId =
      service->splitExit ? std::optional<std::string>(service->splitExit->via) : std::nullopt;
  // runningOperation is true when the home page has an operation card key for this service. It is
  // worked out separately from the snapshot, so an operation notice can be built without one.
  const RowNoticeFacts facts{
      .configuredProtocol = VPNProtocolFactory::hasAnyConfiguredProtocol(*service),
      .runningOperation = home_->_operationCardKey(*service).has_value(),
      .splitExitStatus = exitId.has_value()};
  HomePageState* home = home_;
  // The splitExit case dereferences exitId, which holds a value just when splitExitStatus is true,
  // so that kind must not be chosen without it.
  switch (sheetRowNoticeKind(*service, facts)) {
    case RowNoticeKind::provisioning:
      return homeViewSeams().provisioningNotice(
          service, tr("server_is_being_configured_please_wait"), [home] {
            // The notice can call back after the page was unmounted; no task is started then.
            if (home->mounted()) spawn(home->_revalidateActiveServersInBackground(), "revalidate");
          });
    case RowNoticeKind::splitExit:
      // The exit is looked up in the unfiltered service list, so its place can be named even if
      // the source filter hides its row.
      return homeViewSeams().splitExitRowNotice(
          splitExitPlaceName(home->context(), splitExitService(m.services._services, *exitId)),
          service->id);
    case RowNoticeKind::operation:
      return homeViewSeams().operationRowNotice(
          service, snapshot ? std::optional<OperationSnapshot>(*snapshot) : std::nullopt);
    case RowNoticeKind::none:
      break;
  }
  return Widget();
}

Widget HomeSheetContents::_sheetRowFooter(const ActiveServicePtr& service) {
  // The null test has to come first, since sheetRowHasFooter takes the service by reference.
  if (!service || !sheetRowHasFooter(*service)) return Widget();
  return MakeSharedVpnSpeedLimitLine(service->shareId, service->id);
}

}  // namespace quelvo
