/*
 * Shows a busy service in the server settings as a panel with title, timing, detail and up to two
 * buttons, and decides whether that panel should appear at all. It shares the ticker, badge, frame
 * and support button with the home views but counts episodes itself. One button starts a coroutine
 * that asks for a region switch, and a flag in the state keeps that request single until it has
 * ended.
 */
#include "widgets/service_operation/operation_panel.h"

#include "localization/translations.h"
#include "services/my_api/service_operation_api.h"
#include "utils/clock_text.h"
#include "widgets/app_colors.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/service_operation/operation_cards.h"
#include "widgets/service_operation/operation_widgets.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

class OperationPanelState;

class OperationPanelWidget : public StatefulOf<OperationPanelWidget, OperationPanelState> {
 public:
  OperationPanelOptions o;
  std::string typeName() const override { return "OperationPanel"; }
};

// Builds on the ticked state and not on OperationEpisodeState, because that one reads a revision
// and an owner which these options do not have.
class OperationPanelState : public OperationTickedState<OperationPanelWidget> {
 public:
  // If either service is null there is nothing to compare, and the count stays as it is.
  void didUpdateWidget(const OperationPanelWidget& old) override {
    const auto& o = widget().o;
    // The panel names no owner or revision: only the operation's own episode counts.
    if (old.o.service && o.service)
      _episode = nextOperationEpisode(_episode, *old.o.service, *o.service, true);
  }

  Widget build(BuildContext&) override {
    const auto& o = widget().o;
    const auto activity = vpnActivityOfShown(o.service);
    if (!activity) return SizedBox(0, 0);
    const Color accent = operationAccent(*activity);
    std::string timing = timingLine(*activity).value_or("");
    // The start time joins an existing timing as "timing · started", or stands alone when there is
    // none. An activity without an operation, or one with no start, keeps the timing line as it
    // was.
    if (activity->operation && activity->operation->since) {
      const std::string started =
          trArgs("op_started_at", {operationLocalClock(*activity->operation->since)});
      timing = timing.empty() ? started : timing + " · " + started;
    }
    Widgets texts{
        Text(tr(titleKey(*activity)) + "…",
             {.key = Key("operation-panel-title"),
              .style = {.size = 15.0, .weight = FontWeight::semiBold, .color = Colors::white}})};
    // With neither a timing nor a start the line is left out together with its gap.
    if (!timing.empty()) {
      texts.push_back(SizedBox(0, 3));
      texts.push_back(Text(timing, {.key = Key("operation-panel-timing"),
                                    .style = {.size = 13.0, .color = accent}}));
    }
    texts.push_back(SizedBox(0, 4));
    texts.push_back(Text(tr(detailKey(*activity)),
                         {.key = Key("operation-panel-detail"),
                          .style = {.size = 13.0, .color = app_colors::cardBodyText}}));
    texts.push_back(SizedBox(0, 4));
    texts.push_back(
        Text(tr("op_updates_itself"), {.key = Key("operation-panel-note"),
                                       .style = {.size = 12.0, .color = app_colors::noteText}}));
    Widget badge = operationSpinnerBadge(40, accent);
    Widgets column{
        Row({badge, SizedBox(12, 0),
             Expanded(Column(std::move(texts), {.crossAxisAlignment = CrossAxisAlignment::start,
                                                .mainAxisSize = MainAxisSize::min}))},
            {.crossAxisAlignment = CrossAxisAlignment::start})};
    const ActiveServicePtr service = o.service;
    // The activity says that this is a provisioning, while the sibling offer is read from the
    // service's own provisioning data, so both must be present. During a switch the button stays
    // in place with an empty handler.
    if (activity->provisioning && service->provisioning &&
        service->provisioning->siblingReadyAvailable) {
      column.push_back(SizedBox(0, 8));
      column.push_back(Center(TextButton(
          {.key = Key("operation-panel-switch-sibling"),
           .label = tr("op_switch_sibling_region"),
           .onPressed = _switching ? std::function<void()>()
                                   : [this] { spawn(_switchSibling(), "switch sibling region"); },
           .foreground = accent,
           .height = 32,
           .textStyle = {.size = 13.0}})));
    }
    // Independent of the switch button: a late provisioning with a ready sibling shows both.
    if (activity->provisioning && activity->overdue) {
      column.push_back(SizedBox(0, 4));
      column.push_back(operationSupportButton(Key("operation-panel-support"), service, *activity));
    }
    Widget card = operationCardFrame(
        std::move(column), *activity,
        {.key = Key("operation-panel"), .padding = EdgeInsets::all(14), .radius = 16});
    // The panel names no owner or revision, so its lateness is never reported.
    return lateOperationNotice(*activity, std::move(card),
                               {.episode = _episode,
                                .mounted = [this, alive = alive()] { return alive && mounted(); },
                                .presentation = "panel",
                                .screen = "ServerSettingsPage"});
  }

  // Runs detached through spawn, so the panel may be gone whenever the await returns. Each touch
  // of the state after that point is therefore preceded by a check of alive and mounted.
  Task<void> _switchSibling() {
    // A second press can arrive before the rebuild has emptied the handler; it ends here without a
    // request.
    if (_switching) co_return;
    // Taken before the first suspension and kept in the coroutine, so it can be read even after
    // the state is destroyed.
    const Alive alive = this->alive();
    setState([this] { _switching = true; });
    // Copied up front, since the widget may be given another service while the request runs.
    const std::string id = widget().o.service->id;
    bool switched = false;
    try {
      auto switching = ServiceOperationApi::switchQueuedServiceRegion(id);
      const auto result = co_await switching;
      switched = result.isSuccess();
    } catch (...) {
      // The flag is cleared before the error goes on, or the button of a panel still shown would
      // stay dead.
      if (alive && mounted()) setState([this] { _switching = false; });
      throw;
    }
    // The order matters: alive is tested first, so mounted() is not called on a destroyed state.
    if (!alive || !mounted()) co_return;
    // Only a successful result reaches the callback; any other result just makes the button usable
    // again.
    if (switched && widget().o.onSwitched) widget().o.onSwitched();
    // Checked once more because onSwitched is the owner's code and may have removed the panel.
    if (alive && mounted()) setState([this] { _switching = false; });
  }

  int _episode = 0;
  bool _switching = false;
};

}  // namespace

// The flags suppress the panel only for their own kind: a restart with restartStatusShown gives
// false, while a redeploy with only that flag set gives true. A service that is busy without an
// operation ignores both flags.
bool showOperationPanelFor(const ActiveService& service, bool restartStatusShown,
                           bool redeployStatusShown) {
  // Tested first, so a service that cannot be managed here or has no activity gets no panel
  // whatever the flags say.
  if (!service.canManageInQuelvo() || !vpnActivityOf(service)) return false;
  if (service.operation) {
    if (service.operation->kind == ServiceOperationKind::restart && restartStatusShown)
      return false;
    if (service.operation->kind == ServiceOperationKind::redeploy && redeployStatusShown)
      return false;
  }
  return true;
}

// Hours and minutes on the 24-hour clock with leading zeros, such as 09:05; the date is not shown,
// so a start on an earlier day looks the same.
std::string operationLocalClock(WallTime at) { return localClockText(at, "%H:%M"); }

Widget OperationPanel(OperationPanelOptions options) {
  return widgetWithOptions<OperationPanelWidget>(std::move(options));
}

}  // namespace quelvo
