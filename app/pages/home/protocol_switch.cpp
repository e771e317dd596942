/*
 * Performs a protocol switch as one shared run and keeps the error fields that describe the stop
 * inside it. The entry takes a change serial, captures the stop and gives the target to home and
 * the engine, and only then do the steps look at whether a tunnel must come down. With no tunnel
 * up or connecting, the steps end at once and just the selection has changed.
 */
#include "pages/home/protocol_switch.h"

#include "pages/home/switch_run.h"
#include "services/my_api/my_api.h"

namespace quelvo {
void ProtocolSwitch::_beginSwitchStop(std::optional<VPNProtocolType> protocol,
                                      std::optional<std::string> serviceId) {
  auto& e = ctx_.model().error;
  e._switchStopTarget = protocol;
  e._switchStopFrom = ctx_.engine().activeProtocolType();
  // The presence of a service id alone picks the message. The key only waits here until a failed
  // stop copies it into the shown error.
  e._switchStopFailedKey = serviceId ? "service_switch_stop_failed" : "protocol_switch_stop_failed";
  e._switchStopServiceId = std::move(serviceId);
}

void ProtocolSwitch::_noteSwitchStopFailed() {
  auto& e = ctx_.model().error;
  e._switchError = e._switchStopFailedKey;
  e._tunnelDownSinceStopFailed = false;
}

Task<void> ProtocolSwitch::_switchProtocol(VPNProtocolType target, ProtocolSwitchArgs args) {
  if (!holds(args.isCurrent)) co_return;
  HomeContext* ctx = &ctx_;
  auto& m = ctx->model();
  auto run = std::make_shared<SwitchRun>();
  run->origin = HomeErrorOrigin::capture();
  // A call without an ownership check counts as a user action, and it counts even if the next line
  // turns it away because a switch is running.
  if (!args.isCurrent) ++m.connect._userActionSerial;
  if (m.connect._switching) co_return;

  run->ctx = ctx;
  run->alive = ctx->alive();
  run->engine = ctx->enginePtr();
  run->target = target;
  run->by = args.by.value_or(args.customerChoice ? "user" : "auto");
  run->args = std::move(args);
  if (const auto& s = m.selection._selectedService) run->serviceId = s->id;
  // The serial is taken after the guard, so a call that was turned away does not move it. The
  // caller learns it before the first suspension and can tell this switch from a later change.
  run->switchSerial = ++m.connect._tunnelChangeSerial;
  if (run->args.onOwnSwitch) run->args.onOwnSwitch(run->switchSerial);
  run->protocol = m.connect._selectedProtocol;
  run->operation = m.connect._connectOperation;
  run->generation = run->engine->connectGeneration();

  run->capturedStop = run->args.capturedStop;
  // A stop captured by the caller is kept; otherwise it is captured here, before the flag and the
  // stop fields are reset.
  if (!run->capturedStop) run->capturedStop = captureSwitchStop(run);
  m.connect._stopDuringSwitch = false;
  _beginSwitchStop(target, std::nullopt);
  // The old name must be read before the rebuild below overwrites the selected protocol. Equal
  // names send no report.
  const std::string from(wireName(m.connect._selectedProtocol));
  const std::string to(wireName(target));
  if (from != to) ctx->seams().protocolSwitched(run->by, from, run->serviceId, to);

  ctx->rebuild([&] {
    m.connect._switching = true;
    m.error._switchError.reset();
    m.connect._selectedProtocol = target;
    run->protocol = target;
    if (run->args.onOwnProtocol) run->args.onOwnProtocol(target);
  });
  run->engine->setSelectedProtocol(target);
  if (run->args.customerChoice) run->engine->rememberPreferredProtocol(target);

  const auto finishing = finishSwitchRun(run, switchSteps(run));
  co_await finishing;
}

Task<void> ProtocolSwitch::switchSteps(std::shared_ptr<SwitchRun> run) {
  HomeContext* ctx = run->ctx;
  const ConnectState state = ctx->model().connect.connectState;
  // Here connect means that the tunnel is up. In the two other states there is nothing to take
  // down, and the selection made above is the whole switch.
  if (state != ConnectState::connect && state != ConnectState::connecting) co_return;
  run->engine->trace("switch protocol: → " + std::string(memberName(run->target)) +
                     ", tearing down");
  if (!ctx->model().selection._selectedService) co_return;
  ReconnectStep step;
  step.userInitiated = run->args.customerChoice && run->by != "autofix";
  // The target is set once more just before the reconnect, as the selection may have moved while
  // the tunnel was stopping. The lambda shares ownership of the run, and it returns false when
  // home is gone or no service is selected.
  step.beforeReconnect = [run] {
    HomeContext* ctx = run->ctx;
    if (!run->alive || !ctx->model().selection._selectedService) return false;
    ctx->model().connect._selectedProtocol = run->target;
    run->engine->setSelectedProtocol(run->target);
    if (run->args.customerChoice) run->engine->rememberPreferredProtocol(run->target);
    return true;
  };
  const auto steps = switchThroughEngine(run, std::move(step));
  co_await steps;
  // Routing after the switch needs nothing more on this desktop.
}

}  // namespace quelvo
