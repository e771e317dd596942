/*
 * Applies the customer's pick of a service and, when a tunnel is live or connecting, moves it
 * there. The pick is stored first, then the move fills a SwitchRun with the current numbers and
 * hands it to the steps shared with the protocol switch.
 */
#include "pages/home/tunnel_move.h"

#include "pages/home/switch_run.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/stores/new_service_watch.h"
#include "services/purchased_service_intent.h"

namespace quelvo {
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
  // Picking the selected service again still counts as the customer's choice, but leaves the
  // tunnel alone.
  if (selected && selected->id == service->id) {
    ctx->rebuild();
    co_return;
  }
  ctx->rebuild([&] { m.selection._selectedService = service; });
  ctx->_syncSelectedProtocolWithService();
  // With a switch already running, the new selection is kept but no second move starts.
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
  // Raising the serial makes contextCurrent false for runs that captured the earlier value, so
  // they stop counting as current.
  run->switchSerial = ++m.connect._tunnelChangeSerial;
  run->operation = m.connect._connectOperation;
  run->generation = run->engine->connectGeneration();
  run->capturedStop = captureSwitchStop(run);
  m.connect._switching = true;
  m.connect._stopDuringSwitch = false;
  ctx->_beginSwitchStop(std::nullopt, target->id);
  // Routing after the move needs nothing more on this desktop.
  const auto finishing = finishSwitchRun(run, switchThroughEngine(run, ReconnectStep()));
  co_await finishing;
}

}  // namespace quelvo
