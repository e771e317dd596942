// Stops that were not confirmed: the memory that a shutdown is unconfirmed, one queued cleanup of
// a failed or overtaken start at a time, and the sweep the next start runs over every engine.
#include "foundation/cancellation.h"
#include "services/my_vpn/bounded_tunnel_read.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"

namespace quelvo {

// Settles the shutdown debt once a caller has seen `engine` stop. A call from an expired session
// changes nothing, and a debt owed for another engine or owner outlives this confirmation.
void MyVPN::_confirmedNativeStop(const VpnEnginePtr& engine, const AccountRequestScope& scope) {
  if (!scope.isCurrentNativeSession()) return;
  auto& s = state();
  // The witness is marked before the requirement check below, so a cleanup still waiting on this
  // engine learns of the stop even when that check returns early.
  if (const auto& witness = s._queuedCleanupWitness; witness && witness->engine == engine &&
                                                     witness->scope.isCurrentNativeSession() &&
                                                     witness->scope.owner() == scope.owner()) {
    witness->confirmed = true;
  }
  // A requirement from an expired session does not block: it falls through and is dropped by the
  // reset below.
  if (const auto& required = s._ownedStopRequired;
      required && required->scope.isCurrentNativeSession() &&
      (required->engine != engine || required->scope.owner() != scope.owner())) {
    return;  // another stop is owed: the requirement and the mark stay
  }
  s._ownedStopRequired.reset();
  s._shutdownUnconfirmed = false;
}

// Answers true when `disconnect()` succeeds, a fresh status read says disconnected and the session
// stayed current across both waits. An expired scope takes the path that leaves the shared marks
// alone.
Task<bool> MyVPN::_confirmQueuedNativeStop(VpnEnginePtr engine, AccountRequestScope scope) {
  if (!scope.isCurrentNativeSession()) {
    Task<bool> expired = _stopExpiredNativeAttempt(engine);
    co_return co_await expired;
  }
  const auto self = _instance();
  // One cleanup at a time: a second caller gets false at once, without `engine->disconnect()`
  // being called for it.
  if (self->_queuedCleanupWitness) co_return false;
  auto witness =
      std::make_shared<QueuedNativeCleanupWitness>(QueuedNativeCleanupWitness{engine, scope});
  self->_queuedCleanupWitness = witness;
  self->_shutdownUnconfirmed = true;
  // Compares pointers so that it releases this run's own witness and not one put in its place
  // during a wait.
  auto end = [&self, &witness] {
    if (self->_queuedCleanupWitness == witness) self->_queuedCleanupWitness.reset();
  };
  try {
    Task<bool> stopping = engine->disconnect();
    const bool stopped = co_await stopping;
    // The session may end during the wait. The marks then belong to another session, so this path
    // releases the witness and leaves them as they are.
    if (!scope.isCurrentNativeSession()) {
      end();
      co_return false;
    }
    TunnelStatus seen = TunnelStatus::unknown;
    if (stopped) {
      Task<TunnelStatus> reading = _ownedDisconnectStatus(engine);
      seen = co_await reading;
    }
    if (!scope.isCurrentNativeSession()) {
      end();
      co_return false;
    }
    if (stopped && seen == TunnelStatus::disconnected) {
      _confirmedNativeStop(engine, scope);
      end();
      co_return true;
    }
  } catch (const std::exception& e) {
    trace(std::string("queued cleanup: ") + e.what());
  }
  // Reached by a refused stop, a status other than disconnected, or an exception. The mark is set
  // again because another confirmation may have cleared it during the waits.
  if (scope.isCurrentNativeSession()) {
    self->_shutdownUnconfirmed = true;
    // Someone else's stop of this engine was confirmed meanwhile: the next start needs its own.
    if (witness->confirmed) self->_ownedStopRequired = OwnedStopRequirement{scope, engine};
  }
  end();
  co_return false;
}

// The same stop and read as the queued cleanup, but without a witness or a change to the shutdown
// marks.
Task<bool> MyVPN::_stopExpiredNativeAttempt(VpnEnginePtr engine) {
  try {
    Task<bool> stopping = engine->disconnect();
    if (!co_await stopping) co_return false;
    Task<TunnelStatus> reading = _ownedDisconnectStatus(engine);
    co_return (co_await reading) == TunnelStatus::disconnected;
  } catch (...) {
    rethrowIfCancelled();
    co_return false;
  }
}

// Checks the owed, pending and active engines first, then a new engine for each supported
// protocol. An engine may appear twice, which costs one more read. Any status but disconnected,
// unknown included, answers false.
Task<bool> MyVPN::_everyEngineDisconnected(TunnelTest isCurrent) {
  const auto self = _instance();
  std::vector<VpnEnginePtr> engines;
  if (self->_ownedStopRequired && self->_ownedStopRequired->scope.isCurrentNativeSession())
    engines.push_back(self->_ownedStopRequired->engine);
  if (self->_pendingPhysicalStop) engines.push_back(self->_pendingPhysicalStop->engine);
  if (self->_activeEngine) engines.push_back(self->_activeEngine);
  for (VPNProtocolType type : _statusProbeOrder()) {
    if (VPNProtocolFactory::isProtocolSupportedOnCurrentPlatform(type))
      engines.push_back(LinuxDaemonVPNProtocol::create(type));
  }
  for (const auto& engine : engines) {
    // Ownership is tested before each read and again after the last, since each read is a wait in
    // which the caller can be overtaken.
    if (!tunnelTestAnswersTrue(isCurrent)) co_return false;
    if (!engine) continue;
    Task<TunnelStatus> reading = boundedTunnelRead([engine] { return engine->status(); });
    if ((co_await reading) != TunnelStatus::disconnected) co_return false;
  }
  co_return tunnelTestAnswersTrue(isCurrent);
}

// The whole text must equal one of the three constants; a missing message or one with extra words
// answers false.
bool MyVPN::isPreviousStopPending(const std::optional<std::string>& message) {
  if (!message) return false;
  return *message == kPreferenceMutationNotDrained || *message == kShutdownNeedsOwnedStop ||
         *message == kShutdownNotConfirmed;
}

}  // namespace quelvo
