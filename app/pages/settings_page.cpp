#include "pages/settings_page.h"

#include "features/gift/gift_pending_actions.h"
#include "foundation/cancellation.h"
#include "pages/settings/settings_page_state.h"
#include "services/email_change_api/email_change_api.h"
#include "services/my_api/account_info_api.h"
#include "widgets/back_title_bar.h"
#include "widgets/settings/settings_column_card.h"

namespace quelvo {
namespace {

Task<DataOrFailure<AccountInfo>> loadAccountInfo() { return AccountInfoApi::getAccountInfo(); }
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

SettingsPageHooks defaultHooks() {
  return SettingsPageHooks{.accountInfo = loadAccountInfo,
                           .applyBatterySaver = noTunnel,
                           .emailChangeState = loadEmailChangeState};
}

SettingsPageHooks& hooksSlot() {
  static SettingsPageHooks hooks = defaultHooks();
  return hooks;
}

}  // namespace

Task<EmailChangeStateAnswer> SettingsPage::loadEmailChangeState() {
  return quelvo::loadEmailChangeState();
}

namespace settings_hub {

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

void SettingsPageState::initState() {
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

Widget SettingsPageState::build(BuildContext& context) {
  const bool signedIn = MyAPI::auth();
  Widgets content;
  if (signedIn) {
    content.push_back(_accountBlock());
    if (pages().has(kGiftsPageRoute)) {
      content.push_back(GiftAccountEntry([this] { spawn(_openGifts("account"), "gifts"); }));
    }
    if (_error) content.push_back(_errorLine());
    if (Widget tiles = _tiles()) content.push_back(std::move(tiles));
  } else {
    content.push_back(TextByIconButton({.key = Key("settings-login-button"),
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
  Widget body = BarScrollObserver(
      &scroll_, Column({BackTitleBar(*at, tr("settings"), Key("settings-back")), Expanded(list)},
                       {.crossAxisAlignment = CrossAxisAlignment::stretch}));
  return PrimaryBackground(
      GestureDetector({.onTap = [at] { at->root().focus().clear(); }, .child = body}),
      BgType::simple, Key("settings-page"));
}

Task<DataOrFailure<AccountInfo>>& SettingsPageState::_accountInfo() {
  const int64_t revision = currentRevision();
  if (_accountInfoFuture && _accountInfoRevision == revision) return *_accountInfoFuture;
  _accountInfoRevision = revision;
  _accountInfoFuture = SettingsPage::hooks().accountInfo();
  spawn(_watchAccountInfo(*_accountInfoFuture, revision), "settings account info");
  return *_accountInfoFuture;
}

Task<void> SettingsPageState::_watchAccountInfo(Task<DataOrFailure<AccountInfo>> request,
                                                int64_t revision) {
  const Alive alive = this->alive();
  std::optional<DataOrFailure<AccountInfo>> answered;
  try {
    answered = co_await request;
  } catch (...) {
    rethrowIfCancelled();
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

Widget SettingsPageState::_accountBlock() {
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

Widget SettingsPageState::_loadingRow() {
  return Padding(EdgeInsets::symmetric(4, 14),
                 Row({PrimaryLoading(22), SizedBox(10, 0),
                      Text(tr("loading"), {.style = {.size = 14.0, .color = kSettingsMuted}})},
                     {.key = Key("settings-account-loading")}));
}

bool SettingsPageState::_emailChangeAvailable() const {
  return MyAPI::auth() && !_emailChangeUnsupported && pages().has(kEmailChangePageRoute);
}

bool SettingsPageState::_accountsAvailable() const {
  return settingsSeams().businessEntryVisible() && pages().has(kBusinessPageRoute);
}

std::function<void()> SettingsPageState::_emailChangeAction() {
  if (!_emailChangeAvailable()) return nullptr;
  return [this] {
    const bool typo = _emailChangeState && _emailChangeState->typoFix;
    spawn(_openEmailChange(typo ? "typo_banner" : "profile"), "email change");
  };
}

std::function<void()> SettingsPageState::_accountsAction() {
  if (!_accountsAvailable()) return nullptr;
  return [this] { spawn(_openAccounts(), "accounts"); };
}

Widget SettingsPageState::_accountCard(const AccountInfo& info) {
  return AccountInfoWidget({.info = info,
                            .onLogout = [this] { spawn(_logout(), "logout"); },
                            .onEmailChange = _emailChangeAction(),
                            .onAccounts = _accountsAction()});
}

Widget SettingsPageState::_accountFailureCard(const std::string& message) {
  Widgets rows{
      Text(message, {.key = Key("settings-account-error"),
                     .style = {.size = 14.0, .color = kErrorRed},
                     .align = TextAlign::center}),
      Row({Expanded(ProfileActionPill(Key("settings-account-retry"), Icons::refresh,
                                      tr("get_user_data"), [this] { _reloadAccountInfo(); })),
           SizedBox(8, 0),
           Expanded(ProfileActionPill(Key("settings-account-login"), app_icons::login, tr("login"),
                                      [this] { spawn(_signIn(), "settings login"); }))})};
  auto email = _emailChangeAction();
  auto accounts = _accountsAction();
  if (email || accounts) {
    Widgets pills;
    if (email) {
      pills.push_back(
          Expanded(ProfileActionPill(Key("settings-email-change"), app_icons::alternateEmail,
                                     tr("email_change_menu"), email)));
    }
    if (email && accounts) pills.push_back(SizedBox(8, 0));
    if (accounts) {
      pills.push_back(Expanded(ProfileActionPill(
          Key("accounts-companies"), app_icons::switchAccount, tr("accounts_title"), accounts)));
    }
    rows.push_back(Row(pills));
  }
  return SettingsColumnCard(
      {.key = Key("settings-account-failure"), .children = rows, .padding = 14, .spacing = 12});
}

void SettingsPageState::_reloadAccountInfo() {
  if (!mounted()) return;
  setState([this] { _accountInfoFuture.reset(); });
}

Widget SettingsPageState::_errorLine() {
  return Text(*_error, {.key = Key("settings-error"),
                        .style = {.size = 14.0, .color = kErrorRed},
                        .align = TextAlign::center});
}

void SettingsPageState::_onAccountChanged() {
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

void SettingsPageState::_onBusinessChanged() {
  if (mounted()) setState();
}

}  // namespace settings_hub

std::unique_ptr<StateBase> SettingsPage::createState() const {
  return std::make_unique<settings_hub::SettingsPageState>();
}

SettingsPageHooks& SettingsPage::hooks() { return hooksSlot(); }

void SettingsPage::resetForTest() {
  hooksSlot() = defaultHooks();
  settings_hub::cachedAccountInfo().reset();
  settings_hub::cachedAccountRevision() = -1;
}

Widget MakeSettingsPage(std::function<void()> onLoggedOut) {
  return make<SettingsPage>(std::move(onLoggedOut));
}

}  // namespace quelvo
