/*
 * Shows the settings of one server and runs the operations on it. Each build gathers the page's
 * state into facts, lets serverSettingsLayout choose the rows and builds them in that order; the
 * operation objects call back into the page state for its context, service and rebuilds. A restart
 * is confirmed and sent here, but its waiting belongs to the process-wide registry, to which the
 * page only attaches listeners. Work that crosses a wait takes an alive token first and tests it
 * before touching the page again. Leaving by the back button hands the opener a merged result of
 * what changed.
 */
#include "pages/settings/server_settings_page.h"

#include <limits>

#include "features/business/business_state.h"
#include "features/business/corporate_policy_notice.h"
#include "features/pair_entry/pair_entry_watch.h"
#include "foundation/cancellation.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "pages/bar_page_scroll.h"
#include "pages/settings/ip_family_server_rows.h"
#include "pages/settings/server_change_ip.h"
#include "pages/settings/server_delete.h"
#include "pages/settings/server_redeploy.h"
#include "pages/settings/server_reinstall.h"
#include "pages/settings/server_restart_wait.h"
#include "pages/settings/server_settings_page_entry.h"
#include "pages/settings/server_settings_panels.h"
#include "pages/settings/server_settings_seams.h"
#include "pages/split/location_split_section.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/service_renewal_action.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "utils/my_navigator.h"
#include "utils/service_dates.h"
#include "widgets/app_colors.h"
#include "widgets/back_bar_page.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/buttons/text_by_icon_button.h"
#include "widgets/controls.h"
#include "widgets/dialogs/app_confirm_dialog.h"
#include "widgets/others/primary_background.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/root_view.h"
#include "widgets/scroll.h"
#include "widgets/service_operation/operation_panel.h"
#include "widgets/settings/paired_entry_city_picker.h"
#include "widgets/snack_bar.h"
#include "widgets/split/shared_split_notice.h"
#include "widgets/split/split_exit_notices.h"
#include "widgets/texts/texts.h"
#include "widgets/vpn_tier_badge.h"

namespace quelvo {
namespace {

// The operation buttons take the column's width.
constexpr double kServerSettingsPageFullWidth = std::numeric_limits<double>::infinity();
constexpr const char* kRestartIcon = "images/buttons/server_settings/restart.png";
constexpr const char* kDownloadIcon = "images/buttons/server_settings/download.png";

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
    // Without a scope from the opener the account is captured now, so the redeploy and the renewal
    // stay tied to the account that was current when the page opened.
    scope_ = args.accountScope ? args.accountScope : MyAPI::captureAccountRequestScope();
    redeploy_ = std::make_shared<ServerRedeploy>(
        ServerRedeploy::Origin{.scope = *scope_,
                               .service = service_,
                               .isCurrent = args.isCurrent,
                               .pollLimit = args.redeployPollLimit,
                               .pollInterval = args.redeployPollInterval},
        this);
    // A guest's share load is left empty, which also makes _loadShareLoad return without a
    // request.
    if (!service_->isGuest()) shareLoad_ = service_->shareLoad;
    spawn(_loadShareLoad(), "share load");
    if (service_->isGuest() && !service_->isCorporate())
      serverSettingsSeams().refreshIncomingSpeedLimits();
    TrialOfferAnalytics::screenView("server_settings");
    // The entry line follows the exit's cached options.
    entryWatch_ = PairEntryWatch::instance().addListener([this] { setState([] {}); });
    spawn(_resumeRestartIfRunning(), "restart resume");
    if (args.openChangeIpOnStart && !service_->isSharedVpn()) {
      const Alive alive = this->alive();
      // Put off until a frame has been built, since the operation opens on this page's context.
      // The token covers a page that goes before that frame.
      addPostFrameCallback([this, alive] {
        if (alive && !changeIp_.cooldown()) spawn(changeIp_._confirmAndChangeIp(true), "change ip");
      });
    }
    // A change of IP asked for at the start wins: with both flags set the redeploy is not begun,
    // so the two cannot open over each other.
    if (args.openRedeployOnStart && !args.openChangeIpOnStart) {
      const Alive alive = this->alive();
      addPostFrameCallback([this, alive] {
        if (alive && redeploy_->_canRedeploy())
          spawn(redeploy_->_confirmAndRedeploy(), "redeploy on start");
      });
    }
  }

  // A rebuild of the parent can bring a new service object. The page switches to it at once, while
  // the redeploy keeps its origin and is only told what the page shows now.
  void didUpdateWidget(const ServerSettingsPage&) override {
    service_ = widget().args.service;
    redeploy_->pageServiceChanged(service_);
  }

