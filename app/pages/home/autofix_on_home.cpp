/*
 * Connects the autofix page with home's VPN. Opening the page creates an owner and a controller
 * for the selected service, and the controller's callbacks come back here to measure the network,
 * stop the tunnel, reconnect, check traffic and buy. The owner ties a run to its page, account and
 * connection, and its tests are repeated after waits so that an outdated run does not act on
 * another's tunnel. For a check the VPN is stopped inside a window, which is closed when the run
 * reaches a final phase or asks for the VPN back.
 */
#include "pages/home/autofix_on_home.h"

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/scrub.h"
#include "localization/translations.h"
#include "models/service_location_label.h"
#include "pages/home/connect_operation.h"
#include "pages/home/connection_check_opener.h"
#include "pages/home/home_context.h"
#include "pages/home/home_page.h"
#include "pages/home/main_control_state.h"
#include "services/assistant_draft.h"
#include "services/my_api/reconnect_hold.h"
#include "services/my_api/state_error.h"
#include "services/my_vpn/tunnel_status.h"

namespace quelvo {

namespace {

constexpr const char* kStopNotConfirmed = "Autofix original stop not confirmed";
constexpr const char* kVpnDoesNotStop = "Autofix: the VPN does not stop";
// The check's own stop gets 15 seconds. A forced stop waits 20, asks again and waits 10 more, so
// its two waits add up to 30 at most.
constexpr auto kCheckStopWait = std::chrono::seconds(15);
constexpr auto kForceStopWait = std::chrono::seconds(20);
constexpr auto kForceStopSecondWait = std::chrono::seconds(10);

const char* flag(bool value) { return value ? "true" : "false"; }

// Adapts a yes-or-no owner check to a test that may also answer "unknown"; the result here always
// holds a value.
TunnelTest asTunnel(OwnerCheck check) {
  return [check = std::move(check)]() -> std::optional<bool> { return check(); };
}

// The co_return after the throw is never reached, but it makes this a coroutine, so the error
// arrives through the returned task when it is awaited and not out of the callback itself.
Task<AutofixNetworkFacts> ownershipChanged() {
  throw StateError(kOwnershipChanged);
  co_return AutofixNetworkFacts{};
}

Task<void> ownershipChangedVoid() {
  throw StateError(kOwnershipChanged);
  co_return;
}

// A phase that is not listed counts as still running, so a new final phase has to be added here or
// it will not close the window.
bool isFinalPhase(AutofixPhase phase) {
  switch (phase) {
    case AutofixPhase::noInternet:
    case AutofixPhase::noSolution:
    case AutofixPhase::failed:
    case AutofixPhase::done:
    case AutofixPhase::notHelped:
    case AutofixPhase::unconfirmed:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Installs the two seams that let the rest of home see autofix. Their callbacks hold the context
// and its alive token instead of this object.
AutofixOnHome::AutofixOnHome(HomeContext& context) : ctx_(context) {
  HomeContext* ctx = &context;
  const Alive alive = context.alive();
  auto& seams = homeSeams();
  // The automatic resume asks this before it acts, so it does not start the VPN while a check has
  // it switched off.
  seams.autofixWindowOpen.install([ctx, alive] {
    if (!alive) return false;
    const auto& window = ctx->model().autofix._autofixWindow;
    return window && !window->closed;
  });
  // The tunnel notice's fixer action; the connection check's stays with its own opener.
  seams.giveUpNoticeOpener.install(
      [ctx, alive, other = seams.giveUpNoticeOpener.fallback()](bool fixer) {
        // Requests that are not for the fixer, or that come after home is gone, go to the seam's
        // earlier opener. Without one the answer is an empty function, meaning no action.
        if (!fixer || !alive) return other ? other(fixer) : std::function<void()>();
        // Alive is tested again inside the action, since the notice may be tapped long after it
        // was built.
        return std::function<void()>([ctx, alive] {
          if (alive) spawn(ctx->_openAutofix("snackbar"), "autofix from the notice");
        });
      });
}

AutofixOnHome::~AutofixOnHome() { dispose(); }

// ---- opening ----

Task<void> AutofixOnHome::_openAutofix(std::string entry) {
  HomeContext* ctx = &ctx_;
  const Alive alive = ctx->alive();
  ctx->_clearTunnelHealthSnackBar();
  const ActiveServicePtr service = ctx->model().selection._selectedService;
  // Guest and external services are not handled here: the page does not open and no event is sent.
  if (!alive || !service || service->isGuest() || service->isExternal()) co_return;
  nlohmann::ordered_json properties = {{"entry", entry}};
  autofixSeams().sendEvent("autofix_opened", std::move(properties), service->id);
  AutofixPageArgs args;
  args.locationLabel = _autofixLocationLabel(*service, Translations::language());
  args.controller = _createOwnedAutofixController(service);
  // The draft carries backend and daemon texts: secrets go before the assistant sees it.
  args.openAssistantWithDraft = [](std::string draft) {
    assistantDraftSeams().openWithDraft(scrubText(draft));
  };
  // Left unset when the check is unavailable, so the page can tell that there is nothing to open.
  if (connectionCheckAvailable()) {
    args.openConnectionCheck = [ctx, alive] {
      if (alive) spawn(ctx->_openConnectionCheck(), "connection check from the fixer");
    };
  }
  auto* context = static_cast<BuildContext*>(ctx->buildContext());
  if (!context) co_return;
  // The controller, and with it the run's callbacks, lives while its page is up.
  const HomeAutofixControllerPtr controller = args.controller;
  auto pushed = autofixSeams().openAutofixPage(context, std::move(args));
  co_await pushed;
}

// Builds owner, callbacks and controller in that order, each needing the one before, then links
// them and listens for phase changes.
HomeAutofixControllerPtr AutofixOnHome::_createOwnedAutofixController(ActiveServicePtr service) {
  auto owner = HomeAutofixOwner::create(ctx_, DisconnectSource::autofix);
  // A paid service is known by its own id. A free one uses the engine's latest free session when
  // there is one and falls back to the service id.
  std::string controllerId = service->id;
  if (service->isFree()) {
    if (auto session = ctx_.engine().latestFreeSessionId()) controllerId = *session;
  }
  // The callbacks are made before the controller they refer to, so they share this slot, which is
  // filled right after creation. It holds a weak pointer because the controller owns the
  // callbacks; a strong one would form a cycle and neither would be freed.
  auto slot = std::make_shared<std::weak_ptr<HomeAutofixController>>();
  auto callbacks = callbacksFor(owner, service, controllerId, slot);
  HomeAutofixControllerPtr controller =
      autofixSeams().createController(controllerId, std::move(callbacks));
  *slot = controller;
  owner->controller = controller;
  const std::weak_ptr<HomeAutofixController> weak = controller;
  // The listener also holds owner and controller weakly, and checks that the owner is mounted
  // before it uses this object.
  controller
      ->addListener([this, owner = std::weak_ptr<HomeAutofixOwner>(owner), weak] {
        const auto o = owner.lock();
        const auto c = weak.lock();
        if (o && c && o->mounted()) _autofixPhaseChanged(o, c);
      })
      .detach();
  return controller;
}

// Each callback that acts tests the owner first, because the controller may call after home or the
// account has changed. What a refused call returns depends on its type: false, an empty optional,
// a finished task or, for the network check, a task that fails.
AutofixCallbacks AutofixOnHome::callbacksFor(
    const HomeAutofixOwnerPtr& owner, const ActiveServicePtr& service, std::string controllerId,
    std::shared_ptr<std::weak_ptr<HomeAutofixController>> slot) {
  AutofixOnHome* self = this;
  // Built anew for each reconnect, so the chosen solution is the one at that moment. A controller
  // that is gone counts as no longer wanting the reconnect.
  const auto reconnectArgs = [slot] {
    AutofixReconnectArgs args;
    if (const auto c = slot->lock()) args.solution = c->chosen();
    args.wanted = [slot] {
      const auto c = slot->lock();
      return c && c->reconnectWanted();
    };
    args.onUnknown = [slot](std::string reason) {
      if (const auto c = slot->lock()) c->noteUnknownReason(std::move(reason));
    };
    return args;
  };
  AutofixCallbacks cb;
  cb.networkCheck = [self, owner] {
    if (!owner->mounted()) return ownershipChanged();
    return self->_autofixNetworkCheck(owner);
  };
  cb.collectDevice = [self, owner, controllerId] {
    if (!owner->current()) return readyTask(std::optional<AutofixDeviceReport>());
    return self->collectDeviceFor(owner, controllerId);
  };
  cb.aliveNow = [self, owner] {
    if (!owner->mounted()) return readyTask(false);
    return self->_autofixAliveNow(owner);
  };
  cb.reconnectForSolution = [owner, reconnectArgs] {
    HomeContext* page = owner->page();
    if (!page) return readyTask(std::optional<bool>());
    return page->_autofixReconnect(owner, reconnectArgs());
  };
  cb.reconnectWithProtocol = [owner, reconnectArgs](std::string protocol) {
    HomeContext* page = owner->page();
    if (!page) return readyTask(std::optional<bool>());
    AutofixReconnectArgs args = reconnectArgs();
    // A protocol named by the caller replaces the chosen solution; leaving both set would give the
    // reconnect two targets.
    args.solution.reset();
    args.protocol = std::move(protocol);
    return page->_autofixReconnect(owner, std::move(args));
  };
  cb.reconnectWhenReady = [owner, reconnectArgs] {
    HomeContext* page = owner->page();
    if (!page) return readyTask(std::optional<bool>());
    AutofixReconnectArgs args = reconnectArgs();
    args.resyncFirst = true;
    return page->_autofixReconnect(owner, std::move(args));
  };
  cb.forceStop = [self, owner] {
    if (!owner->mounted()) return readyTask(false);
    return self->_autofixForceStop(owner, DisconnectSource::autofix);
  };
  cb.restore = [self, owner] {
    if (!owner->mounted()) return readyTask();
    return self->_autofixRestore(owner);
  };
  cb.offForCheck = [self, owner] { return self->openWindowOf(*owner) != nullptr; };
  // For a free service the run goes by the session id, so the service's own id is reported as
  // resolved separately. When the ids are equal, that extra report is skipped.
  cb.reportedAllOk = [self, owner, controllerId, serviceId = service->id] {
    if (!owner->contextCurrent()) return;
    if (controllerId != serviceId) autofixSeams().triggerResolved(serviceId);
    self->ctx_._tunnelHealth().userConnected();
    self->ctx_._clearTunnelHealthSnackBar();
  };
  cb.checkout = [self, owner](AutofixPurchase purchase) {
    if (!owner->current()) return readyTask();
    return self->_autofixCheckout(std::move(purchase), owner->scope);
  };
  return cb;
}

// Collecting takes time, so the owner is tested again afterwards and a report that came too late
// is discarded.
Task<std::optional<AutofixDeviceReport>> AutofixOnHome::collectDeviceFor(HomeAutofixOwnerPtr owner,
                                                                         std::string serviceId) {
  auto collecting = autofixSeams().collectDevice(std::move(serviceId),
                                                 std::string(wireName(owner->startProtocol)));
  std::optional<AutofixDeviceReport> report = co_await collecting;
  if (!owner->current()) co_return std::nullopt;
  co_return report;
}

void AutofixOnHome::_autofixPhaseChanged(HomeAutofixOwnerPtr owner,
                                         HomeAutofixControllerPtr controller) {
  // Nothing is closed while a reconnect is running inside the window, since that step belongs to
  // the run and its outcome is still open.
  const auto window = openWindowOf(*owner);
  if (!window || window->reconnecting || !isFinalPhase(controller->phase())) return;
  spawn(_autofixCloseWindow(window, true), "autofix window close");
}

// ---- the network check and its stop ----

Task<AutofixNetworkFacts> AutofixOnHome::_autofixNetworkCheck(HomeAutofixOwnerPtr owner) {
  HomeContext* ctx = &ctx_;
  if (!owner->resync()) throw StateError(kOwnershipChanged);
  const auto& c = ctx->model().connect;
  // Up means connected with no operation in flight. A state of connect with one in flight counts
  // as connecting below, so the measurement does not take a tunnel in transition for a finished
  // one.
  const bool tunnelUp = c.connectState == ConnectState::connect && !c._connectInFlight;
  ctx->engine().trace(
      "autofix: network check, state=" + std::string(connectStateName(c.connectState)) +
      " inFlight=" + flag(c._connectInFlight) +
      " reconnectingInPlace=" + flag(c._reconnectingInPlace));
  AutofixMeasureArgs args{owner->scope};
  args.isCurrent = owner->currentTest();
  args.tunnelUp = tunnelUp;
  args.tunnelConnecting = !tunnelUp && (c.connectState == ConnectState::connect ||
                                        c.connectState == ConnectState::connecting);
  // The measurement decides whether and when the VPN has to stop; this callback does it.
  args.disconnect = [this, owner] {
    if (!owner->mounted()) return ownershipChangedVoid();
    return _autofixStopForCheck(owner);
  };
  // True while the window's hold reports the app's traffic inside it. The owner is held weakly
  // here, and without an owner, a window or a hold the answer is false.
  args.trafficHeld = [this, weak = std::weak_ptr<HomeAutofixOwner>(owner)] {
    const auto o = weak.lock();
    const auto window = o ? openWindowOf(*o) : nullptr;
    return window && window->hold && window->hold->appInsideHold();
  };
  // The lambda refers to args in this coroutine's frame, which stays in place until the
  // measurement has been awaited. It moves them out, so it can run just once.
  auto measuring =
      ReconnectHold::bypassCheck([&args] { return autofixSeams().measure(std::move(args)); });
  const AutofixNetworkFacts facts = co_await measuring;
  if (!owner->current()) throw StateError(kOwnershipChanged);
  // Tunnel traffic is recorded only if it was measured. It is booked on the service and protocol
  // the run started with, not on the current selection.
  if (facts.tunnel) {
    ctx->seams().autofixRecordTraffic(*facts.tunnel, std::string(wireName(owner->startProtocol)),
                                      owner->startServiceId);
  }
  co_return facts;
}

// Stops the VPN so the network can be measured without it. The window is opened first, then the
// captured stop is tried and confirmed; if that fails, the real status decides between accepting
// an off tunnel and forcing the stop. Returning normally means the VPN is down.
Task<void> AutofixOnHome::_autofixStopForCheck(HomeAutofixOwnerPtr owner) {
  HomeContext* ctx = &ctx_;
  std::shared_ptr<HomeEngine> engine = ctx->enginePtr();
  if (!owner->resync()) throw StateError(kOwnershipChanged);
  auto opening = _autofixOpenWindow(owner);
  co_await opening;
  if (!owner->resync()) throw StateError(kOwnershipChanged);

  std::exception_ptr failure;
  std::string failureText;
  try {
    HomeDisconnectArgs stop;
    stop.source = DisconnectSource::autofix;
    stop.isCurrent = owner->currentTest();
    stop.onOwnIntent = owner->intentAdopter();
    stop.capturedStop = owner->stop;
    // Read after the window has been opened, so an open window keeps its hold through the
    // disconnect.
    stop.keepReconnectHold = openWindowOf(*owner) != nullptr;
    auto stopping = ctx->_disconect(std::move(stop));
    co_await stopping;
    if (!owner->resync()) throw StateError(kOwnershipChanged);
    auto waiting = engine->waitUntilDisconnected(kCheckStopWait, asTunnel(owner->currentTest()));
    const bool down = co_await waiting;
    if (!owner->resync()) throw StateError(kOwnershipChanged);
    bool confirmed = false;
    if (down) {
      // Having waited for the disconnect is not taken as proof; the status is read once more, and
      // any other answer counts as a failed stop.
      auto reading = engine->readStatus(true, asTunnel(owner->currentTest()));
      confirmed = co_await reading == TunnelStatus::disconnected;
    }
    if (!confirmed) throw StateError(kStopNotConfirmed);
    engine->trace("autofix: VPN stopped for the check");
    co_return;
  } catch (...) {
    // A coroutine cannot await inside a catch block, so the failure is stored here and the
    // recovery runs after it. Cancellation is passed on at once and never treated as a failed
    // stop.
    rethrowIfCancelled();
    failure = std::current_exception();
    failureText = describeCurrentException().message();
  }
  // The page or account is no longer the run's, so there is nothing to recover and the first error
  // goes to the caller.
  if (!owner->contextCurrent()) std::rethrow_exception(failure);
  auto reading = engine->readStatus(true, owner->contextTunnelTest());
  const TunnelStatus status = co_await reading;
  if (!owner->resync()) throw StateError(kOwnershipChanged);
  // The stop was refused but the goal is met, so the page's state is brought into line and its
  // error cleared.
  if (status == TunnelStatus::disconnected) {
    engine->trace("autofix: captured stop refused (" + failureText +
                  "), but the VPN is already off");
    ctx->rebuild([&] {
      ctx->setConnectState(ConnectState::disconnect);
      ctx->_setHomeError(std::nullopt, nullptr);
    });
    co_return;
  }
  engine->trace("autofix: captured stop refused (" + failureText + "), VPN " +
                std::string(tunnelStatusMemberName(status)) + ": stopping the current tunnel");
  // The last resort; if this fails too, the check ends with an error and is not run over a live
  // tunnel.
  auto forcing = _autofixForceStop(owner, DisconnectSource::autofix);
  if (!co_await forcing) throw StateError(kVpnDoesNotStop);
}

// ---- the forced stop ----

Task<bool> AutofixOnHome::_autofixForceStop(HomeAutofixOwnerPtr owner, DisconnectSource source) {
  HomeContext* ctx = &ctx_;
  std::shared_ptr<HomeEngine> engine = ctx->enginePtr();
  if (!owner->resync()) co_return false;
  // A tunnel is stopped just when it belongs to this run: the service it started with or the one
  // it last switched to. With no active service the stop goes ahead.
  const auto active = engine->activeServiceId();
  if (active && *active != owner->startServiceId && active != owner->currentServiceId) {
    engine->trace("autofix: force stop refused, another VPN is up");
    co_return false;
  }
  const MonoTime began = scheduler().now();
  engine->trace("autofix: force stop, state=" +
                std::string(connectStateName(ctx->model().connect.connectState)));
  const bool keepHold = openWindowOf(*owner) != nullptr;
  // An error here does not end the attempt, because the tunnel may still go down; the wait below
  // decides.
  try {
    HomeDisconnectArgs stop;
    stop.source = source;
    stop.isCurrent = owner->contextTest();
    stop.onOwnIntent = owner->intentAdopter();
    stop.keepReconnectHold = keepHold;
    auto stopping = ctx->_disconect(std::move(stop));
    co_await stopping;
  } catch (...) {
    rethrowIfCancelled();
    engine->trace("autofix: force stop raised " + describeCurrentException().type);
  }
  if (!owner->resync()) co_return false;
  auto waiting = engine->waitUntilDisconnected(kForceStopWait, owner->contextTunnelTest());
  bool down = co_await waiting;
  if (!owner->resync()) co_return false;
  // The second request goes straight to the engine, skipping home's own disconnect. Its errors are
  // ignored too, as the shorter wait after it gives the answer.
  if (!down) {
    try {
      auto again = engine->disconnectIf(source, keepHold, owner->contextTunnelTest());
      (void)co_await again;
    } catch (...) {
      rethrowIfCancelled();
    }
    if (!owner->resync()) co_return false;
    auto more = engine->waitUntilDisconnected(kForceStopSecondWait, owner->contextTunnelTest());
    down = co_await more;
    if (!owner->resync()) co_return false;
  }
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(scheduler().now() - began).count();
  engine->trace("autofix: force stop done, down=" + std::string(flag(down)) + " in " +
                std::to_string(ms) + " ms");
  // Home is changed only after a confirmed stop; if the tunnel stayed up, its state is left as it
  // was.
  if (down && owner->mounted()) {
    ctx->rebuild([&] {
      auto& c = ctx->model().connect;
      ctx->setConnectState(ConnectState::disconnect);
      c._reconnectingInPlace = false;
      c._tunnelDropped = false;
      ctx->_setHomeError(std::nullopt, nullptr);
    });
  }
  co_return down;
}

// ---- the return of the VPN ----

Task<void> AutofixOnHome::_autofixRestore(HomeAutofixOwnerPtr owner) {
  // With a window open, closing it is the way back for the VPN. Without one, the connect is made
  // directly and needs the owner to be fully current.
  if (const auto window = openWindowOf(*owner)) {
    auto closing = _autofixCloseWindow(window, true);
    co_await closing;
    co_return;
  }
  auto restoring = _autofixRestoreConnect(owner, false);
  co_await restoring;
}

// Returns to the service and protocol the run started with. The lenient mode accepts an owner that
// is still in the same flow, where the strict one requires current().
Task<void> AutofixOnHome::_autofixRestoreConnect(HomeAutofixOwnerPtr owner, bool lenient) {
  HomeContext* ctx = &ctx_;
  if (lenient && !owner->sameFlow()) {
    if (owner->mounted()) {
      ctx->engine().trace("autofix: no return of the VPN, another flow took over");
    }
    co_return;
  }
  if (!lenient && !owner->current()) co_return;
  auto& m = ctx->model();
  // Any other state means the VPN is up or on its way, and a second connect would disturb it.
  if (m.connect.connectState != ConnectState::disconnect) {
    ctx->engine().trace("autofix: no return of the VPN needed, state=" +
                        std::string(connectStateName(m.connect.connectState)));
    co_return;
  }
  if (lenient) ctx->engine().trace("autofix: bringing the VPN back");
  ActiveServicePtr target;
  for (const auto& s : m.services._services) {
    if (s && s->id == owner->startServiceId) {
      target = s;
      break;
    }
  }
  // A free service may come back under another id, so the exact match can miss it. The saved free
  // service is taken first, then the first free one in the list; a paid service that has vanished
  // gets no substitute.
  if (!target && owner->startServiceId.starts_with("free:")) {
    target = m.trial._savedFreeService;
    for (const auto& s : m.services._services) {
      if (target) break;
      if (s && s->isFree()) target = s;
    }
  }
  if (!target) co_return;
  // Selection and owner are set together, so a later forced stop recognises the tunnel as the
  // run's own.
  ctx->rebuild([&] {
    m.selection._selectedService = target;
    m.connect._selectedProtocol = owner->startProtocol;
    owner->currentServiceId = owner->startServiceId;
    owner->currentProtocol = owner->startProtocol;
  });
  ctx->engine().setSelectedProtocol(owner->startProtocol);
  ctx->_tunnelHealth().userConnected();
  // Taken before the connect so that the owner's tests compare against the engine's present
  // generation; actions made since the run began would otherwise make them fail.
  if (lenient) owner->intent = ctx->engine().connectGeneration();
  HomeConnectArgs connect;
  connect.protocol = owner->startProtocol;
  connect.isCurrent = owner->currentTest();
  connect.ownerCurrent = owner->contextTest();
  connect.onOwnIntent = owner->intentAdopter();
  try {
    auto connecting = ctx->_connect(std::move(connect));
    co_await connecting;
  } catch (...) {
    // A failed return is traced and goes no further, so the caller sees a normal end; cancellation
    // still passes.
    rethrowIfCancelled();
    if (owner->mounted()) {
      ctx->engine().trace("autofix: return of the VPN failed: " +
                          describeCurrentException().logLine());
    }
  }
}

// ---- the live check, the purchase and the label ----

Task<bool> AutofixOnHome::_autofixAliveNow(HomeAutofixOwnerPtr owner) {
  HomeContext* ctx = &ctx_;
  if (!owner->resync()) co_return false;
  auto& m = ctx->model();
  const ActiveServicePtr selected = m.selection._selectedService;
  if (!selected || m.connect.connectState != ConnectState::connect || m.connect._connectInFlight ||
      ctx->engine().activeServiceId() != selected->id) {
    co_return false;
  }
  // Copied before the wait, because the selection can change during it and the result belongs to
  // the tunnel that was inspected.
  const VPNProtocolType protocol = m.connect._selectedProtocol;
  const std::string id = selected->id;
  auto inspecting = ctx->_tunnelHealth().inspect(false);
  const TunnelHealth health = co_await inspecting;
  // Tested before the context is touched again, as home may have closed during the inspection.
  if (!owner->mounted()) co_return false;
  ctx->engine().trace("autofix: connect and check on a live tunnel: " +
                      std::string(wireName(health)));
  const auto& now = m.selection._selectedService;
  // The result counts only if the same service is still selected, active and connected. An unknown
  // health also gives false, and is not recorded, so it does not pass for a dead tunnel.
  if (!owner->contextCurrent() || !now || now->id != id || ctx->engine().activeServiceId() != id ||
      m.connect.connectState != ConnectState::connect || health == TunnelHealth::unknown) {
    co_return false;
  }
  const bool alive = health == TunnelHealth::alive;
  ctx->seams().autofixRecordTraffic(alive, std::string(wireName(protocol)), id);
  co_return alive;
}

Task<void> AutofixOnHome::_autofixCheckout(AutofixPurchase purchase, AccountRequestScope scope) {
  HomeContext* ctx = &ctx_;
  if (!ctx->alive() || !scope.isCurrent()) co_return;
  const ActiveServicePtr selected = ctx->model().selection._selectedService;
  if (selected) {
    // When the selected service has a pair exit with entry options enabled, the user gets that
    // choice instead of the purchase; in every other case the change-location page opens with the
    // suggested package.
    const auto exit = autofixSeams().pairEntryExitIdFor(selected->id);
    if (exit && autofixSeams().pairEntryOptionsEnabled(*exit)) {
      auto choosing = autofixSeams().openPairEntryChoice(
          static_cast<BuildContext*>(ctx->buildContext()), *exit, scope);
      co_await choosing;
      co_return;
    }
  }
  auto opening = autofixSeams().openChangeLocation(static_cast<BuildContext*>(ctx->buildContext()),
                                                   scope, purchase.packageId);
  co_await opening;
}

// Names the service by its place in the list, since the labels are made for the whole list and
// matched by index. A city wins over the name: city "Oslo" with name "Norway" gives "Oslo", an
// empty city gives "Norway". A service that is not in the list gives an empty text.
std::string AutofixOnHome::_autofixLocationLabel(const ActiveService& service,
                                                 const std::string& language) {
  const auto& services = ctx_.model().services._services;
  const auto labels = serviceLocationLabels(services, language);
  for (size_t i = 0; i < services.size(); ++i) {
    if (!services[i] || services[i]->id != service.id) continue;
    if (i >= labels.size()) return {};
    const auto& label = labels[i];
    return label.city && !label.city->empty() ? *label.city : label.name;
  }
  return {};
}

}  // namespace quelvo
