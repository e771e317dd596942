// The settings hub's pages, each under the route the hub opens it by.
#include "pages/change_location/change_location_page.h"
#include "pages/delete_account_page.h"
#include "pages/device_link_page.h"
#include "pages/devices_page.h"
#include "pages/email_change_page.h"
#include "pages/external_server_import_page.h"
#include "pages/happ/happ_connect_page.h"
#include "pages/login_approval_wait_page.h"
#include "pages/login_page.h"
#include "pages/login_qr_page.h"
#include "pages/settings/about_page.h"
#include "pages/settings/app_route_preset_editor_page.h"
#include "pages/settings/awg_params_page.h"
#include "pages/settings/blocked_sites_page.h"
#include "pages/settings/change_language_page.h"
#include "pages/settings/kill_switch_page.h"
#include "pages/settings/notifications_page.h"
#include "pages/settings/protocol_config_files_page.h"
#include "pages/settings/protocol_ports/protocol_detail_page.h"
#include "pages/settings/protocol_ports/protocol_ports_page.h"
#include "pages/settings/server_delete.h"
#include "pages/settings/server_settings_page.h"
#include "pages/settings/server_settings_panels.h"
#include "pages/settings/settings_seams.h"
#include "pages/settings/split_tunneling_page.h"
#include "pages/settings/tv_consoles_page.h"
#include "pages/settings_page.h"
#include "pages/signup_page.h"
#include "pages/tray/desktop_tray_page.h"
#include "pages/tv/tv_protocol_page.h"
#include "utils/app_routes.h"
#include "utils/page_registry.h"

namespace quelvo {

// Fills the registry with one builder per route. The lambdas run when a route is opened, not here,
// so installing creates no page. A route that carries data names its argument type in the template
// parameter, and its opener must pass that same type. Since the hub hides rows whose route has no
// page, dropping an entry here also removes its row.
void installSettingsPages(PageRegistry& pages) {
  // The login page may start with an e-mail filled in, and autoStart is handed on as the opener
  // set it.
  pages.add<LoginPageArgs>(kLoginPageRoute, [](const LoginPageArgs& args) {
    return MakeLoginPage(args.initialEmail, args.autoStart);
  });
  // The same login page under a second route, built with the factory's default arguments because
  // this route carries none.
  pages.add(kDeleteAccountLoginRoute, [] { return MakeLoginPage(); });
  pages.add<SignupPageArgs>(kSignUpPageRoute, [](const SignupPageArgs& args) {
    return MakeSignupPage(args.initialEmail, args.standalone);
  });
  // Both sign-up routes build the same page from the same argument type, so a change to one lambda
  // normally belongs in the other too.
  pages.add<SignupPageArgs>(kSignUpRoute, [](const SignupPageArgs& args) {
    return MakeSignupPage(args.initialEmail, args.standalone);
  });
  pages.add<LoginApprovalWaitArgs>(kLoginApprovalWaitRoute, [](const LoginApprovalWaitArgs& args) {
    return MakeLoginApprovalWaitPage(args.email);
  });
  pages.add(kLoginQrRoute, [] { return MakeLoginQrPage(); });
  pages.add(kDevicesPageRoute, [] { return MakeDevicesPage(); });
  // The source tells the page where the change was started from, and is passed through unchanged.
  pages.add<EmailChangePageArgs>(kEmailChangePageRoute, [](const EmailChangePageArgs& args) {
    return MakeEmailChangePage(args.source);
  });
  pages.add(kDeleteAccountRoute, [] { return MakeDeleteAccountPage(); });
  // Opened without a link, the import page gets no value; the link route below builds the same
  // page with the link's value.
  pages.add(kExternalServerPageRoute, [] { return MakeExternalServerImportPage(); });
  // The pages that pending links open.
  pages.add<LinkPageArgs>(kExternalServerImportRoute, [](const LinkPageArgs& link) {
    return MakeExternalServerImportPage(link.value);
  });
  pages.add<LinkPageArgs>(kDeviceLinkRoute,
                          [](const LinkPageArgs& link) { return MakeDeviceLinkPage(link.value); });
  // A server's change of location, and its upgrade and purchase of more, on the location page.
  pages.alias(kUpgradeSharedToPersonalRoute, kChangeLocationPageRoute);
  // An alias adds no builder of its own: both routes lead to whatever page stands under the
  // location route, so that page has to cope with being opened for all three purposes.
  pages.alias(kBuyMoreVpnRoute, kChangeLocationPageRoute);
  pages.add(kKillSwitchPageRoute, [] { return MakeKillSwitchPage(); });
  pages.add<HappConnectPageArgs>(kHappConnectPageRoute, [](const HappConnectPageArgs& args) {
    return MakeHappConnectPage(args.serviceId);
  });
  // The callback comes from whoever opens the settings, so the page itself need not know what
  // follows a logout.
  pages.add<SettingsPageArgs>(kSettingsPageRoute, [](const SettingsPageArgs& args) {
    return MakeSettingsPage(args.onLoggedOut);
  });
  // The page class is constructed directly here, without a factory function, and the result is
  // converted to Widget so that the lambda returns the general type.
  pages.add<ServerSettingsPageArgs>(
      kServerSettingsPageRoute,
      [](const ServerSettingsPageArgs& args) { return Widget(make<ServerSettingsPage>(args)); });
  pages.add<ProtocolConfigsPageArgs>(
      kProtocolConfigFilesRoute,
      [](const ProtocolConfigsPageArgs& args) { return MakeProtocolConfigsPage(args); });
  // The editor takes its whole argument struct, so a field added there reaches the page without a
  // change here.
  pages.add<AppRoutePresetEditorArgs>(
      kAppRoutePresetEditorRoute,
      [](const AppRoutePresetEditorArgs& args) { return MakeAppRoutePresetEditorPage(args); });
  pages.add(kSplitTunnelingRoute, [] { return MakeSplitTunnelingPage(); });
  // Just the callback for editing the rules is handed over, not the whole struct.
  pages.add<BlockedSitesPageArgs>(kBlockedSitesPageRoute, [](const BlockedSitesPageArgs& args) {
    return MakeBlockedSitesPage(args.onEditRules);
  });
  pages.add<QuelvoAWGParamsSectionArgs>(
      kQuelvoAWGParamsPageRoute,
      [](const QuelvoAWGParamsSectionArgs& args) { return MakeQuelvoAWGParamsPage(args); });
  pages.add<ProtocolPortsPageArgs>(kProtocolPortsRoute, [](const ProtocolPortsPageArgs& args) {
    return Widget(make<ProtocolPortsPage>(args));
  });
  // The detail page has a route of its own beside the ports list, so it can be opened directly
  // with its arguments.
  pages.add<ProtocolDetailArgs>(kProtocolDetailRoute, [](const ProtocolDetailArgs& args) {
    return MakeProtocolDetailPage(args);
  });
  pages.add<TvProtocolPageArgs>(kTvProtocolPageRoute, [](const TvProtocolPageArgs& args) {
    return MakeTvProtocolPage(args);
  });
  // The remaining pages take no arguments and read whatever they show by themselves.
  pages.add(kTvConsolesPageRoute, [] { return MakeTvConsolesPage(); });
  pages.add(kChangeLanguagePageRoute, [] { return MakeChangeLanguagePage(); });
  pages.add(kTraySettingsRoute, [] { return makeDesktopTrayPage(); });
  pages.add(kAboutPageRoute, [] { return MakeAboutPage(); });
  pages.add(kNotificationsPageRoute, [] { return MakeNotificationsPage(); });
}

}  // namespace quelvo