  // The listeners and the timer capture this, so they are dropped with the page. The redeploy is
  // shared with its runs and may live on, so it has to forget its pointer to the page.
  void dispose() override {
    entryWatch_.reset();
    cooldownTimer_.cancel();
    changeIp_.dispose();
    _detachWait();
    redeploy_->detachPage();
  }

  // The redeploy, reinstall and delete operations see the page through these.
  BuildContext& redeployContext() override { return context(); }
  // The page's own host sits below its context, so it is looked up by key first. The lookup from
  // the context is the fallback while that host has no state.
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
    // The button callback runs after build has returned, so it takes a copy of this pointer and
    // not a reference to the local parameter.
    BuildContext* at = &context;
    Widget back =
        PrimaryIconButton({.key = Key("server-settings-back"),
                           .icon = Icons::arrowBack,
                           .onPressed = [this, at] { MyNavigator::pop(*at, _backValue()); },
                           .tooltip = tr("back")});
    Widget bar = QuelvoAppBar({.title = AppBarTitleText(tr("server_settings")), .leading = back});
    Widgets children;
    const ServerSettingsLayout layout = serverSettingsLayout(*service_, _facts());
    // The gap goes in front of a row, and only once an earlier row has built something. With three
    // rows of which the middle one is empty, the column holds one gap of 12 and not two.
    for (ServerSettingsRow row : layout.rows) {
      Widget built = _row(row, layout, context);
      if (!built) continue;
      if (!children.empty()) children.push_back(SizedBox(0, 12));
      children.push_back(std::move(built));
    }
    Widget body = BarPageScroll(
        context, Key("server-settings-scroll"),
        Column(std::move(children), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .mainAxisSize = MainAxisSize::min}));
    return PrimaryBackground(SnackBarHost(UnfocusingBarStack(*at, body, bar), false, snackBars_),
                             BgType::simple, Key("server-settings-page"));
  }

 private:
  // Taken afresh on each build. The layout sees the page's own state only through these values, so
  // a new condition for a row needs a fact here as well as the service.
  ServerSettingsFacts _facts() const {
    ServerSettingsFacts f;
    f.ipv6Enabled = ipv6Enabled_;
    f.operationError = reinstall_._operationError.has_value();
    f.redeployError = redeploy_->error().has_value();
    f.redeployPhase = redeploy_->phase().has_value();
    f.hasShareLoad = shareLoad_.has_value();
    f.corporateSpeedLimit = _corporateSpeedLimit().has_value();
    f.autoPairExitWithEntryRow = autoPairExitWithEntryRow(*service_);
    f.canChangeLocation = changeIp_._canChangeLocation();
    f.canChangeIp = changeIp_._canChangeIp();
    f.changeIpCooldown = changeIp_.cooldown();
    // Any restart status counts here, also one that has ended, because restartUi_ is tested for
    // being set and not for its value.
    f.showOperationPanel = showOperationPanelFor(*service_, restartStarting_ || restartUi_,
                                                 redeploy_->phase().has_value());
    return f;
  }

  // A change of IP family and a saved split give the same incoming value, which is then merged
  // with whatever the split section reported itself. With neither, the incoming part stays
  // monostate.
  ServiceSettingsResult _backValue() const {
    ServiceSettingsResult incoming = std::monostate{};
    if (ipv6PreferenceChanged_ || splitSaved_) incoming = std::string("ip_family_changed");
    return mergeServiceSettingsResult(splitResult_, incoming);
  }

  // One builder per row; rows whose parts are not on this desktop yet build nothing.
  Widget _row(ServerSettingsRow row, const ServerSettingsLayout& layout, BuildContext& context) {
    const ActiveService& s = *service_;
    // Several rows dereference an optional, such as shareLoad_ or the redeploy's phase. They rely
    // on the layout naming such a row only when its fact was true in this same build.
    switch (row) {
      case ServerSettingsRow::placeLine:
        return ServerPlaceLine(*service_);
      case ServerSettingsRow::serviceId:
        return line("#" + s.id, "server-settings-service-id", app_colors::muted);
      case ServerSettingsRow::ipv4:
        return line(s.ipv4 && !s.ipv4->empty() ? *s.ipv4 : tr("no_service_data"),
                    "server-settings-ipv4");
      case ServerSettingsRow::ipv6:
        // An address read after a change of IP family takes the place of the one in the service
        // object, which was filled earlier.
        return ServiceIpv6Text({.key = Key("server-settings-ipv6"),
                                .address = liveIpv6Address_ ? liveIpv6Address_ : s.ipv6});
      case ServerSettingsRow::status:
        return serverSettingsStatusRow(
            context, s,
            [this] {
              const Alive alive = this->alive();
              spawn(_openEntryChoice(&this->context(), service_,
                                     [this, alive] { return alive && mounted(); }),
                    "entry choice");
            },
            [this] { spawn(_openRenewal(), "renewal"); });
      case ServerSettingsRow::externalBadge:
        return ExternalBadgeRow(s);
      case ServerSettingsRow::sharedBadge:
        return SharedBadgeRow(s);
      case ServerSettingsRow::shareLoadCard:
        return serverSettingsPanelSeams().shareLoadCard(*shareLoad_,
                                                        [at = &context] { buyMoreVpn(*at); });
      case ServerSettingsRow::corporateSpeedLimit:
        return ReceivedSpeedLimitNote(*_corporateSpeedLimit(), true, Key("corporate-speed-limit"));
      case ServerSettingsRow::entryCityPicker:
        return MakePairedEntryCityPicker({.service = service_,
                                          .autoPairEntry = s.isRuAutoPairEntry,
                                          .key = Key("server-settings-entry-city-picker")});
      case ServerSettingsRow::shareRow:
        return ShareVpnRow(context, service_);
      case ServerSettingsRow::guestBanner:
        return GuestBanner(context, s);
      case ServerSettingsRow::corporatePolicy:
        return CorporatePolicyNoticeCard(service_);
      case ServerSettingsRow::protocolPorts:
        return serverSettingsSeams().protocolPortsEntry(service_);
      case ServerSettingsRow::splitExitPanel:
        return _splitExitPanel(context);
      case ServerSettingsRow::ipFamily:
        return serverSettingsIpFamilyRow(
            s, ipv6Enabled_, [this](const IpFamilyPreference& p) { _onIpv6PreferenceChanged(p); });
      case ServerSettingsRow::sharedUpgrade:
        return _sharedUpgradeButton();
      case ServerSettingsRow::protocolFiles:
        return serverSettingsProtocolFilesButton(context, service_);
      case ServerSettingsRow::operations:
        return _operations(layout);
      case ServerSettingsRow::operationPanel:
        // The switch can be reported after the page has gone, and then there is nothing left to
        // pop.
        return OperationPanel({.service = service_, .onSwitched = [this, at = &context] {
                                 if (mounted())
                                   MyNavigator::pop(*at, std::string("location_changed"));
                               }});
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

  // A failed payment is paid once here even when a subscription bills the VPN.
  Task<void> _openRenewal() {
    // The token is handed on inside isCurrent, so the renewal can find out at any later moment
    // whether this page is still shown. It is tested before mounted(), which reads the state
    // object itself.
    const Alive alive = this->alive();
    Task<void> opening = ServiceRenewalAction::openPage(
        &context(), service_->id, scope_,
        {.forcePay = !service_->billingIssue.empty(),
         .isCurrent = [this, alive]() -> std::optional<bool> { return alive && mounted(); }});
    co_await opening;
  }

  Widget _locationSplitSection() {
    return MakeLocationSplitSection(
        {.service = service_,
         .onChanged = [this] { setState([&] { splitSaved_ = true; }); },
         .onServiceSettingsResult =
             [this](const std::any& r) {
               // The pointer form of any_cast gives null for another type, so a result that is not
               // a ServiceSettingsResult is passed over and does not throw. Several results are
               // merged one after the other.
               if (const auto* v = std::any_cast<ServiceSettingsResult>(&r))
                 splitResult_ = mergeServiceSettingsResult(splitResult_, *v);
             }});
  }

  // The down split exit's panel with the steps this service allows.
  Widget _splitExitPanel(BuildContext& context) {
    std::vector<SplitExitStep> steps;
    if (!service_->isSharedVpn()) {
      // The restart step follows the same rule as the restart button: no action while a restart is
      // busy or a cooldown is counting. An empty function stands for no action.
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
    if (changeIp_._canChangeIp()) steps.push_back(changeIp_.splitExitStep(_blockedAddress()));
    if (changeIp_._canChangeLocation())
      steps.push_back(changeLocationSplitExitStep([this] { _openChangeLocation(); }));
    return ServerSplitExitPanel(context, *service_, std::move(steps));
  }

  // A shared VPN has no files of its own: the row offers a personal VPN instead.
  Widget _sharedUpgradeButton() {
    return TextByIconButton(
        {.key = Key("shared-protocol-configs-upgrade"),
         .text = tr("protocol_config_files"),
         .onPressed =
             [this] { spawn(showSharedToPersonalUpgradeSheet(context()), "upgrade to personal"); },
         .borderColor = Color::argb(0x33FFFFFF),
         .width = kServerSettingsPageFullWidth,
         .iconAsset = std::string(kDownloadIcon)});
  }

  std::optional<SpeedLimitValue> _corporateSpeedLimit() const {
    // Only a corporate service is looked up in the business state; for others the empty value
    // keeps the fact false and the row out.
    if (!service_->isCorporate()) return std::nullopt;
    return BusinessState::instance().speedLimitForService(service_->id);
  }

  // The page shows the share load it was given until a fresh read replaces it; a failed read
  // shows nothing.
  Task<void> _loadShareLoad() {
    // Only refreshes a load the page already has, so a service that came without one causes no
    // request.
    if (!shareLoad_) co_return;
    const Alive alive = this->alive();
    Task<DataOrFailure<ShareLoad>> loading =
        serverSettingsPanelSeams().getServiceShareLoad(service_->id);
    const DataOrFailure<ShareLoad> result = co_await loading;
    // A failure, or a success without a value, leaves the earlier load on the page.
    if (alive && result.isSuccess() && result.value())
      setState([&] { shareLoad_ = *result.value(); });
  }

  Widget _operations(const ServerSettingsLayout& layout) {
    Widgets column;
    for (ServerSettingsOperation op : layout.operations) {
      if (op == ServerSettingsOperation::changeLocation) {
        column.push_back(ChangeLocationButton([this] { _openChangeLocation(); }));
        column.push_back(SizedBox(0, 16));
      } else if (op == ServerSettingsOperation::changeIp) {
        column.push_back(changeIp_.changeIpButton(_blockedAddress()));
        column.push_back(SizedBox(0, 8));
      } else if (op == ServerSettingsOperation::changeIpCooldown) {
        column.push_back(changeIp_.cooldownLine());
        column.push_back(SizedBox(0, 16));
      } else if (op == ServerSettingsOperation::restart) {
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
    // An empty widget, not an empty column, so that build skips the row together with its gap.
    if (column.empty()) return Widget();
    return Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                      .mainAxisSize = MainAxisSize::min});
  }

  // ---- change of IP and of location ----
  bool _blockedAddress() const { return widget().args.openChangeIpOnStart; }
  void _openChangeLocation() { spawn(delete_._openChangeLocation(), "change location"); }

  // ---- restart ----
  bool _restartBusy() const {
    return restartStarting_ || restartUi_ == RestartUi::running || restartUi_ == RestartUi::slow;
  }

  Widgets _restartVpnControls() {
    // The cooldown is a separate test because its status, tooSoon, is not a busy one; without it
    // the button would work while the seconds count down.
    const bool enabled = !_restartBusy() && !cooldownSeconds_;
    Widgets out;
    out.push_back(TextByIconButton(
        {.key = Key("restart-vpn-button"),
         .text = tr(_restartBusy() ? "restart_vpn_button_running" : "restart_vpn_button"),
         .onPressed =
             enabled ? std::function<void()>([this] { spawn(_confirmAndRestart(), "restart"); })
                     : std::function<void()>(),
         .borderColor = Color::argb(0x33FFFFFF),
         .width = kServerSettingsPageFullWidth,
         .iconAsset = std::string(kRestartIcon)}));
    if (restartUi_) {
      out.push_back(SizedBox(0, 8));
      out.push_back(line(restartStatusText(*restartUi_, cooldownSeconds_), "restart-vpn-status",
                         restartStatusColor(*restartUi_)));
    }
    out.push_back(SizedBox(0, 16));
    return out;
  }

  Task<bool> _showRestartDialog() {
    const Alive alive = this->alive();
    ConfirmDialogExtras extras;
    extras.cancelKey = "restart-vpn-cancel";
    Task<std::optional<bool>> asking = showAppConfirmDialog(
        context(), tr("restart_vpn_confirm_message"), "restart-vpn-confirm",
        tr("restart_vpn_confirm_button"), tr("restart_vpn_confirm_title"), extras);
    const std::optional<bool> answer = co_await asking;
    // A dialog answered after the page has gone counts as a refusal, so no restart is sent from
    // it.
    co_return alive&& answer == true;
  }

  // Asks, sends the request and sorts the answer into three ways: a restart under way goes to the
  // shared wait, tooSoon starts the countdown, and the rest becomes a status line. The page may go
  // at any wait, but a restart that was accepted is still followed to its end.
  Task<void> _confirmAndRestart() {
    using O = RestartStartOutcome;
    if (service_->isSharedVpn()) co_return;
    const Alive alive = this->alive();
    Task<bool> asking = _showRestartDialog();
    const bool confirmed = co_await asking;
    // The busy test is made after the dialog as well, since a restart may have been attached or
    // started while it was open.
    if (!confirmed || !alive || _restartBusy()) co_return;
    // Copied before the request, so the status check and the wait use the same service even if the
    // page is given another object meanwhile.
    const std::string id = service_->id;
    setState([&] {
      restartStarting_ = true;
      restartUi_.reset();
    });
    // A throw is treated like an unavailable answer, so it also goes through the status check
    // below. Cancellation is passed on.
    RestartStartResult result = RestartStartResult::of(O::unavailable);
    try {
      Task<RestartStartResult> starting = serverSettingsSeams().restartService(id);
      result = co_await starting;
    } catch (...) {
      rethrowIfCancelled();
      result = RestartStartResult::of(O::unavailable);
    }
    // These two outcomes do not tell whether the request took effect: it may have arrived and only
    // the reply been lost. If the status shows a restart in progress, it is followed as one
    // already running and no error is shown.
    if (result.outcome == O::unavailable || result.outcome == O::unreachable) {
      std::optional<RestartStatus> status;
      try {
        Task<std::optional<RestartStatus>> checking = serverSettingsSeams().getRestartStatus(id);
        status = co_await checking;
      } catch (...) {
        rethrowIfCancelled();
        status.reset();
      }
      if (status && status->isInProgress()) result = RestartStartResult::of(O::alreadyRunning);
    }
    if (result.outcome == O::accepted || result.outcome == O::alreadyRunning) {
      // Comes before the alive test on purpose: the wait lives in the process, so a page opened
      // later can attach to it. If the service already has a registered wait, that one is returned
      // and the 0 is not used.
      RestartWaitPtr wait = waitForRestart(id, 0);
      if (alive) _attachRestartWait(std::move(wait));
      co_return;
    }
    if (!alive) co_return;
    if (result.outcome == O::tooSoon) {
      // Set without a rebuild of its own, because _startRestartCooldown calls setState right after
      // it.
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
        // Takes unavailable. The accepted, alreadyRunning and tooSoon outcomes have returned
        // before this switch.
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

  // Replaces any earlier wait, listens for both changes and only then shows the current state.
  // restartStarting_ is cleared in the same rebuild that sets running or slow, so the button does
  // not become free in between.
  void _attachRestartWait(RestartWaitPtr wait) {
    if (!mounted() || !wait) return;
    _detachWait();
    restartWait_ = wait;
    slowListener_ = wait->slow().addListener([this] { _onRestartSlowChanged(); });
    // The listener holds a plain pointer, used to tell which wait has ended; restartWait_ is what
    // keeps the wait alive for the page.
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
    // Only running turns into slow, so a late notice cannot write over an end state.
    if (restartUi_ == RestartUi::running) setState([&] { restartUi_ = RestartUi::slow; });
  }

  void _onRestartEnded(RestartWait* ended) {
    // Lets through only the wait the page is attached to. After the first pass restartWait_ is
    // empty, so a second call for the same wait stops here.
    if (!mounted() || restartWait_.get() != ended) return;
    // Copied out first, because restartWait_ gives up its share of the wait before the outcome is
    // shown.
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
        // Both failed and timedOut end up here, so a restart that ran out of time is shown as
        // failed.
        default:
          restartUi_ = RestartUi::failed;
          break;
      }
    });
  }

  // Shows the tooSoon status and, if a wait time was given, counts it down each second. The old
  // timer is cancelled first, so two never count the same field.
  void _startRestartCooldown(std::optional<int64_t> seconds) {
    cooldownTimer_.cancel();
    setState([&] {
      restartUi_ = RestartUi::tooSoon;
      // A missing value or one below 1 gives no countdown: the status then stays on the page and
      // the button is free at once.
      cooldownSeconds_ = seconds && *seconds >= 1 ? seconds : std::nullopt;
    });
    if (!cooldownSeconds_) return;
    const Alive alive = this->alive();
    cooldownTimer_ = scheduler().periodic(std::chrono::seconds(1), [this, alive] {
      if (!alive) return;
      const int64_t v = cooldownSeconds_.value_or(0);
      // With 3 seconds the first tick leaves 2, the second leaves 1 and the third clears the
      // value, so zero is never shown.
      if (v <= 1) {
        cooldownTimer_.cancel();
        setState([&] {
          cooldownSeconds_.reset();
          // Only the cooldown's own status is taken away; another one set in the meantime stays.
          if (restartUi_ == RestartUi::tooSoon) restartUi_.reset();
        });
        return;
      }
      setState([&] { cooldownSeconds_ = v - 1; });
    });
  }

  // Picks up a restart that was begun before this page opened. A wait registered in this process
  // is used without a request; otherwise the server is asked once, which also finds a restart this
  // process did not start.
  Task<void> _resumeRestartIfRunning() {
    const ActiveService& s = *service_;
    if (s.isSharedVpn() || !s.canManageInQuelvo() || s.id.empty()) co_return;
    const std::string id = s.id;
    if (RestartWaitPtr running = registeredRestartWait(id)) {
      const Alive alive = this->alive();
      // This runs from initState and the attach calls setState, so it is put off until after a
      // frame. The callback holds the wait itself, so it can still show the end if the loop
      // finishes before then.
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
      rethrowIfCancelled();
      // A failed check is silent: the page simply opens with no restart status.
      co_return;
    }
    // The user may have started a restart while the status was being read. That one has its own
    // state on the page, so nothing is attached over it.
    if (!alive || !status || !status->isInProgress() || restartWait_ || restartStarting_ ||
        _restartBusy())
      co_return;
    // The time already spent is handed on: with 200 seconds, past the limit of 150, a new wait
    // begins as slow and the page shows slow straight away.
    _attachRestartWait(waitForRestart(id, status->elapsedSeconds.value_or(0)));
  }

  // ---- IP family ----
  // The first report after the page opened never counts as a change.
  void _onIpv6PreferenceChanged(const IpFamilyPreference& reply) {
    if (!mounted()) return;
    // With nothing stored yet, a first report of true only sets the value; a later false is a
    // change. Going back to true is another change, and the flag for the opener stays set.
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
    // Tested before the flag is cleared, because the flag belongs to the page state and may be
    // gone with it.
    if (!alive) co_return;
    refreshingIpv6_ = false;
    // An empty outer optional brings no news and leaves the shown address as it is.
    if (address) setState([&] { liveIpv6Address_ = *address; });
  }

  ActiveServicePtr service_;
  std::optional<AccountRequestScope> scope_;
  // Redeploy (shared with its runs), reinstall and delete.
  std::shared_ptr<ServerRedeploy> redeploy_;
  // Ties the snack bar host made in build to redeploySnackBars, which finds its state through this
  // key.
  GlobalKey snackBars_{"server-settings-snack-bars"};
  ServerReinstall reinstall_{*this};
  ServerDelete delete_{*this};
  // Writes its errors into the reinstall's error field, so reinstall_ has to be declared before
  // it: members are built in the order of declaration.
  ServerChangeIp changeIp_{*this, reinstall_._operationError};
  // Restart.
  std::optional<RestartUi> restartUi_;
  bool restartStarting_ = false;
  RestartWaitPtr restartWait_;
  Subscription slowListener_;
  Subscription outcomeListener_;
  Subscription entryWatch_;
  std::optional<int64_t> cooldownSeconds_;
  ScopedTimer cooldownTimer_;
  // Filled by the IP family and split sections.
  std::optional<bool> ipv6Enabled_;
  std::optional<std::string> liveIpv6Address_;
  bool ipv6PreferenceChanged_ = false;
  bool refreshingIpv6_ = false;
  bool splitSaved_ = false;
  ServiceSettingsResult splitResult_ = std::monostate{};
  std::optional<ShareLoad> shareLoad_;
};

}  // namespace

// The choice is made once, when the state is created. A free service gets the small state, so none
// of the loading, listeners or operations of the full page are set up for it.
std::unique_ptr<StateBase> ServerSettingsPage::createState() const {
  if (args.service && args.service->isFree()) return std::make_unique<FreeServerSettingsState>();
  return std::make_unique<ServerSettingsPageState>();
}

Widget MakeServerSettingsPage(ActiveServicePtr service) {
  return make<ServerSettingsPage>(ServerSettingsPageArgs{.service = std::move(service)});
}

}  // namespace quelvo
