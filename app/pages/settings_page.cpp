#include "pages/settings_page.h"

#include <any>

#include "channels/plugin_registry.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "foundation/test_mode.h"
#include "localization/translations.h"
#include "pages/delete_account_page.h"
#include "pages/devices_page.h"
#include "pages/email_change_page.h"
#include "pages/login_page.h"
#include "pages/settings/settings_labels.h"
#include "pages/settings/settings_seams.h"
#include "pages/tray/desktop_tray_page.h"
#include "platform/alert_dialogs.h"
#include "services/adblock_dns_settings.h"
#include "services/email_change_api/email_change_api.h"
#include "services/my_api/account_api.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/startup/client_identity.h"
#include "services/telemetry/app_action_events.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "services/tv_device.h"
#include "utils/app_asset.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/buttons/text_buttons.h"
#include "widgets/buttons/text_by_icon_button.h"
#include "widgets/inherited.h"
#include "widgets/others/primary_background.h"
#include "widgets/primary_loading.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/root_view.h"
#include "widgets/scroll.h"
#include "widgets/settings/battery_saver_sheet.h"
#include "widgets/snack_bar.h"
#include "widgets/texts/texts.h"
#include "widgets/update/update_settings_tile.h"

namespace quelvo {
namespace {

constexpr Logger kLog("SettingsPage");
constexpr auto kLogoutEventWait = std::chrono::seconds(3);
constexpr Color kErrorRed = Color::argb(0xFFF44336);
constexpr const char* kLoginImage = "assets/images/buttons/settings/login.png";
constexpr const char* kArrowRightImage = "assets/images/buttons/arrow_right.png";

Task<DataOrFailure<AccountInfo>> loadAccountInfo() { return AccountApi::getAccountInfo(); }
Task<KestrixSettingApply> noTunnel() { co_return KestrixSettingApply::noTunnel; }

// Whether and how the account may change its address; "not_supported" hides the entry.
Task<EmailChangeStateAnswer> loadEmailChangeState() {
  const EmailChangeApiGateway gateway = EmailChangeApiGateway::overMyApi();
  auto loading = gateway.state();
  const EmailChangeResult<EmailChangeState> result = co_await loading;
  EmailChangeStateAnswer answer;
  if (result.value) {
    answer.state =
        EmailChangeStateView{emailChangeConfirmName(result.value->confirm), result.value->typoFix};
  } else if (result.failure) {
    answer.failureCode = result.failure->errorCode;
  }
  co_return answer;
}

// In test mode the e-mail state stays absent unless a test installs it.
SettingsPageHooks defaultHooks() {
  SettingsPageHooks hooks{.accountInfo = loadAccountInfo, .applyBatterySaver = noTunnel};
  if (!isTestMode()) hooks.emailChangeState = loadEmailChangeState;
  return hooks;
}

}  // namespace

Task<EmailChangeStateAnswer> SettingsPage::loadEmailChangeState() {
  return quelvo::loadEmailChangeState();
}

namespace {

SettingsPageHooks& hooksSlot() {
  static SettingsPageHooks hooks = defaultHooks();
  return hooks;
}

// The last account card shown, outliving any page, with the revision it belongs to.
std::optional<AccountInfo>& cachedAccountInfo() {
  static std::optional<AccountInfo> info;
  return info;
}
int64_t& cachedAccountRevision() {
  static int64_t revision = -1;
  return revision;
}

int64_t currentRevision() { return MyAPI::accountRevision().value(); }

bool isTrue(const std::any& result) {
  const bool* b = std::any_cast<bool>(&result);
  return b && *b;
}

class SettingsPageState : public State<SettingsPage> {
 public:
  void initState() override {
    spawn(_loadGiftAccess(), "settings gift access");
    spawn(_loadEmailChange(), "settings email change");
    spawn(_loadNotificationsState(), "settings notifications");
    spawn(_loadKestrixDiagnosticMode(), "settings diagnostic mode");
    TrialOfferAnalytics::screenView("settings");
    _error.reset();
    auto& seams = settingsSeams();
    subs_.push_back(seams.businessChanged.addListener([this] { _onBusinessChanged(); }));
    subs_.push_back(seams.happServerEnabled.addListener([this] { _onBusinessChanged(); }));
    subs_.push_back(MyAPI::accountRevision().addListener([this] { _onAccountChanged(); }));
    subs_.push_back(
        seams.notificationSettingsChanged.addListener([this] { _onNotificationsChanged(); }));
    spawn(_loadAdBlockDns(), "settings adblock dns");
  }
  void dispose() override { subs_.clear(); }

