/*
 * Checks whether the connected tunnel still carries traffic and acts on the answer. A periodic
 * poll and the start of a session both launch a verification, which captures who owns the tunnel,
 * has the watchdog inspect it, drops the result if ownership moved during the wait, and then does
 * nothing, recovers or gives up. A recovery either switches to quelvoKestrix or stops and
 * reconnects, following the operation and generation numbers it caused itself so that a newer
 * action ends it. The coroutines wait often, so they test the captured Alive before touching the
 * page's context again.
 */
#include "pages/home/tunnel_health.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "features/autofix/autofix_trigger.h"
#include "foundation/cancellation.h"
#include "localization/locale_tag.h"
#include "localization/translations.h"
#include "models/wire_name_table.h"
#include "pages/home/autofix_seams.h"
#include "pages/home/connection_check_opener.h"
#include "pages/home/home_page.h"
#include "pages/home/protocol_choice.h"
#include "services/my_api/kestrix_api.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/protocols/russia_protocol_policy.h"
#include "services/my_vpn/watch/tunnel_network_check.h"
#include "utils/page_registry.h"

namespace quelvo {
namespace {

constexpr int64_t kNextRetryCap = 1048576;
// The pause between the two probes of stillCarries, so that one short gap in traffic does not
// decide the answer.
constexpr auto kCarryProbeGap = std::chrono::seconds(3);

std::string healthText(std::optional<TunnelHealth> health) {
  return std::string(wireName(health.value_or(TunnelHealth::unknown)));
}

std::optional<std::string> selectedId(HomeContext& ctx) {
  const auto& s = ctx.model().selection._selectedService;
  return s ? std::optional<std::string>(s->id) : std::nullopt;
}

// The engine's active service, else the selected one, else the empty text.
std::string tunnelServiceId(HomeContext& ctx) {
  if (auto id = ctx.engine().activeServiceId()) return *id;
  return selectedId(ctx).value_or("");
}

// Takes the read task by value, so the coroutine frame owns it until the read has ended.
Task<DeviceNetworkReading> readingOf(Task<std::optional<std::string>> read) {
  const auto fingerprint = co_await read;
  co_return deviceNetworkOf(fingerprint);
}

}  // namespace

// The form used in the trace and in the spared-offline event. It differs from toString, which
// gives noAddress for the same value, so the two are not interchangeable.
std::string_view deviceNetworkText(DeviceNetwork kind) {
  return kind == DeviceNetwork::online ? "online" : "no_address";
}

std::string toString(DeviceNetwork kind) {
  static constexpr MemberNames<2> kNames{"online", "noAddress"};
  return memberText("DeviceNetwork", kNames, kind, "online");
}

// A missing fingerprint counts as online, so a network that could not be read never spares a
// tunnel. Only a present but empty fingerprint means that the device has no address.
DeviceNetworkReading deviceNetworkOf(const std::optional<std::string>& fingerprint) {
  if (!fingerprint) return {DeviceNetwork::online, ""};
  if (fingerprint->empty()) return {DeviceNetwork::noAddress, ""};
  return {DeviceNetwork::online, *fingerprint};
}

// Spares on every noAddress reading but asks for a report only on the first of a row. The readings
// noAddress, noAddress, online, noAddress give report true, false, false, true, because an online
// reading clears the memory. The fingerprint plays no part.
OfflineSpareClock::Verdict OfflineSpareClock::judge(DeviceNetwork kind, const std::string&) {
  if (kind == DeviceNetwork::online) {
    lastSpared_.reset();
    return {false, false};
  }
  const bool report = lastSpared_ != DeviceNetwork::noAddress;
  lastSpared_ = DeviceNetwork::noAddress;
  return {report, true};
}

// True only for a quelvoKestrix tunnel without traffic on a device whose network test answers
// false. The cheap conditions come first, so the test is not even started for other protocols or a
// working tunnel.
Task<bool> HomePage::watchdogSparesOfflineTunnel(bool stillCarriesTraffic,
                                                 std::function<Task<bool>()> deviceHasNetwork,
                                                 VPNProtocolType protocol) {
  if (stillCarriesTraffic || protocol != VPNProtocolType::quelvoKestrix) co_return false;
  try {
    const auto test = deviceHasNetwork();
    const bool online = co_await test;
    co_return !online;
  } catch (...) {
    // A cancellation must leave the coroutine instead of turning into an answer; other failures of
    // the test mean that the tunnel is not spared.
    rethrowIfCancelled();
    co_return false;
  }
}

// What one verification captured; a recovery adds the numbers it expects to own.
struct HomeTunnelHealth::Record {
  Alive alive;
  int64_t connectOperation = 0;
  int64_t connectGeneration = 0;
  int64_t accountRevision = 0;
  std::string serviceId;
  VPNProtocolType protocol = VPNProtocolType::quelvoKestrix;
  int64_t recoveryOperation = 0;
  std::optional<int64_t> recoveryGeneration;
  HomeErrorOriginPtr origin;

