#pragma once
// The settings hub's state, shared by the files that build its parts: the page and account block
// (settings_page.cpp), the tiles, rows and the pages they open (settings_page_rows.cpp), and the
// loads, switches and the logout (settings_page_loads.cpp).
#include <any>
#include <chrono>
#include <optional>

#include "channels/plugin_registry.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "pages/settings/settings_labels.h"
#include "pages/settings/settings_seams.h"
#include "pages/settings_page.h"
#include "platform/alert_dialogs.h"
#include "services/adblock_dns_settings.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/page_route_args.h"
#include "services/startup/client_identity.h"
#include "services/telemetry/app_action_events.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "utils/app_asset.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "utils/tv_device.h"
#include "widgets/buttons/brand_colors.h"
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
namespace settings_hub {

constexpr Logger kLog("SettingsPage");
constexpr auto kLogoutEventWait = std::chrono::seconds(3);
constexpr Color kErrorRed = brand::red;
constexpr const char* kLoginImage = "assets/images/buttons/settings/login.png";
constexpr const char* kArrowRightImage = "assets/images/buttons/arrow_right.png";

// The last account card shown, outliving any page, with the revision it belongs to.
std::optional<AccountInfo>& cachedAccountInfo();
int64_t& cachedAccountRevision();
int64_t currentRevision();
bool isTrue(const std::any& result);

class SettingsPageState : public State<SettingsPage> {
 public:
  void initState() override;
  void dispose() override { subs_.clear(); }
  Widget build(BuildContext& context) override;

 private:
  // ---- account block ----
  // The card request of the current revision, started once per page and revision.
  Task<DataOrFailure<AccountInfo>>& _accountInfo();
  Task<void> _watchAccountInfo(Task<DataOrFailure<AccountInfo>> request, int64_t revision);
  Widget _accountBlock();
  Widget _loadingRow();
  bool _emailChangeAvailable() const;
  bool _accountsAvailable() const;
  std::function<void()> _emailChangeAction();
  std::function<void()> _accountsAction();
  Widget _accountCard(const AccountInfo& info);
  Widget _accountFailureCard(const std::string& message);
  void _reloadAccountInfo();
  Widget _errorLine();
  // ---- tiles and rows ----
  Widget _tiles();
  Widget _row(const char* name, IconData icon, const char* title, std::string subtitle,
              std::function<void()> onTap, Widget trailing = nullptr,
              Color color = kSettingsAccentColor);
  // A row that opens the page of a route: not shown without one.
  Widget _pageRow(const char* route, const char* name, IconData icon, const char* title,
                  std::string subtitle, Widget trailing = nullptr,
                  Color color = kSettingsAccentColor);
  Widget _externalServerRow();
  Widget _giftsRow();
  void _sections(BuildContext& context, Widgets& content);
  // ---- opening pages ----
  void _open(const char* route);
  Task<void> _signIn();
  Task<void> _openAccounts();
  Task<void> _openDeleteAccount();
  Task<void> _openNotifications();
  Task<void> _openGifts(std::string place);
  void _openBatterySaverSheet();
  Task<void> _showKestrixDiagnostics();
  // ---- logout ----
  Task<void> _logout();
  // ---- loads ----
  Task<void> _loadGiftAccess();
  Task<void> _loadEmailChange();
  Task<void> _openEmailChange(std::string source);
  Task<void> _loadNotificationsState();
  Task<void> _loadKestrixDiagnosticMode();
  // Shows a setting read through its seam once it differs; a read that fails keeps what is shown.
  template <class T, class Read>
  Task<void> _loadShown(Read read, T SettingsPageState::*shown);
  Task<void> _loadAdBlockDns();
  Task<void> _onAdBlockDnsChanged(bool value);
  // The battery saver's change, from its row's switch or its sheet.
  Task<void> _onBatterySaverChanged(bool value);
  // ---- listeners ----
  void _onAccountChanged();
  void _onBusinessChanged();
  void _onNotificationsChanged() { spawn(_loadNotificationsState(), "settings notifications"); }
  std::optional<std::string> _error;
  // A logout runs, from its confirmation to its answer.
  bool _loggingOut = false;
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

}  // namespace settings_hub
}  // namespace quelvo