  Widget build(BuildContext& context) override {
    const bool signedIn = MyAPI::auth();
    Widgets content;
    if (signedIn) {
      content.push_back(_accountBlock());
      if (pages().has(kGiftsPageRoute)) {
        content.push_back(
            settingsSeams().giftsBanner([this] { spawn(_openGifts("account"), "gifts"); }));
      }
      if (_error) content.push_back(_errorLine());
      if (Widget tiles = _tiles()) content.push_back(std::move(tiles));
    } else {
      content.push_back(
          TextByIconButton({.key = Key("settings-login-button"),
                            .text = tr("login"),
                            .onPressed = [this] { spawn(_signIn(), "settings login"); },
                            .backgroundColor = kSettingsAccentColor,
                            .iconAsset = appAsset(kLoginImage),
                            .trailingAsset = appAsset(kArrowRightImage)}));
      if (_error) content.push_back(_errorLine());
      content.push_back(SettingsGroupCard({_externalServerRow(), _giftsRow()}));
    }
    _sections(context, content);
    if (signedIn && pages().has(kDeleteAccountRoute)) {
      content.push_back(SizedBox(0, 8));
      content.push_back(Center(TriplyTextButton(
          {.key = Key("settings-delete-account"),
           .text = tr("delete_account_title"),
           .onPressed = [this] { spawn(_openDeleteAccount(), "delete account"); }})));
    }
    BuildContext* at = &context;
    Widget list =
        ScrollView({.key = Key("settings-scroll"),
                    .controller = &scroll_,
                    .padding = EdgeInsets::only(16, 8, 16, 28),
                    .child = Column(content, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .mainAxisSize = MainAxisSize::min,
                                              .spacing = 12})});
    Widget back = PrimaryIconButton({.key = Key("settings-back"),
                                     .icon = Icons::arrowBack,
                                     .onPressed = [at] { MyNavigator::pop(*at); },
                                     .tooltip = tr("back")});
    Widget body = BarScrollObserver(
        &scroll_, Column({QuelvoAppBar({.title = AppBarTitleText(tr("settings")), .leading = back}),
                          Expanded(list)},
                         {.crossAxisAlignment = CrossAxisAlignment::stretch}));
    return PrimaryBackground(
        GestureDetector({.onTap = [at] { at->root().focus().clear(); }, .child = body}),
        BgType::simple, Key("settings-page"));
  }

 private:
  // ---- account block ----

  // The card request of the current revision, started once per page and revision.
  Task<DataOrFailure<AccountInfo>>& _accountInfo() {
    const int64_t revision = currentRevision();
    if (_accountInfoFuture && _accountInfoRevision == revision) return *_accountInfoFuture;
    _accountInfoRevision = revision;
    _accountInfoFuture = SettingsPage::hooks().accountInfo();
    spawn(_watchAccountInfo(*_accountInfoFuture, revision), "settings account info");
    return *_accountInfoFuture;
  }

  Task<void> _watchAccountInfo(Task<DataOrFailure<AccountInfo>> request, int64_t revision) {
    const Alive alive = this->alive();
    std::optional<DataOrFailure<AccountInfo>> answered;
    try {
      answered = co_await request;
    } catch (...) {
      kLog.warn("account info failed: {}", describeCurrentException().logLine());
    }
    if (!answered) {
      if (alive) setState();
      co_return;
    }
    const DataOrFailure<AccountInfo>& answer = *answered;
    if (answer.isSuccess() && answer.value() && currentRevision() == revision)
      settingsSeams().happApplyAccountInfo(*answer.value(), revision);
    if (!alive || !_accountInfoFuture || _accountInfoFuture->state() != request.state()) co_return;
    setState([&] {
      if (answer.isSuccess() && answer.value()) {
        cachedAccountInfo() = *answer.value();
        cachedAccountRevision() = currentRevision();
      }
    });
  }

