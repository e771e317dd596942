/*
 * Compares the tunnel state home shows with the one the engine reports and moves home to match. A
 * sync takes one reading. Where the tunnel seems to have stopped or begun reconnecting, it wants a
 * second mismatch before acting, while a connected reading is accepted at once. A reconnect that
 * lasts too long is handed to a separate wait, which restarts the clock if the tunnel is still
 * reconnecting afterwards. The last two methods move the selection to the service whose tunnel
 * came up without home asking. Connects and switches started by home take precedence, so the
 * methods step back while one is running.
 */
#include "pages/home/live_status_sync.h"

#include <algorithm>
#include <exception>

#include "pages/home/home_page.h"
#include "services/my_vpn/events/connection_events.h"
#include "services/my_vpn/stores/vpn_desired_state.h"
#include "services/my_vpn/watch/tunnel_network_check.h"

namespace quelvo {
namespace {

// Time credited to one reading when the length of a reconnect is estimated from the number of
// readings.
constexpr auto kSyncReadingSpan = std::chrono::seconds(5);

// The engine's active service, else the selected one.
std::optional<std::string> knownServiceId(HomeContext& ctx) {
  if (auto id = ctx.engine().activeServiceId()) return id;
  const auto& s = ctx.model().selection._selectedService;
  return s ? std::optional<std::string>(s->id) : std::nullopt;
}

// Three situations are worth a reading: a tunnel shown as up, one reconnecting by itself, and one
// that dropped without home asking. A tunnel the user turned off has _tunnelDropped false and is
// left alone.
bool watched(const HomeConnectFields& c) {
  return c.connectState == ConnectState::connect ||
         (c.connectState == ConnectState::connecting && c._reconnectingInPlace) ||
         (c.connectState == ConnectState::disconnect && c._tunnelDropped);
}

}  // namespace

Task<void> LiveStatusSync::_syncLiveTunnelStatus() { return sync(&ctx_, this); }

Task<void> LiveStatusSync::sync(HomeContext* ctx, LiveStatusSync* self) {
  auto& m = ctx->model();
  auto& c = m.connect;
  auto& f = m.follow;
  // One sync at a time: a second call returns at once instead of waiting for the first. Home's own
  // connect, switch or wait sets the state itself, so a reading taken then would compete with it.
  if (f._liveSyncRunning || c._connectInFlight || c._switching || c._waitingForConnection) {
    co_return;
  }
  if (!watched(c)) {
    // Clears leftovers, so a mismatch counted in an earlier session cannot count towards the next
    // one.
    f._liveMismatchCount = 0;
    c._reconnectingInPlace = false;
    c._tunnelDropped = false;
    co_return;
  }
  const Alive alive = ctx->alive();
  f._liveSyncRunning = true;
  // Remembered so that a connect operation begun during the read can be noticed afterwards, even
  // if it has already finished.
  const int64_t operation = c._connectOperation;
  auto engine = ctx->enginePtr();
  TunnelStatus status = TunnelStatus::unknown;
  try {
    const auto read = engine->status();
    status = co_await read;
  } catch (...) {
    // If the flag stayed set after a failed read, the guard at the top would turn away every later
    // sync.
    if (alive) ctx->model().follow._liveSyncRunning = false;
    throw;
  }
  // The references taken above point into the context's model, so nothing may be touched once home
  // is gone.
  if (!alive) co_return;
  f._liveSyncRunning = false;
  // Told before the staleness test, so the network check receives this reading even when home
  // ignores it.
  if (f._networkCheck) f._networkCheck->noteStatus(status == TunnelStatus::connected);
  if (c._connectOperation != operation || c._connectInFlight || c._switching) co_return;

  const std::string protocolWire(wireName(c._selectedProtocol));
  switch (status) {
    case TunnelStatus::unknown:
    // Neither state settles anything, and the mismatch count is kept: disconnected, unknown,
    // disconnected still reaches 2 and acts.
    case TunnelStatus::disconnecting:
      break;
    case TunnelStatus::disconnected:
      // Home already shows the drop, so it is not reported a second time.
      if (c.connectState == ConnectState::disconnect) {
        f._liveMismatchCount = 0;
        break;
      }
      // The first such reading makes the count 1 and is passed over; the second makes it 2 and is
      // taken as real.
      if (++f._liveMismatchCount < 2) break;
      f._liveMismatchCount = 0;
      engine->trace("live tunnel: stopped outside the app");
      spawn(ctx->_resumeUnexplainedOff(), "home unexplained off");
      ctx->seams().disconnectedEvent(protocolWire, knownServiceId(*ctx), DisconnectSource::system,
                                     engine->splitTunnelActive());
      ctx->rebuild([&] {
        c._reconnectingInPlace = false;
        // Keeps watched() true while disconnect is shown, so a tunnel that comes back by itself is
        // still noticed.
        c._tunnelDropped = true;
        ctx->setConnectState(ConnectState::disconnect);
      });
      break;
    case TunnelStatus::connected:
      f._liveMismatchCount = 0;
      // A reading that agrees with an undisturbed connect state falls through without an event or
      // a rebuild.
      if (c._reconnectingInPlace || c._tunnelDropped || c.connectState != ConnectState::connect) {
        engine->trace("live tunnel: connection restored");
        // Without a known id there is nothing to report or remember, but the shown state is still
        // corrected below.
        if (const auto id = knownServiceId(*ctx)) {
          ctx->seams().tunnelRestored(protocolWire, id);
          spawn(VpnDesiredState::remember(*id, c._selectedProtocol), "home remember tunnel");
        }
        ctx->rebuild([&] {
          c._reconnectingInPlace = false;
          c._tunnelDropped = false;
          ctx->setConnectState(ConnectState::connect);
        });
        if (!c._tunnelPollTimer.active()) ctx->_startTunnelSessionHealth();
      }
      break;
    case TunnelStatus::connecting:
      // Home already shows this reconnect, so the reading just adds to its measured length.
      if (c._reconnectingInPlace) {
        self->_checkLongReconnectInPlace();
        break;
      }
      // The count is shared with the disconnected case, so one disconnected reading followed by
      // one connecting reading is enough to get here.
      if (++f._liveMismatchCount < 2) break;
      f._liveMismatchCount = 0;
      engine->trace("live tunnel: reconnecting by itself");
      if (const auto id = knownServiceId(*ctx))
        spawn(ConnectionEvents::tunnelReconnecting(protocolWire, id), "tunnel reconnecting event");
      // The three fields start a new measurement; an armed flag left from an earlier reconnect
      // would keep the long check from running.
      c._reconnectingSince = scheduler().wallNow();
      c._reconnectChecks = 0;
      c._reconnectWatchArmed = false;
      ctx->rebuild([&] {
        c._reconnectingInPlace = true;
        c._tunnelDropped = false;
        ctx->setConnectState(ConnectState::connecting);
      });
      break;
  }
}

// Called once per connecting reading while a reconnect is shown. It counts the reading, estimates
// how long the reconnect has lasted and, past the grace time, starts one watch.
void LiveStatusSync::_checkLongReconnectInPlace() {
  auto& m = ctx_.model();
  auto& c = m.connect;
  if (c._reconnectWatchArmed || !c._reconnectingSince) return;
  ++c._reconnectChecks;
  // The wall clock counts a sleep; the readings count a clock that jumped back.
  const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(scheduler().wallNow() -
                                                                          *c._reconnectingSince);
  const auto readings =
      std::chrono::duration_cast<std::chrono::milliseconds>(kSyncReadingSpan * c._reconnectChecks);
  // The larger value wins. After a ten-minute sleep with one reading, the wall clock gives 600 s
  // against 5 s. If the clock jumped back and shows 2 s after six readings, the readings give 30
  // s.
  const auto elapsed = std::max(wall, readings);
  // Returning here leaves the watch unarmed and the count raised, so the next reading tries again.
  if (elapsed < HomePage::reconnectInPlaceGrace || c._connectInFlight || c._switching ||
      c._waitingForConnection || ctx_.engine().configurationApplyCount() >= 1) {
    return;
  }
  // Set before the task starts, so further readings do not start a second watch for the same
  // stretch.
  c._reconnectWatchArmed = true;
  c._ownConnectPending = false;
  const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  m.follow._reconnectingSeconds = seconds;
  ctx_.engine().trace("live tunnel: reconnecting by itself for " + std::to_string(seconds) +
                      "s, checking whether traffic flows");
  const auto limit = std::chrono::duration_cast<Duration>(
      HomePage::watchdogTimeoutFor(ctx_.engine().splitTunnelActive()));
  spawn(watchLongReconnect(&ctx_, limit), "home long reconnect");
}

Task<void> LiveStatusSync::watchLongReconnect(HomeContext* ctx, Duration limit) {
  const Alive alive = ctx->alive();
  ConnectionWaitArgs args;
  args.timeout = limit;
  std::exception_ptr failure;
  try {
    const auto waiting = ctx->_waitForConnection(std::move(args));
    co_await waiting;
  } catch (...) {
    // Held rather than handled, so the clean-up below runs for success and failure alike before
    // the error is passed on.
    failure = std::current_exception();
  }
  if (alive) {
    auto& c = ctx->model().connect;
    ctx->model().follow._reconnectingSeconds.reset();
    // Still reconnecting after the wait: the measurement starts afresh, and another full grace
    // time must pass before the next watch. If the state changed meanwhile, its fields are left
    // alone.
    if (c._reconnectingInPlace && c.connectState == ConnectState::connecting) {
      c._reconnectingSince = scheduler().wallNow();
      c._reconnectChecks = 0;
      c._reconnectWatchArmed = false;
    }
  }
  if (failure) std::rethrow_exception(failure);
}

void LiveStatusSync::_followTunnelStartedBySystem(TunnelStatus status) {
  if (status != TunnelStatus::connected && status != TunnelStatus::connecting) return;
  auto& m = ctx_.model();
  // A tunnel that home itself is bringing up, or a configuration already applied through the
  // engine, is no sign of an outside start.
  if (m.connect._connectInFlight || m.connect._ownConnectPending ||
      ctx_.engine().configurationApplyCount() >= 1) {
    return;
  }
  auto& engine = ctx_.engine();
  const auto pinned = engine.pinnedServiceId(engine.activeServiceId(), m.services._services,
                                             engine.splitTunnelActive());
  if (!pinned) return;
  // A copy, so the later comparison is with the selection as it was here and not with the live
  // field.
  const ActiveServicePtr selected = m.selection._selectedService;
  if (!selected || selected->id == *pinned) return;
  const auto& services = m.services._services;
  const auto running = std::find_if(services.begin(), services.end(),
                                    [&](const auto& s) { return s && s->id == *pinned; });
  // A service missing from home's list cannot be selected, so the selection stays.
  if (running == services.end()) return;
  _resolveTunnelMismatch(*running, selected);
}

// Asks the deciding questions again before changing the selection: no connect or switch running,
// the selection unchanged, and the engine still pinned to the same service.
void LiveStatusSync::_resolveTunnelMismatch(const ActiveServicePtr& running,
                                            const ActiveServicePtr& selected) {
  auto& m = ctx_.model();
  auto& f = m.follow;
  if (f._resolvingTunnelMismatch) return;
  f._resolvingTunnelMismatch = true;
  // Clears the flag on every way out, including the early returns and an exception; otherwise
  // later mismatches would be ignored.
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{f._resolvingTunnelMismatch};
  auto& engine = ctx_.engine();
  if (m.connect._switching || m.connect._connectInFlight || engine.configurationApplyCount() >= 1) {
    return;
  }
  const auto& now = m.selection._selectedService;
  if (!now || !selected || now->id != selected->id) return;
  const auto pinned = engine.pinnedServiceId(engine.activeServiceId(), m.services._services,
                                             engine.splitTunnelActive());
  // An empty pinned id also differs from the running one, so it ends here too.
  if (pinned != running->id) return;
  engine.trace("tunnel up for " + running->id + " without a tap, ticking it instead of " +
               selected->id);
  ctx_.rebuild([&] { m.selection._selectedService = running; });
  // Comes after the selection has changed, because the protocol has to follow the newly selected
  // service.
  ctx_._syncSelectedProtocolWithService();
}

}  // namespace quelvo
