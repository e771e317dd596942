/*
 * Runs the connection check and shows its progress, verdict, advice and a report to pass on. The
 * state starts a run as soon as it is initialised: _run() clears the old outcome and spawns
 * checkPageRun(), which writes step results into the state as they arrive and sets the final
 * result and report together at the end. build() draws the step rows from those results and leaves
 * what follows to outcome(), which shows a single running line until a result exists. Buttons that
 * lead elsewhere close the page before they act, while copy and repeat work in place.
 */
#include "pages/connection_check_page.h"

#include <memory>

#include "channels/clipboard.h"
#include "channels/plugin_registry.h"
#include "localization/translations.h"
#include "models/wire_name_table.h"
#include "services/my_vpn/events/connection_events.h"
#include "services/startup/client_identity.h"
#include "services/vpn_diagnostics/vpn_diagnostics.h"
#include "utils/my_navigator.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/back_title_bar.h"
#include "widgets/basic.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/controls.h"
#include "widgets/others/primary_background.h"
#include "widgets/scroll.h"
#include "widgets/signal_colors.h"
#include "widgets/text.h"
#include "widgets/texts/texts.h"

namespace quelvo {

namespace {

constexpr Color kCheckPageGreen = Color::argb(0xFF5BE3A8);

// The order in which the rows are drawn. Results are looked up by the step's own value, so
// reordering this list moves rows without mixing up their results.
constexpr ConnectionCheckStep kCheckPageSteps[] = {
    ConnectionCheckStep::withoutVpn, ConnectionCheckStep::tunnel, ConnectionCheckStep::dns,
    ConnectionCheckStep::egress};

// The texts' keys, in the order the enumerations declare their members.
constexpr MemberNames<4> kCheckPageStepTitles{
    "connection_check_step_without_vpn", "connection_check_step_tunnel",
    "connection_check_step_dns", "connection_check_step_egress"};
// Matched by position: a verdict inserted in the middle of the enumeration needs its key at the
// same place here, or the later verdicts show a neighbour's text.
constexpr MemberNames<11> kCheckPageVerdictKeys{"connection_check_verdict_working",
                                                "connection_check_verdict_no_device_internet",
                                                "connection_check_verdict_network_restricted",
                                                "connection_check_verdict_tunnel_not_up",
                                                "connection_check_verdict_dns_blocked",
                                                "connection_check_verdict_no_egress",
                                                "connection_check_verdict_traffic_bypasses_vpn",
                                                "connection_check_verdict_split_others_direct",
                                                "connection_check_verdict_inconclusive",
                                                "connection_check_verdict_adapter_not_ready",
                                                "connection_check_verdict_no_vpn_selected"};
// Every advice but none has a text; only those the page can carry out have an action.
constexpr WireNameTable<ConnectionCheckAdvice, 8> kCheckPageAdviceKeys{{
    {ConnectionCheckAdvice::checkDeviceNetwork, "connection_check_advice_check_device_network"},
    {ConnectionCheckAdvice::connect, "connection_check_advice_connect"},
    {ConnectionCheckAdvice::switchToKestrix, "connection_check_advice_switch_to_kestrix"},
    {ConnectionCheckAdvice::changeLocation, "connection_check_advice_change_location"},
    {ConnectionCheckAdvice::contactSupport, "connection_check_advice_contact_support"},
    {ConnectionCheckAdvice::reconnect, "connection_check_advice_reconnect"},
    {ConnectionCheckAdvice::fixSplitTunneling, "connection_check_advice_fix_split"},
    {ConnectionCheckAdvice::chooseVpn, "connection_check_advice_choose_vpn"},
}};
constexpr WireNameTable<ConnectionCheckAdvice, 5> kCheckPageAdviceActions{{
    {ConnectionCheckAdvice::switchToKestrix, "connection_check_action_switch_to_kestrix"},
    {ConnectionCheckAdvice::changeLocation, "connection_check_action_change_location"},
    {ConnectionCheckAdvice::reconnect, "connection_check_action_reconnect"},
    {ConnectionCheckAdvice::fixSplitTunneling, "connection_check_action_fix_split"},
    {ConnectionCheckAdvice::chooseVpn, "connection_check_action_choose_vpn"},
}};

// Gives three answers: up, down, or nothing when there is no reader or the status is neither
// connected nor disconnected, so an unclear state is not reported as a tunnel that is down.
// `status` is taken by value because the coroutine needs it beyond the caller's expression.
Task<std::optional<bool>> checkPageTunnelUp(std::function<Task<TunnelStatus>()> status) {
  if (!status) co_return std::nullopt;
  auto reading = status();
  const TunnelStatus s = co_await reading;
  if (s == TunnelStatus::connected) co_return true;
  if (s == TunnelStatus::disconnected) co_return false;
  co_return std::nullopt;
}

// Fills the status argument liveProbes() asks for; the page's own reader comes in through
// `tunnelUp` below.
Task<TunnelStatus> checkPageNoStatus() { co_return TunnelStatus::unknown; }

ConnectionProbes checkPageLiveProbes(ConnectionCheckProbes p) {
  ConnectionProbes live =
      ConnectionCheck::liveProbes(checkPageNoStatus, {.routesCaptured = p.routesCaptured,
                                                      .splitOthersDirect = p.splitOthersDirect,
                                                      .tunnelAdapter = p.tunnelAdapter});
  // Has to follow liveProbes(), since it replaces the tunnel probe made there with one that can
  // answer "undecided".
  live.tunnelUp = [status = p.status] { return checkPageTunnelUp(status); };
  return live;
}

// After the run: network, report, event; then the page while it is still shown.
Task<void> checkPageRun(ConnectionCheckPageState* state, Alive alive, ConnectionProbes probes,
                        ConnectionCheckPageArgs a) {
  // The run may outlast the page that spawned it. The arguments and probes are therefore owned by
  // this coroutine, and `state` is touched only after `alive` has confirmed that it still exists.
  ConnectionCheckRunArgs args{.connectFailed = a.connectFailed,
                              .expectedExitIps = a.expectedExitIps,
                              .location = a.location,
                              .locationChangeOffered = a.locationChangeOffered,
                              .onStep =
                                  [state, alive](ConnectionCheckStep step, StepResult r) {
                                    // The order matters: once `alive` is false, `state` may
                                    // already be destroyed, and even asking it mounted() would
                                    // read freed memory.
                                    if (!alive || !state->mounted()) return;
                                    state->results[static_cast<size_t>(step)] = r;
                                    // The result is already stored; the empty change only asks for
                                    // a redraw.
                                    state->setState([] {});
                                  },
                              .readConnectResult = a.readConnectResult,
                              .relayEnabled = a.relayEnabled,
                              .kestrixOffered = a.kestrixOffered,
                              .usingKestrix = a.usingKestrix,
                              .vpnSelected = a.vpnSelected};
  auto running = ConnectionCheck::run(std::move(probes), a.protocol, a.serviceId, std::move(args));
  ConnectionCheckRunResult result = co_await running;
  auto detecting = VpnDiagnostics::detectNetworkType();
  const std::string network = co_await detecting;
  auto channel = ConnectionCheck::installChannel();
  const std::string install = co_await channel;
  std::string report =
      buildSupportReport(result, ClientIdentity::version().value_or(""), install, network);
  // Sent before the page is checked, so a run whose page was closed meanwhile is still reported.
  // It also has to come before `result` is moved into the state below.
  spawn(ConnectionEvents::connectionCheckCompleted(result.toEvent(), network),
        "connection check completed");
  if (!alive || !state->mounted()) co_return;
  // These three change in one step, so a redraw does not find a finished run without its verdict
  // or report.
  state->setState([&] {
    state->running = false;
    state->result = std::move(result);
    state->report = std::move(report);
  });
}

Widget checkPageText(const std::string& text, Color color, double size, bool bold = false,
                     TextAlign align = TextAlign::start, Key key = {}) {
  return Text(text, {.key = std::move(key),
                     .style = {.size = size,
                               .weight = bold ? FontWeight::semiBold : FontWeight::regular,
                               .color = color},
                     .align = align});
}

}  // namespace

std::string connectionCheckStepTitle(ConnectionCheckStep step) {
  return std::string(memberName(kCheckPageStepTitles, step, "connection_check_step_egress"));
}

std::string connectionCheckVerdictKey(ConnectionVerdict verdict) {
  return std::string(
      memberName(kCheckPageVerdictKeys, verdict, "connection_check_verdict_no_vpn_selected"));
}

std::optional<std::string> connectionCheckAdviceKey(ConnectionCheckAdvice advice) {
  // Handled before the lookup, because `none` is not in the table and would otherwise fall back to
  // the choose-VPN text.
  if (advice == ConnectionCheckAdvice::none) return std::nullopt;
  return std::string(
      wireNameIn(kCheckPageAdviceKeys, advice).value_or("connection_check_advice_choose_vpn"));
}

// Unlike the advice text this has no fallback: an empty answer is what keeps outcome() from adding
// a button. `connect`, for example, has a text but no action.
std::optional<std::string> connectionCheckAdviceAction(ConnectionCheckAdvice advice) {
  if (auto action = wireNameIn(kCheckPageAdviceActions, advice)) return std::string(*action);
  return std::nullopt;
}

ConnectionCheckPageSeams::ConnectionCheckPageSeams()
    : probes("ConnectionCheck::liveProbes", checkPageLiveProbes) {}

// One instance for the whole process, built on first use. _run() asks it for probes at the start
// of a run, so a replacement takes effect from the next run on.
ConnectionCheckPageSeams& connectionCheckPageSeams() {
  static ConnectionCheckPageSeams seams;
  return seams;
}

void ConnectionCheckPageSeams::resetForTest() {
  connectionCheckPageSeams().probes.replace(nullptr);
}

void ConnectionCheckPageState::initState() {
  started_ = false;
  _run();
}

void ConnectionCheckPageState::_run() {
  // Drops a repeat tapped during a run; two runs at once would write into the same `results`.
  if (running) return;
  // Clears everything the last run left, so the rows return to spinners and no old verdict stands
  // beside new steps. `copied` goes too, because the coming report has not been copied yet.
  const auto reset = [this] {
    running = true;
    copied = false;
    result.reset();
    report.clear();
    results.fill(std::nullopt);
  };
  // The first run starts with the state; a repeat redraws.
  if (started_) {
    setState(reset);
  } else {
    reset();
  }
  started_ = true;
  const ConnectionCheckPageArgs& a = widget().args;
  // `a` is copied into the coroutine's parameter here, so a later change of the widget does not
  // affect a run under way.
  spawn(checkPageRun(this, alive(), connectionCheckPageSeams().probes(a.probes), a),
        "connection check run");
}

void ConnectionCheckPageState::_copy() {
  if (report.empty()) return;
  auto clipboard = platformService<Clipboard>();
  // A missing clipboard or a failed write leaves the label as it was; "copied" appears only after
  // a write that reported success.
  if (!clipboard || !clipboard->writeText(report)) return;
  if (mounted()) setState([this] { copied = true; });
}

// Decides whether an automatic fix is worth offering. A local recovery key rules it out whatever
// the verdict. Otherwise dnsBlocked, for example, gives true, while tunnelNotUp does so only when
// connecting had failed, since a tunnel nobody managed to miss needs no repair. Verdicts not
// listed, such as a working connection, give false.
bool ConnectionCheckPageState::_autofixHelps(ConnectionVerdict verdict) const {
  if (!result || result->facts.localRecoveryKey()) return false;
  switch (verdict) {
    case ConnectionVerdict::noEgress:
    case ConnectionVerdict::dnsBlocked:
    case ConnectionVerdict::trafficBypassesVpn:
    case ConnectionVerdict::networkRestricted:
      return true;
    case ConnectionVerdict::tunnelNotUp:
      return result->facts.connectFailed();
    default:
      return false;
  }
}

// Pops first, so that a page opened by `fn` lands on the one below instead of being popped itself.
// `fn` is held by value and nothing of the state is used after the pop, as the button that carried
// the callback may be gone by then.
void ConnectionCheckPageState::popThen(BuildContext& context, std::function<void()> fn) {
  MyNavigator::pop(context);
  if (fn) fn();
}

Widget ConnectionCheckPageState::stepRow(ConnectionCheckStep step) const {
  const std::optional<StepResult> r = results[static_cast<size_t>(step)];
  Widget icon;
  // No result has two meanings: during a run the step is still to come and gets a spinner,
  // afterwards it was never reported and gets the outlined icon.
  if (!r) {
    icon = running
               ? Spinner({.size = 18})
               : Icon(app_icons::removeCircleOutline, {.size = 20, .color = app_colors::noteText});
  } else if (*r == StepResult::passed) {
    icon = Icon(Icons::checkCircle, {.size = 20, .color = kCheckPageGreen});
  } else if (*r == StepResult::failed) {
    icon = Icon(Icons::close, {.size = 20, .color = signal_colors::failure});
  } else {
    icon = Icon(app_icons::removeCircle, {.size = 20, .color = app_colors::noteText});
  }
  // An empty optional equals no value, so a step without a result keeps its white title and gets
  // no "not checked" note.
  const bool skipped = r == StepResult::skipped;
  Widgets row{SizedBox(24, 24, Center(icon)), SizedBox(12, 0),
              Expanded(checkPageText(tr(connectionCheckStepTitle(step)),
                                     skipped ? app_colors::noteText : Colors::white, 15))};
  if (skipped)
    row.push_back(checkPageText(tr("connection_check_not_checked"), app_colors::noteText, 13));
  return Padding(EdgeInsets::symmetric(16, 10),
                 Row(std::move(row), {.crossAxisAlignment = CrossAxisAlignment::center}),
                 Key(std::string("connection-check-step-") + nameOf(step)));
}

// Builds what stands below the step card: verdict, recovery and advice texts, exit address, the
// buttons and the report. Returning early without a result also keeps the buttons away while there
// is no report to send or copy.
Widgets ConnectionCheckPageState::outcome(BuildContext& context) {
  Widgets out;
  if (running || !result) {
    out.push_back(checkPageText(tr("connection_check_running"), app_colors::noteText, 14, false,
                                TextAlign::center, Key("connection-check-running")));
    return out;
  }
  const ConnectionCheckRunResult& r = *result;
  const ConnectionCheckPageArgs& a = widget().args;
  // The button callbacks keep this pointer after outcome() has returned, so they rely on the
  // context living as long as the widgets built with it.
  BuildContext* at = &context;
  out.push_back(checkPageText(tr(connectionCheckVerdictKey(r.outcome.verdict)), Colors::white, 18,
                              true, TextAlign::center, Key("connection-check-verdict")));
  if (r.outcome.verdict == ConnectionVerdict::tunnelNotUp) {
    if (auto key = r.facts.localRecoveryKey()) {
      out.push_back(checkPageText(tr(*key), Colors::white, 14, false, TextAlign::center,
                                  Key("connection-check-local-recovery")));
    }
  }
  if (auto key = connectionCheckAdviceKey(r.outcome.advice)) {
    out.push_back(checkPageText(tr(*key), app_colors::noteText, 14, false, TextAlign::center,
                                Key("connection-check-advice")));
  }
  // Without an address the whole line is left out, even if a country is known; with one, the
  // country is added in brackets only when there is one.
  if (!r.exitIp.empty()) {
    std::string line = tr("connection_check_exit_ip", {{"ip", r.exitIp}});
    if (!r.exitCountry.empty()) line += " (" + r.exitCountry + ")";
    out.push_back(checkPageText(line, app_colors::noteText, 13, false, TextAlign::center,
                                Key("connection-check-exit")));
  }
  const auto button = [](Key key, std::string label, std::function<void()> onPressed) {
    return Center(PrimaryTextButton(
        {.key = std::move(key), .text = std::move(label), .onPressed = std::move(onPressed)}));
  };
  // Needs both a way to open the fixer, which the page's owner may leave out, and a verdict it can
  // help with.
  if (a.openAutofix && _autofixHelps(r.outcome.verdict)) {
    auto open = a.openAutofix;
    out.push_back(button(Key("connection-check-autofix"), tr("autofix_fix_automatically"),
                         [this, at, open] { popThen(*at, open); }));
  }
  const auto action = connectionCheckAdviceAction(r.outcome.advice);
  if (action && a.onAdvice) {
    auto onAdvice = a.onAdvice;
    // Copied because `r` refers into `result`, which a repeat resets.
    const ConnectionCheckAdvice advice = r.outcome.advice;
    out.push_back(button(Key(std::string("connection-check-advice-") + nameOf(advice)), tr(*action),
                         [this, at, onAdvice, advice] {
                           // The inner callback captures copies and not `this`, since it runs
                           // after the pop, when the state may no longer exist.
                           popThen(*at, [onAdvice, advice] {
                             spawn(onAdvice(advice), "connection check advice");
                           });
                         }));
  }
  auto support = a.openSupport;
  // Copied now, so support receives the report that was on screen when the button was built, even
  // once the page has closed.
  const std::string text = report;
  out.push_back(button(Key("connection-check-support"), tr("connection_check_send_to_support"),
                       [this, at, support, text] {
                         popThen(*at, [support, text] {
                           if (support) support(text);
                         });
                       }));
  // Copy and repeat stay on the page, so they call the state directly instead of going through
  // popThen().
  out.push_back(Center(
      OutlinedButton({.key = Key("connection-check-copy"),
                      .label = tr(copied ? "connection_check_copied" : "connection_check_copy"),
                      .onPressed = [this] { _copy(); },
                      .foreground = Colors::white,
                      .height = 44})));
  out.push_back(Center(OutlinedButton({.key = Key("connection-check-repeat"),
                                       .label = tr("connection_check_repeat"),
                                       .onPressed = [this] { _run(); },
                                       .foreground = Colors::white,
                                       .height = 44})));
  out.push_back(Text(report, {.key = Key("connection-check-report"),
                              .style = {.size = 11.0, .color = app_colors::noteText},
                              .selectable = true}));
  return out;
}

Widget ConnectionCheckPageState::build(BuildContext& context) {
  BuildContext* at = &context;
  Widget bar = BackTitleBar(*at, tr("connection_check"), Key("connection-check-back"));
  Widgets rows;
  for (auto step : kCheckPageSteps) rows.push_back(stepRow(step));
  Widget card = Container({.decoration = BoxDecoration{.color = app_colors::statusCard,
                                                       .radius = BorderRadius::circular(16)},
                           .child = Column(std::move(rows), {.mainAxisSize = MainAxisSize::min})});
  Widgets body{card};
  for (auto& w : outcome(context)) body.push_back(std::move(w));
  // Only the card and the outcome scroll; the title bar stays outside, so the way back remains in
  // reach however long the report is. The content is capped at a width of 520 and centred on wider
  // windows.
  Widget scroll = ScrollView(
      {.key = Key("connection-check-scroll"),
       .padding = EdgeInsets::symmetric(16, 20),
       .child = Align({.alignment = Alignment::topCenter(),
                       .child = ConstrainedBox(
                           {.maxWidth = 520,
                            .child = Column(std::move(body),
                                            {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min,
                                             .spacing = 14})})})});
  return PrimaryBackground(Column({bar, Expanded(scroll)}), BgType::simple,
                           Key("connection-check-page"));
}

std::unique_ptr<StateBase> ConnectionCheckPage::createState() const {
  return std::make_unique<ConnectionCheckPageState>();
}

Widget MakeConnectionCheckPage(ConnectionCheckPageArgs args) {
  return std::make_shared<ConnectionCheckPage>(std::move(args));
}

void installConnectionCheckPages(PageRegistry& pages) {
  // Ties the route to its argument type. The builder is only lent `a`, and the page it makes keeps
  // its own copy.
  pages.add<ConnectionCheckPageArgs>(kConnectionCheckRoute, [](const ConnectionCheckPageArgs& a) {
    return MakeConnectionCheckPage(a);
  });
}

}  // namespace quelvo
