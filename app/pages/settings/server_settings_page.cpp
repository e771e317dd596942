#include "pages/settings/server_settings_page.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "features/business/corporate_policy_notice.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "models/service_location_label.h"
#include "pages/settings/ip_family_server_rows.h"
#include "pages/settings/server_delete.h"
#include "pages/settings/server_redeploy.h"
#include "pages/settings/server_reinstall.h"
#include "pages/settings/server_restart_wait.h"
#include "pages/settings/server_settings_seams.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "utils/my_navigator.h"
#include "utils/service_dates.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/buttons/text_by_icon_button.h"
#include "widgets/controls.h"
#include "widgets/dialogs/app_confirm_dialog.h"
#include "widgets/home/service_place_flag.h"
#include "widgets/others/primary_background.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/root_view.h"
#include "widgets/scroll.h"
#include "widgets/snack_bar.h"
#include "widgets/split/location_split_section.h"
#include "widgets/split/shared_split_notice.h"
#include "widgets/split/split_exit_notices.h"
#include "widgets/texts/texts.h"
#include "widgets/vpn_tier_badge.h"

namespace quelvo {
namespace {

constexpr double kContentTop = 80;
// The operation buttons take the column's width.
constexpr double kFullWidth = std::numeric_limits<double>::infinity();
constexpr Color kMuted = Color::argb(0xFF9AB0D6);
constexpr Color kGreen = Color::argb(0xFF7FD1A3);
constexpr Color kRed = Color::argb(0xFFFF8A80);
constexpr const char* kRestartIcon = "images/buttons/server_settings/restart.png";

std::optional<std::string> flagCode(const ActiveService& service) {
  std::string code = service.flag;
  const auto first = code.find_first_not_of(" \t\r\n");
  const auto last = code.find_last_not_of(" \t\r\n");
  code = first == std::string::npos ? std::string() : code.substr(first, last - first + 1);
  std::transform(code.begin(), code.end(), code.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (code.size() != 2) return std::nullopt;
  return code;
}

Widget line(std::string text, const char* key, Color color = Colors::white, double size = 14) {
  return Text(std::move(text), {.key = Key(key),
                                .style = {.size = size, .color = color, .height = 1.35},
                                .align = TextAlign::center});
}

// The free tariff page in place of this page's content.
class FreeServerSettingsState : public State<ServerSettingsPage> {
 public:
  Widget build(BuildContext&) override {
    return serverSettingsSeams().freeVpnPage("server_settings");
  }
};

class ServerSettingsPageState : public State<ServerSettingsPage>,
                                public RedeployPage,
                                public ServerOperationPage {
 public:
  void initState() override {
    const auto& args = widget().args;
    service_ = args.service;
    scope_ = args.accountScope ? args.accountScope : MyAPI::captureAccountRequestScope();
    redeploy_ = std::make_shared<ServerRedeploy>(
        ServerRedeploy::Origin{.scope = *scope_,
                               .service = service_,
                               .isCurrent = args.isCurrent,
                               .pollLimit = args.redeployPollLimit,
                               .pollInterval = args.redeployPollInterval},
        this);
    if (service_->isGuest() && !service_->isCorporate())
      serverSettingsSeams().refreshIncomingSpeedLimits();
    TrialOfferAnalytics::screenView("server_settings");
    spawn(_resumeRestartIfRunning(), "restart resume");
    if (args.openRedeployOnStart && !args.openChangeIpOnStart) {
      const Alive alive = this->alive();
      addPostFrameCallback([this, alive] {
        if (alive && redeploy_->_canRedeploy())
          spawn(redeploy_->_confirmAndRedeploy(), "redeploy on start");
      });
    }
  }

  void didUpdateWidget(const ServerSettingsPage&) override {
    service_ = widget().args.service;
    redeploy_->pageServiceChanged(service_);
  }

  void dispose() override {
    cooldownTimer_.cancel();
    _detachWait();
    redeploy_->detachPage();
  }

  // The redeploy, reinstall and delete operations see the page through these.
  BuildContext& redeployContext() override { return context(); }
  SnackBarHostState* redeploySnackBars() override {
    if (auto* bars = snackBars_.currentState<SnackBarHostState>()) return bars;
    return snackBarsOf(context());
  }
  void redeployChanged(const std::function<void()>& change) override { setState(change); }
  BuildContext& operationContext() override { return context(); }
  Alive operationAlive() const override { return alive(); }
  void operationChanged(const std::function<void()>& change) override { setState(change); }
  const ActiveServicePtr& operationService() const override { return service_; }

  Widget build(BuildContext& context) override {
    BuildContext* at = &context;
    Widget back =
        PrimaryIconButton({.key = Key("server-settings-back"),
                           .icon = Icons::arrowBack,
                           .onPressed = [this, at] { MyNavigator::pop(*at, _backValue()); },
                           .tooltip = tr("back")});
    Widget bar = QuelvoAppBar({.title = AppBarTitleText(tr("server_settings")), .leading = back});
    Widgets children;
    const ServerSettingsLayout layout = serverSettingsLayout(*service_, _facts());
    for (ServerSettingsRow row : layout.rows) {
      Widget built = _row(row, layout, context);
      if (!built) continue;
      if (!children.empty()) children.push_back(SizedBox(0, 12));
      children.push_back(std::move(built));
    }
    Widget body = ScrollView(
        {.key = Key("server-settings-scroll"),
         .padding = EdgeInsets{.left = 16,
                               .top = mediaOf(context).padding.top + kContentTop,
                               .right = 16,
                               .bottom = 28},
         .child = Column(std::move(children), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .mainAxisSize = MainAxisSize::min})});
    return PrimaryBackground(
        SnackBarHost(
            GestureDetector(
                {.onTap = [at] { at->root().focus().clear(); },
                 .child = Stack({PositionedFill(body),
                                 Positioned({.left = 0, .top = 0, .right = 0, .child = bar})},
                                {.fit = StackFit::expand})}),
            false, snackBars_),
        BgType::simple, Key("server-settings-page"));
  }

 private:
  ServerSettingsFacts _facts() const {
    ServerSettingsFacts f;
    f.ipv6Enabled = ipv6Enabled_;
    f.operationError = reinstall_._operationError.has_value();
    f.redeployError = redeploy_->error().has_value();
    f.redeployPhase = redeploy_->phase().has_value();
    return f;
  }

  ServiceSettingsResult _backValue() const {
    ServiceSettingsResult incoming = std::monostate{};
    if (ipv6PreferenceChanged_ || splitSaved_) incoming = std::string("ip_family_changed");
    return mergeServiceSettingsResult(splitResult_, incoming);
  }

  // One builder per row; rows whose parts are not on this desktop yet build nothing.
  Widget _row(ServerSettingsRow row, const ServerSettingsLayout& layout, BuildContext& context) {
    const ActiveService& s = *service_;
    switch (row) {
      case ServerSettingsRow::placeLine:
        return _placeLine();
      case ServerSettingsRow::serviceId:
        return line("#" + s.id, "server-settings-service-id", kMuted);
      case ServerSettingsRow::ipv4:
        return line(s.ipv4 && !s.ipv4->empty() ? *s.ipv4 : tr("no_service_data"),
                    "server-settings-ipv4");
      case ServerSettingsRow::ipv6:
        return ServiceIpv6Text({.key = Key("server-settings-ipv6"),
                                .address = liveIpv6Address_ ? liveIpv6Address_ : s.ipv6});
      case ServerSettingsRow::status:
        return line(_statusText(context), "server-settings-status", kMuted);
      case ServerSettingsRow::corporatePolicy:
        return CorporatePolicyNoticeCard(service_);
      case ServerSettingsRow::protocolPorts:
        return serverSettingsSeams().protocolPortsEntry(service_);
      case ServerSettingsRow::splitExitPanel:
        return _splitExitPanel(context);
      case ServerSettingsRow::ipFamily:
        return serverSettingsIpFamilyRow(
            s, ipv6Enabled_, [this](const IpFamilyPreference& p) { _onIpv6PreferenceChanged(p); });
      case ServerSettingsRow::protocolFiles:
        return serverSettingsProtocolFilesButton(context, service_);
      case ServerSettingsRow::operations:
        return _operations(layout);
      case ServerSettingsRow::deleteExternal:
        return delete_._deleteExternalServerSection();
      case ServerSettingsRow::operationError:
        return OperationErrorLine(*reinstall_._operationError, "server-settings-operation-error");
      case ServerSettingsRow::redeployError:
        return OperationErrorLine(*redeploy_->error(), "quick-redeploy-error");
      case ServerSettingsRow::redeployStatus:
        return QuickRedeployStatus(*redeploy_->phase());
      case ServerSettingsRow::deleteVpnBottom:
        return delete_._deleteVpnSection();
      case ServerSettingsRow::locationSplit:
        return _locationSplitSection();
      case ServerSettingsRow::sharedSplitNotice:
        return SharedSplitNotice({.owner = service_->sharedBy});
      default:
        return Widget();
    }
  }

  Widget _locationSplitSection() {
    return MakeLocationSplitSection(
        {.service = service_,
         .onChanged = [this] { setState([&] { splitSaved_ = true; }); },
         .onServiceSettingsResult =
             [this](const std::any& r) {
               if (const auto* v = std::any_cast<ServiceSettingsResult>(&r))
                 splitResult_ = mergeServiceSettingsResult(splitResult_, *v);
             }});
  }

  Widget _placeLine() {
    const ActiveService& s = *service_;
    if (s.isExternal()) {
      const std::string text = s.ipv4 && !s.ipv4->empty() ? *s.ipv4 : s.location;
      return BodyTitleText({.key = Key("ipv4"), .text = text, .fontSize = 32});
    }
    const ServiceLocationLabel label = serviceLocationLabel(s, Translations::language());
    std::string place = label.name;
    if (label.city && !label.city->empty()) place += " · " + *label.city;
    return Row(
        {ServicePlaceFlag({.countryCode = flagCode(s), .name = s.location, .size = 28}),
         SizedBox(10, 0),
         Flexible(Text(
             place,
             {.style = {.size = 18, .weight = FontWeight::semiBold, .color = Colors::white}}))},
        {.key = Key("server-settings-place"),
         .mainAxisAlignment = MainAxisAlignment::center,
         .mainAxisSize = MainAxisSize::min});
  }

  // The down split exit's panel; the change-IP and change-location steps join it with those
  // operations.
  Widget _splitExitPanel(BuildContext& context) {
    const ActiveService& s = *service_;
    if (!s.splitExit) return Widget();
    const auto& cached = ActiveServicesCacheService::lastKnown();
    const ActiveServicePtr via =
        splitExitService(cached ? *cached : ActiveServiceList{}, s.splitExit->via);
    std::vector<SplitExitStep> steps;
    if (!s.isSharedVpn()) {
      const bool idle = !_restartBusy() && !cooldownSeconds_;
      steps.push_back({.title = tr("split_exit_step_restart_title"),
                       .text = tr("split_exit_step_restart_text"),
                       .buttonLabel = tr(_restartBusy() ? "restart_vpn_button_running"
                                                        : "split_exit_step_restart_button"),
                       .action = idle ? std::function<void()>(
                                            [this] { spawn(_confirmAndRestart(), "restart"); })
                                      : std::function<void()>(),
                       .key = Key("split-exit-restart")});
    }
    return SplitExitStatusPanel({.placeName = splitExitPlaceName(context, via),
                                 .serviceId = s.id,
                                 .othersExit = s.splitExit->othersExit,
                                 .steps = std::move(steps)});
  }

  std::string _statusText(BuildContext& context) {
    const ActiveService& s = *service_;
    if (s.isExternal()) return tr("external_server_billing");
    return tr("expire_date") + " " + paidUntilLabel(s.dateRenews, serviceDateLocale(context));
  }

  Widget _operations(const ServerSettingsLayout& layout) {
    Widgets column;
    for (ServerSettingsOperation op : layout.operations) {
      if (op == ServerSettingsOperation::restart) {
        for (Widget& w : _restartVpnControls()) column.push_back(std::move(w));
      } else if (op == ServerSettingsOperation::quickRedeploy) {
        column.push_back(QuickRedeployButton(redeploy_->redeploying(), [this] {
          spawn(redeploy_->_confirmAndRedeploy(), "redeploy");
        }));
        column.push_back(SizedBox(0, 16));
      } else if (op == ServerSettingsOperation::reinstall) {
        column.push_back(ReinstallButton(reinstall_.reinstalling(), [this] {
          spawn(reinstall_._confirmAndReinstall(), "reinstall");
        }));
        column.push_back(SizedBox(0, 16));
      } else if (op == ServerSettingsOperation::deleteVpn) {
        column.push_back(delete_._deleteVpnSection());
      }
    }
    if (column.empty()) return Widget();
    return Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                      .mainAxisSize = MainAxisSize::min});
  }