  Widget _accountBlock() {
    const int64_t revision = currentRevision();
    Task<DataOrFailure<AccountInfo>>& request = _accountInfo();
    if (cachedAccountRevision() != revision) cachedAccountInfo().reset();
    Widget view;
    if (!request.done()) {
      view = cachedAccountInfo() ? _accountCard(*cachedAccountInfo()) : _loadingRow();
    } else {
      const DataOrFailure<AccountInfo>* answer = request.failed() ? nullptr : &request.get();
      if (answer && answer->isSuccess() && answer->value()) {
        view = _accountCard(*answer->value());
      } else {
        view = _accountFailureCard(answer && answer->message() ? answer->message()->display()
                                                               : tr("unexpected_error"));
      }
    }
    // A new revision is a new view.
    return Padding(EdgeInsets{}, view, Key("settings-account-" + std::to_string(revision)));
  }

  Widget _loadingRow() {
    return Padding(EdgeInsets::symmetric(4, 14),
                   Row({PrimaryLoading(22), SizedBox(10, 0),
                        Text(tr("loading"), {.style = {.size = 14.0, .color = kSettingsMuted}})},
                       {.key = Key("settings-account-loading")}));
  }

  bool _emailChangeAvailable() const {
    return MyAPI::auth() && !_emailChangeUnsupported && pages().has(kEmailChangePageRoute);
  }
  bool _accountsAvailable() const {
    return settingsSeams().businessEntryVisible() && pages().has(kBusinessPageRoute);
  }

  std::function<void()> _emailChangeAction() {
    if (!_emailChangeAvailable()) return nullptr;
    return [this] {
      const bool typo = _emailChangeState && _emailChangeState->typoFix;
      spawn(_openEmailChange(typo ? "typo_banner" : "profile"), "email change");
    };
  }
  std::function<void()> _accountsAction() {
    if (!_accountsAvailable()) return nullptr;
    return [this] { spawn(_openAccounts(), "accounts"); };
  }

  Widget _accountCard(const AccountInfo& info) {
    return AccountInfoWidget({.info = info,
                              .onLogout = [this] { spawn(_logout(), "logout"); },
                              .onEmailChange = _emailChangeAction(),
                              .onAccounts = _accountsAction()});
  }

  Widget _accountFailureCard(const std::string& message) {
    Widgets rows{
        Text(message, {.key = Key("settings-account-error"),
                       .style = {.size = 14.0, .color = kErrorRed},
                       .align = TextAlign::center}),
        Row({Expanded(ProfileActionPill(Key("settings-account-retry"), settings_glyphs::refresh,
                                        tr("get_user_data"), [this] { _reloadAccountInfo(); })),
             SizedBox(8, 0),
             Expanded(ProfileActionPill(Key("settings-account-login"), settings_glyphs::login,
                                        tr("login"),
                                        [this] { spawn(_signIn(), "settings login"); }))})};
    auto email = _emailChangeAction();
    auto accounts = _accountsAction();
    if (email || accounts) {
      Widgets pills;
      if (email) {
        pills.push_back(Expanded(ProfileActionPill(Key("settings-email-change"),
                                                   settings_glyphs::alternateEmail,
                                                   tr("email_change_menu"), email)));
      }
      if (email && accounts) pills.push_back(SizedBox(8, 0));
      if (accounts) {
        pills.push_back(
            Expanded(ProfileActionPill(Key("accounts-companies"), settings_glyphs::switchAccount,
                                       tr("accounts_title"), accounts)));
      }
      rows.push_back(Row(pills));
    }
    return Container({.key = Key("settings-account-failure"),
                      .padding = EdgeInsets::all(14),
                      .decoration = BoxDecoration{.color = kSettingsCardColor,
                                                  .border = {1, kSettingsCardBorder},
                                                  .radius = BorderRadius::circular(16)},
                      .child = Column(rows, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min,
                                             .spacing = 12})});
  }

  void _reloadAccountInfo() {
    if (!mounted()) return;
    setState([this] { _accountInfoFuture.reset(); });
  }

  Widget _errorLine() {
    return Text(*_error, {.key = Key("settings-error"),
                          .style = {.size = 14.0, .color = kErrorRed},
                          .align = TextAlign::center});
  }

  // ---- tiles and rows ----

