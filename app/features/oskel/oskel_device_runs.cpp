#include "features/oskel/oskel_device_runs.h"

#include <algorithm>

#include "features/oskel/oskel_device_actions.h"
#include "features/oskel/oskel_seams.h"
#include "services/free_vpn/free_vpn_connection.h"
#include "services/my_api/active_services_api.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/vpn_configuration_apply_attempt.h"

namespace quelvo {
namespace {

OskelGuardedStatusReader oskelRunsStatusReader() {
  return [](std::function<bool()> test) {
    const TunnelTest current = [test]() -> std::optional<bool> { return test(); };
    return MyVPN::status({.isCurrent = current, .preserveUnknown = true});
  };
}

// Finishes the attempt however the run ends, a dropped run included.
struct OskelRunsAttemptEnd {
  ApplyAttemptPtr attempt;
  ~OskelRunsAttemptEnd() { attempt->finish(); }
};

Task<std::optional<ActiveServiceList>> oskelRunsReadServices(AccountRequestScope scope,
                                                             std::function<bool()> full) {
  const OwnerTest test = [full]() -> std::optional<bool> { return full(); };
  auto reading = ActiveServicesApi::getActiveServices({.accountScope = scope, .isCurrent = test});
  const DataOrFailure<ActiveServiceList> services = co_await reading;
  if (!full() || !services.isSuccess() || !services.value()) co_return std::nullopt;
  co_return *services.value();
}

// The switch hands back its ownership test and its cancellation once each; a second hand-over
// means two switches claim this run, so it fails.
struct OskelSwitchCaptures {
  std::function<bool()> owns;
  std::function<void()> cancel;
  bool conflict = false;

