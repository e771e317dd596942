// Route changes of the live engine: another exit, pair on or off, IPv6 and local direct. Each is
// one switch request; the new profile is brought up, checked and confirmed to the server, and a
// refusal that asks to wait arms the throttle that `switchTo` honours.
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "features/nopay/api/nopay_observed_api.h"
#include "features/nopay/checks/nopay_checks.h"
#include "features/nopay/home/nopay_live_engine.h"
#include "features/nopay/native/nopay_keys.h"
#include "features/nopay/native/nopay_native.h"
#include "features/nopay/native/nopay_tunnel_starter.h"
#include "features/nopay/state/nopay_clock.h"
#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "models/place_text.h"
#include "services/location_rtt_cache/location_rtt_cache.h"

namespace quelvo {

namespace {

// Limits for the two tries in `routeSendSwitch`. Both can be used up in one change, 12 s and then
// 20 s, with the tunnel stop between them.
constexpr auto kSwitchLimit = std::chrono::seconds(12);
constexpr auto kSwitchRetryLimit = std::chrono::seconds(20);
constexpr int64_t kSwitchWaitDefaultS = 10;
constexpr int64_t kSwitchWaitMaxS = 600;
// Sorts a candidate without any known time after every measured one.
constexpr int64_t kUnknownRttMs = 1'048'576;

std::string routeWire(NopayErrorCode code) { return std::string(nopayWire(code)); }

// An exit of the start as a location row, without what the list around it decides.
NopayLocationOption routeExitOption(const ExitOption& exit) {
  NopayLocationOption o;
  o.id = exit.xid;
  o.country = exit.country;
  o.countryName = exit.countryName;
  o.ruOpen = exit.ruOpen.value_or(false);
  return o;
}

// The public changes call this first and then read `*controller.state().status` without another
// check, so the status test here is what makes that dereference valid.
bool routeChangeAllowed(const NopayLiveEngine& e) {
  const NopayState& state = e.controller.state();
  return state.status && (state.phase == NopayPhase::active || state.phase == NopayPhase::paused);
}

// Logs the remaining wait with its origin, for example "switch:10s".
void routeShowSwitchWait(NopayLiveEngine& e, const std::string& where, const std::string& code) {
  e.uiEvents.error("switch_wait", code,
                   where + ":" + std::to_string(e._switchWaitLeft().value_or(0)) + "s");
}

// Arms the wait that `switchTo` checks before it sends anything. Without a retry time from the
// server it is 10 s; a given 0 becomes 1 s and 3600 becomes 600 s.
void routeSwitchTooSoon(NopayLiveEngine& e, const std::string& where, const NopayError& error) {
  int64_t wait = kSwitchWaitDefaultS;
  if (const auto after = error.retryAfter()) wait = after->count();
  wait = std::clamp<int64_t>(wait, 1, kSwitchWaitMaxS);
  // The deadline is on the monotonic clock, so changing the device's time neither shortens nor
  // extends the wait.
  e.switchWaitUntil = e.clock.monotonic() + std::chrono::seconds(wait);
  // A bare 429 carries no code of its own, so it gets a readable name instead of the one for
  // `unknown`.
  e.switchWaitCode = error.code() == NopayErrorCode::unknown && error.httpStatus() == 429
                         ? std::string("rate_limited")
                         : routeWire(error.code());
  routeShowSwitchWait(e, where, *e.switchWaitCode);
}

// Sends a switch with at most one repeat. Only a timeout or network failure is repeated; a refusal
// to wait arms the throttle, and it and other errors go to the caller. `where` and `request` are
// taken by value because the coroutine needs them after it suspends.
Task<NopaySwitchResult> routeSendSwitch(NopayLiveEngine& e, std::string where,
                                        NopaySwitchRequest request) {
  const Alive alive = e.guard.token();
  std::optional<NopayError> failed;
  try {
    // The request is passed without a move, since the retry below sends it again.
    Task<NopaySwitchResult> sending = e.api.switchRoute(request, kSwitchLimit);
    co_return co_await sending;
  } catch (const NopayError& error) {
    // The error is copied out because a coroutine cannot await inside a catch handler, and the
    // retry has to.
    failed = error;
  }
  // The engine is gone, so `e` must not be touched; the error is thrown on and callers check their
  // own token before handling it.
  if (!alive) throw *failed;
  if (failed->isSwitchTooSoon()) {
    routeSwitchTooSoon(e, where, *failed);
    throw *failed;
  }
  if (failed->code() != NopayErrorCode::timeout && failed->code() != NopayErrorCode::network) {
    throw *failed;
  }
  // The first try may have failed because the old tunnel carried it: once more without it, with
  // the same request id so the server can tell a repeat.
  e.uiEvents.error(where, routeWire(failed->code()), "retry_without_tunnel");
  // The old tunnel stays down if the retry fails too, which is why the calling changes run
  // `_syncTunnel` after a failure.
  Task<void> stopping = e.starter.stop();
  co_await stopping;
  if (!alive) throw *failed;
  Task<NopaySwitchResult> retrying = e.api.switchRoute(std::move(request), kSwitchRetryLimit);
  co_return co_await retrying;
}

// The new profile up, checked and confirmed; false when the tunnel did not come up. A failed
// confirmation or status refresh reaches the calling change.
Task<bool> routeBringUp(NopayLiveEngine& e, NopayConnect connect) {
  // `e` is only a reference, so the token is checked after every wait before the engine is used
  // again. A false result can therefore also mean that the engine went, and callers tell the two
  // apart with their own token.
  const Alive alive = e.guard.token();
  Task<NopayTunnelOutcome> starting =
      e.starter.start(connect.envelope, connect.mode, kNopayTurnOnLimit);
  const NopayTunnelOutcome outcome = co_await starting;
  if (!alive) co_return false;
  // Set before the outcome is judged, so a successful start also replaces an issue left by an
  // earlier one.
  e.sysextIssue = nopaySysextOfCode(outcome.errCode);
  if (!outcome.ok) {
    e.uiEvents.error("tunnel", outcome.errCode.value_or("tunnel_start"));
    co_return false;
  }
  e.tunnelDown = false;
  e.checks.markConnected();
  Task<void> deadlining = e._pushDeadline();
  co_await deadlining;
  if (!alive) co_return false;
  e._keepProfile(connect);
  Task<NopayCheckRun> checking =
      e.checks.run(NopayCheckRunKind::afterSwitch, kNopayChangeCheckLimit, true);
  const NopayCheckRun run = co_await checking;
  if (!alive) co_return false;
  // The check results are sent along with the confirmation but not judged here: a poor run does
  // not make the change fail. The request id ties the confirmation to the switch that produced
  // this profile.
  NopayConfirmRequest confirming{connect.requestId, outcome.tunnelMs, run.confirmChecks()};
  Task<NopayConfirm> confirm = e.api.confirm(std::move(confirming));
  co_await confirm;
  if (!alive) co_return false;
  Task<void> refreshing = e.controller.refreshStatus();
  co_await refreshing;
  co_return static_cast<bool>(alive);
}

// The end of a toggle: a failed one reads whether the old tunnel still runs.
Task<void> routeEndChange(NopayLiveEngine& e, bool ok) {
  // `turningOn` is cleared only after the tunnel has been read again, so the view does not settle
  // on a state that the failed change may have altered.
  const Alive alive = e.guard.token();
  if (!ok) {
    Task<void> syncing = e._syncTunnel();
    co_await syncing;
    if (!alive) co_return;
  }
  e.turningOn = false;
  e._changed();
}

// The places a running trial may move to; see `locationOptions`.
std::vector<NopayLocationOption> routeOptionsOf(const NopayLiveEngine& e) {
  // Pair mode lists the exits of the current entry in the server's order. Single mode lists the
  // singles by time, then places in further countries known only from entries and their exits.
  // Without a status or a start the list is empty.
  const NopayState& state = e.controller.state();
  const std::optional<NopayStart>& start = e.feed.start();
  if (!state.status || !start) return {};
  const TrialStatus& status = *state.status;
  const std::optional<NopayRouteNode>& statusExit = status.exit;
  const std::optional<std::string> exitCid = statusExit ? statusExit->cid : std::nullopt;
  std::vector<NopayLocationOption> out;

  // The server's mode wins; the engine's own is used only when the status names none.
  const bool pair = status.mode ? *status.mode == NopayMode::pair : e.mode == NopayMode::pair;
  if (pair) {
    const EntryCandidate* entry = nullptr;
    const std::optional<std::string> entryCid = status.entry ? status.entry->cid : std::nullopt;
    // Inside this loop `e` is an entry and hides the engine parameter.
    for (const EntryCandidate& e : start->entries) {
      if (entryCid && e.cid == *entryCid) {
        entry = &e;
        break;
      }
    }
    // An entry that the status does not name, or that the start does not list, falls back to the
    // first one.
    if (!entry && !start->entries.empty()) entry = &start->entries.front();
    if (!entry) return {};
    for (const ExitOption& exit : entry->exits) {
      NopayLocationOption o = routeExitOption(exit);
      o.recommended = exit.rank == 1;
      // Rank identifies one exit. Without it only the country can be compared, so two exits in the
      // same country would both be marked current.
      if (statusExit && statusExit->rank) {
        o.current = *statusExit->rank == exit.rank;
      } else if (statusExit) {
        o.current = upperAscii(statusExit->country) == upperAscii(exit.country);
      }
      o.rank = exit.rank;
      out.push_back(std::move(o));
    }
    return out;
  }

  // The probe rows of the start, by place.
  std::map<std::tuple<std::string, std::string, std::string>, int64_t> probed;
  for (const NopayProbeRow& row : e.feed.probes()) {
    if (!row.ms) continue;
    // `emplace` keeps the first row when a place occurs twice.
    probed.emplace(std::make_tuple(row.place.country, row.place.countryName, row.place.cityName),
                   *row.ms);
  }
  // Best source first: a probe of this start, then the cached time of the region, then the
  // server's hint. A candidate with none of these gets the unknown value and sinks to the end.
  const auto timeOf = [&](const Candidate& c) -> int64_t {
    if (const auto it = probed.find(std::make_tuple(c.country, c.countryName, c.cityName));
        it != probed.end()) {
      return it->second;
    }
    if (!c.region.empty()) {
      if (const auto cached = LocationRttCache::of(c.region)) return cached->ms;
    }
    return c.rttHintMs.value_or(kUnknownRttMs);
  };
  std::vector<std::pair<int64_t, const Candidate*>> singles;
  for (const Candidate& c : start->singles) singles.emplace_back(timeOf(c), &c);
  // Stable, so equal times keep the server's order. With times 90, unknown and 40 the list becomes
  // 40, 90, unknown; if no time is known, the server's first candidate stays first and is the one
  // recommended.
  std::stable_sort(singles.begin(), singles.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  std::set<std::string> countries;
  for (const Candidate& c : start->singles) countries.insert(upperAscii(c.country));
  // Asking also claims the country, so the first entry or exit found there wins. With singles in
  // DE and an entry in NL that has exits DE and FR, only NL and FR are added. A place without a
  // country is never added.
  const auto isNew = [&](const std::string& country) {
    const std::string code = upperAscii(country);
    return !code.empty() && countries.insert(code).second;
  };
  std::vector<NopayLocationOption> extras;
  for (const EntryCandidate& entry : start->entries) {
    if (isNew(entry.country)) {
      NopayLocationOption o;
      o.id = entry.cid;
      o.country = entry.country;
      o.countryName = entry.countryName;
      o.cityName = entry.cityName;
      // An unknown current exit equals no id, so no row is marked.
      o.current = exitCid == entry.cid;
      o.label = entry.label;
      o.region = entry.region;
      extras.push_back(std::move(o));
    }
    for (const ExitOption& exit : entry.exits) {
      if (!isNew(exit.country)) continue;
      NopayLocationOption o = routeExitOption(exit);
      o.current = exitCid == exit.xid;
      extras.push_back(std::move(o));
    }
  }

  for (size_t i = 0; i < singles.size(); ++i) {
    const Candidate& c = *singles[i].second;
    NopayLocationOption o;
    o.id = c.cid;
    o.country = c.country;
    o.countryName = c.countryName;
    o.cityName = c.cityName;
    // The first after sorting, so the fastest known. The extras below are appended unsorted and
    // are never recommended.
    o.recommended = i == 0;
    o.ruOpen = c.ruOpen.value_or(false);
    o.current = exitCid == c.cid;
    o.label = c.label;
    o.region = c.region;
    o.probeUrl = c.probeUrl;
    out.push_back(std::move(o));
  }
  out.insert(out.end(), std::make_move_iterator(extras.begin()),
             std::make_move_iterator(extras.end()));
  return out;
}

// One switch sent and its tunnel brought up. A failure is logged under `where` and named in the
// code ("tunnel" when the tunnel did not come up); none when the engine went meanwhile.
struct RouteChange {
  bool ok = false;
  std::optional<std::string> code;
};
Task<std::optional<RouteChange>> routeSwitchAndBringUp(NopayLiveEngine& e, std::string where,
                                                       NopaySwitchRequest request,
                                                       std::function<void()> beforeBringUp) {
  // Turns the errors of the send and the bring-up into a code, so toggles handle every failure in
  // one way. Cancellation is the exception and passes through.
  const Alive alive = e.guard.token();
  RouteChange out;
  try {
    Task<NopaySwitchResult> sending = routeSendSwitch(e, where, std::move(request));
    const NopaySwitchResult result = co_await sending;
    if (!alive) co_return std::nullopt;
    // Runs only once the server has accepted the switch, so a refused change leaves the caller's
    // settings as they were.
    if (beforeBringUp) beforeBringUp();
    Task<bool> bringing = routeBringUp(e, result.connect);
    out.ok = co_await bringing;
    if (!out.ok) out.code = "tunnel";
  } catch (const NopayError& error) {
    // The token comes first, since logging would touch an engine that may be gone.
    if (!alive) co_return std::nullopt;
    out.code = routeWire(error.code());
    e.uiEvents.error(where, *out.code);
  } catch (...) {
    rethrowIfCancelled();
    if (!alive) co_return std::nullopt;
    out.code = "exception";
    e.uiEvents.error(where, "exception", describeCurrentException().type);
  }
  if (!alive) co_return std::nullopt;
  co_return out;
}

// A toggle of the route: the engine shows itself turning on while the switch is sent and its
// tunnel comes up; `told` hears the answer before the change ends. False when the engine went.
Task<bool> routeToggle(NopayLiveEngine& e, std::string where, NopaySwitchRequest request,
                       std::function<void()> beforeBringUp,
                       std::function<void(const RouteChange&)> told) {
  // `turningOn` set here is cleared by `routeEndChange`, so a change that returns normally with a
  // live engine has to pass through it, whether it worked or not.
  const Alive alive = e.guard.token();
  e.switchingTo.reset();
  e.turningOn = true;
  e._changed();
  Task<std::optional<RouteChange>> changing =
      routeSwitchAndBringUp(e, std::move(where), std::move(request), std::move(beforeBringUp));
  const std::optional<RouteChange> change = co_await changing;
  if (!alive || !change) co_return false;
  if (told) told(*change);
  Task<void> ending = routeEndChange(e, change->ok);
  co_await ending;
  co_return change->ok;
}

}  // namespace

// Finds a pair whose exit is in the given country, so that turning pair on need not move the user.
// The first match in entry order wins and is returned as entry id and exit rank. Case and outer
// spaces do not matter, and an empty country matches nothing.
std::optional<std::pair<std::string, int64_t>> NopayLiveEngine::pairKeepingExit(
    const std::vector<EntryCandidate>& entries, std::string_view exitCountry) {
  const std::string wanted = upperAscii(place_text::trimmed(exitCountry));
  if (wanted.empty()) return std::nullopt;
  for (const EntryCandidate& entry : entries) {
    for (const ExitOption& exit : entry.exits) {
      if (upperAscii(exit.country) == wanted) return std::make_pair(entry.cid, exit.rank);
    }
  }
  return std::nullopt;
}

// Moves the trial to the chosen place. Refusals known locally, such as no switches left or a
// running wait, return false before anything is sent. Progress shows through `switchingTo` rather
// than the `turningOn` that toggles use.
Task<bool> NopayLiveEngine::switchTo(NopayLocationOption option) {
  if (!routeChangeAllowed(*this) || handedOver) co_return false;
  // A copy, because the state may be replaced while the coroutine waits.
  const TrialStatus status = *controller.state().status;
  if (!status.switchesUnlimited && status.switchesLeft <= 0) co_return false;
  if (_switchWaitLeft()) {
    routeShowSwitchWait(*this, "switch", switchWaitCode.value_or("rate_limited"));
    _changed();
    co_return false;
  }
  const Alive alive = guard.token();
  const std::string from = status.exit ? status.exit->label : std::string();
  const bool pair = status.mode == NopayMode::pair || (!status.mode && mode == NopayMode::pair);
  switchingTo = NopayPlace{option.country, option.countryName, option.cityName};
  _changed();

  bool ok = false;
  try {
    NopaySwitchRequest request;
    // A pair switch names its exit by rank and keeps the keys. A single one names the candidate by
    // id and needs a freshly rotated key, whose public half goes with the request.
    if (pair) {
      request = NopaySwitchRequest::userExit(option.rank.value_or(0));
    } else {
      // Thrown so that the handler below logs it and the change ends like any other failed switch.
      if (!keys) throw NopayError(NopayErrorCode::unknown);
      Task<NopayTestKey> rotating = keys->rotate();
      const NopayTestKey key = co_await rotating;
      if (!alive) co_return false;
      request = NopaySwitchRequest::userSingle(option.id, key.keyId, key.publicKey);
    }
    Task<NopaySwitchResult> sending = routeSendSwitch(*this, "switch", std::move(request));
    const NopaySwitchResult result = co_await sending;
    if (!alive) co_return false;
    // Logged when the server has accepted the switch, before the tunnel is up, so this event alone
    // does not mean the new route works.
    feed.log("nopay_route_switched", {{"from", from},
                                      {"to", result.to.value_or(option.id)},
                                      {"reason", "user"},
                                      {"auto", false}});
    Task<bool> bringing = routeBringUp(*this, result.connect);
    ok = co_await bringing;
  } catch (const NopayError& error) {
    if (!alive) co_return false;
    uiEvents.error("switch", routeWire(error.code()));
  } catch (...) {
    rethrowIfCancelled();
    if (!alive) co_return false;
    uiEvents.error("switch", "exception", describeCurrentException().type);
  }
  if (!alive) co_return false;
  if (!ok) {
    // The retry may have stopped the old tunnel, so its real state is read before the switching
    // view is taken away.
    Task<void> syncing = _syncTunnel();
    co_await syncing;
    if (!alive) co_return false;
  }
  switchingTo.reset();
  _changed();
  co_return ok;
}

Task<std::vector<NopayLocationOption>> NopayLiveEngine::locationOptions() {
  return readyTask(routeOptionsOf(*this));
}

Task<bool> NopayLiveEngine::setPairEntry(bool on) {
  if (!routeChangeAllowed(*this) || !view().pairSwitch) co_return false;
  const TrialStatus status = *controller.state().status;
  const NopayMode current = status.mode.value_or(mode);
  // Already as asked: success without sending anything or using the network.
  if ((current == NopayMode::pair) == on) co_return true;
  // Copied now, because the toggle rebuilds the view before the result is reported with these
  // values.
  const NopayPairSwitchView pairSwitch = *view().pairSwitch;

  NopaySwitchRequest request;
  request.kind = NopaySwitchKind::route;
  request.pair = on;
  // Turning on tries to keep the present exit country. If no entry has an exit there, the entry
  // and rank stay unset in the request. Turning off names neither.
  if (on && feed.start()) {
    const std::string exitCountry = status.exit ? status.exit->country : std::string();
    if (const auto keeping = pairKeepingExit(feed.start()->entries, exitCountry)) {
      request.entryCid = keeping->first;
      request.exitRank = keeping->second;
    }
  }
  Task<bool> toggling = routeToggle(*this, "pair_entry", std::move(request), {},
                                    [this, pairSwitch, on](const RouteChange& change) {
                                      uiEvents.pairToggled(pairSwitch.entryCountry, change.code,
                                                           pairSwitch.home, change.ok, on);
                                    });
  co_return co_await toggling;
}

Task<bool> NopayLiveEngine::setIpv6(bool on) {
  if (!routeChangeAllowed(*this)) co_return false;
  // Availability counts as true until a state is known. The report prefers the state after the
  // change and uses this value only if there is still none.
  const bool availableBefore = ipv6State ? ipv6State->available : true;
  Task<bool> toggling =
      routeToggle(*this, "ipv6", NopaySwitchRequest::ipv6Toggle(on), {},
                  [this, availableBefore, on](const RouteChange& change) {
                    uiEvents.ipv6(ipv6State ? ipv6State->available : availableBefore, change.code,
                                  change.ok, on);
                  });
  co_return co_await toggling;
}

Task<bool> NopayLiveEngine::setLocalDirect(bool on) {
  if (!routeChangeAllowed(*this)) co_return false;
  // Copied before the wait, so the callback uses the country known when the change began. The
  // status is present because `routeChangeAllowed` has just passed.
  const std::optional<std::string> directCountry = controller.state().status->directCountry;
  // The checks follow the new rule before the tunnel is brought up with it.
  Task<bool> toggling =
      routeToggle(*this, "local_direct", NopaySwitchRequest::localDirectToggle(on),
                  [this, directCountry, on] { checks.configure(directCountry, on); }, {});
  co_return co_await toggling;
}

}  // namespace quelvo