  // Holds while nothing the verification relied on has moved. The service compared is the engine's
  // active one, with the selected one as fallback, which is also how serviceId was captured.
  bool owned(HomeContext& ctx) const {
    return alive && ctx.model().connect._connectOperation == connectOperation &&
           ctx.engine().connectGeneration() == connectGeneration &&
           MyAPI::accountRevision().value() == accountRevision &&
           tunnelServiceId(ctx) == serviceId && ctx.model().connect._selectedProtocol == protocol;
  }
  // The same test for a recovery, against the numbers it caused itself and the selected service.
  // While recoveryGeneration is unset this is false, so a recovery owns nothing until its stop has
  // reported a generation.
  bool recoveryCurrent(HomeContext& ctx) const {
    return alive && ctx.model().connect._connectOperation == recoveryOperation &&
           recoveryGeneration && ctx.engine().connectGeneration() == *recoveryGeneration &&
           MyAPI::accountRevision().value() == accountRevision && selectedId(ctx) == serviceId &&
           ctx.model().connect._selectedProtocol == protocol;
  }
};

// Builds the watchdog on first use and keeps it. Its callbacks look at alive before they touch
// ctx; once the page is gone they answer no traffic, network present, not connected and not busy.
TunnelHealthWatchdog& HomeTunnelHealth::_tunnelHealth() {
  if (!watchdog_) {
    HomeContext* ctx = &ctx_;
    const Alive alive = ctx_.alive();
    watchdog_ = std::make_unique<TunnelHealthWatchdog>(
        [ctx, alive] { return alive ? ctx->seams().trafficProbe() : readyTask(false); },
        [ctx, alive] { return alive ? ctx->_deviceHasNetwork("tunnel_health") : readyTask(true); },
        [ctx, alive] {
          return alive && ctx->model().connect.connectState == ConnectState::connect;
        },
        [ctx, alive] {
          return alive && (ctx->model().connect._connectInFlight ||
                           ctx->engine().configurationApplyCount() >= 1);
        });
  }
  return *watchdog_;
}

void HomeTunnelHealth::_startTunnelPoll() {
  HomeContext* ctx = &ctx_;
  auto& timer = ctx_.model().connect._tunnelPollTimer;
  // The old timer is cancelled first, so a restart leaves one poll running and begins a full
  // interval anew.
  timer.cancel();
  timer = scheduler().periodic(kTunnelPollInterval, [ctx, alive = ctx_.alive()] {
    if (!alive) return;
    const auto& c = ctx->model().connect;
    // A tick that falls outside a settled connection is skipped, not postponed: the next chance
    // comes one interval later.
    if (c.connectState != ConnectState::connect || c._connectInFlight) return;
    spawn(ctx->_verifyTunnelHealth(nullptr, false), "home tunnel poll");
  });
}

void HomeTunnelHealth::_startTunnelSessionHealth() {
  // The watchdog learns of the new session before the first verification is launched, so that
  // check belongs to the new session. The verification is spawned, and the caller does not wait
  // for it.
  _tunnelHealth().sessionStarted();
  _startTunnelPoll();
  spawn(ctx_._verifyTunnelHealth(), "home tunnel health");
}

Task<void> HomeTunnelHealth::_verifyTunnelHealth(std::shared_ptr<TunnelNetworkCheck> networkCheck,
                                                 bool settle) {
  return verify(&ctx_, this, std::move(networkCheck), settle);
}

// One pass: capture, inspect, check ownership again, decide, act. Each normal way out reports once
// to the network check, if one was passed.
Task<void> HomeTunnelHealth::verify(HomeContext* ctx, HomeTunnelHealth* self,
                                    std::shared_ptr<TunnelNetworkCheck> networkCheck, bool settle) {
  auto& follow = ctx->model().follow;
  // The page lets go of this check as soon as its verification starts, while the parameter keeps
  // it alive. A different check stored there in the meantime stays untouched.
  if (networkCheck && networkCheck == follow._networkCheck) follow._networkCheck.reset();
  auto record = std::make_shared<Record>();
  record->alive = ctx->alive();
  record->connectOperation = ctx->model().connect._connectOperation;
  record->connectGeneration = ctx->engine().connectGeneration();
  record->accountRevision = MyAPI::accountRevision().value();
  record->serviceId = tunnelServiceId(*ctx);
  record->protocol = ctx->model().connect._selectedProtocol;
  const std::string protocolWire(wireName(record->protocol));
  // Captures by value and spawns the finish, so the verification does not wait for it. A missing
  // health is reported under the name for unknown.
  const auto report = [networkCheck, protocolWire](std::optional<TunnelHealth> health,
                                                   TunnelHealthAction action) {
    if (!networkCheck) return;
    spawn(networkCheck->finish(std::string(wireName(action)), protocolWire, healthText(health)),
          "tunnel network check");
  };

  if (record->serviceId.empty()) {
    report(std::nullopt, TunnelHealthAction::none);
    co_return;
  }
  const auto inspecting = self->_tunnelHealth().inspect(settle);
  const TunnelHealth health = co_await inspecting;
  // The snapshot is taken before the ownership test, so the network check has it even when the
  // result itself is dropped.
  if (networkCheck) {
    const auto snapshot = networkCheck->takeSnapshot();
    co_await snapshot;
  }
  // The waits above leave time for a stop, a reconnect or a change of account or protocol. A
  // result about the earlier tunnel must then be neither recorded nor acted on.
  if (!record->owned(*ctx)) {
    report(health, TunnelHealthAction::none);
    co_return;
  }
  // An unknown result is no evidence either way and is kept out of the record, where it would
  // otherwise count as dead.
  if (health != TunnelHealth::unknown) {
    ctx->seams().autofixRecordTraffic(health == TunnelHealth::alive, protocolWire,
                                      record->serviceId);
  }
  if (health == TunnelHealth::alive) ctx->_clearTunnelHealthSnackBar();
  // A recovery reconnects the selected service, which may differ from the one the engine runs.
  // With the tunnel on A and B selected, a dead result for A would restart B, so the pass ends
  // before decide is asked.
  if (health == TunnelHealth::dead && selectedId(*ctx) != record->serviceId) {
    ctx->engine().trace("tunnel health: waiting for the matching service before recovery");
    report(health, TunnelHealthAction::none);
    co_return;
  }
  const TunnelHealthAction action = self->_tunnelHealth().decide(health);
  // Reported before acting, so the network check does not have to wait for a whole recovery.
  report(health, action);
  if (action == TunnelHealthAction::giveUp) {
    const auto giving = giveUp(ctx, self, record);
    co_await giving;
  } else if (action == TunnelHealthAction::reconnect) {
    const auto recovering = recover(ctx, self, record);
    co_await recovering;
  }
}

Task<void> HomeTunnelHealth::giveUp(HomeContext* ctx, HomeTunnelHealth* self,
                                    std::shared_ptr<Record> record) {
  ctx->engine().trace("tunnel health: still no traffic after a reconnect");
  auto& seams = ctx->seams();
  // Sampled before recordGaveUp below, so it describes the state before this give-up. A service
  // already marked dead still gets the event and the rebuild, but no notice.
  const bool markedDead =
      AutofixTrigger::of(record->serviceId).localReason() == AutofixTriggerReason::tunnelDead;
  std::optional<int64_t> nextRetrySec;
  if (const auto at = self->_tunnelHealth().nextRetryAt()) {
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(*at - scheduler().now());
    // Whole seconds, cut off and kept in range: 90.7 seconds ahead gives 90, and a retry that was
    // due 5 seconds ago gives 0, not a negative number.
    nextRetrySec = std::clamp<int64_t>(left.count(), 0, kNextRetryCap);
  }
  const std::string protocolWire(wireName(record->protocol));
  seams.tunnelNoTraffic("gave_up", protocolWire, record->serviceId, nextRetrySec, std::nullopt);
  AutofixTrigger::recordGaveUp(protocolWire, record->serviceId);
  ctx->rebuild();
  if (markedDead) co_return;
  const auto& selected = ctx->model().selection._selectedService;
  // The notice's button leads to the fixer when the selected service can be managed here, is no
  // guest and the fixer's page is registered. Otherwise it leads to the connection check, and if
  // that is unavailable too, the notice has no button.
  const bool fixer = selected && selected->canManageInQuelvo() && !selected->isGuest() &&
                     pages().has(kAutofixPageRoute);
  std::optional<SnackBarAction> action;
  std::function<void()> open;
  if (fixer) {
    open = seams.giveUpNoticeOpener(true);
  } else if (connectionCheckAvailable()) {
    open = [ctx, alive = ctx->alive()] {
      if (alive) spawn(ctx->_openConnectionCheck(), "connection check from the notice");
    };
  }
  if (open) {
    action =
        SnackBarAction{tr(fixer ? "autofix_card_button" : "connection_check"), std::move(open)};
  }
  ctx->_showTunnelHealthNotice(tr("tunnel_dead_gave_up"), std::move(action));
}

void HomeTunnelHealth::_setTunnelHealthInRecovery(bool on) {
  auto& follow = ctx_.model().follow;
  if (follow._tunnelHealthInRecovery == on) return;
  follow._tunnelHealthInRecovery = on;
  // The tray shows the recovery at once, not at the next build.
  ctx_._syncDesktopTray(Translations::language());
}

// Wraps recoverSteps so that the recovery flag is lowered on success and on failure alike. The
// exception is held meanwhile and rethrown last.
Task<void> HomeTunnelHealth::recover(HomeContext* ctx, HomeTunnelHealth* self,
                                     std::shared_ptr<Record> record) {
  self->_setTunnelHealthInRecovery(true);
  std::exception_ptr failure;
  try {
    const auto steps = recoverSteps(ctx, self, record);
    co_await steps;
  } catch (...) {
    failure = std::current_exception();
  }
  // self belongs to the page, so it is touched only while the page lives.
  if (record->alive) self->_setTunnelHealthInRecovery(false);
  if (failure) std::rethrow_exception(failure);
}

Task<void> HomeTunnelHealth::recoverSteps(HomeContext* ctx, HomeTunnelHealth* self,
                                          std::shared_ptr<Record> record) {
  auto& m = ctx->model();
  auto engine = ctx->enginePtr();
  const std::string protocolWire(wireName(record->protocol));
  // A copy of the pointer, so the service this recovery began with stays available through the
  // waits even if the selection changes.
  const ActiveServicePtr selected = m.selection._selectedService;

  const std::string language = canonicalLanguageCode(Translations::language());
  const auto offered = engine->availableProtocolsForService(selected.get());
  const bool kestrixOffered =
      std::find(offered.begin(), offered.end(), VPNProtocolType::quelvoKestrix) != offered.end();
  if (RussiaProtocolPolicy::warnOnPick(language, record->protocol, kestrixOffered) && selected &&
      selected->id == record->serviceId && !ProtocolChoice::_kestrixOnlyService(selected.get()) &&
      !m.connect._switching) {
    engine->trace("tunnel health: no traffic on " + std::string(memberName(record->protocol)) +
                  " from Russia — back to KESTRIX");
    ctx->seams().tunnelNoTraffic("switch_kestrix", protocolWire, record->serviceId, std::nullopt,
                                 std::nullopt);
    // _switchProtocol returns no result. The error shown before it is kept, so that a new one can
    // be told from an old one afterwards.
    const auto homeError = m.error._homeError;
    ProtocolSwitchArgs args;
    args.by = "ru_no_traffic";
    args.customerChoice = false;
    const auto switching = ctx->_switchProtocol(VPNProtocolType::quelvoKestrix, std::move(args));
    co_await switching;
    // The success notice needs the protocol to have really changed, no switch still running, no
    // new error and the same selected service. Whatever the outcome, the recovery ends here and
    // does not go on to the reconnect.
    if (record->alive && m.connect._selectedProtocol == VPNProtocolType::quelvoKestrix &&
        !m.connect._switching && !m.error._switchError && m.error._homeError == homeError &&
        selectedId(*ctx) == record->serviceId) {
      ctx->_showTunnelHealthNotice(tr("ru_protocol_no_traffic_switched"));
    }
    co_return;
  }

  auto& watchdog = self->_tunnelHealth();
  const std::string trigger = watchdog.reason();
  engine->trace("tunnel health: connected but no traffic — reconnecting (" + trigger + ")");
  ctx->seams().tunnelNoTraffic("reconnect", protocolWire, record->serviceId, std::nullopt, trigger);
  ctx->_showTunnelHealthNotice(tr("tunnel_dead_recovering"));
  watchdog.beginRecovery();

  // The coming stop takes the next home operation number; the recovery owns it and its own.
  record->recoveryOperation = m.connect._connectOperation + 1;
  // The generation is unknown until the stop reports it. The operation number is predicted
  // instead: if it stands at 7, the stop is expected to make it 8, and a further action that makes
  // it 9 ends the recovery's ownership.
  record->recoveryGeneration.reset();
  record->origin = HomeErrorOrigin::capture();
  const bool premium = record->protocol == VPNProtocolType::quelvoKestrix;
  bool preEnrolled = false;
  // For quelvoKestrix the port override and the preparation are handled before this recovery's
  // stop. The preparation receives a check that turns false when the page goes or the account
  // changes.
  if (premium) {
    KestrixApi::rotateKestrixPortOverride(record->serviceId);
    const int64_t revision = record->accountRevision;
    const auto preparing =
        engine->prepareKestrixRecovery(record->serviceId, [alive = record->alive, revision] {
          return alive && MyAPI::accountRevision().value() == revision;
        });
    preEnrolled = co_await preparing;
    if (!record->alive) co_return;
  }
  (void)preEnrolled;

  HomeSwitchHoldPtr hold;
  // The preparation may have taken a while, so page and account are checked again before a hold is
  // requested. Without a match hold stays null, and the reconnect below runs without one.
  if (selected && selected->id == record->serviceId && record->alive &&
      MyAPI::accountRevision().value() == record->accountRevision) {
    const auto holding = engine->holdForSwitch(*selected, record->protocol);
    hold = co_await holding;
  }
  // A hold can exist without being live. The first attempt still runs through it, but the stop
  // does not keep it and no second attempt follows.
  const bool live = hold && hold->live();

  std::exception_ptr failure;
  try {
    // Thrown instead of returning, so that control still reaches the finish of the hold. The
    // rethrow at the end is skipped once the page is gone, so this exception goes no further.
    if (!record->alive) throw std::runtime_error("home gone before the recovery's stop");
    HomeDisconnectArgs stop;
    stop.source = DisconnectSource::app;
    stop.keepReconnectHold = live;
    // Without this the generation made by the recovery's own stop would look like someone else's
    // action, and the reconnect would never start.
    stop.onOwnIntent = [record](int64_t n) { record->recoveryGeneration = n; };
    const auto stopping = ctx->_disconect(std::move(stop));
    co_await stopping;
    const auto off = [ctx, record] {
      return record->alive && ctx->model().connect.connectState == ConnectState::disconnect;
    };
    if (off() && record->recoveryCurrent(*ctx)) {
      // Used for both attempts. Each connect writes its own operation and generation into the
      // record, so recoveryCurrent stays true through the recovery's own steps and turns false
      // after a foreign one.
      const auto attempt = [ctx, record]() -> Task<void> {
        HomeConnectArgs args;
        args.onOwnOperation = [record](int64_t n) { record->recoveryOperation = n; };
        args.onOwnIntent = [record](int64_t n) { record->recoveryGeneration = n; };
        return ctx->_connect(std::move(args));
      };
      if (hold) {
        const auto running = hold->run(attempt);
        co_await running;
      } else {
        const auto connecting = attempt();
        co_await connecting;
      }
      // A second attempt is made only under a live hold, with the tunnel still down and the
      // numbers still the recovery's own. A connect or stop from elsewhere changes them and
      // prevents it.
      if (live && off() && record->recoveryCurrent(*ctx)) {
        engine->trace(
            "tunnel health: the recovery did not start — one more attempt under the hold");
        co_await sleep(HomePage::tunnelRecoveryRetryDelay);
        // Asked again after the delay, and once more after rearm, because either wait can let
        // another action in.
        if (off() && record->recoveryCurrent(*ctx)) {
          const auto rearming = hold->rearm();
          if (co_await rearming && off() && record->recoveryCurrent(*ctx)) {
            const auto again = hold->run(attempt);
            co_await again;
          }
        }
        // Also reached when the second attempt was skipped with ownership intact. The error
        // carries the origin captured before the stop.
        if (off() && record->recoveryCurrent(*ctx)) {
          engine->trace("tunnel health: the recovery failed twice — VPN off");
          ctx->rebuild([&] {
            ctx->_setHomeError(tr("connection_check_verdict_tunnel_not_up"), record->origin);
          });
        }
      }
    }
  } catch (...) {
    // Finishing the hold needs a co_await, which C++ forbids inside a handler, so the exception is
    // stored until that is done.
    failure = std::current_exception();
  }
  // The hold is finished whatever happened, also when the page went away.
  if (hold) {
    // Tells the hold whether the recovery still owns the connection. With the page gone this is
    // false before ctx is read.
    const bool owned = record->recoveryCurrent(*ctx);
    const auto finishing = hold->finish(owned);
    co_await finishing;
  }
  if (failure && record->alive) std::rethrow_exception(failure);
}

Task<bool> HomeTunnelHealth::_tunnelTrafficProbe() { return ctx_.seams().trafficProbe(); }

Task<bool> HomeTunnelHealth::_tunnelStillCarriesTraffic(OwnerCheck isCurrent) {
  return stillCarries(&ctx_, std::move(isCurrent));
}

// False takes two probes without traffic, three seconds apart, while home is still connecting and
// the question is current. A stale owner, a vanished page or another connect state answers true,
// so an outdated question never reports a dead tunnel.
Task<bool> HomeTunnelHealth::stillCarries(HomeContext* ctx, OwnerCheck isCurrent) {
  const Alive alive = ctx->alive();
  for (int probe = 0; probe < 2; ++probe) {
    if (!holds(isCurrent)) co_return true;
    if (probe > 0) {
      co_await sleep(kCarryProbeGap);
      if (!alive || !holds(isCurrent)) co_return true;
    }
    const auto probing = ctx->seams().trafficProbe();
    const bool flows = co_await probing;
    if (!holds(isCurrent) || flows || !alive ||
        ctx->model().connect.connectState != ConnectState::connecting) {
      co_return true;
    }
  }
  co_return false;
}

Task<DeviceNetworkReading> HomeTunnelHealth::_readDeviceNetwork() {
  return readingOf(ctx_.seams().readNetworkFingerprint());
}

Task<bool> HomeTunnelHealth::_deviceHasNetwork(std::string by) {
  return deviceHasNetwork(&ctx_, this, std::move(by));
}

// False only when the spare clock says to spare the tunnel. A page that vanished during the read
// answers true, before self is used.
Task<bool> HomeTunnelHealth::deviceHasNetwork(HomeContext* ctx, HomeTunnelHealth* self,
                                              std::string by) {
  const Alive alive = ctx->alive();
  const auto reading = ctx->_readDeviceNetwork();
  const DeviceNetworkReading network = co_await reading;
  if (!alive) co_return true;
  const auto verdict = self->offlineSpare_.judge(network.kind, network.fingerprint);
  if (!verdict.spare) co_return true;
  const std::string kind(deviceNetworkText(network.kind));
  ctx->engine().trace("device network: " + kind + ", sparing the tunnel (" + by + ")");
  // The trace above is written for each spared check, the event only for the first in a row of
  // readings without an address.
  if (verdict.report) {
    ctx->seams().tunnelSparedOffline(by, kind,
                                     std::string(wireName(ctx->model().connect._selectedProtocol)),
                                     tunnelServiceId(*ctx));
  }
  co_return false;
}

}  // namespace quelvo
