#include "services/my_vpn/vpn_configuration_apply_attempt.h"

#include "services/my_api/my_api.h"
#include "services/my_api/state_error.h"
#include "services/my_api/trial_analytics_owner.h"

namespace quelvo {

VPNConfigurationApplyAttempt::VPNConfigurationApplyAttempt(TunnelTest isCurrent)
    : accountRevision(MyAPI::accountRevision().value()),
      tokenOwner(MyAPI::_accessTokenOwner(MyAPI::_accessToken())),
      accountScope(MyAPI::captureAccountRequestScope()),
      analyticsOwner(trialAnalyticsOwner()),
      hadCredentials(MyAPI::_accessToken().has_value()),
      creatorIsCurrent(std::move(isCurrent)),
      intentRevision(MyVPN::state()._intentRevision),
      instance_(MyVPN::_instance()) {}

bool VPNConfigurationApplyAttempt::ownsAccount() const {
  return MyAPI::accountRevision().value() == accountRevision &&
         MyAPI::_accessTokenOwner(MyAPI::_accessToken()) == tokenOwner;
}

bool VPNConfigurationApplyAttempt::_ownsCredentials() const {
  return MyVPN::_credentialsCurrent(accountScope, hadCredentials);
}

bool VPNConfigurationApplyAttempt::isCurrent() const {
  return !cancelled && instance_ == MyVPN::_instance() && ownsAccount() && _ownsCredentials() &&
         intentRevision == instance_->_intentRevision && tunnelTestHolds(creatorIsCurrent);
}

void VPNConfigurationApplyAttempt::_adoptOwnIntent(int64_t expected, int64_t next) {
  if (cancelled || !ownsAccount() || !_ownsCredentials() || expected != intentRevision ||
      next != intentRevision + 1) {
    throw StateError(kApplyNoLongerOwnsIntent);
  }
  intentRevision = next;
  ownsIntent = true;
  connectPending = true;
}

VPNConfigurationApplyAttempt::Release VPNConfigurationApplyAttempt::_lease() {
  if (!isCurrent()) return [] {};
  const uint64_t id = ++lastLeaseId_;
  auto released = std::make_shared<bool>(false);
  std::weak_ptr<MyVpnState> weak = instance_;
  // Held weakly: the release sits in the very list it edits, and may outlive the attempt.
  std::weak_ptr<FinishCallbacks> callbacks = finishCallbacks;
  Release release = [released, weak, id, callbacks] {
    if (*released) return;
    *released = true;
    if (auto list = callbacks.lock()) {
      std::erase_if(*list, [id](const auto& entry) { return entry.first == id; });
    }
    if (auto s = weak.lock()) --s->configurationApplyLeases;
  };
  ++instance_->configurationApplyLeases;
  finishCallbacks->emplace_back(id, release);
  return release;
}

void VPNConfigurationApplyAttempt::finish() {
  const auto callbacks = *finishCallbacks;
  for (const auto& [id, callback] : callbacks) callback();
}

void VPNConfigurationApplyAttempt::cancel() {
  if (cancelled) return;
  if (connectPending && ownsIntent && isCurrent()) {
    instance_->_lastStopRevision = ++instance_->_intentRevision;
  }
  cancelled = true;
  finish();
}

bool VPNConfigurationApplyAttempt::cancelPendingConnect() {
  if (!connectPending) return false;
  cancel();
  return true;
}

Task<bool> VPNConfigurationApplyAttempt::stopOwnedNativeAttempt(
    std::function<void(int64_t)> onRevision) {
  if (!stopHook) return readyTask(false);
  return stopHook(DisconnectSource::app, std::move(onRevision));
}

}  // namespace quelvo