  Widget _tiles() {
    Widgets present;
    auto tile = [&](const char* route, const char* name, IconData icon, Color color,
                    std::string badge, bool highlighted, const char* title, const char* subtitle) {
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
    tile(kSubscriptionsPageRoute, "subscriptions", settings_glyphs::subscriptions, kSettingsGreen,
         settingsSubscriptionsBadge(ActiveServicesCacheService::lastKnownForCurrentAccount()),
         true, "recurring_settings_title", "recurring_settings_subtitle");
    tile(kServiceHistoryPageRoute, "service-history", settings_glyphs::history,
         kSettingsAccentColor, tr("settings_badge_history"), false, "service_history_title",
         "service_history_subtitle");
    tile(kSharingPageRoute, "sharing", settings_glyphs::share, kSettingsAccentColor,
         tr("settings_badge_sharing"), false, "share_nav_title", "share_nav_subtitle");
    tile(kDevicesPageRoute, "devices", settings_glyphs::devices, kSettingsAccentColor,
         tr("settings_badge_devices"), false, "devices_nav_title", "devices_nav_subtitle");
    tile(kExternalServerPageRoute, "external-server", settings_glyphs::externalServer,
         kSettingsAccentColor, tr("settings_badge_external_vpn"), false, "external_server_title",
         "external_server_subtitle");
    tile(kReferralPageRoute, "referral", settings_glyphs::referral, kSettingsGiftColor,
         tr("settings_badge_referral"), false, "referral_settings_entry",
         "referral_settings_subtitle");
    // The tiles that have a page, two by two; an odd last one keeps half the width.
    Widgets pairs;
    for (size_t i = 0; i < present.size(); i += 2) {
      pairs.push_back(SettingsTilePair(present[i],
                                       i + 1 < present.size() ? present[i + 1] : SizedBox(0, 0)));
    }
    if (pairs.empty()) return Widget();
    return Column(std::move(pairs), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .mainAxisSize = MainAxisSize::min,
                                     .spacing = 10});
  }

  Widget _row(const char* name, IconData icon, const char* title, std::string subtitle,
              std::function<void()> onTap, Widget trailing = nullptr,
              Color color = kSettingsAccentColor) {
    return SettingsRow({.key = Key(std::string("settings-row-") + name),
                        .icon = icon,
                        .iconColor = color,
                        .title = tr(title),
                        .subtitle = std::move(subtitle),
                        .trailing = std::move(trailing),
                        .onTap = std::move(onTap)});
  }
  // A row that opens the page of a route: not shown without one.
  Widget _pageRow(const char* route, const char* name, IconData icon, const char* title,
                  std::string subtitle, Widget trailing = nullptr,
                  Color color = kSettingsAccentColor) {
    if (!pages().has(route)) return Widget();
    return _row(
        name, icon, title, std::move(subtitle), [this, route] { _open(route); },
        std::move(trailing), color);
  }

  Widget _externalServerRow() {
    return _pageRow(kExternalServerPageRoute, "external-server", settings_glyphs::externalServer,
                    "external_server_title", tr("external_server_subtitle"));
  }
  Widget _giftsRow() {
    if (!pages().has(kGiftsPageRoute)) return Widget();
    return _row(
        "gifts", settings_glyphs::gift, "gift_hub_title", tr("gift_hub_subtitle"),
        [this] { spawn(_openGifts("settings"), "gifts"); }, nullptr, kSettingsGiftColor);
  }

