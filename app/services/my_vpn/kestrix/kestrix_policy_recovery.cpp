// The in-place node switch and the policy-recovery capture. No native engine owns a premium
// session on this desktop, so the switch always declines and the capture holds only the account,
// the caller's test and the enrolment key.
#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "services/my_api/my_api.h"
#include "services/my_api/state_error.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"
#include "utils/lasting_process_slot.h"

namespace quelvo {
namespace {

constexpr Logger kKestrixPolicyRecoveryLog("KESTRIX");

struct PolicyRecoveryState {
  int64_t generation = 0;
  ValueNotifier<std::optional<KestrixPolicyRecoveryObservation>> notifier;
  std::optional<Subscription> accountListener;
};

PolicyRecoveryState& policy() { return lastingProcessInstance<PolicyRecoveryState>(); }

// The native engine's session generation; nothing raises it here.
constexpr int64_t kNativeGeneration = 0;

}  // namespace

bool KestrixPolicyRecoveryCapture::isCurrent() const {
  try {
    return scope.isCurrentNativeSession() && predicate && predicate() &&
           nativeGeneration == kNativeGeneration &&
           KestrixVPNProtocol::_enrollmentKey(serviceId) == enrollmentKey;
  } catch (...) {
    return false;
  }
}

bool KestrixPolicyRecoveryObservation::isCurrent() const {
  return originalCapture.isCurrent() && policyGeneration == KestrixVPNProtocol::_policyGeneration();
}

bool KestrixPolicyRecoveryObservation::allowsAutomaticRepair() const {
  using S = KestrixPolicyRecoveryState;
  return isCurrent() && (status.state == S::active || status.state == S::connecting ||
                         status.state == S::unsupported);
}

ValueNotifier<std::optional<KestrixPolicyRecoveryObservation>>&
KestrixVPNProtocol::policyRecovery() {
  return policy().notifier;
}

int64_t KestrixVPNProtocol::_policyGeneration() { return policy().generation; }

void KestrixVPNProtocol::_clearPolicyRecovery() {
  auto& p = policy();
  ++p.generation;
  p.notifier.setValue(std::nullopt);
}

KestrixPolicyRecoveryCapture KestrixVPNProtocol::capturePolicyRecovery(
    std::string serviceId, std::function<bool()> predicate) {
  auto& p = policy();
  if (!p.accountListener) {
    p.accountListener.emplace(MyAPI::accountRevision().addListener([] { _clearPolicyRecovery(); }));
  }
  KestrixEnrollmentKey key = _enrollmentKey(serviceId);
  return KestrixPolicyRecoveryCapture{std::move(serviceId), MyAPI::captureAccountRequestScope(),
                                      kNativeGeneration, std::move(key), std::move(predicate)};
}

KestrixPolicyRecoveryObservation KestrixVPNProtocol::readPolicyRecovery(
    const KestrixPolicyRecoveryCapture& capture) {
  KestrixPolicyRecoveryStatus status;
  status.state = capture.isCurrent() ? KestrixPolicyRecoveryState::unsupported
                                     : KestrixPolicyRecoveryState::superseded;
  return KestrixPolicyRecoveryObservation{capture, status, _policyGeneration()};
}

Task<bool> KestrixVPNProtocol::_renewCurrent(
    std::string serviceId, std::optional<KestrixPolicyRecoveryCapture> originalCapture,
    bool /*reconnect*/) {
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  (void)scope;
  if (!originalCapture) {
    // No owned session to capture, so its predicate never holds.
    originalCapture = capturePolicyRecovery(serviceId, [] { return false; });
  }
  throw StateError(kKestrixRenewalNeedsOwnedSession);
  co_return false;
}

Task<bool> KestrixVPNProtocol::switchNodeInPlace(std::string serviceId) {
  try {
    Task<bool> renewing = _renewCurrent(serviceId, std::nullopt, true);
    co_return co_await renewing;
  } catch (...) {
    rethrowIfCancelled();
    kKestrixPolicyRecoveryLog.debug("KESTRIX node switch in place deferred: {}",
                                    failureReason(std::current_exception()));
  }
  co_return false;
}

}  // namespace quelvo
