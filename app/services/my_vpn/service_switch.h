#pragma once
// One switch of a live tunnel to a service (a protocol switch or a move to another location): the
// fresh read of the service, its configuration for the target protocol, the controller's refusal
// tested before anything stops, the hold, the stop and the wait until down, then the connect
// inside the hold, and the hold's finish. The owner (the home screen) gives its own stop and
// connect, which carry its bookkeeping, and hears how the switch ended.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "foundation/log.h"
#include "foundation/task.h"
#include "localization/translations.h"
#include "models/active_service.h"
#include "models/vpn_protocol_type.h"
#include "services/my_api/data_or_failure.h"

namespace quelvo {

inline constexpr Logger kServiceSwitchLog("ServiceSwitch");

// How long a switch waits for the stopped tunnel to read down.
constexpr auto kSwitchStopWait = std::chrono::seconds(15);

struct ServiceSwitchArgs {
  VPNProtocolType protocol = VPNProtocolType::quelvoKestrix;
  // The switch still owns the tunnel; checked after every step.
  std::function<bool()> isCurrent;
  // The owner's fresh read of the service to switch to.
  std::function<Task<ActiveServicePtr>()> freshService;
  // The owner's stop of the live tunnel.
  std::function<Task<void>()> stop;
  // Runs once the tunnel reads down, before the connect; false ends the switch there.
  std::function<bool()> down;
  // The owner's connect of the loaded service; it runs inside the hold.
  std::function<Task<void>(ActiveServicePtr)> connect;
  // The configuration did not load or the controller refuses the target: the customer's text.
  std::function<void(std::string)> refused;
  // The tunnel did not read down in time, or a step failed with an error.
  std::function<void()> stopFailed;
};

namespace service_switch_detail {

template <class Hold>
struct HeldSwitch {
  ServiceSwitchArgs args;
  std::shared_ptr<Hold> hold;
  bool current() const { return !args.isCurrent || args.isCurrent(); }
};

template <class Controller, class Hold>
Task<void> switchSteps(Controller* controller, std::shared_ptr<HeldSwitch<Hold>> run) {
  const ServiceSwitchArgs& a = run->args;
  const auto reading = a.freshService();
  const ActiveServicePtr fresh = co_await reading;
  if (!run->current() || !fresh) co_return;

  const auto loading = controller->loadServiceConfiguration(*fresh, a.protocol);
  const DataOrFailure<ActiveService> loaded = co_await loading;
  if (!run->current()) co_return;
  if (!loaded.isSuccess() || !loaded.value()) {
    a.refused(loaded.message() ? loaded.message()->display() : std::string());
    co_return;
  }
  const auto service = std::make_shared<const ActiveService>(*loaded.value());
  // A target the controller refuses would leave the VPN off without a word: test it before the
  // stop.
  if (!controller->canConnect(*service, a.protocol)) {
    const auto key = controller->connectBlockedReasonKey(*service, a.protocol);
    a.refused(tr(key.value_or("unknown")));
    co_return;
  }

  const auto holding = controller->holdForSwitch(*service, a.protocol);
  run->hold = co_await holding;
  if (!run->current()) co_return;

  const auto stopping = a.stop();
  co_await stopping;
  if (!run->current()) co_return;

  const auto waiting = controller->waitUntilDisconnected(
      kSwitchStopWait, [run] { return std::optional<bool>(run->current()); });
  const bool down = co_await waiting;
  if (!run->current()) co_return;
  if (!down) {
    // No platform fallback stop exists on this desktop.
    a.stopFailed();
    co_return;
  }
  if (!a.down()) co_return;

  std::function<Task<void>()> connect = [run, service] { return run->args.connect(service); };
  const auto reconnecting = run->hold->run(std::move(connect));
  co_await reconnecting;
}

}  // namespace service_switch_detail

// The switch over a controller that answers loadServiceConfiguration, canConnect,
// connectBlockedReasonKey, holdForSwitch (a hold that runs a step and finishes once) and
// waitUntilDisconnected. An error other than a broken promise ends it as a failed stop; the hold
// is finished either way, told whether the switch still owns the tunnel.
template <class Controller>
Task<void> runServiceSwitch(Controller* controller, ServiceSwitchArgs args) {
  using HoldTask = decltype(std::declval<Controller&>().holdForSwitch(
      std::declval<ActiveService>(), VPNProtocolType::quelvoKestrix));
  using Hold = typename HoldTask::value_type::element_type;
  auto run = std::make_shared<service_switch_detail::HeldSwitch<Hold>>();
  run->args = std::move(args);
  try {
    const auto steps = service_switch_detail::switchSteps(controller, run);
    co_await steps;
  } catch (const BrokenPromise&) {
    throw;
  } catch (...) {
    kServiceSwitchLog.warn("switch ended by an error");
    if (run->current()) run->args.stopFailed();
  }
  if (run->hold) {
    const auto finishing = run->hold->finish(run->current());
    co_await finishing;
  }
}

}  // namespace quelvo