  void _sections(BuildContext& context, Widgets& content) {
    auto& s = settingsSeams();
    content.push_back(SettingsSectionHeader(tr("settings_section_app")));
    content.push_back(SettingsGroupCard({
        !pages().has(kNotificationsPageRoute) ? Widget() : _row(
            "notifications", settings_glyphs::notifications, "notifications_settings_title",
            tr("notifications_settings_subtitle"),
            [this] { spawn(_openNotifications(), "notifications"); },
            SettingsTrailingPillWithChevron(
                tr(_notificationsEnabled ? "settings_badge_on" : "settings_badge_off"),
                _notificationsEnabled, Key("settings-notifications-badge"))),
        _pageRow(
            kChangeLanguagePageRoute, "language", settings_glyphs::language, "change_language",
            tr("change_language_subtitle"),
            SettingsTrailingPillWithChevron(settingsLanguageLabel(localeOf(context).locale), false,
                                            Key("settings-language-badge"))),
        _pageRow(kTraySettingsRoute, "tray", settings_glyphs::tray, "tray_settings",
                 tr("tray_settings_subtitle")),
    }));

    content.push_back(SettingsSectionHeader(tr("settings_section_vpn")));
    Widget battery = SettingsRowPlaceholder();
    if (s.batterySaverRowShown()) {
      battery = _row(
          "battery-saver", settings_glyphs::batterySaver, "battery_saver_title",
          tr(_batterySaver.value().applying ? "battery_saver_applying" : "battery_saver_subtitle"),
          [this] { _openBatterySaverSheet(); },
          BatterySaverSwitch(_batterySaver.value(), [this](bool v) {
            spawn(_onBatterySaverChanged(v), "battery saver");
          }));
    }
    content.push_back(SettingsGroupCard({
        _pageRow(kKillSwitchPageRoute, "kill-switch", settings_glyphs::killSwitch,
                 "kill_switch_nav_title", tr("kill_switch_nav_subtitle")),
        SettingsSwitchTile(
            {.key = Key("settings-row-adblock-dns"),
             .switchKey = Key("adblock-dns-toggle"),
             .icon = settings_glyphs::shieldTick,
             .title = tr("adblock_dns_title"),
             .subtitle = tr("adblock_dns_description"),
             .value = _adBlockDns,
             .onChanged = [this](bool v) { spawn(_onAdBlockDnsChanged(v), "adblock dns"); }}),
        s.happServerEnabled.value()
            ? _pageRow(kHappConnectPageRoute, "happ", settings_glyphs::happ,
                       "happ_settings_nav_title", tr("happ_settings_nav_subtitle"))
            : SettingsRowPlaceholder(),
        _pageRow(kTvConsolesPageRoute, "tv-consoles", settings_glyphs::tv, "tv_consoles_nav_title",
                 tr("tv_consoles_nav_subtitle")),
        battery,
        _row(
            "kestrix-diagnostic", settings_glyphs::diagnostics, "kestrix_diagnostic",
            tr("kestrix_diagnostic_subtitle"),
            [this] { spawn(_showKestrixDiagnostics(), "kestrix diagnostics"); },
            SettingsTrailingPillWithChevron(settingsKestrixModeLabel(_kestrixMode),
                                            _kestrixMode != "auto", Key("settings-kestrix-badge"))),
    }));

    content.push_back(SettingsSectionHeader(tr("settings_section_help")));
    const std::string version = ClientIdentity::version().value_or("");
    const std::string versionBadge = settingsAboutVersionBadge(version);
    content.push_back(SettingsGroupCard({
        _pageRow(kSupportPageRoute, "support", settings_glyphs::support, "support_title",
                 tr("support_settings_subtitle")),
        TvDevice::active() || mediaOf(context).tvMode ? SettingsRowPlaceholder()
                                                      : updateSettingsTile(),
        _pageRow(
            kAboutPageRoute, "about", settings_glyphs::info, "about_app",
            settingsAboutSubtitle(version),
            versionBadge.empty() ? Widget()
                                 : SettingsTrailingPillWithChevron(versionBadge, false,
                                                                   Key("settings-version-badge"))),
    }));
  }

  // ---- opening pages ----

  void _open(const char* route) { spawn(pages().open(context(), route), route); }

  Task<void> _signIn() {
    const Alive alive = this->alive();
    Task<std::any> pushing = pages().open(context(), kLoginPageRoute);
    const std::any result = co_await pushing;
    if (alive && isTrue(result)) _reloadAccountInfo();
  }

  Task<void> _openAccounts() {
    // Company accounts open on a plain page route of their own, without a name.
    Widget page = pages().build(kBusinessPageRoute, BusinessPageArgs{widget().onLoggedOut});
    if (!page) co_return;
    Task<std::any> pushing = MyNavigator::pushToRightRaw(context(), "", std::move(page));
    co_await pushing;
  }

  Task<void> _openDeleteAccount() {
    const Alive alive = this->alive();
    Task<std::any> pushing = pages().open(context(), kDeleteAccountRoute);
    const std::any result = co_await pushing;
    if (!alive || !isTrue(result)) co_return;
    setState([] { cachedAccountInfo().reset(); });
    MyNavigator::pop(context(), std::any(true));
  }

  Task<void> _openNotifications() {
    const Alive alive = this->alive();
    Task<std::any> pushing = pages().open(context(), kNotificationsPageRoute);
    co_await pushing;
    if (alive) spawn(_loadNotificationsState(), "settings notifications");
  }

  Task<void> _openGifts(std::string place) {
    const Alive alive = this->alive();
    AppActionEvents::send("gift_entry_clicked", {{"place", place}, {"can_buy", _canBuyGift}}, true);
    Task<std::any> pushing = pages().open(context(), kGiftsPageRoute);
    co_await pushing;
    if (alive) spawn(_loadGiftAccess(), "settings gift access");
  }

