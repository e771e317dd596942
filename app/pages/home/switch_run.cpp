#include "pages/home/switch_run.h"

#include "foundation/cancellation.h"
#include "localization/translations.h"
#include "pages/home/protocol_switch.h"

namespace quelvo {

ConditionalStop captureSwitchStop(const std::shared_ptr<SwitchRun>& run) {
  const auto active = run->engine->activeServiceId();
  if (!active) return [] { return readyTask(false); };
  std::weak_ptr<SwitchRun> weak = run;
  return run->engine->captureCurrentConditionalStop(
      [weak] {
        auto r = weak.lock();
        return std::optional<bool>(r && r->contextCurrent());
      },
      *active, DisconnectSource::switching);
}

Task<void> prepareAndReconnect(std::shared_ptr<SwitchRun> run, ReconnectStep step) {
  HomeContext* ctx = run->ctx;
  auto engine = run->engine;
  OwnerCheck current = [run] { return run->current(); };
  OwnerCheck contextCurrent = [run] { return run->contextCurrent(); };
  const auto reading = ctx->_freshServiceForConnect(current);
  const ActiveServicePtr fresh = co_await reading;
  if (!run->current()) co_return;

  const auto loading = engine->loadServiceConfiguration(*fresh, run->target);
  const DataOrFailure<ActiveService> loaded = co_await loading;
  if (!run->current()) co_return;
  if (!loaded.isSuccess() || !loaded.value()) {
    const std::string text = loaded.message() ? loaded.message()->display() : std::string();
    ctx->rebuild([&] { ctx->_setHomeError(text, run->origin); });
    co_return;
  }
  const auto service = std::make_shared<const ActiveService>(*loaded.value());
  // A target the engine refuses would leave the VPN off without a word: test it before the stop.
  if (!engine->canConnect(*service, run->target)) {
    const auto key = engine->connectBlockedReasonKey(*service, run->target);
    ctx->rebuild([&] { ctx->_setHomeError(tr(key.value_or("unknown")), run->origin); });
    co_return;
  }

  const auto holding = engine->holdForSwitch(*service, run->target);
  run->hold = co_await holding;
  if (!run->current()) co_return;

  HomeDisconnectArgs stop;
  stop.source = DisconnectSource::switching;
  stop.isCurrent = current;
  stop.onOwnIntent = [run](int64_t g) { run->adoptIntent(g); };
  stop.onOwnOperation = [run](int64_t n) { run->adoptOperation(n); };
  stop.capturedStop = run->capturedStop;
  const auto stopping = ctx->_disconect(std::move(stop));
  co_await stopping;
  if (!run->current()) co_return;

  const auto waiting = engine->waitUntilDisconnected(
      kSwitchStopWait, [run] { return std::optional<bool>(run->current()); });
  const bool down = co_await waiting;
  if (!run->current()) co_return;
  if (!down) {
    // No platform fallback stop exists on this desktop.
    ctx->rebuild([&] { ctx->_noteSwitchStopFailed(); });
    co_return;
  }
  ctx->rebuild([&] { ctx->setConnectState(ConnectState::disconnect); });
  if (step.beforeReconnect && !step.beforeReconnect()) co_return;

  HomeConnectArgs connect;
  connect.protocol = run->target;
  connect.service = service;
  connect.userInitiated = step.userInitiated;
  connect.isCurrent = current;
  connect.ownerCurrent = contextCurrent;
  connect.onOwnIntent = [run](int64_t g) { run->adoptIntent(g); };
  connect.onOwnOperation = [run](int64_t n) { run->adoptOperation(n); };
  connect.onPendingAttempt = run->args.onPendingAttempt;
  const auto reconnecting = run->hold->run([ctx, connect]() { return ctx->_connect(connect); });
  co_await reconnecting;
}

Task<void> closeSwitchRun(std::shared_ptr<SwitchRun> run) {
  if (run->hold) {
    const auto finishing = run->hold->finish(run->current());
    co_await finishing;
  }
  if (!run->alive) co_return;
  HomeContext* ctx = run->ctx;
  ctx->model().connect._switching = false;
  if (!run->current()) co_return;
  const auto resync = ctx->_resyncButtonWithTunnel([run] { return run->current(); });
  co_await resync;
  if (run->current()) ctx->rebuild();
}

Task<void> finishSwitchRun(std::shared_ptr<SwitchRun> run, Task<void> steps, const Logger& log,
                           const char* ended) {
  try {
    co_await steps;
  } catch (...) {
    rethrowIfCancelled();
    log.warn("{}", ended);
    if (run->current()) run->ctx->rebuild([&] { run->ctx->_noteSwitchStopFailed(); });
  }
  const auto closed = closeSwitchRun(run);
  co_await closed;
}

}  // namespace quelvo
