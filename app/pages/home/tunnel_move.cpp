#include "pages/home/tunnel_move.h"

#include "foundation/log.h"
#include "localization/translations.h"
#include "pages/home/protocol_switch.h"
#include "pages/home/switch_run.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/stores/new_service_watch.h"
#include "services/purchased_service_intent.h"

namespace quelvo {
namespace {

constexpr Logger kLog("TunnelMove");

}  // namespace

Task<void> TunnelMove::_selectService(ActiveServicePtr service) {
  if (!service) co_return;
  HomeContext* ctx = &ctx_;
  auto& m = ctx->model();
  m.selection._customerChoseService = true;
  spawn(PurchasedServiceIntent::instance().forget(), "home forget purchased service");
  NewServiceWatch::instance().customerChose(homeTokenOwner());
  const ConnectState state = m.connect.connectState;
  const bool live = state == ConnectState::connect || state == ConnectState::connecting;
  const auto& selected = m.selection._selectedService;
  if (selected && selected->id == service->id) {
    ctx->rebuild();
    co_return;
  }
  ctx->rebuild([&] { m.selection._selectedService = service; });
  ctx->_syncSelectedProtocolWithService();
  if (m.connect._switching || !live) co_return;
  const auto moving = _moveTunnelTo(service);
  co_await moving;
}

Task<void> TunnelMove::_moveTunnelTo(ActiveServicePtr target) {
  HomeContext* ctx = &ctx_;
  auto& m = ctx->model();
  const auto& selected = m.selection._selectedService;
  if (!target || m.connect._switching || !ctx->alive() || !selected || selected->id != target->id) {
    co_return;
  }
  auto run = std::make_shared<SwitchRun>();
  run->ctx = ctx;
  run->alive = ctx->alive();
  run->engine = ctx->enginePtr();
  run->origin = HomeErrorOrigin::capture();
  run->protocol = m.connect._selectedProtocol;
  run->target = run->protocol;
  run->serviceId = target->id;
  run->switchSerial = ++m.connect._tunnelChangeSerial;
  run->operation = m.connect._connectOperation;
  run->generation = run->engine->connectGeneration();
  if (const auto active = run->engine->activeServiceId()) {
    std::weak_ptr<SwitchRun> weak = run;
    run->capturedStop = run->engine->captureCurrentConditionalStop(
        [weak] {
          auto r = weak.lock();
          return std::optional<bool>(r && r->contextCurrent());
        },
        *active, DisconnectSource::switching);
  } else {
    run->capturedStop = [] { return readyTask(false); };
  }
  m.connect._switching = true;
  m.connect._stopDuringSwitch = false;
  ctx->_beginSwitchStop(std::nullopt, target->id);

  try {
    const auto steps = moveSteps(run);
    co_await steps;
  } catch (const BrokenPromise&) {
    throw;
  } catch (...) {
    kLog.warn("move ended by an error");
    if (run->current()) ctx->rebuild([&] { ctx->_noteSwitchStopFailed(); });
  }
  const auto closed = closeSwitchRun(run);
  co_await closed;
}

Task<void> TunnelMove::moveSteps(std::shared_ptr<SwitchRun> run) {
  HomeContext* ctx = run->ctx;
  auto engine = run->engine;
  OwnerCheck current = [run] { return run->current(); };
  OwnerCheck contextCurrent = [run] { return run->contextCurrent(); };
  const auto reading = ctx->_freshServiceForConnect(current);
  const ActiveServicePtr fresh = co_await reading;
  if (!run->current()) co_return;
  const auto loading = engine->loadServiceConfiguration(*fresh, run->protocol);
  const DataOrFailure<ActiveService> loaded = co_await loading;
  if (!run->current()) co_return;
  if (!loaded.isSuccess() || !loaded.value()) {
    const std::string text = loaded.message() ? loaded.message()->display() : std::string();
    ctx->rebuild([&] { ctx->_setHomeError(text, run->origin); });
    co_return;
  }
  const auto service = std::make_shared<const ActiveService>(*loaded.value());
  // A service the engine refuses would leave the VPN off without a word: test it before the stop.
  if (!engine->canConnect(*service, run->protocol)) {
    const auto key = engine->connectBlockedReasonKey(*service, run->protocol);
    ctx->rebuild([&] { ctx->_setHomeError(tr(key.value_or("unknown")), run->origin); });
    co_return;
  }
  const auto holding = engine->holdForSwitch(*service, run->protocol);
  run->hold = co_await holding;
  if (!run->current()) co_return;

  HomeDisconnectArgs stop;
  stop.source = DisconnectSource::switching;
  stop.isCurrent = current;
  stop.capturedStop = run->capturedStop;
  stop.onOwnIntent = [run](int64_t g) { run->adoptIntent(g); };
  stop.onOwnOperation = [run](int64_t n) { run->adoptOperation(n); };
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
  HomeConnectArgs connect;
  connect.protocol = run->protocol;
  connect.service = service;
  connect.userInitiated = true;
  connect.isCurrent = current;
  connect.ownerCurrent = contextCurrent;
  connect.onOwnIntent = [run](int64_t g) { run->adoptIntent(g); };
  connect.onOwnOperation = [run](int64_t n) { run->adoptOperation(n); };
  const auto reconnecting = run->hold->run([ctx, connect]() { return ctx->_connect(connect); });
  co_await reconnecting;
  // Routing after the move needs nothing more on this desktop.
}

}  // namespace quelvo
