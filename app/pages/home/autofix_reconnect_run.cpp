/*
 * Reconnects the tunnel for a fixer run or a check reconnect and reports one of three answers:
 * true when traffic passes, false when the connection fails or carries nothing, nullopt when the
 * run lost its claim or could not tell. The outer call looks after the check window; inside it the
 * steps choose a target, stop the tunnel or switch its protocol, connect, then poll, retry and
 * test health. They share one `AutofixRun`, and the engine's generation moves with the run's own
 * steps, so each of those must be adopted by the owner or the next test ends the run.
 */
#include "pages/home/autofix_reconnect_run.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "foundation/log.h"
#include "localization/ascii_trim.h"
#include "localization/text_case.h"
#include "pages/home/autofix_on_home.h"
#include "pages/home/main_control_state.h"
#include "services/my_api/kestrix_api.h"
#include "services/my_api/location_split_api.h"
#include "services/my_api/state_error.h"
#include "services/my_vpn/kestrix/kestrix_profile_cache.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"

namespace quelvo {

namespace {

constexpr Logger kAutofixReconnectRunLog("Autofix");

constexpr std::array<std::string_view, 8> kNotRetryable = {
    "vpn_permission_denied",          "system_extension",      "local device key unavailable",
    "kestrix_device_key_unavailable", "not signed in",         "cannot create the tunnel interface",
    "device or resource busy",        "address already in use"};

const char* autofixReconnectRunFlag(bool value) { return value ? "true" : "false"; }

}  // namespace

// Looks for the fragments anywhere in the lower-cased text, so "bind: Address already in use" is
// final. An empty text contains none of them and therefore counts as retryable.
bool _autofixRetryable(std::string_view error) {
  const std::string text = lowerAscii(error);
  return std::none_of(kNotRetryable.begin(), kNotRetryable.end(), [&](std::string_view fragment) {
    return text.find(fragment) != std::string::npos;
  });
}

// One run; everything after a wait re-tests the owner before it touches the page.
struct AutofixRun {
  // Not kept alive by the run: use it only after an owner test has shown that the page is mounted.
  HomeContext* ctx = nullptr;
  // Shared, so `stopped` can still write its trace after the page has gone.
  std::shared_ptr<HomeEngine> engine;
  HomeAutofixOwnerPtr owner;
  AutofixReconnectArgs args;
  bool isCheck = false;
  MonoTime deadline{};
  ActiveServicePtr target;
  std::optional<LocationSplitConfig> splitConfig;
  // Unset means the protocol already selected on the page is kept.
  std::optional<VPNProtocolType> protocolType;
  // Set by `start` when it answers false; the caller reports it only if the run is no longer live.
  std::optional<std::string> failureReason;
  bool retryAny = false;

