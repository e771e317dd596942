// Native starts run one at a time, behind every stop in flight and never over an unconfirmed
// earlier stop; a start that failed or was overtaken stops its own engine again. The port ladder
// is the start step of a normal connect: each try is reported, and the service's own WireGuard
// variant climbs to other ports when the handshake times out.
#include <random>
#include <vector>

#include "services/my_api/kestrix_api.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/kestrix/kestrix_profile_cache.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/protocols/kestrix_attempt_facts.h"
#include "services/my_vpn/protocols/kestrix_failure_texts.h"
#include "services/my_vpn/vpn_port_ladder.h"

namespace quelvo {

namespace {

using R = ConnectResultReason;

// Runs one queued start: wait for the start before, wait for the stops, settle an unconfirmed
// shutdown, then start. Currency is tested again after the waits, because a newer request may have
// taken over during any of them.
Task<ConnectResult> nativeStartBody(std::shared_ptr<MyVpnState> self,
                                    std::optional<Task<void>> previous, VpnEnginePtr engine,
                                    std::function<bool()> isCurrent,
                                    std::function<bool()> ownsCompletion,
                                    std::function<Task<ConnectResult>()> start,
                                    AccountRequestScope scope) {
  // The tail never fails: it is completed however the start before ended.
  if (previous && !previous->done()) co_await *previous;
  // New stops can register while these are awaited, so the map is checked again until it is empty.
  // The snapshot is needed because the map may change during an await, which would break iteration
  // over it directly.
  while (!self->_nativeStops.empty()) {
    std::vector<Task<void>> snapshot;
    for (const auto& [id, stop] : self->_nativeStops) snapshot.push_back(stop);
    for (const auto& stop : snapshot) co_await stop;
  }
  if (!isCurrent()) co_return ConnectResult::superseded();
  // An earlier stop was never confirmed. Starting now could put two engines up together, so the
  // start goes on only once every engine reports disconnected.
  if (self->_shutdownUnconfirmed) {
    Task<bool> checking =
        MyVPN::_everyEngineDisconnected([isCurrent] { return std::optional<bool>(isCurrent()); });
    const bool down = co_await checking;
    if (!down) {
      if (!isCurrent()) co_return ConnectResult::superseded();
      // A stop that its owner still has to make in this native session gets its own message; other
      // cases get the general unconfirmed one.
      if (self->_ownedStopRequired && self->_ownedStopRequired->scope.isCurrentNativeSession()) {
        co_return ConnectResult(R::unknown, kShutdownNeedsOwnedStop);
      }
      MyVPN::trace(
          "native start: previous shutdown still unconfirmed, an engine is not disconnected");
      co_return ConnectResult(R::unknown, kShutdownNotConfirmed);
    }
    MyVPN::trace("native start: unconfirmed shutdown released, every engine is disconnected");
    // All three fields are cleared together, since they describe the same pending shutdown. A
    // leftover would make later starts act on a stop that has already been settled.
    self->_pendingPhysicalStop.reset();
    self->_ownedStopRequired.reset();
    self->_shutdownUnconfirmed = false;
    if (!isCurrent()) co_return ConnectResult::superseded();
  }

  std::optional<ConnectResult> result;
  std::exception_ptr error;
  // The error is carried out of the handler because a coroutine can't co_await inside a catch
  // block, and the cleanup stop below has to be awaited.
  try {
    Task<ConnectResult> starting = start();
    result.emplace(co_await starting);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    // The failed start's engine is stopped only if this start still owns the completion. The
    // original error is rethrown in both cases, whatever the stop reported.
    if (ownsCompletion()) {
      Task<bool> confirming = MyVPN::_confirmQueuedNativeStop(engine, scope);
      co_await confirming;
    }
    std::rethrow_exception(error);
  }
  // A start that is still current returns its result as it is, failures included; the cleanup
  // below concerns overtaken starts only.
  if (isCurrent()) co_return *result;

  // Overtaken: clean up unless a newer owner took the completion.
  const bool owned = ownsCompletion();
  // Equal revisions mean that the latest intent was a stop. If ownership is lost, this start stops
  // its engine only when it succeeded and the newest intent is a stop. Example: with intent
  // revision 8 and last stop revision 8, a late success is taken down; with intent revision 9 it
  // is left to the newer request.
  const bool newestIsStop = self->_intentRevision == self->_lastStopRevision;
  if (!owned && (!result->isSuccess() || !newestIsStop)) co_return ConnectResult::superseded();
  Task<bool> confirming = MyVPN::_confirmQueuedNativeStop(engine, scope);
  const bool confirmed = co_await confirming;
  if (!confirmed) co_return ConnectResult(R::unknown, kShutdownNotConfirmed);
  co_return ConnectResult::superseded();
}

// Compares only the beginning of the message, so text appended after the known prefix does not
// matter.
bool daemonNotAnswering(const ConnectResult& result) {
  return result.message() && result.message()->rfind(kLinuxDaemonNotAnswering, 0) == 0;
}

// Counts a timeout reason or a premium start problem of the timeout kind found in the message. A
// silent daemon is ruled out first, as its failure says nothing about the port.
bool startTimedOut(const ConnectResult& result) {
  if (daemonNotAnswering(result)) return false;
  if (result.reason() == R::timeout) return true;
  const auto problem = kestrix_start_problem::fromDetail(result.message());
  return problem && kestrix_start_problem::kind(*problem) == KestrixStartProblemKind::timeout;
}

// A premium start that timed out leaves the service on automatic port choice and without its
// cached profile for the next try.
void resetKestrixPort(const std::string& serviceId, std::function<bool()> isCurrent) {
  // A service limited to port 22 has no other port to choose, so its override and cached profile
  // stay untouched.
  if (KestrixApi::isKestrixOnlyPort22(serviceId)) return;
  KestrixApi::setKestrixPortOverride(serviceId, "auto");
  // Free services also share an override under the plain "free" key, which has to be reset along
  // with the service's own.
  if (serviceId.rfind("free:", 0) == 0) KestrixApi::setKestrixPortOverride("free", "auto");
  spawn(KestrixProfileCache::invalidate(serviceId, std::move(isCurrent)),
        "premium profile invalidation");
}

}  // namespace

// Chains starts through a tail future: each call waits for the tail it found and leaves its own
// for the next. Reading the old tail and storing the new one happen without an await between them,
// so no other start can slip in there.
Task<ConnectResult> MyVPN::_runNativeStart(VpnEnginePtr engine, std::function<bool()> isCurrent,
                                           std::function<bool()> ownsCompletion,
                                           std::function<Task<ConnectResult>()> start) {
  const auto self = _instance();
  AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  std::optional<Task<void>> previous = self->_nativeStartTail;
  Completer<void> ended;
  Task<void> tail = ended.future();
  self->_nativeStartTail = tail;
  Task<ConnectResult> body =
      nativeStartBody(self, std::move(previous), std::move(engine), std::move(isCurrent),
                      std::move(ownsCompletion), std::move(start), std::move(scope));
  std::weak_ptr<MyVpnState> weak = self;
  auto tailState = tail.state();
  // Runs when the body ends, whether by result or by exception. The weak pointer keeps this
  // callback from prolonging the controller's life.
  body.onDone([weak, ended, tailState] {
    if (auto s = weak.lock()) {
      // The tail is cleared only while it is still this start's own. If a later start has queued,
      // the field holds that start's tail, and clearing it would let a third start run without
      // waiting.
      if (s->_nativeStartTail && s->_nativeStartTail->state() == tailState) {
        s->_nativeStartTail.reset();
      }
    }
    // Completed even if the controller is gone; otherwise a queued start would wait forever.
    ended.complete();
  });
  return body;
}

// The quelvo protocol with a readable endpoint port climbs the rungs; anything else gets a single
// try. The marker runs before each engine connect, and a try that is overtaken during its connect
// is returned without being reported.
Task<ConnectResult> MyVPN::_connectWithPortLadder(AccountRequestScope scope,
                                                  std::optional<std::string> owner,
                                                  std::string text, VpnEnginePtr engine,
                                                  std::function<bool()> isCurrent,
                                                  std::function<void()> tryMarker,
                                                  VPNProtocolType protocol, std::string serviceId) {
  auto tries = std::make_shared<int64_t>(0);
  // Binds a report to its own try: the predicate for try 1 turns false as soon as the counter
  // reaches 2, even though the connect as a whole is still current.
  const auto tryOwnership = [isCurrent, tries](int64_t tryNumber) -> std::function<bool()> {
    return [isCurrent, tries, tryNumber] { return isCurrent() && *tries == tryNumber; };
  };
  if (!isCurrent()) co_return ConnectResult::superseded();
  const std::optional<int64_t> endpointPort = VpnPortLadder::endpointPortOf(text);

  if (protocol == VPNProtocolType::quelvo && endpointPort) {
    Task<std::optional<int>> reading = VpnPortLadder::rememberedPort(serviceId);
    const std::optional<int> remembered = co_await reading;
    const std::vector<int> rungs = VpnPortLadder::order(endpointPort, remembered);
    // Stays the answer if the order yields no rungs at all.
    ConnectResult last = ConnectResult::noPortCandidate();
    for (std::size_t i = 0; i < rungs.size(); ++i) {
      const int rung = rungs[i];
      if (!isCurrent()) co_return ConnectResult::superseded();
      const WallTime startedAt = scheduler().wallNow();
      tryMarker();
      const int64_t tryNumber = ++*tries;
      // The configured port uses the text unchanged; only other rungs have the endpoint rewritten.
      std::string rungText =
          rung == *endpointPort ? text : VpnPortLadder::withEndpointPort(text, rung);
      Task<ConnectResult> connecting = engine->connect(std::move(rungText));
      ConnectResult result = co_await connecting;
      if (!isCurrent()) co_return result;
      _reportConnectAttempt(scope, owner, rung, isCurrent, tryOwnership(tryNumber), protocol,
                            result, serviceId, startedAt);
      if (result.isSuccess()) {
        // A port that worked is stored so that later connects can pass it to the ordering above.
        VpnPortLadder::remember(serviceId, rung);
        co_return result;
      }
      // A daemon that did not answer would not answer on another port either.
      if (result.reason() != R::timeout || daemonNotAnswering(result)) co_return result;
      trace("port ladder: quelvo no handshake on " + std::to_string(rung));
      last = result;
      // Pauses only between rungs, not after the last. The random 0 to 599 added to the base pause
      // keeps retries from falling into a fixed rhythm.
      if (i + 1 < rungs.size()) {
        std::uniform_int_distribution<int> extra(0, 599);
        co_await sleep(kPortLadderPause + Duration(extra(VpnPortLadder::random())));
      }
    }
    co_return last;
  }

  const WallTime startedAt = scheduler().wallNow();
  tryMarker();
  const int64_t tryNumber = ++*tries;
  Task<ConnectResult> connecting = engine->connect(text);
  ConnectResult result = co_await connecting;
  if (!isCurrent()) co_return result;
  if (protocol == VPNProtocolType::quelvoKestrix && !result.isSuccess() && startTimedOut(result)) {
    resetKestrixPort(serviceId, isCurrent);
  }
  // The report carries 0 when the text names no endpoint port and the protocol is not the premium
  // one.
  int64_t port = 0;
  if (endpointPort) {
    port = *endpointPort;
  } else if (protocol == VPNProtocolType::quelvoKestrix) {
    port = KestrixAttemptFacts::port(text, serviceId);
  }
  _reportConnectAttempt(scope, owner, port, isCurrent, tryOwnership(tryNumber), protocol, result,
                        serviceId, startedAt);
  co_return result;
}

}  // namespace quelvo