  // ---- restart ----
  bool _restartBusy() const {
    return restartStarting_ || restartUi_ == RestartUi::running || restartUi_ == RestartUi::slow;
  }

  Widgets _restartVpnControls() {
    const bool enabled = !_restartBusy() && !cooldownSeconds_;
    Widgets out;
    out.push_back(TextByIconButton(
        {.key = Key("restart-vpn-button"),
         .text = tr(_restartBusy() ? "restart_vpn_button_running" : "restart_vpn_button"),
         .onPressed =
             enabled ? std::function<void()>([this] { spawn(_confirmAndRestart(), "restart"); })
                     : std::function<void()>(),
         .borderColor = Color::argb(0x33FFFFFF),
         .width = kFullWidth,
         .iconAsset = std::string(kRestartIcon)}));
    if (restartUi_) {
      out.push_back(SizedBox(0, 8));
      out.push_back(line(_restartStatusText(*restartUi_), "restart-vpn-status",
                         _restartStatusColor(*restartUi_)));
    }
    out.push_back(SizedBox(0, 16));
    return out;
  }

  std::string _restartStatusText(RestartUi ui) const {
    switch (ui) {
      case RestartUi::running:
        return tr("restart_vpn_in_progress");
      case RestartUi::slow:
        return tr("restart_vpn_slow");
      case RestartUi::done:
        return tr("restart_vpn_done");
      case RestartUi::failed:
        return tr("restart_vpn_failed");
      case RestartUi::rebootFailed:
        return tr("restart_vpn_reboot_failed");
      case RestartUi::tooSoon:
        if (cooldownSeconds_)
          return tr("restart_vpn_too_soon_countdown",
                    {{"time", formatChangeIpCountdown(*cooldownSeconds_)}});
        return tr("restart_vpn_too_soon");
      case RestartUi::otherOperation:
        return tr("restart_vpn_other_operation");
      case RestartUi::notReady:
        return tr("restart_vpn_not_ready");
      case RestartUi::unavailable:
        return tr("restart_vpn_unavailable");
      case RestartUi::unreachable:
        return tr("restart_vpn_unreachable");
    }
    return {};
  }