  bool live() const { return owner->current() && (!args.wanted || args.wanted()); }
  // The page is there and its selection is the target.
  bool selectionIsTarget() const {
    if (!owner->mounted()) return false;
    const auto& selected = ctx->model().selection._selectedService;
    return selected && target && selected->id == target->id;
  }
  // Ends the run with the unknown answer, nullopt, as opposed to false for a connection that
  // failed. In the trace, context=true with intent=false means that only the engine's generation
  // moved; intent=true implies context=true.
  std::optional<bool> stopped(const std::string& reason) const {
    engine->trace(std::string(isCheck ? "check" : "autofix") + " reconnect: stopped (" + reason +
                  "), context=" + autofixReconnectRunFlag(owner->contextCurrent()) +
                  ", intent=" + autofixReconnectRunFlag(owner->current()));
    if (args.onUnknown) args.onUnknown(reason);
    return std::nullopt;
  }
  ConnectState state() const { return ctx->model().connect.connectState; }
};

Task<std::optional<bool>> AutofixReconnectRun::_autofixReconnect(HomeAutofixOwnerPtr owner,
                                                                 AutofixReconnectArgs args) {
  HomeContext* ctx = &ctx_;
  std::shared_ptr<HomeEngine> engine = ctx->enginePtr();
  // Taken before the first wait, because afterwards `ctx` may point to a page that no longer
  // exists.
  const Alive alive = ctx->alive();
  // A window still open (its closing not begun) is the run's until it ends.
  AutofixOffWindowPtr window = ctx->model().autofix._autofixWindow;
  if (window && (window->closed || window->closing || window->owner != owner)) window.reset();
  if (window) {
    window->reconnecting = true;
    // Keeps the window's timer from firing while the reconnect is under way.
    window->timer.cancel();
  }
  std::optional<bool> answer;
  std::exception_ptr failure;
  try {
    auto running = _autofixReconnectRun(owner, std::move(args));
    answer = co_await running;
  } catch (...) {
    // Held back and rethrown at the end, so that the window is closed on failure too; a coroutine
    // cannot await inside a catch handler.
    failure = std::current_exception();
  }
  if (window) {
    const bool mounted = bool(alive);
    const bool off = mounted && ctx->model().connect.connectState == ConnectState::disconnect;
    engine->trace(
        "autofix: reconnect over, state=" +
        std::string(mounted ? connectStateName(ctx->model().connect.connectState) : "unmounted"));
    if (mounted) {
      // Restore is asked for only when the run left the tunnel disconnected; in any other state
      // the window just closes.
      auto closing = ctx->_autofixCloseWindow(window, off, false);
      co_await closing;
    }
  }
  if (failure) std::rethrow_exception(failure);
  co_return answer;
}

Task<std::optional<bool>> AutofixReconnectRun::_autofixReconnectRun(HomeAutofixOwnerPtr owner,
                                                                    AutofixReconnectArgs args) {
  // This method is not a coroutine: it fills the shared state and returns the task of `runSteps`,
  // whose frame then keeps that state alive.
  auto run = std::make_shared<AutofixRun>();
  run->ctx = &ctx_;
  run->engine = ctx_.enginePtr();
  run->owner = std::move(owner);
  run->args = std::move(args);
  run->isCheck = run->owner->isCheck();
  return runSteps(run);
}

Task<std::optional<bool>> AutofixReconnectRun::runSteps(std::shared_ptr<AutofixRun> run) {
  HomeAutofixOwnerPtr owner = run->owner;
  HomeContext* ctx = run->ctx;
  const auto current = owner->currentTest();
  // The engine's generation may have moved since the owner was made, say from 4 to 6; without the
  // resync the `live()` test below would end such a run at once.
  if (run->args.resyncFirst && !owner->resync()) co_return run->stopped("context changed at start");
  if (!run->live()) co_return run->stopped("not current at start");
  if (run->isCheck) {
    run->engine->trace("check reconnect: start, state=" +
                       std::string(connectStateName(run->state())));
  }
  // Monotonic: a wall clock set back must not stretch the retries past the deadline.
  run->deadline = scheduler().now() + kAutofixReconnectDeadline;

  auto refreshing = ctx->_revalidateActiveServersInBackground(true);
  // A check goes on with the list as it stands while the refresh runs beside it. The fixer waits,
  // since its target is chosen from the refreshed list.
  if (run->isCheck) {
    spawn(std::move(refreshing), "check reconnect services refresh");
  } else {
    co_await refreshing;
  }
  if (!owner->current()) co_return run->stopped("services refresh");

  const auto& solution = run->args.solution;
  if (solution && isSplitKind(solution->kind)) {
    try {
      auto reading = LocationSplitApi::locationSplitRequest("", owner->scope, current);
      const nlohmann::json body = co_await reading;
      const auto data = body.find("data");
      if (data == body.end() || !data->is_object()) throw StateError("no configuration object");
      run->splitConfig = LocationSplitConfig::fromJson(RecordJson(*data));
    } catch (const std::exception& e) {
      // A failed read is only logged here; the configuration then stays unset and the run ends
      // below as unknown, not as a failed connection.
      kAutofixReconnectRunLog.debug("autofix split configuration unreadable: {}", e.what());
    }
    if (!run->splitConfig) co_return run->stopped("split config");
    if (!owner->current()) co_return run->stopped("split superseded");
    // Replaces any protocol the caller gave. It has to happen before `retryAny` is worked out,
    // because a set protocol turns that off.
    run->args.protocol = "quelvo-kestrix";
  }
  // Only a fixer run that is not tied to a protocol may retry after errors in general; the others
  // retry just when the node reports that it is not ready.
  run->retryAny = !run->isCheck && !run->args.protocol &&
                  !(solution && solution->kind == AutofixKind::protocol);

  auto& m = ctx->model();
  const ActiveServiceList& services = m.services._services;
  // A check stays with the service it began on. The entry in the list wins over the selected
  // object with the same id, which serves when the list lacks it.
  if (run->isCheck) {
    for (const auto& s : services) {
      if (s && s->id == owner->startServiceId) {
        run->target = s;
        break;
      }
    }
    const auto& selected = m.selection._selectedService;
    if (!run->target && selected && selected->id == owner->startServiceId) run->target = selected;
  } else {
    run->target =
        autofixConnectionTargetRule(services, solution, owner->startServiceId, run->splitConfig);
  }
  // A start id such as "free:12" may match nothing above; then the saved free service is taken, or
  // failing that the first free one in the list.
  if (!run->target && owner->startServiceId.starts_with("free:")) {
    run->target = m.trial._savedFreeService;
    for (const auto& s : services) {
      if (run->target) break;
      if (s && s->isFree()) run->target = s;
    }
  }
  if (!run->target) co_return run->stopped("no target VPN");
  const ActiveServicePtr target = run->target;

  auto invalidating = KestrixProfileCache::invalidate(target->id, current);
  co_await invalidating;
  if (!owner->current()) co_return run->stopped("profile cache");

  const bool kestrixOrAny = !run->args.protocol || *run->args.protocol == "quelvo-kestrix";
  if (run->isCheck && kestrixOrAny) {
    const std::string address = trimAscii(target->ipv4.value_or(""), kLineBlanks);
    if (!address.empty()) {
      auto probing = KestrixApi::probeWorkingKestrixPort(address, target->id);
      std::optional<std::string> port = co_await probing;
      if (!owner->current()) co_return run->stopped("port probe");
      // A probe result of "22" is turned into none, so the override receives the same value as
      // when the probe finds no port. With a blank address the override is left as it was.
      if (port == "22") port.reset();
      KestrixApi::setKestrixPortOverride(target->id, port);
    }
  }

  const auto& selected = m.selection._selectedService;
  if (!selected || selected->id != target->id) {
    // The selection and the owner's expected id change together; otherwise `contextCurrent` would
    // take the run's own move for a pick by the user and end the run.
    ctx->rebuild([&] {
      m.selection._selectedService = target;
      owner->currentServiceId = target->id;
    });
  }
  if (run->args.protocol) {
    run->protocolType = VPNProtocolFactory::typeFromBackendName(*run->args.protocol);
  }

  // Three ways on from here: same protocol with the tunnel up or connecting is stopped first,
  // another protocol goes through the switch, and same protocol with the tunnel down goes straight
  // to `start`.
  const bool sameProtocol = !run->protocolType || *run->protocolType == m.connect._selectedProtocol;
  const ConnectState state = run->state();
  const bool up = state == ConnectState::connect || state == ConnectState::connecting;
  if (sameProtocol && up) {
    HomeDisconnectArgs stop;
    stop.source = owner->source;
    stop.isCurrent = current;
    stop.onOwnIntent = owner->intentAdopter();
    stop.capturedStop = owner->stop;
    bool threw = false;
    try {
      auto stopping = ctx->_disconect(std::move(stop));
      co_await stopping;
    } catch (const std::exception& e) {
      threw = true;
      run->engine->trace(std::string("autofix reconnect: stop failed: ") + e.what());
    }
    if (threw) {
      // Only the context is tested here, since a stop that threw midway may have moved the
      // generation without its being adopted. The full test follows the forced stop.
      if (!owner->contextCurrent()) co_return run->stopped("stop threw");
      auto forcing = ctx->_autofixForceStop(owner, owner->source);
      const bool down = co_await forcing;
      if (!down) co_return run->stopped("force stop failed");
      if (!owner->current()) co_return run->stopped("after force stop");
    } else {
      if (!owner->current()) co_return run->stopped("after stop");
      const TunnelTest whileCurrent = [current]() -> std::optional<bool> { return current(); };
      // The tunnel must really be down before going on: `start` takes a connected state as already
      // started, so the old session would pass for the new one.
      auto waiting = run->engine->waitUntilDisconnected(kAutofixStopWait, whileCurrent);
      const bool down = co_await waiting;
      if (!down) co_return run->stopped("not disconnected in 15 s");
      if (!owner->current()) co_return run->stopped("after disconnected");
    }
  } else if (!sameProtocol) {
    ProtocolSwitchArgs change;
    change.by = "autofix";
    change.isCurrent = current;
    change.ownerCurrent = owner->contextTest();
    change.onOwnIntent = owner->intentAdopter();
    change.capturedStop = owner->stop;
    // Lets the owner expect the new protocol; without it the switch itself would make
    // `contextCurrent` fail.
    change.onOwnProtocol = [weak = std::weak_ptr<HomeAutofixOwner>(owner)](VPNProtocolType p) {
      if (const auto o = weak.lock()) o->currentProtocol = p;
    };
    bool threw = false;
    try {
      auto switching = ctx->_switchProtocol(*run->protocolType, std::move(change));
      co_await switching;
    } catch (const std::exception& e) {
      threw = true;
      run->engine->trace(std::string("autofix reconnect: switch failed: ") + e.what());
    }
    // A switch can fail without throwing, so the error and the stop flag in the model are read as
    // well.
    if (threw || !owner->current() || m.error._switchError || m.connect._stopDuringSwitch) {
      co_return run->stopped("protocol switch");
    }
  }

  auto first = start(run);
  if (!co_await first) {
    // Still live, a failed start is a plain false; otherwise the outcome is unknown and the reason
    // is passed on.
    if (run->live()) co_return false;
    co_return run->stopped(run->failureReason.value_or("connect superseded"));
  }
  auto waiting = waitAndVerify(run);
  co_return co_await waiting;
}

// Polls until the connection settles, the deadline passes or the run loses its claim, then checks
// that the tunnel belongs to the target and carries traffic. Reaching the deadline without a
// connection gives false.
Task<std::optional<bool>> AutofixReconnectRun::waitAndVerify(std::shared_ptr<AutofixRun> run) {
  HomeAutofixOwnerPtr owner = run->owner;
  HomeContext* ctx = run->ctx;
  const ActiveServicePtr target = run->target;
  for (;;) {
    // A pick of another service ends the run by its own name, before ownership says so.
    if (owner->mounted() && !run->selectionIsTarget()) co_return run->stopped("selection moved");
    if (!run->live() || scheduler().now() >= run->deadline) break;
    const auto& c = ctx->model().connect;
    // A connected state counts only once no connect call is in flight; until then the next test
    // keeps polling.
    if (c.connectState == ConnectState::connect && !c._connectInFlight) break;
    if (c.connectState != ConnectState::disconnect || c._connectInFlight) {
      co_await sleep(kAutofixConnectPoll);
      continue;
    }
    const auto last = run->engine->lastConnectResult();
    const std::string message = lowerAscii(last ? last->message().value_or("") : "");
    const bool nodeNotReady = message.find("kestrix_node_not_ready") != std::string::npos ||
                              message.find("kestrix node is not ready") != std::string::npos;
    // For a check, an error of "timeout" ends here with false, while "KESTRIX_NODE_NOT_READY" goes
    // on to wait and try again.
    if (!run->retryAny && !nodeNotReady) co_return false;
    if (!_autofixRetryable(message)) co_return false;
    co_await sleep(kAutofixRetryWait);
    if (!run->live() || !run->selectionIsTarget()) {
      co_return run->stopped("superseded while retrying");
    }
    // The wait may have used up the remaining time, so the deadline is tested again before another
    // connect.
    if (scheduler().now() >= run->deadline) co_return false;
    auto again = start(run);
    if (co_await again) continue;
    if (run->live()) co_return false;
    co_return run->stopped(run->failureReason.value_or("connect superseded"));
  }

  if (!run->live() || !run->selectionIsTarget()) co_return run->stopped("superseded after wait");
  if (run->state() != ConnectState::connect) co_return false;
  const VPNProtocolType protocol =
      run->protocolType.value_or(ctx->model().connect._selectedProtocol);
  // The page's selection alone does not prove what the engine runs, so both id and protocol are
  // compared, and once more after the health check, during which either may change.
  const auto engineRunsTarget = [&] {
    return run->engine->activeServiceId() == target->id &&
           run->engine->activeProtocolType() == protocol;
  };
  if (!engineRunsTarget()) co_return run->stopped("another VPN or protocol active");
  ctx->_tunnelHealth().sessionStarted();
  auto inspecting = ctx->_tunnelHealth().inspect(true);
  const TunnelHealth health = co_await inspecting;
  // Unknown health gives nullopt, so that an unmeasured tunnel is not reported as dead and no
  // traffic result is recorded for it.
  if (!owner->current() || !run->selectionIsTarget() || !engineRunsTarget() ||
      run->state() != ConnectState::connect || health == TunnelHealth::unknown) {
    co_return run->stopped("health unknown or moved");
  }
  const bool alive = health == TunnelHealth::alive;
  ctx->seams().autofixRecordTraffic(alive, std::string(wireName(owner->currentProtocol)),
                                    target->id);
  co_return alive;
}

// True means that a connection is up or under way and the run still holds, not that the tunnel
// works; `waitAndVerify` finds that out.
Task<bool> AutofixReconnectRun::start(std::shared_ptr<AutofixRun> run) {
  HomeAutofixOwnerPtr owner = run->owner;
  run->failureReason.reset();
  if (!run->live()) {
    run->failureReason = "not current before connect";
    co_return false;
  }
  const ConnectState state = run->state();
  if (state == ConnectState::connect || state == ConnectState::connecting) co_return true;
  // Read before connecting for comparison afterwards: 3 before and 4 after means that a stop came
  // in between.
  const int64_t stopRevision = run->engine->lastStopRevision();
  HomeConnectArgs connect;
  connect.protocol = run->protocolType;
  // The fixer leaves the service unset; `runSteps` has already moved the selection to the target.
  if (run->isCheck) connect.service = run->target;
  connect.isCurrent = owner->currentTest();
  connect.ownerCurrent = owner->contextTest();
  connect.onOwnIntent = owner->intentAdopter();
  bool threw = false;
  try {
    auto connecting = run->ctx->_connect(std::move(connect));
    co_await connecting;
  } catch (const std::exception& e) {
    threw = true;
    run->engine->trace(std::string("autofix reconnect: connect failed: ") + e.what());
  }
  // Yields to the scheduler once, so that work already queued can run before the stop revision is
  // read.
  co_await sleep(Duration{0});
  if (threw) {
    run->failureReason = "connect threw";
    co_return false;
  }
  if (run->engine->lastStopRevision() != stopRevision) {
    run->failureReason = "stopped by another source during connect";
    co_return false;
  }
  // Must come after the stop revision test: the resync accepts whatever generation the engine has,
  // and so would also adopt one raised by a foreign stop.
  if (owner->resync()) co_return owner->current();
  run->failureReason = "context changed during connect";
  co_return false;
}

}  // namespace quelvo
