/*
 * Serves requests that reach home from outside its own controls: selecting an owned service by id,
 * switching the protocol for the assistant, and the trial's callbacks. A selection reads the
 * services afresh and changes the model only if nothing it captured has moved meanwhile. A
 * protocol switch keeps its state in one shared run: the first part captures it synchronously, the
 * second drives the switch and, with the tunnel down, a connect. Numbers those two announce are
 * adopted into the run, so its own steps are not taken for somebody else's.
 */
#include "pages/home/home_hooks.h"

#include <algorithm>
#include <utility>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "pages/home/protocol_choice.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/stores/new_service_watch.h"
#include "services/my_vpn/stores/vpn_connection_history.h"
#include "services/purchased_service_intent.h"
#include "utils/process_instance.h"
#include "widgets/lifecycle.h"
#include "widgets/route.h"

namespace quelvo {
namespace {

constexpr Logger kHomeHooksLog("HomeHooks");

// An installed maker goes first; the plain hooks are built only without one, so the arguments are
// moved on just one path.
std::shared_ptr<NopayHomeHooks> plainNopayHooks(NopayHomeCallbacks callbacks,
                                                std::function<void*()> context,
                                                std::function<void()> refresh) {
  if (const auto& maker = nopayHomeHooksMaker()) {
    return maker(std::move(callbacks), std::move(context), std::move(refresh));
  }
  return std::make_shared<NopayHomeHooks>(std::move(callbacks), std::move(context),
                                          std::move(refresh));
}

// connecting counts as live, so a switch that is already bringing the tunnel up is not followed by
// a second connect.
bool tunnelLive(ConnectState state) {
  return state == ConnectState::connect || state == ConnectState::connecting;
}

}  // namespace

std::optional<std::string> ownedVpnOpenTarget(const std::string& id,
                                              const std::vector<std::string>& ownedIds) {
  // A duplicate is as ambiguous as a missing id: with {a, b, b}, "a" gives a, while "b" and "c"
  // give none.
  if (std::count(ownedIds.begin(), ownedIds.end(), id) != 1) return std::nullopt;
  return id;
}

HomeHooksSeams::HomeHooksSeams() : nopayHooks("NopayHomeHooks", plainNopayHooks) {}

void HomeHooksSeams::resetForTest() { renewProcessInstance<HomeHooksSeams>(); }

HomeHooksSeams& homeHooksSeams() { return processInstance<HomeHooksSeams>(); }

// One call of the assistant's switch: what it captured and the attempts it keeps for cancelling.
struct OskelRun {
  // Captures the page, the engine and the account only; target, protocols and counters are filled
  // in by _switchProtocolForOskel once it has accepted the request.
  OskelRun(HomeContext& context, OskelSwitchArgs a)
      : ctx(&context),
        alive(context.alive()),
        engine(context.enginePtr()),
        args(std::move(a)),
        scope(MyAPI::captureAccountRequestScope()),
        accountRevision(MyAPI::accountRevision().value()),
        owner(homeTokenOwner()) {}

  // A raw pointer, to be followed only while alive holds.
  HomeContext* ctx;
  Alive alive;
  // Shared, because the assistant may keep the run, and with it the engine, after the call has
  // answered.
  std::shared_ptr<HomeEngine> engine;
  OskelSwitchArgs args;
  AccountRequestScope scope;
  int64_t accountRevision;
  std::string owner;
  ActiveServicePtr target;
  // Ownership is compared by this id and not by pointer, so a reloaded list with a new object for
  // the same service does not end the run.
  std::string targetId;
  VPNProtocolType wanted = VPNProtocolType::quelvoKestrix;
  // The selected protocol it owns: the captured one, then the one the switch announces.
  VPNProtocolType protocol = VPNProtocolType::quelvoKestrix;
  // The three counters start at the values found at capture. They move on only through the
  // adopters, so a number changed by anyone else makes the tests below fail.
  int64_t operation = 0;
  int64_t generation = 0;
  int64_t tunnelChangeSerial = 0;
  ConditionalStop stop;
  // Each retained attempt: its cancel and whether it still has something to cancel.
  std::vector<std::pair<std::function<void()>, std::function<bool()>>> retained;