  static Color _restartStatusColor(RestartUi ui) {
    switch (ui) {
      case RestartUi::done:
        return kGreen;
      case RestartUi::failed:
      case RestartUi::rebootFailed:
      case RestartUi::unavailable:
      case RestartUi::unreachable:
        return kRed;
      default:
        return kMuted;
    }
  }

  Task<bool> _showRestartDialog() {
    const Alive alive = this->alive();
    Task<std::optional<bool>> asking =
        showAppConfirmDialog(context(), tr("restart_vpn_confirm_message"), "restart-vpn-confirm",
                             tr("restart_vpn_confirm_button"), tr("restart_vpn_confirm_title"));
    const std::optional<bool> answer = co_await asking;
    co_return alive&& answer == true;
  }

  Task<void> _confirmAndRestart() {
    using O = RestartStartOutcome;
    if (service_->isSharedVpn()) co_return;
    const Alive alive = this->alive();
    Task<bool> asking = _showRestartDialog();
    const bool confirmed = co_await asking;
    if (!confirmed || !alive || _restartBusy()) co_return;
    const std::string id = service_->id;
    setState([&] {
      restartStarting_ = true;
      restartUi_.reset();
    });
    RestartStartResult result = RestartStartResult::of(O::unavailable);
    try {
      Task<RestartStartResult> starting = serverSettingsSeams().restartService(id);
      result = co_await starting;
    } catch (...) {
      result = RestartStartResult::of(O::unavailable);
    }
    if (result.outcome == O::unavailable || result.outcome == O::unreachable) {
      std::optional<RestartStatus> status;
      try {
        Task<std::optional<RestartStatus>> checking = serverSettingsSeams().getRestartStatus(id);
        status = co_await checking;
      } catch (...) {
        status.reset();
      }
      if (status && status->isInProgress()) result = RestartStartResult::of(O::alreadyRunning);
    }
    if (result.outcome == O::accepted || result.outcome == O::alreadyRunning) {
      RestartWaitPtr wait = waitForRestart(id, 0);
      if (alive) _attachRestartWait(std::move(wait));
      co_return;
    }
    if (!alive) co_return;
    if (result.outcome == O::tooSoon) {
      restartStarting_ = false;
      _startRestartCooldown(result.retryAfterSeconds);
      co_return;
    }
    setState([&] {
      restartStarting_ = false;
      switch (result.outcome) {
        case O::otherOperation:
          restartUi_ = RestartUi::otherOperation;
          break;
        case O::notReady:
          restartUi_ = RestartUi::notReady;
          break;
        case O::restartFailed:
          restartUi_ = RestartUi::rebootFailed;
          break;
        case O::unreachable:
          restartUi_ = RestartUi::unreachable;
          break;
        default:
          restartUi_ = RestartUi::unavailable;
          break;
      }
    });
  }

