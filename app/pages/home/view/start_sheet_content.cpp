// The start sheet's rows: the guest's sign-in actions, or the signed-in account's source filter,
// suspended services, loading line, home error, empty-account text, add and reload buttons.
#include "localization/translations.h"
#include "pages/home/home_hooks.h"
#include "pages/home/home_page_state.h"
#include "pages/home/view/home_navigation.h"
#include "pages/home/view/sheet_contents.h"
#include "pages/home/view/start_sheet.h"
#include "services/my_api/my_api.h"
#include "widgets/basic.h"
#include "widgets/buttons/location_tile.h"
#include "widgets/controls.h"
#include "widgets/home/sheet/vpn_routes_list.h"
#include "widgets/home/sheet/vpn_source_filter.h"
#include "widgets/text.h"

namespace quelvo {

// Rows are pushed in the order they appear, top to bottom. The guest branch returns early, so none
// of the account rows below are built for a signed-out home. Taps capture home itself and start
// their work as spawned tasks.
Widgets homeStartSheetContent(HomePageState* home, HomeSheetContents& contents,
                              const StartSheetContentArgs& a) {
  const StartSheetStops& stops = a.stops;
  const bool empty = a.empty;
  Widgets out;
  if (!a.signedIn) {
    Widget actions = GuestAuthActions(
        std::max(a.width - 48, 0.0), stops.stacked,
        [home] { spawn(openAuthPage(home, false), "login page"); },
        [home] { spawn(openAuthPage(home, true), "sign-up page"); });
    // The trial's start row (or its running row) sits above the sign-in actions.
    if (Widget row = home->_nopay().guestRow(&home->context())) {
      actions = Column(
          {row, SizedBox(0, stops.rowGap), actions},
          {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min});
    }
    out.push_back(Padding(EdgeInsets::only(24, stops.topPadding, 24, stops.bottomPaddingGuest),
                          std::move(actions)));
    return out;
  }
  const auto& m = home->model();
  const auto& s = m.suspended;
  // The island is painted over the list, not placed in it, so the first row has to be pushed down
  // to make room.
  if (stops.island) out.push_back(SizedBox(0, 18));
  if (m.trial._hasSavedFree) {
    // Copied because the arguments are only borrowed for this call, while the filter's callback
    // runs later.
    std::function<void()> opened = a.onSourcePicked;
    out.push_back(MakeVpnSourceFilter({.key = Key("home-source-filter"),
                                       .services = m.services._services,
                                       .source = m.trial._vpnSource,
                                       .includeFree = true,
                                       .onChanged = [home, opened](const std::string& source) {
                                         // The filter may report a change after home has gone. The
                                         // source is set inside rebuild so that the new choice is
                                         // drawn, and only then does the sheet open.
                                         if (!home->mounted()) return;
                                         home->rebuild(
                                             [&] { home->model().trial._vpnSource = source; });
                                         if (opened) opened();
                                       }}));
  }
  if (Widget w = contents.suspendedServices(false)) out.push_back(std::move(w));
  out.push_back(SizedBox(0, empty ? 14 : 8));
  // Shown only while there is nothing to list; a refresh is shown by the reload button's own
  // spinner state instead.
  if (m.services._servicesLoading && m.services._services.empty()) {
    out.push_back(Row(
        {Spinner({.color = Colors::white, .thickness = 2, .size = 22}), SizedBox(10, 0),
         Text(tr("loading"), {.style = {.size = 15.0, .color = Colors::white}})},
        {.key = Key("initial-services-loading"), .mainAxisAlignment = MainAxisAlignment::center}));
  }
  if (!empty) out.push_back(SizedBox(0, 4));
  if (m.error._homeError) {
    // The builder may decline to draw a notice, and then no padded empty row is added.
    if (Widget notice = contents._buildHomeErrorNotice()) {
      out.push_back(Padding(EdgeInsets::symmetric(16, 0), notice));
    }
  }
  // While the trial runs for an account without services its rows lead the sheet's actions.
  if (m.services._services.empty() && home->_nopay().active()) {
    for (Widget& row : home->_nopay().signedInRows(&home->context())) {
      out.push_back(Padding(EdgeInsets::symmetric(16, 0), row));
    }
  }
  if (empty) {
    out.push_back(
        Padding(EdgeInsets::symmetric(0, 2),
                Text(tr("no_active_servers_yet"), {.key = Key("home-no-services"),
                                                   .style = {.size = 15.0, .color = Colors::white},
                                                   .align = TextAlign::center})));
  }
  // Separate from the notice above: this is the section carrying the contents object's key, and it
  // too may be empty.
  if (Widget section = contents.suspendedSection()) out.push_back(std::move(section));
  out.push_back(SizedBox(0, empty ? 10 : 16));
  out.push_back(Center(AddServerButton(
      Key("home-add-server"), [home] { spawn(home->_addNewServer(), "add server"); },
      empty ? 50 : 55)));
  out.push_back(SizedBox(0, empty ? 10 : 16));
  std::optional<std::string> label;
  // With no selection, or a selected service of another tier, the label stays unset.
  if (const auto& sel = m.selection._selectedService; sel && sel->vpnTier == "shared") {
    label = tr("shared_vpn_refresh_list");
  }
  out.push_back(Center(MakeServerListReloadButton(
      {.key = Key("home-reload"),
       .loading = m.services._servicesRefreshing,
       .label = std::move(label),
       .onPressed = [home] { spawn(home->_refreshActiveServers(), "reload services"); },
       .height = empty ? 46.0 : 55.0})));
  // Suspended services leave the sheet's colour under the buttons, so a drag shows no gap.
  if (!s._suspendedServices.empty()) {
    // In an 800-high screen the filler is 184 high, or 228 in the wide layout. Without suspended
    // services the list ends with the bottom inset instead, at least 12.
    out.push_back(Container({.key = Key("home-start-filler"),
                             .height = a.screenHeight * (a.wide ? 0.285 : 0.23),
                             .color = kStartSheetFill}));
  } else {
    out.push_back(SizedBox(0, std::max(a.bottomInset, 12.0)));
  }
  return out;
}

}  // namespace quelvo