  // Tests the account, the selection, the model's counters and the assistant's own wish, but not
  // the engine's generation, which current() adds. alive goes first because the rest reads through
  // ctx.
  bool contextCurrent() const {
    if (!alive || !MyAPI::auth() || !scope.isCurrent()) return false;
    if (MyAPI::accountRevision().value() != accountRevision || homeTokenOwner() != owner) {
      return false;
    }
    const auto& m = ctx->model();
    const auto& selected = m.selection._selectedService;
    return selected && selected->id == targetId && m.connect._selectedProtocol == protocol &&
           m.connect._connectOperation == operation &&
           m.connect._tunnelChangeSerial == tunnelChangeSerial && holds(args.originIsCurrent);
  }
  bool current() const { return contextCurrent() && engine->connectGeneration() == generation; }
  // An attempt kept without a pending test counts as finished.
  bool hasPending() const {
    return std::any_of(retained.begin(), retained.end(),
                       [](const auto& pair) { return pair.second && pair.second(); });
  }
  void cancelPending() {
    // Works on a copy, since a cancel may run code that retains another attempt and would upset
    // the iteration. Each attempt is asked right before its cancel, as an earlier cancel may have
    // settled it.
    const auto attempts = retained;
    for (const auto& [cancel, pending] : attempts) {
      if (pending && pending() && cancel) cancel();
    }
  }
};

namespace {

// The adopters and tests the switch and the connect announce to, all bound to the run weakly: a
// switch or connect that outlives the call must not keep it.
struct OskelBindings {
  OwnerCheck current, contextCurrent;
  AdoptNumber adoptIntent, adoptOperation, adoptSwitch;
  std::function<void(VPNProtocolType)> adoptProtocol;
  OnPendingAttempt retainPending;
};

// Once the run is gone the tests answer false and the adopters do nothing, so a late switch or
// connect finds itself without an owner.
OskelBindings bindingsFor(const std::shared_ptr<OskelRun>& run) {
  std::weak_ptr<OskelRun> weak = run;
  OskelBindings b;
  b.current = [weak] {
    auto r = weak.lock();
    return r && r->current();
  };
  b.contextCurrent = [weak] {
    auto r = weak.lock();
    return r && r->contextCurrent();
  };
  b.adoptIntent = [weak](int64_t g) {
    if (auto r = weak.lock()) adoptIntent(r->generation, g);
  };
  b.adoptOperation = [weak](int64_t n) {
    if (auto r = weak.lock()) adoptOperation(r->operation, n);
  };
  // Accepts only the direct successor: with 4 held, 5 is adopted, but 6 is ignored because another
  // change came in between. The run then stays at 4 and no longer matches the model.
  b.adoptSwitch = [weak](int64_t serial) {
    auto r = weak.lock();
    if (r && serial == r->tunnelChangeSerial + 1) r->tunnelChangeSerial = serial;
  };
  // Without this the run would lose ownership as soon as the model's selected protocol became the
  // one it asked for.
  b.adoptProtocol = [weak](VPNProtocolType p) {
    if (auto r = weak.lock()) r->protocol = p;
  };
  b.retainPending = [weak](std::function<void()> cancel, std::function<bool()> pending) {
    if (auto r = weak.lock()) r->retained.emplace_back(std::move(cancel), std::move(pending));
  };
  return b;
}

}  // namespace

// Uses the account signed in at this moment and a test that never withdraws the request; scope,
// token and revision still can end it.
Task<bool> HomeHooks::_selectVpnFromPush(std::string serviceId) {
  return ctx_._selectOwnedVpnFromPush(std::move(serviceId), MyAPI::captureAccountRequestScope(),
                                      [] { return true; });
}

// Passes the context on instead of this, so the suspended selection does not depend on the
// HomeHooks object.
Task<bool> HomeHooks::_selectOwnedVpnFromPush(std::string serviceId, AccountRequestScope scope,
                                              std::function<bool()> stillWanted) {
  return selectOwned(&ctx_, std::move(serviceId), std::move(scope), std::move(stillWanted));
}

Task<bool> HomeHooks::selectOwned(HomeContext* ctx, std::string serviceId,
                                  AccountRequestScope scope, std::function<bool()> stillWanted) {
  const Alive alive = ctx->alive();
  if (!alive || !scope.isCurrent() || !holds(stillWanted)) co_return false;
  auto& m = ctx->model();
  // Each request makes its own token and the newest one stays in the model, which ends older
  // requests. The captured copy keeps the address from being reused, so comparing pointers is
  // enough.
  const auto token = std::make_shared<const int>(0);
  m.hooks._pushSelectToken = token;
  // If someone else raises this while the read is under way, the answer is dropped rather than
  // laid over a newer list.
  const int64_t revision = m.services._servicesRevision;
  // Taken before the wait, so the snapshot recorded below names the account the read was started
  // under.
  const int64_t accountRevision = MyAPI::accountRevision().value();
  const std::string owner = homeTokenOwner();
  const auto current = [alive, ctx, scope, stillWanted, token, revision] {
    return bool(alive) && scope.isCurrent() && holds(stillWanted) &&
           ctx->model().hooks._pushSelectToken == token &&
           ctx->model().services._servicesRevision == revision;
  };
  const OwnerTest readCurrent = [current]() -> std::optional<bool> { return current(); };

  std::optional<ServicesRead> read;
  try {
    const auto reading = ctx->seams().performActiveServicesRead(scope, readCurrent);
    read = co_await reading;
  } catch (...) {
    // Cancellation travels on to the caller; other failures are logged by type and answered with
    // false.
    rethrowIfCancelled();
    kHomeHooksLog.debug("push selection read failed: {}", describeCurrentException().type);
    co_return false;
  }
  // read holds a value here, because the catch branch has already returned.
  if (!current() || !read->isSuccess() || !read->value()) co_return false;
  const ActiveServiceList listed = *read->value();
  std::vector<std::string> owned;
  // Guest entries do not count as owned, so an id carried only by a guest entry finds no target.
  for (const auto& s : listed) {
    if (s && !s->isGuest()) owned.push_back(s->id);
  }
  const auto target = ownedVpnOpenTarget(serviceId, owned);
  if (!target) co_return false;

  auto& engine = ctx->engine();
  ctx->rebuild([&] {
    // The result replaces the model's whole list, so the saved free service is put through again
    // before sorting.
    const ActiveServiceList kept = ctx->_withSavedFreeService(listed);
    const auto pinned =
        engine.pinnedServiceId(engine.activeServiceId(), kept, engine.splitTunnelActive());
    m.services._services = VpnConnectionHistory::instance().sorted(kept, pinned);
    // The selection takes its pointer from the new list, so both refer to the same object.
    for (const auto& s : m.services._services) {
      if (s && !s->isGuest() && s->id == *target) {
        m.selection._selectedService = s;
        break;
      }
    }
    m.selection._customerChoseService = true;
    NewServiceWatch::instance().customerChose(owner);
    spawn(PurchasedServiceIntent::instance().forget(), "home forget purchased service");
    ctx->_recordOperationSnapshot(listed, m.services._services, accountRevision, owner, scope);
    // Marks the list as changed, so another request still waiting on the old revision gives up.
    ++m.services._servicesRevision;
  });
  // Comes after the rebuild because it has to see the new selection.
  ctx->_syncSelectedProtocolWithService();
  co_return true;
}

// An ordinary function, not a coroutine: checks, capture and the hand-over to the assistant are
// done before it returns its task. A refusal is a finished task with false and leaves the model
// untouched.
Task<bool> HomeHooks::_switchProtocolForOskel(ActiveService service, VPNProtocolType protocol,
                                              OskelSwitchArgs args) {
  HomeContext* ctx = &ctx_;
  auto& m = ctx->model();
  if (!ctx->alive() || !MyAPI::auth() || !holds(args.originIsCurrent) || m.connect._switching ||
      m.connect._connectInFlight) {
    return readyTask(false);
  }
  auto run = std::make_shared<OskelRun>(*ctx, std::move(args));
  const auto& services = m.services._services;
  // The object already in the list is preferred; the assistant's own copy serves only when no
  // entry has its id.
  const auto listed = std::find_if(services.begin(), services.end(),
                                   [&](const auto& s) { return s && s->id == service.id; });
  run->target = listed != services.end()
                    ? *listed
                    : std::make_shared<const ActiveService>(std::move(service));
  // quelvoKestrix passes without this test; another protocol is refused if the service or the
  // split setting allows only that one.
  if (protocol != VPNProtocolType::quelvoKestrix &&
      (ProtocolChoice::_kestrixOnlyService(run->target.get()) ||
       ctx->_splitPinsKestrix(run->target.get()))) {
    return readyTask(false);
  }

  run->targetId = run->target->id;
  run->wanted = protocol;
  // The protocol selected now, not the wanted one: the run must own the present state before the
  // switch announces the new one.
  run->protocol = m.connect._selectedProtocol;
  run->operation = m.connect._connectOperation;
  run->generation = run->engine->connectGeneration();
  run->tunnelChangeSerial = m.connect._tunnelChangeSerial;
  if (const auto active = run->engine->activeServiceId()) {
    // The run keeps this stop, so a shared pointer inside it would form a cycle and never be
    // freed.
    std::weak_ptr<OskelRun> weak = run;
    run->stop = run->engine->captureCurrentConditionalStop(
        [weak] {
          // Asks contextCurrent and not current, so a change of the engine's generation alone does
          // not void the stop.
          auto r = weak.lock();
          return std::optional<bool>(r && r->contextCurrent());
        },
        *active, DisconnectSource::switching);
  } else {
    // With no active service there is nothing to stop, but the switch still receives something it
    // can call.
    run->stop = [] { return readyTask(false); };
  }

  ++m.connect._userActionSerial;
  m.selection._customerChoseService = true;
  NewServiceWatch::instance().customerChose(run->owner);
  spawn(PurchasedServiceIntent::instance().forget(), "home forget purchased service");
  // Must come before the ownership test below, which requires the selected id to be the target's.
  // Without a different object there is no rebuild.
  if (m.selection._selectedService != run->target) {
    ctx->rebuild([&] { m.selection._selectedService = run->target; });
  }

  // If the steps above already cost the run its ownership, the assistant receives nothing and
  // oskelSteps answers false.
  if (run->current()) {
    // The assistant keeps both past the answer (it polls until the tunnel is up), so they hold
    // the run; the run lets go of the assistant's receivers so no cycle remains.
    const auto captured = std::exchange(run->args.onOwnershipCaptured, nullptr);
    const auto cancelCaptured = std::exchange(run->args.onPendingCancellationCaptured, nullptr);
    if (captured) captured([run] { return run->current(); });
    if (cancelCaptured) cancelCaptured([run] { run->cancelPending(); });
  }
  return oskelSteps(std::move(run));
}

// Takes the run by value, so this frame keeps it alive and the weak bindings resolve for as long
// as the steps last.
Task<bool> HomeHooks::oskelSteps(std::shared_ptr<OskelRun> run) {
  if (!run->current()) co_return false;
  HomeContext* ctx = run->ctx;
  const auto b = bindingsFor(run);
  const VPNProtocolType wanted = run->wanted;
  ProtocolSwitchArgs change;
  // Two tests are passed: the first also demands the engine's generation, the second leaves it
  // out.
  change.isCurrent = b.current;
  change.ownerCurrent = b.contextCurrent;
  change.capturedStop = run->stop;
  change.onOwnIntent = b.adoptIntent;
  change.onOwnOperation = b.adoptOperation;
  change.onOwnSwitch = b.adoptSwitch;
  change.onOwnProtocol = b.adoptProtocol;
  change.onPendingAttempt = b.retainPending;
  const auto switching = ctx->_switchProtocol(wanted, std::move(change));
  co_await switching;

  // The end of the wait alone does not mean success, so the outcome is read from the state: still
  // owned, no attempt pending, no switch error and no stop during the switch.
  const auto settled = [run] {
    const auto& m = run->ctx->model();
    return run->current() && !run->hasPending() && !m.error._switchError &&
           !m.connect._stopDuringSwitch;
  };
  if (!settled()) co_return false;
  if (tunnelLive(ctx->model().connect.connectState)) co_return true;
  // The tunnel was down: the switch only changed the protocol, so connect with it.
  const ActiveServicePtr selected = ctx->model().selection._selectedService;
  // The selection is read from the model again after the wait, and the engine must accept it with
  // the wanted protocol.
  if (!selected || !run->engine->canConnect(*selected, wanted)) co_return false;
  HomeConnectArgs connect;
  connect.protocol = wanted;
  connect.userInitiated = true;
  // The connect gets no adopter for the protocol or the tunnel change serial, so a change of
  // either that nobody announces ends ownership.
  connect.isCurrent = b.current;
  connect.ownerCurrent = b.contextCurrent;
  connect.onOwnIntent = b.adoptIntent;
  connect.onOwnOperation = b.adoptOperation;
  connect.onPendingAttempt = b.retainPending;
  const auto connecting = ctx->_connect(std::move(connect));
  co_await connecting;
  // Ownership is tested first, so the model is read only while the page is alive.
  co_return run->current() && !run->hasPending() && tunnelLive(ctx->model().connect.connectState);
}

std::optional<std::string> HomeHooks::_selectedServiceIdForOskel() {
  const auto& s = ctx_.model().selection._selectedService;
  return s ? std::optional<std::string>(s->id) : std::nullopt;
}

// Built on first use and kept in the model, so later calls return the same hooks. The callbacks
// hold ctx and alive instead of this, and with the page gone they answer with a finished task, 0,
// false or null.
NopayHomeHooks& HomeHooks::_nopay() {
  auto& hooks = ctx_.model().hooks._nopay;
  if (hooks) return *hooks;
  HomeContext* ctx = &ctx_;
  const Alive alive = ctx_.alive();
  NopayHomeCallbacks callbacks{
      .openAuth =
          [ctx, alive](bool signUp) {
            return alive ? ctx->_openAuthPage(signUp, std::nullopt) : readyTask();
          },
      .openAuthAutoStart =
          [ctx, alive](LoginAutoStart start) {
            return alive ? ctx->_openAuthPage(false, start) : readyTask();
          },
      .addServer = [ctx, alive] { return alive ? ctx->_addNewServer() : readyTask(); },
      .reloadServices =
          [ctx, alive] { return alive ? ctx->_resetRuntimeServicesAndReload() : readyTask(); },
      .ownVpnCount =
          [ctx, alive] {
            if (!alive) return 0;
            const auto& list = ctx->model().services._services;
            return static_cast<int>(std::count_if(list.begin(), list.end(),
                                                  [](const auto& s) { return s && !s->isFree(); }));
          },
      .connectOwn = [ctx, alive] { return alive ? ctx->_nopayConnectOwn() : readyTask(false); },
      .hasSavedFreeService =
          [ctx, alive] {
            if (!alive) return false;
            const auto& list = ctx->model().services._services;
            return std::any_of(list.begin(), list.end(),
                               [](const auto& s) { return s && s->isFree(); });
          },
  };
  hooks = homeHooksSeams().nopayHooks(
      std::move(callbacks),
      [ctx, alive]() -> void* { return alive ? ctx->buildContext() : nullptr; },
      [ctx, alive] {
        // Without a build context there is nothing to rebuild, even if the page still counts as
        // alive.
        if (alive && ctx->buildContext()) ctx->rebuild();
      });
  return *hooks;
}

bool HomeHooks::_storeReviewMoment() {
  void* raw = ctx_.buildContext();
  if (!ctx_.alive() || !raw) return false;
  // Only a route that is covered by another refuses; a page without a route goes on to the tests
  // below.
  if (const Route* route = routeOf(*static_cast<BuildContext*>(raw));
      route && !route->isCurrent()) {
    return false;
  }
  return appLifecycle().state() == LifecycleState::resumed &&
         !ctx_.model().trial._windowTrialOffer.has_value();
}

}  // namespace quelvo