  void _detachWait() {
    slowListener_.reset();
    outcomeListener_.reset();
    restartWait_.reset();
  }

  void _attachRestartWait(RestartWaitPtr wait) {
    if (!mounted() || !wait) return;
    _detachWait();
    restartWait_ = wait;
    slowListener_ = wait->slow().addListener([this] { _onRestartSlowChanged(); });
    RestartWait* attached = wait.get();
    outcomeListener_ = wait->outcome().addListener([this, attached] { _onRestartEnded(attached); });
    setState([&] {
      restartStarting_ = false;
      restartUi_ = wait->slow().value() ? RestartUi::slow : RestartUi::running;
    });
    // A wait that ended before this page listened still shows its end.
    if (wait->outcome().value()) _onRestartEnded(attached);
  }

  void _onRestartSlowChanged() {
    if (!mounted() || !restartWait_ || !restartWait_->slow().value()) return;
    if (restartUi_ == RestartUi::running) setState([&] { restartUi_ = RestartUi::slow; });
  }

  void _onRestartEnded(RestartWait* ended) {
    if (!mounted() || restartWait_.get() != ended) return;
    const std::optional<RestartWaitOutcome> outcome = ended->outcome().value();
    if (!outcome) return;
    slowListener_.reset();
    restartWait_.reset();
    setState([&] {
      switch (*outcome) {
        case RestartWaitOutcome::done:
          restartUi_ = RestartUi::done;
          break;
        case RestartWaitOutcome::rebootFailed:
          restartUi_ = RestartUi::rebootFailed;
          break;
        default:
          restartUi_ = RestartUi::failed;
          break;
      }
    });
  }

