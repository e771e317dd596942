/*
 * Turns each notification home follows into model changes, a rebuild and spawned work. An account
 * change resets the trial state, then goes through signedIn or signedOut. A network change or
 * wake-up begins a check and arms a timer; runNetworkCheck later hands that check to the tunnel
 * verification or finishes it with the reason it was skipped. Calls into some neighbouring
 * services go through the process-wide seam table, whose defaults are set here. Handlers work on
 * the shared HomeModel, and work that outlasts a wait has to test Alive again.
 */
#include "pages/home/home_listeners.h"

#include <utility>

#include "features/autofix/autofix_trigger.h"
#include "localization/translations.h"
#include "models/vpn_protocol_type.h"
#include "pages/home/home_error.h"
#include "pages/home/home_hooks.h"
#include "pages/home/services_poll.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"
#include "services/my_vpn/stores/vpn_connection_history.h"
#include "services/my_vpn/stores/vpn_desired_state.h"
#include "services/purchased_service_intent.h"
#include "utils/process_instance.h"

namespace quelvo {
namespace {

std::optional<NetworkWakeEvent> latestNetworkEvent() { return NetworkWakeWatch::events().value(); }

void finishCheck(std::shared_ptr<TunnelNetworkCheck> check, std::string action,
                 std::string protocol, std::string result, std::optional<std::string> skipped) {
  // Beginning a check may yield none, and runNetworkCheck passes on whatever it received, so null
  // is accepted here.
  if (!check) return;
  spawn(
      check->finish(std::move(action), std::move(protocol), std::move(result), std::move(skipped)),
      "tunnel network check");
}

Task<void> noPairEntry(ActiveServicePtr) { return readyTask(); }

// The dead tunnel a give-up left in the trigger for the selected (own) service.
std::optional<std::string> markedReason(ActiveServicePtr selected) {
  // No selection, a guest service, or a trigger reason other than tunnelDead all give no reason,
  // which makes _onAutofixTriggerChanged clear the snack bar.
  if (!selected || selected->isGuest()) return std::nullopt;
  if (AutofixTrigger::of(selected->id).localReason() != AutofixTriggerReason::tunnelDead)
    return std::nullopt;
  return std::string("tunnelDead");
}

// Lets signedOut call its four clearing seams without testing whether they are set.
void homeListenersNothing() {}

}  // namespace

HomeListenerSeams::HomeListenerSeams()
    : lastNetworkEvent("NetworkWakeWatch::events", latestNetworkEvent),
      beginNetworkCheck("TunnelNetworkCheck::begin", &TunnelNetworkCheck::begin),
      finishNetworkCheck("TunnelNetworkCheck::finish", finishCheck),
      clearReminderAccountState("ReminderScheduler::clearAccountState", homeListenersNothing),
      clearAnnouncements("Announcements::clear", homeListenersNothing),
      clearReminderLog("ReminderLog::clear", homeListenersNothing),
      resetReferralLinks("ReferralLinks::reset", homeListenersNothing),
      pairEntryConnected("PairEntryWatch::onConnected", noPairEntry),
      homeAutofixReason("_homeAutofixReason", markedReason) {}

void HomeListenerSeams::resetForTest() { renewProcessInstance<HomeListenerSeams>(); }

HomeListenerSeams& homeListenerSeams() { return processInstance<HomeListenerSeams>(); }

// One armed check. The timer's callback holds it strongly and the begin task's callback weakly.
struct HomeListeners::PendingCheck {
  Task<std::shared_ptr<TunnelNetworkCheck>> begun;
  TimerHandle timer;
  // The protocol when it was armed, reported when the page is gone by the time the check ends.
  std::string protocol;
};

// The whole effect of the three handlers below, which change no model field themselves.
void HomeListeners::rebuildIfMounted() {
  if (ctx_.alive()) ctx_.rebuild();
}

void HomeListeners::_onStatusDesign() { rebuildIfMounted(); }
void HomeListeners::_onBusinessChanged() { rebuildIfMounted(); }
void HomeListeners::_onSplitDismissChanged() { rebuildIfMounted(); }

// Only refresh requests reach here: home saves the cache after every fetch, and following the
// saves would make each fetch ask for the next.
void HomeListeners::_onServicesChanged() {
  auto& s = ctx_.model().services;
  // Assigned rather than added, so several requests in a row restart the run of fast polls instead
  // of lengthening it.
  s._fastPollsLeft = kFastPollsAfterCacheChange;
  s._pollPolicy.resetSuspended();
  spawn(ctx_._revalidateActiveServersInBackground(true), "home forced revalidation");
}

void HomeListeners::_onAccountChanged() {
  if (!ctx_.alive()) return;
  auto& m = ctx_.model();
  const auto& origin = m.error._homeErrorOrigin;
  // An error with no origin, or with one that is still current, survives the account change.
  if (m.error._homeError && origin && !origin->isCurrent()) {
    // The previous account's error: cleared without an origin, which would have to be current.
    ctx_.rebuild([&] { ctx_._setHomeError(std::nullopt, nullptr); });
  }
  m.trial._vpnSource = "all";
  m.trial._hasSavedFree = false;
  m.trial._freeReady = false;
  m.trial._freeCapabilities.reset();
  // Both counters rise before the new loads start, so a number noted under the previous account no
  // longer matches: work that noted 4 finds 5.
  ++m.selection._listEpoch;
  ++m.trial._accountLoadGeneration;
  m.trial._windowTrialOffer.reset();
  m.trial._trialDismissed = false;

  spawn(ctx_._loadTrialOffer(), "home trial offer");
  spawn(ctx_._loadFreeAvailable(), "home free tariff");
  spawn(ctx_._nopay().refresh(), "trial refresh");
  ctx_._offerStoreRestore();

  if (MyAPI::auth()) {
    signedIn();
  } else {
    signedOut();
  }
}

void HomeListeners::signedOut() {
  auto& m = ctx_.model();
  ctx_.rebuild([&] {
    m.services._services.clear();
    m.trial._vpnSource = "all";
    m.trial._hasSavedFree = false;
    m.trial._freeReady = false;
    // A sign-out raises the epoch a second time, after _onAccountChanged already did, for example
    // from 4 to 6. Compare it for equality and do not expect steps of one.
    ++m.selection._listEpoch;
    m.suspended._suspendedServices.clear();
    m.suspended._suspendedLoading = true;
    m.suspended._suspendedFailed = false;
    m.selection._selectedService = nullptr;
    m.selection._customerChoseService = false;
    m.services._servicesLoadedOnce = false;
    // Goes back to the model's initial value, as _servicesLoadedOnce does, so the list starts over
    // as on a fresh page.
    m.services._servicesLoading = true;
  });
  // Not asked for: the user is told why the account is gone.
  if (MyAPI::sessionEndedByService()) {
    ctx_._showTunnelHealthNotice(tr("session_expired_sign_in_again"), std::nullopt);
  }
  spawn(PurchasedServiceIntent::instance().forget(), "home purchase forget");
  auto& seams = homeListenerSeams();
  seams.clearReminderAccountState();
  seams.clearAnnouncements();
  seams.clearReminderLog();
  seams.resetReferralLinks();
}

void HomeListeners::signedIn() {
  auto& s = ctx_.model().services;
  if (s._services.empty()) {
    ctx_._seedFromPrimedCache();
    // The seed only fills the model; show it at once.
    if (!s._services.empty()) ctx_.rebuild();
  }
  // Tested again rather than joined with an else, because the seed may just have filled the list.
  // If the cache supplies three services, they are shown at once and revalidated; only a list that
  // is still empty shows loading and takes the first load.
  if (!s._services.empty()) {
    spawn(ctx_._revalidateActiveServersInBackground(true), "home forced revalidation");
  } else {
    ctx_.rebuild([&] { s._servicesLoading = true; });
    spawn(ctx_._loadActiveServers(), "home first load");
  }
  ctx_._loadAnnouncements();
}

void HomeListeners::_onNetworkBack() {
  auto& m = ctx_.model();
  // Ignored in the background, since resuming starts the same two refreshes, and ignored when
  // signed out.
  if (!ctx_.alive() || m.lifecycle._inBackground || !MyAPI::auth()) return;
  // A revalidation starts below, so the count of ticks since the last one begins again.
  m.services._ticksSinceRevalidate = 0;
  // Requests started here count as background work.
  auto background = ClientDiagnostics::backgroundScope();
  if (!m.trial._hasSavedFree) spawn(ctx_._loadFreeAvailable(), "home free tariff");
  spawn(ctx_._revalidateActiveServersInBackground(), "home revalidation");
}

void HomeListeners::_onNetworkOrWake() {
  auto& seams = homeListenerSeams();
  const auto event = seams.lastNetworkEvent();
  if (!event || !ctx_.alive()) return;
  auto& m = ctx_.model();
  auto& c = m.connect;
  auto& resume = ctx_._autoResume();
  // The same condition as on resume: the tunnel is off or a resume is running, and the desired
  // state is complete.
  if ((c.connectState == ConnectState::disconnect || resume.running()) &&
      VpnDesiredState::serviceId() && VpnDesiredState::protocol()) {
    resume.nudge();
  }
  spawn(TunnelNetworkCheck::noteEvent(), "tunnel network check event");
  const std::string trigger = event->reason == NetworkWakeReason::woke ? "wake" : "network_change";
  // Tunnel health is told of the change before the connected test below, so it hears of it even
  // while the tunnel is off. A false answer ends the handling here.
  if (!ctx_._tunnelHealth().networkChanged(trigger)) return;
  if (c.connectState != ConnectState::connect) return;
  ctx_.engine().trace("tunnel health: " + trigger + ", recovery re-armed; checking the tunnel in " +
                      std::to_string(kNetworkCheckDelay.count()) + " s");

  // The earlier timer and check go before new ones are set up. With events at 0 s and 15 s, the
  // first check never runs and the second runs at 35 s.
  c._networkCheckTimer.cancel();
  m.follow._networkCheck.reset();
  auto pending = std::make_shared<PendingCheck>();
  pending->protocol = std::string(wireName(c._selectedProtocol));
  // Begun now rather than when the timer fires, so it can make progress during the delay.
  pending->begun = seams.beginNetworkCheck(*event);
  HomeContext* ctx = &ctx_;
  const Alive alive = ctx_.alive();
  c._networkCheckTimer = scheduler().after(kNetworkCheckDelay, [ctx, alive, pending] {
    if (!alive) return;
    spawn(runNetworkCheck(ctx, alive, pending), "home network check");
  });
  // Keeping this check's own handle lets a late answer test its own timer, not the one a newer
  // event has put in the model.
  pending->timer = c._networkCheckTimer;
  // An answer after its timer fired, was cancelled or was replaced is not kept.
  pending->begun.onDone([ctx, alive, weak = std::weak_ptr<PendingCheck>(pending)] {
    // The PendingCheck owns the task this callback is attached to, so a strong capture would let
    // it keep itself alive.
    const auto p = weak.lock();
    if (!p || !alive || !p->timer.active() || p->begun.failed()) return;
    ctx->model().follow._networkCheck = p->begun.get();
  });
}

// Static, with the context and Alive passed in, so nothing after the wait depends on the
// HomeListeners object.
Task<void> HomeListeners::runNetworkCheck(HomeContext* ctx, Alive alive,
                                          std::shared_ptr<PendingCheck> pending) {
  ctx->model().connect._networkCheckTimer = {};
  const auto begun = pending->begun;
  const std::shared_ptr<TunnelNetworkCheck> check = co_await begun;
  std::string protocol = pending->protocol;
  std::optional<std::string> skipped;
  // The page may have gone during the wait. This branch must not read ctx, so the protocol noted
  // when the check was armed is reported.
  if (!alive) {
    skipped = "unmounted";
  } else {
    const auto& c = ctx->model().connect;
    protocol = std::string(wireName(c._selectedProtocol));
    // Tested before the connected state, so a connect in flight skips the check even while the
    // button still reads connected.
    if (c._connectInFlight || c.connectState == ConnectState::connecting) {
      skipped = "connecting";
    } else if (c.connectState == ConnectState::connect) {
      // The verification takes the check over, so this path returns without finishing it a second
      // time.
      const auto verify = ctx->_verifyTunnelHealth(check, false);
      co_await verify;
      co_return;
    } else {
      skipped = "not_connected";
    }
  }
  // Cleared only if the slot still holds this check, because a newer event may have stored its own
  // during the wait.
  if (alive && ctx->model().follow._networkCheck == check)
    ctx->model().follow._networkCheck.reset();
  homeListenerSeams().finishNetworkCheck(check, "none", protocol, "unknown", skipped);
}

// Never raised on this desktop (only another platform's install path asks), but followed.
void HomeListeners::_onUpdaterReconnect() {
  if (!ctx_.alive()) return;
  const auto& m = ctx_.model();
  const auto& selected = m.selection._selectedService;
  // Order matters in this condition: selected is tested for null before canConnect dereferences
  // it.
  if (m.connect.connectState != ConnectState::disconnect || !MyAPI::auth() || !selected ||
      m.connect._switching || !ctx_.engine().canConnect(*selected, m.connect._selectedProtocol)) {
    return;
  }
  ctx_.engine().trace("update: install did not start, reconnecting");
  spawn(ctx_._connect({}), "home update reconnect");
}

void HomeListeners::_onCorporateDeviceRevoked() {
  if (!ctx_.alive()) return;
  const auto& revoked = KestrixVPNProtocol::corporateKeyRevoked().value();
  if (!revoked) return;
  const std::string owner = homeTokenOwner();
  const auto& selected = ctx_.model().selection._selectedService;
  // The revocation has to match the signed-in owner, the selected service and its corporate kind.
  // An empty owner is refused first, so it can never match a revocation whose owner is also empty.
  if (owner.empty() || revoked->owner != owner || !selected || selected->id != revoked->service ||
      !selected->isCorporate()) {
    return;
  }
  // Ties the error to the present account, which lets _onAccountChanged clear it once that origin
  // is no longer current.
  auto origin = HomeErrorOrigin::capture();
  ctx_.rebuild([&] { ctx_._setHomeError(tr("corporate_device_revoked"), std::move(origin)); });
}

void HomeListeners::_onConnectionHistoryChanged() {
  if (!ctx_.alive()) return;
  auto& history = VpnConnectionHistory::instance();
  auto& intent = PurchasedServiceIntent::instance();
  const auto last = history.lastConnectedServiceId();
  const auto purchased = intent.pendingFor(homeTokenOwner());
  // purchased is tested first because two empty optionals compare equal. The intent is dropped
  // only once the bought service itself is the last one connected.
  if (purchased && last == purchased) spawn(intent.forget(*purchased), "home purchase done");
  auto& m = ctx_.model();
  if (last) {
    for (const auto& s : m.services._services) {
      if (s && s->id == *last) {
        spawn(homeListenerSeams().pairEntryConnected(s), "home paired entry connected");
        break;
      }
    }
  }
  auto& engine = ctx_.engine();
  ctx_.rebuild([&] {
    auto& services = m.services._services;
    // The pinned service is worked out from the list before it is reordered. The selection is a
    // pointer, not an index, so sorting does not change it.
    const auto pinned =
        engine.pinnedServiceId(engine.activeServiceId(), services, engine.splitTunnelActive());
    services = history.sorted(services, pinned);
  });
}

void HomeListeners::_onPurchasedServiceIntentChanged() {
  if (!ctx_.alive()) return;
  // Nothing pending for this account, as after the intent is forgotten, leaves the selection
  // untouched.
  if (!PurchasedServiceIntent::instance().pendingFor(homeTokenOwner())) return;
  auto& m = ctx_.model();
  // Cleared before _ensureSelectedService runs, so an earlier choice by the customer is no longer
  // marked when the selection is settled. With an empty list only these flags change.
  m.selection._customerChoseService = false;
  m.selection._purchaseServicesFailed = false;
  if (m.services._services.empty()) return;
  ctx_.rebuild([&] { ctx_._ensureSelectedService(); });
  // Comes after the rebuild above, because the protocol has to follow the service selected there.
  ctx_._syncSelectedProtocolWithService();
}

void HomeListeners::_onAutofixTriggerChanged() {
  if (!ctx_.alive()) return;
  // Losing the reason only removes the snack bar; the rebuild below happens either way, so the
  // page also redraws when a reason appears.
  if (!homeListenerSeams().homeAutofixReason(ctx_.model().selection._selectedService)) {
    ctx_._clearTunnelHealthSnackBar();
  }
  ctx_.rebuild();
}

}  // namespace quelvo
