/*
 * Builds the settings hub's tiles and grouped rows and runs the pages and sheets behind their
 * taps. Entries that open a registered page are left out when the registry has none for their
 * route. Taps go through spawn, as the handlers return at once while the page or sheet stays open.
 * Openers that react to closing wait for it, check that the hub is still alive, and then reload
 * the state which may have changed there. The rows read members filled by the loads and switches,
 * so a setState there shows in the next build.
 */
#include "pages/open_sign_in.h"
#include "pages/settings/kestrix_diagnostics_sheet.h"
#include "pages/settings/settings_page_state.h"
#include "utils/app_routes.h"

namespace quelvo {
namespace settings_hub {

Widget SettingsPageState::_tiles() {
  Widgets present;
  // The tap handler keeps the route pointer and not a copy of its text, so route must be a
  // constant that outlives the widget.
  auto tile = [&](const char* route, const char* name, IconData icon, Color color,
                  std::string badge, bool highlighted, const char* title, const char* subtitle) {
    // Absent pages are dropped before pairing, so a missing one leaves no hole between the others.
    if (!pages().has(route)) return;
    present.push_back(SettingsBentoTile({.key = Key(std::string("settings-tile-") + name),
                                         .icon = icon,
                                         .iconColor = color,
                                         .badge = std::move(badge),
                                         .badgeHighlighted = highlighted,
                                         .title = tr(title),
                                         .subtitle = tr(subtitle),
                                         .onTap = [this, route] { _open(route); }}));
  };
  // The badge comes from the remembered list of the current account, so building the tiles starts
  // no request. It is the one highlighted badge among the tiles.
  tile(kSubscriptionsPageRoute, "subscriptions", app_icons::autorenew, kSettingsGreen,
       settingsSubscriptionsBadge(ActiveServicesCacheService::lastKnownForCurrentAccount()), true,
       "recurring_settings_title", "recurring_settings_subtitle");
  tile(kServiceHistoryPageRoute, "service-history", app_icons::history, kSettingsAccentColor,
       tr("settings_badge_history"), false, "service_history_title", "service_history_subtitle");
  tile(kSharingPageRoute, "sharing", Icons::share, kSettingsAccentColor,
       tr("settings_badge_sharing"), false, "share_nav_title", "share_nav_subtitle");
  tile(kDevicesPageRoute, "devices", app_icons::devices, kSettingsAccentColor,
       tr("settings_badge_devices"), false, "devices_nav_title", "devices_nav_subtitle");
  tile(kExternalServerPageRoute, "external-server", app_icons::server, kSettingsAccentColor,
       tr("settings_badge_external_vpn"), false, "external_server_title",
       "external_server_subtitle");
  tile(kReferralPageRoute, "referral", app_icons::groupAdd, kSettingsGiftColor,
       tr("settings_badge_referral"), false, "referral_settings_entry",
       "referral_settings_subtitle");
  // The tiles that have a page, two by two; an odd last one keeps half the width.
  Widgets pairs;
  // With five tiles, i takes 0, 2 and 4; at 4 the partner index 5 is past the end, so an empty box
  // stands in for it.
  for (size_t i = 0; i < present.size(); i += 2) {
    pairs.push_back(
        SettingsTilePair(present[i], i + 1 < present.size() ? present[i + 1] : SizedBox(0, 0)));
  }
  if (pairs.empty()) return Widget();
  return Column(std::move(pairs), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                   .mainAxisSize = MainAxisSize::min,
                                   .spacing = 10});
}

// Makes a row without asking the registry, for rows that open a sheet or have an opener of their
// own; callers that need a page check for it first. The name goes into the key, "tray" becoming
// "settings-row-tray", so names must differ between the rows of a card.
Widget SettingsPageState::_row(const char* name, IconData icon, const char* title,
                               std::string subtitle, std::function<void()> onTap, Widget trailing,
                               Color color) {
  return SettingsRow({.key = Key(std::string("settings-row-") + name),
                      .icon = icon,
                      .iconColor = color,
                      .title = tr(title),
                      .subtitle = std::move(subtitle),
                      .trailing = std::move(trailing),
                      .onTap = std::move(onTap)});
}

// Adds the registry check and the plain opening tap to _row. As the tap handler stores the route
// pointer, pass a constant here too.
Widget SettingsPageState::_pageRow(const char* route, const char* name, IconData icon,
                                   const char* title, std::string subtitle, Widget trailing,
                                   Color color) {
  if (!pages().has(route)) return Widget();
  return _row(
      name, icon, title, std::move(subtitle), [this, route] { _open(route); }, std::move(trailing),
      color);
}

// Shares its name with the external server tile, but the "settings-row-" and "settings-tile-"
// prefixes keep the two keys apart.
Widget SettingsPageState::_externalServerRow() {
  return _pageRow(kExternalServerPageRoute, "external-server", app_icons::server,
                  "external_server_title", tr("external_server_subtitle"));
}

// Checks the registry itself instead of using _pageRow, because its tap must run _openGifts, which
// sends the click event and reloads gift access afterwards.
Widget SettingsPageState::_giftsRow() {
  if (!pages().has(kGiftsPageRoute)) return Widget();
  return _row(
      "gifts", app_icons::gift, "gift_hub_title", tr("gift_hub_subtitle"),
      [this] { spawn(_openGifts("settings"), "gifts"); }, nullptr, kSettingsGiftColor);
}

// Appends three sections to content, each header directly before its card, so the order of the
// pushes is the order on the page. The context parameter serves this build for locale and media;
// tap handlers run later and take the state's own context instead.
void SettingsPageState::_sections(BuildContext& context, Widgets& content) {
  auto& s = settingsSeams();
  content.push_back(SettingsSectionHeader(tr("settings_section_app")));
  content.push_back(SettingsGroupCard({
      !pages().has(kNotificationsPageRoute)
          ? Widget()
          : _row(
                "notifications", app_icons::bell, "notifications_settings_title",
                tr("notifications_settings_subtitle"),
                [this] { spawn(_openNotifications(), "notifications"); },
                SettingsTrailingPillWithChevron(
                    tr(_notificationsEnabled ? "settings_badge_on" : "settings_badge_off"),
                    _notificationsEnabled, Key("settings-notifications-badge"))),
      _pageRow(kChangeLanguagePageRoute, "language", Icons::language, "change_language",
               tr("change_language_subtitle"),
               SettingsTrailingPillWithChevron(settingsLanguageLabel(localeOf(context).locale),
                                               false, Key("settings-language-badge"))),
      _pageRow(kTraySettingsRoute, "tray", app_icons::tray, "tray_settings",
               tr("tray_settings_subtitle")),
  }));

  content.push_back(SettingsSectionHeader(tr("settings_section_vpn")));
  // Stays a placeholder when the seam says the row is not shown, so the card's list keeps the same
  // entries in the same order either way.
  Widget battery = SettingsRowPlaceholder();
  if (s.batterySaverRowShown()) {
    // Tapping the row opens the sheet, while its switch changes the setting directly; both end in
    // _onBatterySaverChanged.
    battery = _row(
        "battery-saver", app_icons::batterySaver, "battery_saver_title",
        tr(_batterySaver.value().applying ? "battery_saver_applying" : "battery_saver_subtitle"),
        [this] { _openBatterySaverSheet(); },
        BatterySaverSwitch(_batterySaver.value(),
                           [this](bool v) { spawn(_onBatterySaverChanged(v), "battery saver"); }));
  }
  // The ad block value may still be unset while its load runs, and is handed to the tile as it is.
  // The happ row needs both its server flag and a registered page.
  content.push_back(SettingsGroupCard({
      _pageRow(kKillSwitchPageRoute, "kill-switch", app_icons::security, "kill_switch_nav_title",
               tr("kill_switch_nav_subtitle")),
      SettingsSwitchTile(
          {.key = Key("settings-row-adblock-dns"),
           .switchKey = Key("adblock-dns-toggle"),
           .icon = app_icons::verifiedUser,
           .title = tr("adblock_dns_title"),
           .subtitle = tr("adblock_dns_description"),
           .value = _adBlockDns,
           .onChanged = [this](bool v) { spawn(_onAdBlockDnsChanged(v), "adblock dns"); }}),
      s.happServerEnabled.value()
          ? _pageRow(kHappConnectPageRoute, "happ", app_icons::link, "happ_settings_nav_title",
                     tr("happ_settings_nav_subtitle"))
          : SettingsRowPlaceholder(),
      _pageRow(kTvConsolesPageRoute, "tv-consoles", app_icons::tv, "tv_consoles_nav_title",
               tr("tv_consoles_nav_subtitle")),
      battery,
      _row(
          "kestrix-diagnostic", app_icons::pulse, "kestrix_diagnostic",
          tr("kestrix_diagnostic_subtitle"),
          [this] { spawn(_showKestrixDiagnostics(), "kestrix diagnostics"); },
          SettingsTrailingPillWithChevron(settingsKestrixModeLabel(_kestrixMode),
                                          _kestrixMode != "auto", Key("settings-kestrix-badge"))),
  }));

  content.push_back(SettingsSectionHeader(tr("settings_section_help")));
  // A missing version becomes an empty text, which gives the about row its plain subtitle and no
  // version badge.
  const std::string version = ClientIdentity::version().value_or("");
  const std::string versionBadge = settingsAboutVersionBadge(version);
  // The support row has its own tap because it passes page arguments, which _open cannot. A
  // placeholder replaces the update tile when either the device or the surrounding media says this
  // is a TV.
  content.push_back(SettingsGroupCard({
      !pages().has(kSupportPageRoute)
          ? Widget()
          : _row(
                "support", app_icons::support, "support_title", tr("support_settings_subtitle"),
                [this] {
                  // The support page opens with where it was opened from.
                  spawn(pages().open(this->context(), kSupportPageRoute,
                                     SupportPageArgs{.source = "app_support"}),
                        "support");
                },
                nullptr),
      TvDevice::active() || mediaOf(context).tvMode ? SettingsRowPlaceholder()
                                                    : updateSettingsTile(),
      _pageRow(kAboutPageRoute, "about", Icons::info, "about_app", settingsAboutSubtitle(version),
               versionBadge.empty() ? Widget()
                                    : SettingsTrailingPillWithChevron(
                                          versionBadge, false, Key("settings-version-badge"))),
  }));
}

// Opens a page without waiting for its result; a page whose closing must refresh the hub needs an
// opener of its own, like those below.
void SettingsPageState::_open(const char* route) { spawn(pages().open(context(), route), route); }

// Reloads the account card after a completed sign-in only; an abandoned one leaves the page as it
// was.
Task<void> SettingsPageState::_signIn() {
  const Alive alive = this->alive();
  Task<bool> signingIn = openSignIn(context());
  const bool signedIn = co_await signingIn;
  if (alive && signedIn) _reloadAccountInfo();
}

// Hands the hub's logout callback on to the accounts page. No member is touched after the wait, so
// no Alive is needed.
Task<void> SettingsPageState::_openAccounts() {
  Task<std::any> pushing =
      pages().open(context(), kUnnamedBusinessPageRoute, BusinessPageArgs{widget().onLoggedOut});
  co_await pushing;
}

// When the page closes with true, the hub drops the cached account card and closes itself, passing
// true on to whoever opened it. Any other result leaves the hub open.
Task<void> SettingsPageState::_openDeleteAccount() {
  const Alive alive = this->alive();
  Task<std::any> pushing = pages().open(context(), kDeleteAccountRoute);
  const std::any result = co_await pushing;
  if (!alive || !isTrue(result)) co_return;
  setState([] { cachedAccountInfo().reset(); });
  MyNavigator::pop(context(), std::any(true));
}

// Reads the state again after the page closes, whatever its result, so that the on or off pill
// follows a change made there.
Task<void> SettingsPageState::_openNotifications() {
  const Alive alive = this->alive();
  Task<std::any> pushing = pages().open(context(), kNotificationsPageRoute);
  co_await pushing;
  if (alive) spawn(_loadNotificationsState(), "settings notifications");
}

Task<void> SettingsPageState::_openGifts(std::string place) {
  const Alive alive = this->alive();
  // Sent before the page opens, so can_buy is what the hub knew at the tap: false until the gift
  // check has allowed it.
  AppActionEvents::send("gift_entry_clicked", {{"place", place}, {"can_buy", _canBuyGift}}, true);
  Task<std::any> pushing = pages().open(context(), kGiftsPageRoute);
  co_await pushing;
  if (alive) spawn(_loadGiftAccess(), "settings gift access");
}

// Uses the same change handler as the row's switch, so its guard against a second change while one
// is applying covers the sheet too.
void SettingsPageState::_openBatterySaverSheet() {
  spawn(showBatterySaverSheet(
            context(), [this](bool v) { spawn(_onBatterySaverChanged(v), "battery saver"); },
            _batterySaver),
        "battery saver sheet");
}

// The mode is read again once the sheet closes, which brings the badge up to date with a choice
// made there.
Task<void> SettingsPageState::_showKestrixDiagnostics() {
  const Alive alive = this->alive();
  Task<void> showing = showKestrixDiagnosticsSheet(&context());
  co_await showing;
  if (alive) spawn(_loadKestrixDiagnosticMode(), "settings diagnostic mode");
}

Task<void> SettingsPageState::_openEmailChange(std::string source) {
  const Alive alive = this->alive();
  // Only the banner reports a click. Without a loaded state, "confirm" is left out and "typo_fix"
  // is sent as false.
  if (source == "typo_banner") {
    AppActionEvents::Props props{{"source", source}};
    if (_emailChangeState) props["confirm"] = _emailChangeState->confirm;
    props["typo_fix"] = _emailChangeState ? _emailChangeState->typoFix : false;
    AppActionEvents::send("email_change_typo_offer_clicked", std::move(props));
  }
  Task<std::any> pushing =
      pages().open(context(), kEmailChangePageRoute, EmailChangePageArgs{source});
  const std::any result = co_await pushing;
  if (!alive) co_return;
  // True drops the cached account card before the reload is asked for. The email change state is
  // reloaded below for other results as well.
  if (isTrue(result)) {
    cachedAccountInfo().reset();
    _reloadAccountInfo();
  }
  spawn(_loadEmailChange(), "settings email change");
}

}  // namespace settings_hub
}  // namespace quelvo
