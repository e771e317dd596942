/*
 * Carries out the assistant's connect, disconnect and protocol switch on the live tunnel. Each run
 * wraps the caller's guard in a narrower test (a stop revision, an apply attempt or the switch's
 * ownership) and asks it again after its awaits, because the account or the tunnel may have
 * changed hands meanwhile. A start or stop that reports success is not enough: the run ends by
 * polling through confirmOskelDeviceState under that same test. The protocol switch also shares a
 * captures object between its steps, its callbacks and its cleanup, which must run in that order.
 */
#include "features/oskel/oskel_device_runs.h"

#include <algorithm>

#include "features/oskel/oskel_device_actions.h"
#include "features/oskel/oskel_seams.h"
#include "models/lenient_text.h"
#include "services/free_vpn/free_vpn_connection.h"
#include "services/my_api/active_services_api.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/vpn_configuration_apply_attempt.h"

namespace quelvo {
namespace {

// Adapts MyVPN::status to the polling loop, passing the loop's test on as isCurrent.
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
  // An ended test, a failed request and a success without a list all come back as nullopt, so
  // callers that must tell them apart ask their test again.
  if (!full() || !services.isSuccess() || !services.value()) co_return std::nullopt;
  co_return *services.value();
}

// The switch hands back its ownership test and its cancellation once each; a second hand-over
// means two switches claim this run, so it fails. Hand-overs after the run ended are ignored.
struct OskelSwitchCaptures {
  bool active = true;
  std::function<bool()> owns;
  std::function<void()> cancel;
  bool conflict = false;

  template <class Handed>
  void keep(Handed& slot, Handed handed, const std::function<bool()>& current) {
    if (!current()) return;
    // The first value stays in the slot. A second only raises the flag, which makes the confirming
    // test false.
    if (slot)
      conflict = true;
    else
      slot = std::move(handed);
  }
};

// Returns nullopt on success and a reason otherwise. The cheap checks of the parameters come
// first, then the services load, then the switch. Cleanup is left to oskelSetProtocolFailure,
// since a step here may return early or throw after a cancellation was handed over.
Task<std::optional<OskelProtocolFailure>> oskelSwitchProtocolSteps(
    OskelAction action, std::function<bool()> current, std::function<bool()> confirming,
    std::shared_ptr<OskelSwitchCaptures> captures, std::function<Duration()> left) {
  using enum OskelProtocolFailure;
  if (!current()) co_return failed;
  const std::optional<VPNProtocolType> protocol =
      oskelProtocolParameter(action.parameters.value("protocol", nlohmann::json()));
  if (!protocol) co_return unknownProtocol;
  std::optional<std::string> serviceId;
  // A service_id of spaces trims to nothing and counts as absent, so the selected service is used.
  if (auto named = oskelParameterText(action.parameters, "service_id"))
    if (std::string trimmed = trimText(*named); !trimmed.empty()) serviceId = std::move(trimmed);
  if (!serviceId) serviceId = oskelSeams().selectedServiceId();
  if (!serviceId || serviceId->empty()) co_return noService;

  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  auto reading = withTimeout(oskelRunsReadServices(scope, current), left());
  // Two layers of optional: the outer is empty when the time ran out, the inner when the read
  // itself gave no list. The second case leaves service null below and ends as noService, unless
  // the test has ended too.
  const std::optional<std::optional<ActiveServiceList>> services = co_await reading;
  if (!services) co_return failed;  // the budget ran out while loading
  if (!current()) co_return failed;
  ActiveServicePtr service;
  if (*services)
    for (const ActiveServicePtr& s : **services)
      if (s && s->id == *serviceId) {
        service = s;
        break;
      }
  if (!service) co_return noService;
  const std::vector<VPNProtocolType> available = MyVPN::availableProtocolsForService(service.get());
  // The protocol must be offered for the service and also be connectable on it; either failing
  // gives the same reason.
  if (std::find(available.begin(), available.end(), *protocol) == available.end() ||
      !MyVPN::canConnect(*service, *protocol))
    co_return unavailable;
  if (left() <= Duration::zero() || !current()) co_return failed;

  // The callbacks hold captures by shared pointer, so a late call still finds the object alive,
  // and keep then ignores it because current is false.
  OskelProtocolSwitchArgs args{
      .originIsCurrent = current,
      .onOwnershipCaptured =
          [captures, current](std::function<bool()> owns) {
            captures->keep(captures->owns, std::move(owns), current);
          },
      .onPendingCancellationCaptured =
          [captures, current](std::function<void()> cancel) {
            captures->keep(captures->cancel, std::move(cancel), current);
          },
  };
  auto limited =
      withTimeout(oskelSeams().switchProtocol(*service, *protocol, std::move(args)), left());
  // Empty means the time ran out, false that the switch did not succeed; both end as failed.
  const std::optional<bool> switched = co_await limited;
  if (!switched || !*switched || !confirming()) co_return failed;
  // The confirmation runs on its own 30000 ms, not on what left() still gives. With 250 ms pauses,
  // 1000 reads would need about 250 s, so the time limit is reached long before the count.
  auto confirmed =
      confirmOskelDeviceState(TunnelStatus::connected, confirming, oskelRunsStatusReader(),
                              kOskelSwitchConfirmReads, kOskelSwitchConfirmLimit);
  const bool connected = co_await confirmed;
  if (!connected) co_return failed;
  co_return std::nullopt;
}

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
  // The attempt is bound to the caller's guard, and full below adds the attempt's own currency, so
  // losing either one ends the run.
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
  // The list's order decides: the first service that matches the wanted id, if there is one, and
  // can connect is taken. Null entries are skipped.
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
    // Reached without a wanted id, or with one that starts with "free:" and matched no connectable
    // service in the list.
    auto allocating = FreeVpnConnection::allocateSavedDetailed(full);
    const FreeAllocationResult allocation = co_await allocating;
    if (!full() || allocation.error || !allocation.service) co_return false;
    target = *allocation.service;
    freshFreeSession = true;
  }

  // Both ways connect under the same attempt. It has to stay unfinished until the confirmation is
  // over, because full asks attempt->isCurrent() on each check; end finishes it when the
  // coroutine's locals are destroyed.
  auto connecting = freshFreeSession ? FreeVpnConnection::connectAllocated(*target, attempt)
                                     : MyVPN::connectServiceHeld(*target, attempt);
  const bool started = co_await connecting;
  if (!started || !full()) co_return false;
  auto confirming = confirmOskelDeviceState(TunnelStatus::connected, full, oskelRunsStatusReader());
  co_return co_await confirming;
}

