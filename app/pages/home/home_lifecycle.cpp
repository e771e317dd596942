/*
 * Connects one home page to app-wide notifiers, the tray, the hook slots and the engine, and
 * releases them when the page goes. initState and dispose work as a pair: subscriptions sit in
 * members, timers in the shared model, and single-holder slots are tagged with the address of the
 * HomeContext. Callbacks that can be called after the page has gone also capture an Alive and test
 * it first. On resume, didChangeAppLifecycleState starts the refreshes, then waits for the
 * engine's status and brings the connect button into line with it, unless a newer connect has
 * begun.
 */
#include "pages/home/home_lifecycle.h"

#include <algorithm>

#include "pages/home/home_hook_slots.h"
#include "pages/home/home_hooks.h"
#include "pages/home/services_poll.h"
#include "services/home_card_dismissals.h"
#include "services/my_api/api_backoff.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/protocols/russia_protocol_policy.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/my_vpn/stores/new_service_watch.h"
#include "services/my_vpn/stores/vpn_connection_history.h"
#include "services/my_vpn/stores/vpn_desired_state.h"
#include "services/purchased_service_intent.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "services/tray/desktop_tray.h"
#include "services/update/app_updater.h"
#include "widgets/route.h"

namespace quelvo {
namespace {

// Home is the route on top, or no route can be told (home outside a navigator).
bool isCurrentRoute(HomeContext& ctx) {
  auto* context = static_cast<BuildContext*>(ctx.buildContext());
  Route* route = context ? routeOf(*context) : nullptr;
  return !route || route->isCurrent();
}

}  // namespace

void HomeLifecycle::initState() {
  HomeContext* ctx = &ctx_;
  auto& seams = ctx_.seams();
  auto& m = ctx_.model();
  // The context's address serves as the owner tag. dispose computes the same address, which lets
  // it tell its own registrations from those of a page opened later.
  const void* self = ctx;
  const Alive alive = ctx_.alive();
  // 1-2: the under-ring cards and the sheet controller belong to the view.
  statusDesign_ = seams.listenStatusDesign([ctx] { ctx->_onStatusDesign(); });
  if (DesktopTray::supported()) {
    DesktopTray::instance().bind(
        [ctx, alive](std::string key) {
          return alive ? ctx->_trayAction(std::move(key)) : readyTask();
        },
        [ctx, alive]() -> void* { return alive ? ctx->buildContext() : nullptr; });
    HomeHookSlots::instance().trayOwner = self;
  }
  TrialOfferAnalytics::screenView("home");
  // Seeding comes before the loads at the end of this method, so the model can already hold cached
  // services while they run.
  ctx_._seedFromPrimedCache();
  servicesCache_ = ActiveServicesCacheService::refreshRequests().addListener(
      [ctx] { ctx->_onServicesChanged(); });
  m.lifecycle._pollTimer = scheduler().periodic(kServicesPollInterval, [ctx, alive] {
    if (!alive) return;
    // Requests started by the tick count as background work.
    auto background = ClientDiagnostics::backgroundScope();
    ctx->_servicesPollTick();
  });
  ctx_._loadProtocolCatalog();
  // The listener cannot await, so the coroutine is spawned. It captures this without an Alive, so
  // lifecycle_ must be reset before this object is destroyed.
  lifecycle_ = appLifecycle().addListener([this](LifecycleState state) {
    spawn(didChangeAppLifecycleState(state), "home life cycle");
  });
  accountRevision_ = MyAPI::accountRevision().addListener([ctx] { ctx->_onAccountChanged(); });
  networkBack_ = ApiBackoff::instance().changes().addListener([ctx] { ctx->_onNetworkBack(); });
  networkOrWake_ = seams.listenNetworkOrWake([ctx] { ctx->_onNetworkOrWake(); });
  updater_ =
      AppUpdater::instance().reconnectRequests().addListener([ctx] { ctx->_onUpdaterReconnect(); });
  business_ = seams.listenBusinessState([ctx] { ctx->_onBusinessChanged(); });
  seams.businessStart();
  // This registration has no Subscription. It is released by owner tag in dispose, and until then
  // a call after the page has gone answers false.
  seams.setStoreReviewMoment(self, [ctx, alive] { return alive && ctx->_storeReviewMoment(); });
  connectionRevision_ =
      MyVPN::connectionRevision().addListener([ctx] { ctx->_checkInitialVpnStatus(); });
  corporateKey_ = seams.listenCorporateKeyRevoked([ctx] { ctx->_onCorporateDeviceRevoked(); });
  splitExitUnavailable_ = seams.listenSplitExitUnavailable([ctx] { ctx->_showSplitExitNotice(); });
  connectionHistory_ =
      VpnConnectionHistory::instance().addListener([ctx] { ctx->_onConnectionHistoryChanged(); });
  purchasedIntent_ = PurchasedServiceIntent::instance().addListener(
      [ctx] { ctx->_onPurchasedServiceIntentChanged(); });
  // The load starts after its listener is registered, so a notification it raises reaches the
  // page.
  spawn(PurchasedServiceIntent::instance().load(), "home purchase intent");
  spawn(NewServiceWatch::instance().load(), "home new services");
  spawn(RussiaProtocolPolicy::load(), "home protocol policy");
  autofixTrigger_ = seams.listenAutofixTrigger([ctx] { ctx->_onAutofixTriggerChanged(); });

  // Five dismissal sources share this handler because a redraw is all any of them needs. Their
  // handles go into one vector, which dispose empties in one step.
  const auto dismissChanged = [ctx] { ctx->_onSplitDismissChanged(); };
  dismissals_.push_back(seams.listenSplitDismissals(dismissChanged));
  seams.loadSplitDismissals();
  dismissals_.push_back(seams.listenSplitMissingExits(dismissChanged));
  dismissals_.push_back(seams.listenPairEntryWatch(dismissChanged));
  dismissals_.push_back(HomeCardDismissals::instance().revision().addListener(dismissChanged));
  spawn(HomeCardDismissals::instance().load(), "home card dismissals");
  dismissals_.push_back(seams.listenSuspendedNoticeDismissals(dismissChanged));
  seams.loadSuspendedNoticeDismissals();

  // A hook called after the page went answers false (the slot is emptied at dispose).
  auto& slots = HomeHookSlots::instance();
  slots.oskelSwitchProtocolHook.publish(
      self, [ctx, alive](ActiveService service, VPNProtocolType p, OskelSwitchArgs args) {
        return alive ? ctx->_switchProtocolForOskel(std::move(service), p, std::move(args))
                     : readyTask(false);
      });
  slots.oskelSelectedServiceIdHook.publish(self, [ctx, alive]() -> std::optional<std::string> {
    return alive ? ctx->_selectedServiceIdForOskel() : std::nullopt;
  });
  // The engine's hook is a bare slot with no owner of its own, so homeSelectedServiceOwner records
  // who filled it. If page A opens, then page B, B is the recorded owner, and A's later dispose
  // leaves B's hook in place.
  ctx_.engine().selectionHook() = [ctx, alive]() -> ActiveServicePtr {
    return alive ? ctx->model().selection._selectedService : nullptr;
  };
  slots.homeSelectedServiceOwner = self;
  slots.pushSelectVpnHook.publish(self, [ctx, alive](std::string id) {
    return alive ? ctx->_selectVpnFromPush(std::move(id)) : readyTask(false);
  });
  slots.pushSelectOwnedVpnHook.publish(self, [ctx, alive](std::string id, AccountRequestScope scope,
                                                          std::function<bool()> wanted) {
    return alive ? ctx->_selectOwnedVpnFromPush(std::move(id), std::move(scope), std::move(wanted))
                 : readyTask(false);
  });

  // The service loads start last, once the listeners and hooks are in place, so changes they cause
  // are already being followed.
  ctx_._restoreThenLoad();
  spawn(ctx_._loadTrialOffer(), "home trial offer");
  spawn(ctx_._loadFreeAvailable(), "home free tariff");
  ctx_._loadAnnouncements();
  ctx_._nopay().attach();
  ctx_._offerStoreRestore();
}

// Model timers are cancelled along with the subscriptions, including ones initState did not start,
// such as the network check timer armed in HomeListeners::_onNetworkOrWake.
void HomeLifecycle::dispose() {
  const void* self = &ctx_;
  auto& seams = ctx_.seams();
  auto& m = ctx_.model();
  auto& slots = HomeHookSlots::instance();
  statusDesign_.reset();
  ctx_._nopay().detach();
  // Another home page may have bound the tray since, so it is unbound only while this page is
  // still the recorded owner.
  if (DesktopTray::supported() && slots.trayOwner == self) {
    DesktopTray::instance().unbind();
    slots.trayOwner = nullptr;
  }
  m.lifecycle._pollTimer.cancel();
  m.connect._tunnelPollTimer.cancel();
  m.connect._networkCheckTimer.cancel();
  m.connect._tunnelNoticeTimer.cancel();
  ctx_._autoResume().dispose();
  // Stopped before the pending fetch is failed below, so no timeout is left to fire for a fetch
  // that has ended.
  m.services._servicesFetchTimeout.cancel();
  // 4: the automatic fixer's window belongs to its Part.
  ctx_._failPendingServicesFetch();
  servicesCache_.reset();
  lifecycle_.reset();
  accountRevision_.reset();
  networkBack_.reset();
  networkOrWake_.reset();
  updater_.reset();
  business_.reset();
  seams.clearStoreReviewMoment(self);
  connectionRevision_.reset();
  corporateKey_.reset();
  splitExitUnavailable_.reset();
  connectionHistory_.reset();
  purchasedIntent_.reset();
  m.selection._purchaseHoldTimer.cancel();
  autofixTrigger_.reset();
  // Dropping the handles is the only release these subscriptions get.
  dismissals_.clear();
  slots.pushSelectVpnHook.clearIfOwned(self);
  slots.pushSelectOwnedVpnHook.clearIfOwned(self);
  slots.oskelSwitchProtocolHook.clearIfOwned(self);
  slots.oskelSelectedServiceIdHook.clearIfOwned(self);
  if (slots.homeSelectedServiceOwner == self) {
    ctx_.engine().selectionHook() = nullptr;
    slots.homeSelectedServiceOwner = nullptr;
  }
  // 11: the focus nodes and the sheet controller belong to the view.
}

// The array is written by hand, so a new Subscription member has to be added here as well as in
// dispose. With everything active the count is 14 members plus 5 dismissal handles, 19. The tray,
// the hooks and the timers are not counted.
size_t HomeLifecycle::listenerCount() const {
  const Subscription* all[] = {&statusDesign_,
                               &servicesCache_,
                               &lifecycle_,
                               &accountRevision_,
                               &networkBack_,
                               &networkOrWake_,
                               &updater_,
                               &business_,
                               &connectionRevision_,
                               &corporateKey_,
                               &splitExitUnavailable_,
                               &connectionHistory_,
                               &purchasedIntent_,
                               &autofixTrigger_};
  size_t n = 0;
  for (const auto* s : all) n += s->active();
  for (const auto& s : dismissals_) n += s.active();
  return n;
}

Task<void> HomeLifecycle::didChangeAppLifecycleState(LifecycleState state) {
  const Alive alive = ctx_.alive();
  if (!alive) co_return;
  auto& m = ctx_.model();
  // Assigned for every state, so any state other than inactive clears it.
  m.lifecycle._appInactive = state == LifecycleState::inactive;
  if (state == LifecycleState::paused || state == LifecycleState::hidden) {
    // _wasBackgrounded stays set until a resume consumes it, while _inBackground describes the
    // present. Going inactive and then resumed sets neither, so a brief loss of focus does not
    // bring a dismissed trial offer back.
    m.lifecycle._wasBackgrounded = true;
    m.lifecycle._inBackground = true;
    co_return;
  }
  if (state != LifecycleState::resumed) co_return;
  m.lifecycle._inBackground = false;
  auto& resume = ctx_._autoResume();
  // Nudged only when the tunnel is off or a resume is already running, and only when the stored
  // desired state names both a service and a protocol.
  if ((m.connect.connectState == ConnectState::disconnect || resume.running()) &&
      VpnDesiredState::serviceId() && VpnDesiredState::protocol()) {
    resume.nudge();
  }
  ctx_.seams().businessResumed();
  spawn(MyAPI::ensureFreshToken(), "home resume token");
  spawn(ctx_._refreshDaemonProtocols(), "home daemon protocols");
  m.services._pollPolicy.resetSuspended();
  spawn(ctx_._loadFreeAvailable(), "home free tariff");
  spawn(ctx_._revalidateActiveServersInBackground(), "home revalidation");
  if (m.lifecycle._wasBackgrounded) {
    m.lifecycle._wasBackgrounded = false;
    // After a real stay in the background, the window's offer is forgotten and its dismissal
    // undone.
    ctx_.rebuild([&] {
      m.trial._windowTrialOffer.reset();
      m.trial._trialDismissed = false;
    });
  }
  const auto& services = m.services._services;
  // all_of is true for an empty list, so an account with no services asks for the offer too. One
  // paid service, or a null entry, is enough to prevent it.
  if (std::all_of(services.begin(), services.end(),
                  [](const auto& s) { return s && s->isFree(); }) &&
      isCurrentRoute(ctx_)) {
    spawn(ctx_._loadTrialOffer(), "home trial offer");
  }

  // Noted before the wait and compared after it. If it was 7 and a connect raises it to 8
  // meanwhile, the rest of this method is skipped, including the final load.
  const int64_t operation = m.connect._connectOperation;
  const auto read = ctx_.engine().status();
  const TunnelStatus status = co_await read;
  // A connect issued while the status was read owns the button.
  if (!alive || ctx_.model().connect._connectOperation != operation) co_return;
  auto& c = ctx_.model().connect;
  // A switch or a stop in progress sets the button itself, so the engine's reading must not
  // overwrite it.
  if (!c._switching && c.connectState != ConnectState::disconnecting) {
    ctx_.rebuild([&] {
      ctx_.setConnectState(ctx_._displayedTunnelState(status));
      // Reads the state just set above. While disconnected, the protocol chosen on the page is
      // kept; otherwise the engine's protocol replaces it, if the engine names one.
      if (c.connectState != ConnectState::disconnect) {
        if (const auto engineProtocol = ctx_.engine().selectedProtocol()) {
          c._selectedProtocol = *engineProtocol;
        }
      }
      ctx_._followTunnelStartedBySystem(status);
    });
    // The two extra tests keep a second poll from starting beside a running one, or during a
    // connect still in flight.
    if (c.connectState == ConnectState::connect && !c._tunnelPollTimer.active() &&
        !c._connectInFlight) {
      ctx_._startTunnelSessionHealth();
    }
  }
  // Placed outside the block above, so it also runs during a switch or a stop.
  ctx_._armConnectingWatchdog();
  // The premium renewal is inert on this desktop.
  const bool blocked = ctx_.engine().isKillSwitchBlocked();
  ctx_.rebuild([&] { ctx_.model().connect._killSwitchBlocked = blocked; });
  const auto load = ctx_._loadActiveServers();
  co_await load;
  // The page may have gone during the load, so alive is tested again before the context is used.
  if (alive) ctx_.rebuild();
}

}  // namespace quelvo