  void _startRestartCooldown(std::optional<int64_t> seconds) {
    cooldownTimer_.cancel();
    setState([&] {
      restartUi_ = RestartUi::tooSoon;
      cooldownSeconds_ = seconds && *seconds >= 1 ? seconds : std::nullopt;
    });
    if (!cooldownSeconds_) return;
    const Alive alive = this->alive();
    cooldownTimer_ = scheduler().periodic(std::chrono::seconds(1), [this, alive] {
      if (!alive) return;
      const int64_t v = cooldownSeconds_.value_or(0);
      if (v <= 1) {
        cooldownTimer_.cancel();
        setState([&] {
          cooldownSeconds_.reset();
          if (restartUi_ == RestartUi::tooSoon) restartUi_.reset();
        });
        return;
      }
      setState([&] { cooldownSeconds_ = v - 1; });
    });
  }

  Task<void> _resumeRestartIfRunning() {
    const ActiveService& s = *service_;
    if (s.isSharedVpn() || !s.canManageInQuelvo() || s.id.empty()) co_return;
    const std::string id = s.id;
    if (RestartWaitPtr running = registeredRestartWait(id)) {
      const Alive alive = this->alive();
      addPostFrameCallback([this, alive, running] {
        if (alive) _attachRestartWait(running);
      });
      co_return;
    }
    const Alive alive = this->alive();
    std::optional<RestartStatus> status;
    try {
      Task<std::optional<RestartStatus>> asking = serverSettingsSeams().getRestartStatus(id);
      status = co_await asking;
    } catch (...) {
      co_return;
    }
    if (!alive || !status || !status->isInProgress() || restartWait_ || restartStarting_ ||
        _restartBusy())
      co_return;
    _attachRestartWait(waitForRestart(id, status->elapsedSeconds.value_or(0)));
  }