Task<bool> runOskelSetProtocol(OskelAction action, std::function<bool()> guard,
                               std::shared_ptr<std::optional<std::string>> failureKey) {
  auto switching = oskelSetProtocolFailure(std::move(action), std::move(guard));
  const std::optional<OskelProtocolFailure> failure = co_await switching;
  // Written only on failure, before false is returned, so a caller can read the reason once the
  // run has answered. On success the caller's value stays as it was.
  if (failure) *failureKey = oskelProtocolFailureKey(*failure);
  co_return !failure;
}

// Four reasons become three texts: an unknown protocol and one the service cannot use read the
// same to the user.
std::string oskelProtocolFailureKey(OskelProtocolFailure failure) {
  switch (failure) {
    case OskelProtocolFailure::noService:
      return "oskel_service_unavailable";
    case OskelProtocolFailure::unknownProtocol:
    case OskelProtocolFailure::unavailable:
      return "oskel_protocol_unavailable";
    case OskelProtocolFailure::failed:
      break;
  }
  return "oskel_protocol_switch_failed";
}

// Runs the steps under the time budget, then cleans up on the shared path below, whether the steps
// returned or threw a std::exception.
Task<std::optional<OskelProtocolFailure>> oskelSetProtocolFailure(OskelAction action,
                                                                  std::function<bool()> guard) {
  const MonoTime start = scheduler().now();
  const auto captures = std::make_shared<OskelSwitchCaptures>();
  const std::function<bool()> current = [captures, guard] { return captures->active && guard(); };
  // Confirmation needs exactly one of each hand-over, and the switch still owning the tunnel.
  const std::function<bool()> confirming = [captures, current] {
    return current() && !captures->conflict && captures->owns && captures->cancel &&
           captures->owns();
  };
  const auto left = [start] {
    const Duration spent = std::chrono::duration_cast<Duration>(scheduler().now() - start);
    // Clamped so the result is never negative: 250000 ms spent of 240000 gives 240000 - 240000 =
    // 0.
    return kOskelSwitchLimit - std::min(spent, kOskelSwitchLimit);
  };
  std::optional<OskelProtocolFailure> failure = OskelProtocolFailure::failed;
  try {
    auto switching = oskelSwitchProtocolSteps(action, current, confirming, captures, left);
    failure = co_await switching;
  } catch (const std::exception&) {
    failure = OskelProtocolFailure::failed;
  }
  // The switch leaves no pending connection attempt behind, whatever the outcome.
  if (captures->cancel) {
    try {
      captures->cancel();
    } catch (const std::exception&) {
      // A cancellation that throws turns even a finished switch into a failure.
      failure = OskelProtocolFailure::failed;
    }
  }
  // Cleared last. From here current is false for good, so callbacks that still hold it can store
  // nothing more.
  captures->active = false;
  co_return failure;
}

}  // namespace quelvo