  void _openBatterySaverSheet() {
    spawn(showBatterySaverSheet(
              context(), [this](bool v) { spawn(_onBatterySaverChanged(v), "battery saver"); },
              _batterySaver),
          "battery saver sheet");
  }

  Task<void> _showKestrixDiagnostics() {
    const Alive alive = this->alive();
    Task<void> showing = settingsSeams().showKestrixDiagnostics(&context());
    co_await showing;
    if (alive) spawn(_loadKestrixDiagnosticMode(), "settings diagnostic mode");
  }

  // ---- logout ----

  Task<void> _logout() {
    const Alive alive = this->alive();
    const std::function<void()> onLoggedOut = widget().onLoggedOut;
    auto alerts = platformService<AlertDialogs>();
    if (!alerts) co_return;
    AlertRequest request{.title = tr("logout"),
                         .message = tr("are_you_sure_you_want_to_logout"),
                         .style = AlertStyle::question,
                         .buttons = {{tr("cancel")}, {tr("logout"), true}}};
    Task<std::optional<size_t>> asking = alerts->show(std::move(request));
    const std::optional<size_t> answer = co_await asking;
    if (answer != size_t{1}) co_return;
    // Kept here: the time limit holds the event's task only weakly.
    Task<void> event = AppActionEvents::record("logout");
    Task<bool> recording = withTimeout(event, kLogoutEventWait);
    co_await recording;
    Task<DataOrFailure<Nothing>> loggingOut = MyAPI::logout();
    const DataOrFailure<Nothing> result = co_await loggingOut;
    if (result.isSuccess()) {
      Task<void> clearing = ActiveServicesCacheService::clear();
      co_await clearing;
      if (onLoggedOut) onLoggedOut();
      cachedAccountInfo().reset();
    } else if (alive) {
      _error = result.message() ? result.message()->display() : tr("unexpected_error");
    }
    if (alive) setState();
  }

  // ---- loads ----

  Task<void> _loadGiftAccess() {
    const Alive alive = this->alive();
    const int generation = ++_giftAccessGeneration;
    const int64_t revision = currentRevision();
    auto check = SettingsPage::hooks().giftPurchaseCheck;
    if (!check) co_return;
    bool allowed = false;
    try {
      Task<bool> checking = check();
      allowed = co_await checking;
    } catch (...) {
      allowed = false;
    }
    if (!alive || generation != _giftAccessGeneration || revision != currentRevision()) co_return;
    if (allowed != _canBuyGift) setState([&] { _canBuyGift = allowed; });
  }

  Task<void> _loadEmailChange() {
    const Alive alive = this->alive();
    const int generation = ++_emailChangeGeneration;
    auto load = SettingsPage::hooks().emailChangeState;
    if (!load || !MyAPI::auth()) co_return;
    EmailChangeStateAnswer answer;
    try {
      Task<EmailChangeStateAnswer> loading = load();
      answer = co_await loading;
    } catch (...) {
      co_return;
    }
    if (!alive || generation != _emailChangeGeneration) co_return;
    setState([&] {
      _emailChangeState = answer.state;
      _emailChangeUnsupported = answer.failureCode == "not_supported";
    });
    if (answer.state && answer.state->typoFix && !_typoOfferReported) {
      _typoOfferReported = true;
      AppActionEvents::send(
          "email_change_typo_offer_shown",
          {{"source", "typo_banner"}, {"confirm", answer.state->confirm}, {"typo_fix", true}});
    }
  }

  Task<void> _openEmailChange(std::string source) {
    const Alive alive = this->alive();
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
    if (isTrue(result)) {
      cachedAccountInfo().reset();
      _reloadAccountInfo();
    }
    spawn(_loadEmailChange(), "settings email change");
  }

  Task<void> _loadNotificationsState() {
    const Alive alive = this->alive();
    bool enabled = _notificationsEnabled;
    try {
      Task<bool> loading = settingsSeams().notificationsEnabled();
      enabled = co_await loading;
    } catch (...) {
      co_return;
    }
    if (alive && enabled != _notificationsEnabled)
      setState([&] { _notificationsEnabled = enabled; });
  }

  Task<void> _loadKestrixDiagnosticMode() {
    const Alive alive = this->alive();
    std::string mode = _kestrixMode;
    try {
      Task<std::string> loading = settingsSeams().kestrixDiagnosticMode();
      mode = co_await loading;
    } catch (...) {
      co_return;
    }
    if (alive && mode != _kestrixMode) setState([&] { _kestrixMode = mode; });
  }

