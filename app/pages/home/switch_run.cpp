/*
 * Carries out a switch by handing the engine a set of steps (fresh service, stop, down, connect)
 * that all share one run object. The steps carry the run's own tests, so a run that has been
 * overtaken can be recognised, and closing the run brings the button back in line with the tunnel.
 */
#include "pages/home/switch_run.h"

#include "pages/home/protocol_switch.h"

namespace quelvo {

ConditionalStop captureSwitchStop(const std::shared_ptr<SwitchRun>& run) {
  const auto active = run->engine->activeServiceId();
  // With no active service there is nothing to stop, so the captured stop simply answers false.
  if (!active) return [] { return readyTask(false); };
  // The run stores its captured stop, so a strong pointer here could make the two keep each other
  // alive. Once the run is gone the test answers false.
  std::weak_ptr<SwitchRun> weak = run;
  return run->engine->captureCurrentConditionalStop(
      [weak] {
        auto r = weak.lock();
        return std::optional<bool>(r && r->contextCurrent());
      },
      *active, DisconnectSource::switching);
}

Task<void> switchThroughEngine(std::shared_ptr<SwitchRun> run, ReconnectStep step) {
  OwnerCheck current = [run] { return run->current(); };
  ServiceSwitchArgs a;
  a.protocol = run->target;
  a.isCurrent = current;
  a.freshService = [run, current] { return run->ctx->_freshServiceForConnect(current); };
  a.refused = [run](std::string text) {
    run->ctx->rebuild([&] { run->ctx->_setHomeError(text, run->origin); });
  };
  a.stopFailed = [run] { run->ctx->rebuild([&] { run->ctx->_noteSwitchStopFailed(); }); };
  a.stop = [run, current] {
    HomeDisconnectArgs stop;
    stop.source = DisconnectSource::switching;
    stop.isCurrent = current;
    // The run adopts the intent and operation numbers of its own stop, and later of its own
    // connect.
    stop.onOwnIntent = [run](int64_t g) { run->adoptIntent(g); };
    stop.onOwnOperation = [run](int64_t n) { run->adoptOperation(n); };
    stop.capturedStop = run->capturedStop;
    return run->ctx->_disconect(std::move(stop));
  };
  a.down = [run, before = step.beforeReconnect] {
    run->ctx->rebuild([&] { run->ctx->setConnectState(ConnectState::disconnect); });
    // Without a callback the step answers true; the state is already set to disconnected when the
    // callback runs.
    return !before || before();
  };
  a.connect = [run, current, userInitiated = step.userInitiated](ActiveServicePtr service) {
    HomeConnectArgs connect;
    connect.protocol = run->target;
    connect.service = std::move(service);
    connect.userInitiated = userInitiated;
    connect.isCurrent = current;
    connect.ownerCurrent = [run] { return run->contextCurrent(); };
    connect.onOwnIntent = [run](int64_t g) { run->adoptIntent(g); };
    connect.onOwnOperation = [run](int64_t n) { run->adoptOperation(n); };
    connect.onPendingAttempt = run->args.onPendingAttempt;
    return run->ctx->_connect(std::move(connect));
  };
  const auto switching = run->engine->switchToService(std::move(a));
  co_await switching;
}

Task<void> closeSwitchRun(std::shared_ptr<SwitchRun> run) {
  if (!run->alive) co_return;
  HomeContext* ctx = run->ctx;
  // Lowered even if the run has been overtaken, as long as the page lives; the resync and the
  // redraw are left to a run that is still current.
  ctx->model().connect._switching = false;
  if (!run->current()) co_return;
  const auto resync = ctx->_resyncButtonWithTunnel([run] { return run->current(); });
  co_await resync;
  if (run->current()) ctx->rebuild();
}

Task<void> finishSwitchRun(std::shared_ptr<SwitchRun> run, Task<void> steps) {
  co_await steps;
  const auto closed = closeSwitchRun(run);
  co_await closed;
}

}  // namespace quelvo
