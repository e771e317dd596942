// The old account's tunnel is stopped before a switch; when it cannot be, the switch does not
// happen. Until the engine lands, its seams fall back to the daemon engine itself.
#include "channels/method_result.h"
#include "foundation/cancellation.h"
#include "services/my_api/account_change_steps.h"
#include "services/my_api/account_switch.h"
#include "services/my_api/session_state.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"

namespace quelvo {

namespace {

// The engine is held in this coroutine's frame, so it lives until the awaited status has arrived.
Task<TunnelStatus> daemonStatus() {
  const auto engine = LinuxDaemonVPNProtocol::create(VPNProtocolType::quelvo);
  Task<TunnelStatus> asking = engine->status();
  co_return co_await asking;
}

Task<bool> daemonDisconnect(std::string source) {
  const auto engine = LinuxDaemonVPNProtocol::create(VPNProtocolType::quelvo);
  Task<bool> stopping = engine->disconnect(std::move(source));
  co_return co_await stopping;
}

}  // namespace

Task<void> MyAPI::_stopForAccountSwitch() {
  const auto& seam = sessionSeams().engineDisconnect;
  std::string reason;
  try {
    Task<bool> stopping = seam ? seam("app") : daemonDisconnect("app");
    Task<std::optional<bool>> bounded = withTimeout(stopping, accountSwitchStopTimeout);
    // Three outcomes are told apart: true is a stopped tunnel, false gives "not_stopped", and an
    // empty optional means the time ran out and gives "timeout".
    const std::optional<bool> stopped = co_await bounded;
    if (stopped && *stopped) co_return;
    reason = stopped ? "not_stopped" : "timeout";
  } catch (const PlatformException& e) {
    reason = e.code();
  } catch (...) {
    // A cancellation is passed on first, so that it is not reported as a tunnel that failed to
    // stop.
    rethrowIfCancelled();
    reason = authFailureCode(std::current_exception());
  }
  throw AccountSwitchVpnStopException(reason);
}

Task<void> MyAPI::disconnectForAccountSwitch(StepRecorder recorder) {
  auto state = sessionState();
  if (state->seams.forgetDesiredState) {
    // Started without being awaited, so the switch does not wait for it.
    spawn(state->seams.forgetDesiredState("account_switch"), "forget desired state");
  }
  std::optional<TunnelStatus> status;
  try {
    Task<TunnelStatus> asking =
        state->seams.engineStatus ? state->seams.engineStatus() : daemonStatus();
    Task<std::optional<TunnelStatus>> bounded = withTimeout(asking, accountSwitchStatusTimeout);
    status = co_await bounded;
  } catch (...) {
    rethrowIfCancelled();
    // A status that fails or times out counts as unknown, which leads to the stop below.
    status.reset();
  }
  recordStep(recorder, "vpn_status");
  // Only a definite "disconnected" skips the stop; an empty status does not compare equal to it.
  if (status == TunnelStatus::disconnected) {
    Task<void> dropping = dropAutoRestoreFor("account_switch");
    co_await dropping;
    recordStep(recorder, "vpn_auto_restore_drop");
    co_return;
  }
  // If the stop fails, the exception leaves here and "vpn_stop" is not recorded.
  Task<void> stopping = _stopForAccountSwitch();
  co_await stopping;
  recordStep(recorder, "vpn_stop");
}

}  // namespace quelvo