  Task<void> _loadAdBlockDns() {
    const Alive alive = this->alive();
    Task<bool> reading = AdBlockDnsSettings::isEnabled();
    const bool enabled = co_await reading;
    if (alive) setState([&] { _adBlockDns = enabled; });
  }

  Task<void> _onAdBlockDnsChanged(bool value) {
    const Alive alive = this->alive();
    const std::optional<bool> previous = _adBlockDns;
    setState([&] { _adBlockDns = value; });
    Task<bool> storing = AdBlockDnsSettings::setEnabled(value);
    const bool stored = co_await storing;
    if (!alive) co_return;
    if (stored) {
      AppActionEvents::setting("adblock_dns", value);
    } else {
      setState([&] {
        _adBlockDns = previous;
        _error = tr("unexpected_error");
      });
    }
  }

  // The battery saver's change, from its row's switch or its sheet.
  Task<void> _onBatterySaverChanged(bool value) {
    if (_batterySaver.value().applying) co_return;
    const Alive alive = this->alive();
    const std::optional<bool> previous = _batterySaver.value().enabled;
    setState([&] { _batterySaver.setValue({.enabled = value, .applying = true}); });
    Task<bool> storing = settingsSeams().setBatterySaver(value);
    const bool stored = co_await storing;
    if (!alive) co_return;
    if (!stored) {
      setState([&] {
        _batterySaver.setValue({.enabled = previous, .applying = false});
        _error = tr("unexpected_error");
      });
      co_return;
    }
    KestrixSettingApply applied = KestrixSettingApply::nextConnect;
    try {
      Task<KestrixSettingApply> applying = SettingsPage::hooks().applyBatterySaver();
      applied = co_await applying;
    } catch (...) {
      applied = KestrixSettingApply::nextConnect;
    }
    if (!alive) co_return;
    std::optional<std::string> message;
    if (applied == KestrixSettingApply::reconnected) {
      message = tr(value ? "battery_saver_reconnected" : "battery_saver_reconnected_off");
    } else if (applied == KestrixSettingApply::nextConnect) {
      message = tr("battery_saver_next_connect");
    }
    setState(
        [&] { _batterySaver.setValue({.enabled = value, .applying = false, .message = message}); });
    if (message) {
      if (auto* bars = snackBarsOf(context())) {
        bars->hideCurrent();
        bars->show({.message = *message});
      }
    }
  }

  // ---- listeners ----

  void _onAccountChanged() {
    ++_giftAccessGeneration;
    _canBuyGift = false;
    spawn(_loadGiftAccess(), "settings gift access");
    _accountInfoFuture.reset();
    _emailChangeState.reset();
    _emailChangeUnsupported = false;
    _typoOfferReported = false;
    spawn(_loadEmailChange(), "settings email change");
    if (cachedAccountRevision() != currentRevision()) cachedAccountInfo().reset();
    if (mounted()) setState();
  }
  void _onBusinessChanged() {
    if (mounted()) setState();
  }
  void _onNotificationsChanged() { spawn(_loadNotificationsState(), "settings notifications"); }

  std::optional<std::string> _error;
  std::optional<bool> _adBlockDns;
  bool _notificationsEnabled = true;
  std::string _kestrixMode = "auto";
  ValueNotifier<BatterySaverState> _batterySaver;
  bool _canBuyGift = false;
  std::optional<EmailChangeStateView> _emailChangeState;
  bool _emailChangeUnsupported = false;
  bool _typoOfferReported = false;
  int _emailChangeGeneration = 0;
  int _giftAccessGeneration = 0;
  std::optional<Task<DataOrFailure<AccountInfo>>> _accountInfoFuture;
  int64_t _accountInfoRevision = -1;
  ScrollController scroll_;
  std::vector<Subscription> subs_;
};

}  // namespace

std::unique_ptr<StateBase> SettingsPage::createState() const {
  return std::make_unique<SettingsPageState>();
}

SettingsPageHooks& SettingsPage::hooks() { return hooksSlot(); }

void SettingsPage::resetForTest() {
  hooksSlot() = defaultHooks();
  cachedAccountInfo().reset();
  cachedAccountRevision() = -1;
}

Widget MakeSettingsPage(std::function<void()> onLoggedOut) {
  return make<SettingsPage>(std::move(onLoggedOut));
}

}  // namespace quelvo