  template <class Handed>
  void keep(Handed& slot, Handed handed) {
    if (slot)
      conflict = true;
    else
      slot = std::move(handed);
  }
};

}  // namespace

Task<bool> runOskelDisconnect(std::function<bool()> guard) {
  const TunnelTest beforeStop = [guard]() -> std::optional<bool> { return guard(); };
  auto stopping =
      MyVPN::disconnect({.beforeNativeStop = beforeStop, .source = DisconnectSource::oskel});
  // The operation revision, which every start and stop moves: a connect made elsewhere after
  // this stop fails the confirmation as another stop does.
  const int64_t stopRevision = MyVPN::state()._intentRevision;
  const std::function<bool()> stopTest = [guard, stopRevision] {
    return guard() && MyVPN::state()._intentRevision == stopRevision;
  };
  const bool stopped = co_await stopping;
  if (!stopped || !stopTest()) co_return false;
  auto confirming =
      confirmOskelDeviceState(TunnelStatus::disconnected, stopTest, oskelRunsStatusReader());
  co_return co_await confirming;
}

Task<bool> runOskelConnect(OskelAction action, std::function<bool()> guard) {
  // A numeric id names its service as its digits do; it never means "any service".
  const std::optional<std::string> wanted = oskelParameterText(action.parameters, "service_id");
  const ApplyAttemptPtr attempt =
      MyVPN::beginOwnedConfigurationApply([guard]() -> std::optional<bool> { return guard(); });
  const OskelRunsAttemptEnd end{attempt};
  const std::function<bool()> full = [guard, attempt] { return guard() && attempt->isCurrent(); };
  if (!full()) co_return false;

  auto reading = oskelRunsReadServices(attempt->accountScope, full);
  // A failed read lists nothing: without a wanted id the free session is still tried.
  const ActiveServiceList services = (co_await reading).value_or(ActiveServiceList{});
  if (!full()) co_return false;
  std::optional<ActiveService> target;
  bool freshFreeSession = false;
  for (const ActiveServicePtr& service : services) {
    if (!service || (wanted && service->id != *wanted)) continue;
    if (MyVPN::canConnect(*service)) {
      target = *service;
      break;
    }
  }
  if (!target) {
    // A paid service the account does not have is not swapped for the free session.
    if (wanted && !wanted->starts_with("free:")) co_return false;
    auto allocating = FreeVpnConnection::allocateSavedDetailed(full);
    const FreeAllocationResult allocation = co_await allocating;
    if (!full() || allocation.error || !allocation.service) co_return false;
    target = *allocation.service;
    freshFreeSession = true;
  }

  auto connecting = freshFreeSession ? FreeVpnConnection::connectAllocated(*target, attempt)
                                     : MyVPN::connectServiceHeld(*target, attempt);
  const bool started = co_await connecting;
  if (!started || !full()) co_return false;
  auto confirming = confirmOskelDeviceState(TunnelStatus::connected, full, oskelRunsStatusReader());
  co_return co_await confirming;
}

Task<bool> runOskelSetProtocol(OskelAction action, std::function<bool()> guard,
                               std::shared_ptr<std::optional<std::string>> failureKey) {
  const nlohmann::json protocolValue = action.parameters.value("protocol", nlohmann::json());
  const std::optional<VPNProtocolType> protocol = oskelProtocolParameter(protocolValue);
  std::optional<std::string> selected = MyVPN::state().activeServiceId;
  if (!selected) selected = oskelSeams().selectedServiceId();
  if (!selected) {
    *failureKey = "oskel_service_unavailable";
    co_return false;
  }
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  const std::function<bool()> scoped = [guard, scope] { return guard() && scope.isCurrent(); };
  auto reading = oskelRunsReadServices(scope, scoped);
  const std::optional<ActiveServiceList> services = co_await reading;
  if (!scoped()) co_return false;
  ActiveServicePtr service;
  if (services) {
    const auto found =
        std::find_if(services->begin(), services->end(),
                     [&](const ActiveServicePtr& s) { return s && s->id == *selected; });
    if (found != services->end()) service = *found;
  }
  if (!service) {
    *failureKey = "oskel_service_unavailable";
    co_return false;
  }
  const std::vector<VPNProtocolType> available = MyVPN::availableProtocolsForService(service.get());
  if (!protocol || std::find(available.begin(), available.end(), *protocol) == available.end() ||
      !MyVPN::canConnect(*service, *protocol)) {
    *failureKey = "oskel_protocol_unavailable";
    co_return false;
  }
  const auto captures = std::make_shared<OskelSwitchCaptures>();
  OskelProtocolSwitchArgs args{
      .originIsCurrent = scoped,
      .onOwnershipCaptured =
          [captures](std::function<bool()> owns) {
            captures->keep(captures->owns, std::move(owns));
          },
      .onPendingCancellationCaptured =
          [captures](std::function<void()> cancel) {
            captures->keep(captures->cancel, std::move(cancel));
          },
  };
  const std::function<bool()> owned = [scoped, captures] {
    return scoped() && !captures->conflict && (!captures->owns || captures->owns());
  };
  const MonoTime start = scheduler().now();
  bool done = false;
  try {
    auto limited = withTimeout(oskelSeams().switchProtocol(*service, *protocol, std::move(args)),
                               kOskelSwitchLimit);
    const std::optional<bool> switched = co_await limited;
    if (switched && *switched && owned()) {
      const Duration spent = std::chrono::duration_cast<Duration>(scheduler().now() - start);
      const Duration left = kOskelSwitchLimit - std::min(spent, kOskelSwitchLimit);
      auto confirming = confirmOskelDeviceState(TunnelStatus::connected, owned,
                                                oskelRunsStatusReader(), kOskelSwitchConfirmReads,
                                                std::min(kOskelSwitchConfirmLimit, left));
      done = co_await confirming;
    }
  } catch (const std::exception&) {
    done = false;
  }
  if (captures->cancel) captures->cancel();
  if (!done && !captures->conflict && scoped()) *failureKey = "oskel_protocol_switch_failed";
  co_return done && !captures->conflict;
}

}  // namespace quelvo
