#include "pages/home/protocol_switch.h"

#include "foundation/log.h"
#include "localization/translations.h"
#include "pages/home/switch_run.h"
#include "services/my_api/my_api.h"

namespace quelvo {
namespace {

constexpr Logger kLog("ProtocolSwitch");

}  // namespace

void ProtocolSwitch::_beginSwitchStop(std::optional<VPNProtocolType> protocol,
                                      std::optional<std::string> serviceId) {
  auto& e = ctx_.model().error;
  e._switchStopTarget = protocol;
  e._switchStopFrom = ctx_.engine().activeProtocolType();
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
  if (!args.isCurrent) ++m.connect._userActionSerial;
  if (m.connect._switching) co_return;

  run->ctx = ctx;
  run->alive = ctx->alive();
  run->engine = ctx->enginePtr();
  run->target = target;
  run->by = args.by.value_or(args.customerChoice ? "user" : "auto");
  run->args = std::move(args);
  if (const auto& s = m.selection._selectedService) run->serviceId = s->id;
  run->switchSerial = ++m.connect._tunnelChangeSerial;
  if (run->args.onOwnSwitch) run->args.onOwnSwitch(run->switchSerial);
  run->protocol = m.connect._selectedProtocol;
  run->operation = m.connect._connectOperation;
  run->generation = run->engine->connectGeneration();

  run->capturedStop = run->args.capturedStop;
  if (!run->capturedStop) {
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
  }
  m.connect._stopDuringSwitch = false;
  _beginSwitchStop(target, std::nullopt);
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

  try {
    const auto steps = switchSteps(run);
    co_await steps;
  } catch (const BrokenPromise&) {
    throw;
  } catch (...) {
    kLog.warn("switch ended by an error");
    if (run->current()) ctx->rebuild([&] { ctx->_noteSwitchStopFailed(); });
  }
  const auto closed = closeSwitchRun(run);
  co_await closed;
}

Task<void> ProtocolSwitch::switchSteps(std::shared_ptr<SwitchRun> run) {
  HomeContext* ctx = run->ctx;
  auto engine = run->engine;
  const ConnectState state = ctx->model().connect.connectState;
  if (state != ConnectState::connect && state != ConnectState::connecting) co_return;
  engine->trace("switch protocol: → " + std::string(memberName(run->target)) + ", tearing down");
  if (!ctx->model().selection._selectedService) co_return;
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
  if (!down) {
    // No platform fallback stop exists on this desktop.
    if (run->current()) ctx->rebuild([&] { ctx->_noteSwitchStopFailed(); });
    co_return;
  }
  if (!run->current()) co_return;
  ctx->rebuild([&] { ctx->setConnectState(ConnectState::disconnect); });
  if (!run->alive || !ctx->model().selection._selectedService) co_return;

  ctx->model().connect._selectedProtocol = run->target;
  engine->setSelectedProtocol(run->target);
  if (run->args.customerChoice) engine->rememberPreferredProtocol(run->target);
  HomeConnectArgs connect;
  connect.protocol = run->target;
  connect.service = service;
  connect.userInitiated = run->args.customerChoice && run->by != "autofix";
  connect.isCurrent = current;
  connect.ownerCurrent = contextCurrent;
  connect.onOwnIntent = [run](int64_t g) { run->adoptIntent(g); };
  connect.onOwnOperation = [run](int64_t n) { run->adoptOperation(n); };
  connect.onPendingAttempt = run->args.onPendingAttempt;
  const auto reconnecting = run->hold->run([ctx, connect]() { return ctx->_connect(connect); });
  co_await reconnecting;
  // Routing after the switch needs nothing more on this desktop.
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

}  // namespace quelvo
