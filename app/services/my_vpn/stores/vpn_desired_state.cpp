#include "services/my_vpn/stores/vpn_desired_state.h"

#include <algorithm>
#include <chrono>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "foundation/serial_chain.h"
#include "services/prefs/prefs.h"
#include "utils/lasting_process_slot.h"
#include "utils/wall_clock_ms.h"

namespace quelvo {

namespace {

constexpr Logger kVpnDesiredStateLog("VPN DESIRED");

struct DesiredState {
  std::optional<std::string> serviceId;
  std::optional<VPNProtocolType> protocol;
  bool sessionResumeEligible = false;
  SerialChain chain;
};

DesiredState& vpnDesiredStateState() { return lastingProcessInstance<DesiredState>(); }

void clearMemory() {
  auto& s = vpnDesiredStateState();
  s.serviceId.reset();
  s.protocol.reset();
  s.sessionResumeEligible = false;
}

bool listed(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

Task<bool> removeKeys(Prefs& prefs) {
  bool ok = co_await prefs.remove(kDesiredServiceIdKey);
  ok = co_await prefs.remove(kDesiredProtocolKey) && ok;
  ok = co_await prefs.remove(kDesiredSinceKey) && ok;
  co_return ok;
}

Task<void> rememberStep(std::string serviceId, VPNProtocolType protocol,
                        std::function<std::optional<bool>()> stillCurrent) {
  if (stillCurrent && stillCurrent() != true) co_return;
  auto& s = vpnDesiredStateState();
  s.serviceId = serviceId;
  s.protocol = protocol;
  s.sessionResumeEligible = false;
  try {
    Prefs& prefs = *co_await Prefs::instance();
    const int64_t sinceMs = wallNowMs();
    co_await prefs.setString(kDesiredServiceIdKey, serviceId);
    co_await prefs.setString(kDesiredProtocolKey, std::string(memberName(protocol)));
    co_await prefs.setInt(kDesiredSinceKey, sinceMs);
  } catch (...) {
    rethrowIfCancelled();
    kVpnDesiredStateLog.warn("VpnDesiredState.remember: {}", describeCurrentException().logLine());
  }
}

Task<bool> forgetStep(std::string reason) {
  clearMemory();  // a remember that ran in between is undone
  try {
    Prefs& prefs = *co_await Prefs::instance();
    const bool stored = prefs.getString(kDesiredServiceIdKey).has_value();
    co_await removeKeys(prefs);
    co_return stored;
  } catch (...) {
    rethrowIfCancelled();
    kVpnDesiredStateLog.warn("VpnDesiredState.forget({}): {}", reason,
                             describeCurrentException().logLine());
    co_return false;
  }
}

Task<bool> forgetUnlessListedStep(std::vector<std::string> listedIds) {
  try {
    Prefs& prefs = *co_await Prefs::instance();
    auto stored = prefs.getString(kDesiredServiceIdKey);
    if (!stored || listed(listedIds, *stored)) co_return false;
    co_await removeKeys(prefs);
    co_return true;
  } catch (...) {
    rethrowIfCancelled();
    kVpnDesiredStateLog.warn("VpnDesiredState.forgetUnlessListed: {}",
                             describeCurrentException().logLine());
    co_return false;
  }
}

}  // namespace

Task<void> VpnDesiredState::remember(std::string serviceId, VPNProtocolType protocol,
                                     std::function<std::optional<bool>()> stillCurrent) {
  if (serviceId.empty()) co_return;
  Task<void> step = vpnDesiredStateState().chain.run<void>([serviceId, protocol, stillCurrent] {
    return rememberStep(serviceId, protocol, stillCurrent);
  });
  co_await step;
}

Task<bool> VpnDesiredState::forget(std::string reason) {
  clearMemory();
  Task<bool> step = vpnDesiredStateState().chain.run<bool>([reason] { return forgetStep(reason); });
  co_return co_await step;
}

Task<bool> VpnDesiredState::forgetUnlessListed(std::vector<std::string> listedIds) {
  auto& s = vpnDesiredStateState();
  if (s.serviceId && !listed(listedIds, *s.serviceId)) {
    s.serviceId.reset();
    s.protocol.reset();
  }
  Task<bool> step = s.chain.run<bool>([listedIds] { return forgetUnlessListedStep(listedIds); });
  co_return co_await step;
}

Task<bool> VpnDesiredState::sessionWishSurvivesOutsideStops() {
  return readyTask(vpnDesiredStateState().serviceId.has_value());
}

Task<std::optional<std::pair<VPNProtocolType, std::string>>> VpnDesiredState::restoreTarget() {
  return readyTask(std::optional<std::pair<VPNProtocolType, std::string>>());
}

const std::optional<std::string>& VpnDesiredState::serviceId() {
  return vpnDesiredStateState().serviceId;
}
std::optional<VPNProtocolType> VpnDesiredState::protocol() {
  return vpnDesiredStateState().protocol;
}
bool VpnDesiredState::sessionResumeEligible() {
  return vpnDesiredStateState().sessionResumeEligible;
}
void VpnDesiredState::setSessionResumeEligible(bool eligible) {
  vpnDesiredStateState().sessionResumeEligible = eligible;
}

void VpnDesiredState::resetForTest() {
  auto& s = vpnDesiredStateState();
  s.~DesiredState();
  new (&s) DesiredState();
}

}  // namespace quelvo
