// The connect operation's ends other than a start: a refusal, a cancel before or after
// admission, the engine call followed, and the abort when the device went offline.
#include <algorithm>

#include "features/autofix/autofix_trigger.h"
#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "localization/translations.h"
#include "pages/home/connect_operation.h"
#include "pages/home/connect_operation_run.h"
#include "pages/home/main_control_state.h"
#include "services/free_vpn/free_vpn_connection.h"
#include "services/free_vpn/free_vpn_error.h"
#include "services/my_api/error_texts.h"
#include "services/my_api/my_api.h"
#include "services/my_api/state_error.h"
#include "services/my_vpn/kill_switch_settings.h"
#include "services/my_vpn/protocols/kestrix_service_advice.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/my_vpn/stores/vpn_connection_history.h"

namespace quelvo {
namespace {

// What follows the prefix is the error code: "free_error:abc" yields "abc".
inline constexpr const char* kFreeErrorPrefix = "free_error:";

using connect_run::protocolName;
using connect_run::startsWith;
using connect_run::stopNewAttempt;

// The control stops waiting for the connect it was pressed for.
void clearConnectWait(HomeContext* ctx) {
  // Only writes the model; the callers run it inside a rebuild, together with the new connect
  // state.
  auto& c = ctx->model().connect;
  c._connectInFlight = false;
  c._ownConnectPending = false;
  c._connectPressed = false;
}

// A cancelled connect on the control: it stops waiting and says the connect timed out.
void showCancelledConnect(const std::shared_ptr<ConnectOperation::Run>& run) {
  HomeContext* ctx = run->ctx;
  ctx->rebuild([&] {
    clearConnectWait(ctx);
    // Disconnecting is an interim state: the cancel is known, the tunnel's fate is not. A status
    // read after the cancel replaces it.
    ctx->setConnectState(ConnectState::disconnecting);
    ctx->_setHomeError(tr("connection_timeout_please_try_again"), run->origin);
  });
}

// What the engine says of the tunnel after a cancel; unknown when it cannot say.
Task<TunnelStatus> statusAfterCancel(std::shared_ptr<ConnectOperation::Run> run) {
  // A failed read keeps unknown, which the callers show as still disconnecting, never as
  // disconnected. The read is tied to cancelCurrent because the run itself may no longer be
  // current after a cancel.
  TunnelStatus status = TunnelStatus::unknown;
  try {
    const auto reading =
        run->engine->readStatus(true, [run] { return std::optional<bool>(run->cancelCurrent()); });
    status = co_await reading;
  } catch (...) {
    rethrowIfCancelled();
  }
  co_return status;
}

}  // namespace

// Called after the in-flight flag has been cleared, so the retry below can go through _connect
// again. A superseded result writes nothing to the control, as the newer attempt owns it.
Task<void> ConnectOperation::refused(std::shared_ptr<Run> run, ActiveServicePtr service,
                                     ConnectResult result) {
  HomeContext* ctx = run->ctx;
  const std::string name = protocolName(run->protocol);
  if (result.reason() == ConnectResultReason::superseded) {
    run->trace("connect: " + name + " superseded by a newer attempt, leaving the screen to it");
    co_return;
  }
  const std::string text = result.message().value_or("");
  run->trace("connect: " + name + " failed: " + (text.empty() ? "-" : text));
  auto& c = ctx->model().connect;
  // The flag limits this to one level: the retry runs as user initiated as well, and if it is
  // refused too, its own pass through here finds the flag set and goes straight to the error.
  if (run->args.userInitiated && service->isFree() && !c._freeFallbackRunning) {
    c._freeFallbackRunning = true;
    // The generation is left out of this test; account, selection, operation and owner must still
    // match.
    std::function<bool()> retryCurrent = [run] { return run->latest() && run->contextCurrent(); };
    std::function<Task<bool>()> retry = [run]() -> Task<bool> {
      // The run is passed as a parameter so that it lives in the coroutine's frame. A capture
      // would live in the lambda object, which can be gone when the coroutine resumes.
      return [](std::shared_ptr<Run> r) -> Task<bool> {
        r->trace("connect: FREE single route failed, retrying through the RU entry");
        HomeConnectArgs again = r->args;
        again.userInitiated = true;
        const auto connecting = r->ctx->_connect(std::move(again));
        co_await connecting;
        // _connect returns no result, so success is read from the engine: the last connect
        // succeeded and the active service is a free one.
        const auto last = r->engine->lastConnectResult();
        const auto active = r->engine->activeServiceId();
        co_return last && last->isSuccess() && active&& startsWith(*active, "free:");
      }(run);
    };
    const auto fallback = ctx->seams().freePairRetryOnHome(text, retryCurrent, retry);
    const std::optional<bool> answered = co_await fallback;
    if (!run->alive) co_return;
    ctx->model().connect._freeFallbackRunning = false;
    // Any answer, true or false, ends the refusal here. Only an empty one goes on to the error
    // shown below.
    if (answered) co_return;
  }
  ctx->model().connect._ownConnectPending = false;
  if (startsWith(text, kFreeErrorPrefix)) {
    // The free tariff's own error, when it kept one, says more than the code in the text.
    const auto& last = FreeVpnConnection::lastError();
    const FreeVpnError error =
        last ? *last : FreeVpnError{text.substr(std::string_view(kFreeErrorPrefix).size()), {}, {}};
    ctx->seams().freeConnectFailed(error.reason);
    const FreeVpnCapabilitiesPtr capabilities = ctx->model().trial._freeCapabilities;
    run->release(true, ConnectState::disconnect, error.describe(capabilities.get()).display());
    ctx->seams().showFreeProblem(error.reason, error.message, service);
    co_return;
  }
  run->release(true, ConnectState::disconnect, tr(failureKeyFor(text, *service)));
}

// Order matters: current() is read before preAdmissionCancelled is set, since that flag makes it
// false for good. The operation and generation at this moment become what the cancel must still
// find. A run that had already lost the control is marked cancelled but shows nothing.
void ConnectOperation::cancelPreAdmission(const std::shared_ptr<Run>& run) {
  if (!run->preAdmission) return;
  const bool wasCurrent = run->current();
  run->cancelOwnership = {run->operation, run->engine->connectGeneration()};
  run->preAdmission = false;
  run->preAdmissionCancelled = true;
  if (!wasCurrent || !run->cancelCurrent()) return;
  showCancelledConnect(run);
  spawn(
      [](std::shared_ptr<Run> r) -> Task<void> {
        const auto reading = statusAfterCancel(r);
        const TunnelStatus status = co_await reading;
        // Another connect may have started while the status was read; the control is then no
        // longer this cancel's to settle.
        if (!r->cancelCurrent()) co_return;
        r->ctx->rebuild([&] {
          clearConnectWait(r->ctx);
          // Only a clear answer moves the control on; any status other than these two leaves it
          // disconnecting.
          r->ctx->setConnectState(status == TunnelStatus::disconnected ? ConnectState::disconnect
                                  : status == TunnelStatus::connected
                                      ? ConnectState::connect
                                      : ConnectState::disconnecting);
        });
      }(run),
      "home cancelled connect");
}

// The cancel counts as this run's only if it raised the generation by exactly one: 7 to 8 is ours,
// 7 to 9 means something else moved too. Ownership is therefore read before the cancel. The final
// state is not settled here but in observeCancelledProducer, once the engine call has ended.
void ConnectOperation::cancelPending(const std::shared_ptr<Run>& run) {
  if (!run->connectPending || !run->attempt) return;
  const bool wasCurrent = run->current();
  const int64_t generation = run->engine->connectGeneration();
  const int64_t operation = run->ctx->model().connect._connectOperation;
  const bool cancelled = run->attempt->cancelPendingConnect();
  const int64_t after = run->engine->connectGeneration();
  if (!cancelled || !wasCurrent || !run->connectCalled || after != generation + 1) return;
  run->cancelOwnership = {operation, after};
  if (!run->cancelCurrent()) return;
  showCancelledConnect(run);
}

Task<void> ConnectOperation::followEngineCall(std::shared_ptr<Run> run, Task<ConnectResult> call) {
  try {
    co_await call;
  } catch (...) {
    rethrowIfCancelled();
    // The connect operation itself reports the error.
  }
  // Cleared only when the call has really ended, so a call that ran past the cap can still be
  // cancelled until then.
  run->connectPending = false;
  const auto observing = observeCancelledProducer(run);
  co_await observing;
}

Task<void> ConnectOperation::observeCancelledProducer(std::shared_ptr<Run> run) {
  // Does nothing for a connect that was not cancelled. The observed flag is set before the wait,
  // so a second pass cannot settle the control twice.
  if (run->observed || !run->cancelOwnership || !run->cancelCurrent()) co_return;
  run->observed = true;
  const auto reading = statusAfterCancel(run);
  const TunnelStatus status = co_await reading;
  if (!run->cancelCurrent()) co_return;
  HomeContext* ctx = run->ctx;
  ctx->rebuild([&] {
    auto& m = ctx->model();
    clearConnectWait(ctx);
    if (status == TunnelStatus::disconnected) {
      ctx->setConnectState(ConnectState::disconnect);
      // No error is set here, so the timeout message from the cancel stays.
      return;
    }
    // The cancelled call left a tunnel behind.
    ctx->setConnectState(status == TunnelStatus::connected ? ConnectState::connect
                                                           : ConnectState::disconnecting);
    m.error._tunnelDownSinceStopFailed = false;
    ctx->_setHomeError(tr(m.error._switchStopFailedKey), run->origin);
  });
}

// Acts only on a definite answer: a check that throws changes nothing. If the control has left
// connecting in the meantime, the connect is already settled and the finding is dropped.
Task<void> ConnectOperation::checkOffline(std::shared_ptr<Run> run) {
  const auto checking = run->ctx->seams().definitelyOffline();
  bool offline = false;
  try {
    offline = co_await checking;
  } catch (...) {
    rethrowIfCancelled();
    co_return;
  }
  if (!offline || !run->latest() || !run->current()) co_return;
  if (run->ctx->model().connect.connectState != ConnectState::connecting) co_return;
  // The task is kept in the run so that an ending can wait for it.
  run->pendingAbort = abortConnectOffline(run);
}

Task<void> ConnectOperation::awaitPendingAbort(std::shared_ptr<Run> run) {
  if (!run->pendingAbort) co_return;
  // Awaits a copy and leaves the stored task in place, because one connect can come through here
  // twice: before the skipped engine call and again in endQuietly.
  const auto abort = *run->pendingAbort;
  co_await abort;
}

Task<void> ConnectOperation::endQuietly(std::shared_ptr<Run> run) {
  const auto abort = awaitPendingAbort(run);
  co_await abort;
  // A newer operation, or the same account's new owner, settles the control itself; a sign-out
  // has no owner that would, and the control would spin on.
  if (!run->alive || !run->latest() || run->accountCurrent()) co_return;
  HomeContext* ctx = run->ctx;
  auto& c = ctx->model().connect;
  if (c.connectState != ConnectState::connecting || c._connectInFlight || c._switching) co_return;
  // Remembered for the check after the status read, which lets go if another operation, a call in
  // flight or a new state appeared in between.
  const int64_t operation = c._connectOperation;
  TunnelStatus status = TunnelStatus::unknown;
  try {
    const auto read = run->engine->status();
    status = co_await read;
  } catch (...) {
    rethrowIfCancelled();
  }
  if (!run->alive || !run->latest() || c._connectOperation != operation || c._connectInFlight ||
      c.connectState != ConnectState::connecting) {
    co_return;
  }
  run->trace("connect: the account changed under it, the control shows the tunnel");
  c._ownConnectPending = false;
  // A status without a state of its own, such as one left by a failed read, falls back to
  // disconnect so that the spinner ends.
  run->release(true, connectStateFor(status).value_or(ConnectState::disconnect), std::nullopt);
}

Task<void> ConnectOperation::abortConnectOffline(std::shared_ptr<Run> run) {
  const auto origin = HomeErrorOrigin::capture();
  if (!run->alive || !run->current()) co_return;
  HomeContext* ctx = run->ctx;
  // The connect still coming up: once the apply attempt is open the connect settles itself.
  auto stillComingUp = [run] {
    // With an attempt open this does nothing. Without one the control goes back to the state from
    // before the connect.
    if (run->attempt || !run->current()) return;
    run->release(true, run->prior, tr("connect_no_internet"));
  };
  run->trace("connect: no internet at all, stopping the attempt");
  AutofixTrigger::markOffline();
  HomeDisconnectArgs stop;
  stop.source = DisconnectSource::app;
  // The stop moves the generation and the operation number. The two callbacks below let the run
  // adopt them; otherwise the check after the stop would fail and no message would be shown.
  stop.isCurrent = [run] { return run->current(); };
  stop.onOwnIntent = [run](int64_t n) { run->adoptIntent(n); };
  stop.onOwnOperation = [run](int64_t n) { run->adoptOperation(n); };
  stop.capturedStop = [run] { return stopNewAttempt(run); };
  bool failed = false;
  try {
    const auto stopping = ctx->_disconect(std::move(stop));
    co_await stopping;
  } catch (...) {
    rethrowIfCancelled();
    failed = true;
  }
  if (!run->alive || !run->current()) co_return;
  // An unconfirmed stop must not be shown as a finished one. If the connect had no attempt yet,
  // stillComingUp then replaces this message with the missing internet.
  if (failed) {
    ctx->rebuild([&] { ctx->_setHomeError(tr("disconnect_stop_unconfirmed"), origin); });
    stillComingUp();
    co_return;
  }
  // The stop has already put the control back, so only the reason is added. In any other state
  // stillComingUp decides.
  if (ctx->model().connect.connectState == ConnectState::disconnect) {
    ctx->rebuild([&] { ctx->_setHomeError(tr("connect_no_internet"), origin); });
  } else {
    stillComingUp();
  }
}

}  // namespace quelvo