  // ---- IP family ----
  // The first report after the page opened never counts as a change.
  void _onIpv6PreferenceChanged(const IpFamilyPreference& reply) {
    if (!mounted()) return;
    const bool changed = ipv6Enabled_ && *ipv6Enabled_ != reply.ipv6Enabled;
    setState([&] {
      if (changed) ipv6PreferenceChanged_ = true;
      ipv6Enabled_ = reply.ipv6Enabled;
    });
    if (changed) spawn(_refreshLiveIpv6Address(), "live ipv6 address");
  }

  Task<void> _refreshLiveIpv6Address() {
    if (refreshingIpv6_) co_return;
    refreshingIpv6_ = true;
    const Alive alive = this->alive();
    Task<std::optional<std::optional<std::string>>> asking = liveIpv6AddressOf(service_->id);
    const std::optional<std::optional<std::string>> address = co_await asking;
    if (!alive) co_return;
    refreshingIpv6_ = false;
    if (address) setState([&] { liveIpv6Address_ = *address; });
  }

  ActiveServicePtr service_;
  std::optional<AccountRequestScope> scope_;
  // Redeploy (shared with its runs), reinstall and delete.
  std::shared_ptr<ServerRedeploy> redeploy_;
  GlobalKey snackBars_{"server-settings-snack-bars"};
  ServerReinstall reinstall_{*this};
  ServerDelete delete_{*this};
  // Restart.
  std::optional<RestartUi> restartUi_;
  bool restartStarting_ = false;
  RestartWaitPtr restartWait_;
  Subscription slowListener_;
  Subscription outcomeListener_;
  std::optional<int64_t> cooldownSeconds_;
  ScopedTimer cooldownTimer_;
  // Filled by the IP family and split sections.
  std::optional<bool> ipv6Enabled_;
  std::optional<std::string> liveIpv6Address_;
  bool ipv6PreferenceChanged_ = false;
  bool refreshingIpv6_ = false;
  bool splitSaved_ = false;
  ServiceSettingsResult splitResult_ = std::monostate{};
};

}  // namespace

std::unique_ptr<StateBase> ServerSettingsPage::createState() const {
  if (args.service && args.service->isFree()) return std::make_unique<FreeServerSettingsState>();
  return std::make_unique<ServerSettingsPageState>();
}

Widget MakeServerSettingsPage(ActiveServicePtr service) {
  return make<ServerSettingsPage>(ServerSettingsPageArgs{.service = std::move(service)});
}

}  // namespace quelvo
