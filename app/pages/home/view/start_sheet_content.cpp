// The start sheet's rows: the guest's sign-in actions, or the signed-in account's loading line,
// home error, empty-account text, add and reload buttons.
#include "localization/translations.h"
#include "pages/home/home_page_state.h"
#include "pages/home/view/home_navigation.h"
#include "pages/home/view/start_sheet.h"
#include "widgets/basic.h"
#include "widgets/buttons/location_tile.h"
#include "widgets/controls.h"
#include "widgets/text.h"

namespace quelvo {

Widgets homeStartSheetContent(HomePageState* home, const StartSheetStops& stops, bool signedIn,
                              bool empty, double width) {
  Widgets out;
  if (!signedIn) {
    out.push_back(Padding(EdgeInsets::only(24, stops.topPadding, 24, stops.bottomPaddingGuest),
                          GuestAuthActions(
                              std::max(width - 48, 0.0), stops.stacked,
                              [home] { spawn(openAuthPage(home, false), "login page"); },
                              [home] { spawn(openAuthPage(home, true), "sign-up page"); })));
    return out;
  }
  const auto& m = home->model();
  if (stops.island) out.push_back(SizedBox(0, 18));
  out.push_back(SizedBox(0, empty ? 14 : 8));
  if (m.services._servicesLoading && m.services._services.empty()) {
    out.push_back(Row(
        {Spinner({.color = Colors::white, .thickness = 2, .size = 22}), SizedBox(10, 0),
         Text(tr("loading"), {.style = {.size = 15.0, .color = Colors::white}})},
        {.key = Key("initial-services-loading"), .mainAxisAlignment = MainAxisAlignment::center}));
  }
  if (!empty) out.push_back(SizedBox(0, 4));
  if (m.error._homeError) {
    out.push_back(
        Padding(EdgeInsets::symmetric(16, 0),
                Text(*m.error._homeError, {.key = Key("home-error"),
                                           .style = {.size = 14.0, .color = Color::rgb(0xFF8A80)},
                                           .align = TextAlign::center})));
  }
  if (empty) {
    out.push_back(
        Padding(EdgeInsets::symmetric(0, 2),
                Text(tr("no_active_servers_yet"), {.key = Key("home-no-services"),
                                                   .style = {.size = 15.0, .color = Colors::white},
                                                   .align = TextAlign::center})));
  }
  out.push_back(SizedBox(0, empty ? 10 : 16));
  out.push_back(Center(
      SizedBox(244, empty ? 50 : 55,
               FilledButton({.key = Key("home-add-server"),
                             .label = tr("add_new_server"),
                             .onPressed = [home] { spawn(home->_addNewServer(), "add server"); },
                             .expand = true}))));
  out.push_back(SizedBox(0, empty ? 10 : 16));
  out.push_back(Center(MakeServerListReloadButton(
      {.key = Key("home-reload"),
       .loading = m.services._servicesRefreshing,
       .onPressed = [home] { spawn(home->_refreshActiveServers(), "reload services"); },
       .height = empty ? 46.0 : 55.0})));
  out.push_back(SizedBox(0, 12));
  return out;
}

}  // namespace quelvo
