/*
 * Keeps home's selected service in step with the service list, the running tunnel, the connection
 * history and a recent purchase. A selection pass reconciles split, pair and card state, sorts the
 * list, lets the engine resolve a choice and may then move that choice to a pair's exit. A
 * purchase that is not listed yet can hold the choice back for a limited time, after which a timer
 * runs the pass again. The other methods add a saved free service to a list, stop the tunnel and
 * reload, and record the owner, revision and scope behind service records.
 */
#include "pages/home/service_selection.h"

#include <algorithm>
#include <map>
#include <set>

#include "services/home_card_dismissals.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/stores/new_service_watch.h"
#include "services/my_vpn/stores/vpn_connection_history.h"
#include "services/my_vpn/stores/vpn_desired_state.h"
#include "services/purchased_service_intent.h"

namespace quelvo {
namespace {

// Null entries are skipped, and the first match wins when an id occurs twice.
ActiveServicePtr findById(const ActiveServiceList& services, const std::string& id) {
  for (const auto& s : services) {
    if (s && s->id == id) return s;
  }
  return nullptr;
}

bool ownSplitService(const ActiveService& s) {
  return !s.isFree() && !s.isGuest() && s.splitTunneling;
}

// The engine runs the free tariff under its session's id ("free:" and the session), which home
// lists as its own free service: that one stands for the session.
std::optional<std::string> listedId(const ActiveServiceList& services,
                                    const std::optional<std::string>& id) {
  // An id that is listed itself is kept. Otherwise "free:abc" becomes "f1" when the first free
  // service listed has the id "f1", and stays "free:abc" when no free service is listed.
  if (!id || !id->starts_with("free:") || findById(services, *id)) return id;
  for (const auto& s : services) {
    if (s && s->isFree()) return s->id;
  }
  return id;
}

}  // namespace

std::optional<std::string> ServiceSelection::_pinnedServiceId() {
  auto& engine = ctx_.engine();
  const auto& services = ctx_.model().services._services;
  return listedId(services, engine.pinnedServiceId(engine.activeServiceId(), services,
                                                   engine.splitTunnelActive()));
}

void ServiceSelection::_ensureSelectedService() {
  auto& m = ctx_.model();
  auto& services = m.services._services;
  auto& seams = ctx_.seams();
  seams.splitExitReconcile(services);
  seams.splitMissingExitsCheck(services);
  seams.pairEntryCheck(services);
  _reconcileHomeCards();

  auto& history = VpnConnectionHistory::instance();
  const auto lastConnected =
      listedId(services, seams.pairSelectionRedirect(history.lastConnectedServiceId()));
  const auto pinned = _pinnedServiceId();
  // The pinned service outranks the last connected one, which counts only when nothing is pinned.
  const auto anchor = pinned ? pinned : lastConnected;
  // The name is a reference, so this reorders the model's own list, and the searches and the
  // fallback below see the new order.
  services = history.sorted(services, pinned);
  const auto [avoidFree, purchasedId] = _purchasedSelection(lastConnected);

  ActiveServicePtr standing;
  const auto& current = m.selection._selectedService;
  // A customer's choice stands whatever the anchor says. Otherwise the current service stands only
  // if it is the anchor and is either still listed or a split service.
  if (m.selection._customerChoseService) {
    standing = current;
  } else if (current && anchor && current->id == *anchor &&
             (findById(services, *anchor) || current->splitTunneling)) {
    standing = current;
    const bool ownSplitListed = std::any_of(services.begin(), services.end(),
                                            [](const auto& s) { return s && ownSplitService(*s); });
    // With nothing pinned, a listed split service of the customer's own takes the standing away
    // from a service without split, so the engine resolves afresh.
    if (ownSplitListed && !pinned && !current->splitTunneling) standing = nullptr;
  }

  SelectionArgs args;
  args.activeServiceId = pinned;
  args.lastConnectedServiceId = lastConnected;
  args.purchasedServiceId = purchasedId;
  args.avoidFree = avoidFree;
  auto chosen =
      ctx_.engine().resolveSelectedService(m.connect._selectedProtocol, standing, services, args);
  // When the engine finds nothing, the first shared or guest service in sorted order is taken.
  // During a purchase hold the selection may stay empty instead, so that no such service fills the
  // gap.
  if (!chosen && !services.empty() && !avoidFree) {
    for (const auto& s : services) {
      if (s && (s->vpnTier == "shared" || s->isGuest())) {
        chosen = s;
        break;
      }
    }
  }
  m.selection._selectedService = _migratedPairSelection(chosen);
}

std::pair<bool, std::optional<std::string>> ServiceSelection::_purchasedSelection(
    const std::optional<std::string>& lastConnectedId) {
  auto& m = ctx_.model();
  const auto& services = m.services._services;
  const std::string owner = homeTokenOwner();
  const auto active = ctx_.engine().activeServiceId();
  // A pending purchase is settled first. A tunnel on another service gives no preference, a listed
  // purchase is returned, and an unlisted one can only ask to avoid the free service.
  if (const auto purchased = PurchasedServiceIntent::instance().pendingFor(owner)) {
    // A running tunnel on another service is not disturbed.
    if (active && *active != *purchased) return {false, std::nullopt};
    if (findById(services, *purchased)) return {false, purchased};
    return {_holdForPurchase(), std::nullopt};
  }
  // A new paid service is offered only with no active service, no choice by the customer and a
  // free service as the last connected one.
  if (!active && !m.selection._customerChoseService && lastConnectedId) {
    const auto last = findById(services, *lastConnectedId);
    if (last && last->isFree()) {
      std::vector<std::string> paidIds;
      for (const auto& s : services) {
        if (s && !s->isFree()) paidIds.push_back(s->id);
      }
      auto& watch = NewServiceWatch::instance();
      if (const auto candidate = watch.candidate(owner, paidIds)) {
        // The candidate is marked as it is handed out, before it is known whether the selection
        // will take it.
        watch.markOffered(owner, *candidate);
        return {false, candidate};
      }
    }
  }
  return {false, std::nullopt};
}

bool ServiceSelection::_holdForPurchase() {
  auto& m = ctx_.model();
  // The hold bridges only the time before the first load. Once services have loaded or the
  // purchase load has failed, waiting would bring nothing more.
  if (m.services._servicesLoadedOnce || m.selection._purchaseServicesFailed) return false;
  auto& intent = PurchasedServiceIntent::instance();
  const auto at = intent.at();
  if (!intent.pendingFor(homeTokenOwner()) || !at) return false;
  const auto since = std::chrono::duration_cast<Duration>(scheduler().wallNow() - *at);
  if (since >= kPurchaseHold) return false;
  // Each pass during the hold replaces the timer, so at most one is pending.
  m.selection._purchaseHoldTimer.cancel();
  // The delay counts from the purchase, not from this pass: a pass 2 seconds after it waits 2
  // seconds less than kPurchaseHoldTimer. Repeated passes therefore do not stretch the hold.
  m.selection._purchaseHoldTimer =
      scheduler().after(kPurchaseHoldTimer - since, [ctx = &ctx_, alive = ctx_.alive()] {
        if (!alive) return;
        ctx->rebuild([ctx] { ctx->_ensureSelectedService(); });
        ctx->_syncSelectedProtocolWithService();
      });
  return true;
}

ActiveServicePtr ServiceSelection::_migratedPairSelection(ActiveServicePtr service) {
  if (!service) return service;
  auto& history = VpnConnectionHistory::instance();
  // Until the history is loaded, the selection is left as it is.
  if (!history.loaded()) return service;
  auto& m = ctx_.model();
  // The migration call comes before the checks on the customer's choice and the pin, so it runs
  // even when its result is then dropped. A pinned service stays selected, and so does one whose
  // exit is not listed.
  const auto exitId = ctx_.seams().pairSelectionMigrate(m.services._services, service->id);
  if (!exitId || m.selection._customerChoseService) return service;
  if (_pinnedServiceId() == service->id) return service;
  const auto exit = findById(m.services._services, *exitId);
  if (!exit) return service;
  ctx_.engine().trace("pair selection: " + service->id + " -> " + *exitId + " (back to the exit)");
  return exit;
}

ActiveServiceList ServiceSelection::_withSavedFreeService(const ActiveServiceList& services) {
  const auto& saved = ctx_.model().trial._savedFreeService;
  if (!saved) return services;
  // A list that already has a free service is returned unchanged, so the saved one never makes a
  // second.
  if (std::any_of(services.begin(), services.end(), [](const auto& s) { return s && s->isFree(); }))
    return services;
  ActiveServiceList out;
  if (ctx_.seams().savedFreeBeforePaid(ctx_.model().trial._freeCapabilities.get())) {
    out.push_back(saved);
    out.insert(out.end(), services.begin(), services.end());
  } else {
    out = services;
    out.push_back(saved);
  }
  return out;
}

Task<void> ServiceSelection::_resetRuntimeServicesAndReload(bool forceDisconnect,
                                                            bool ipFamilyChanged) {
  const Alive alive = ctx_.alive();
  const auto origin = HomeErrorOrigin::capture();
  if (forceDisconnect) {
    // The control may lag behind the engine. When it shows disconnect, the engine is asked as
    // well, and a reading other than disconnected, unknown included, leads to a stop.
    bool stop = ctx_.model().connect.connectState != ConnectState::disconnect;
    if (!stop) {
      const auto status = ctx_.engine().status();
      stop = co_await status != TunnelStatus::disconnected;
      if (!alive) co_return;
    }
    if (stop) {
      ctx_.rebuild([&] { ctx_.setConnectState(ConnectState::disconnecting); });
      // An application stop: a remembered wish stays eligible for the resume.
      if (VpnDesiredState::serviceId() && VpnDesiredState::protocol()) {
        VpnDesiredState::setSessionResumeEligible(true);
      }
      const auto stopped = ctx_.engine().disconnect(DisconnectSource::app);
      (void)co_await stopped;
      if (!alive) co_return;
      const auto wait = ctx_._waitForDisconnection(DisconnectSource::app);
      co_await wait;
      if (!alive) co_return;
      const auto read = ctx_.engine().status();
      // The status is read anew after the wait, so the control shows what the stop really reached.
      // A status with no mapping is shown as disconnect.
      const TunnelStatus after = co_await read;
      if (!alive) co_return;
      ctx_.rebuild(
          [&] { ctx_.setConnectState(connectStateFor(after).value_or(ConnectState::disconnect)); });
    }
  }
  auto& m = ctx_.model();
  ctx_._setHomeError(std::nullopt, origin);
  if (m.services._services.empty()) m.services._servicesLoading = true;
  if (ipFamilyChanged) m.selection._ipFamilyChanging = true;
  // Counting the present service as the customer's choice lets it stand in the selection passes
  // that the reload causes.
  if (m.selection._selectedService) m.selection._customerChoseService = true;
  ctx_.rebuild();
  spawn(ctx_._loadFreeAvailable(), "home free tariff");
  const auto revalidation = ctx_._revalidateActiveServersInBackground(true);
  co_await revalidation;
  if (ipFamilyChanged && alive) {
    ctx_.rebuild([&] { ctx_.model().selection._ipFamilyChanging = false; });
  }
}

bool ServiceSelection::_recordOperationSnapshot(const ActiveServiceList& answer,
                                                const ActiveServiceList& listed, int64_t revision,
                                                const std::string& owner,
                                                const AccountRequestScope& scope) {
  // The answer is recorded only while the account revision and the owner are still the ones passed
  // in; a late answer for an earlier account changes nothing.
  if (!ctx_.alive() || MyAPI::accountRevision().value() != revision || homeTokenOwner() != owner)
    return false;
  auto& sel = ctx_.model().selection;
  // The answer's records by id, looked up once per listed service: an account may hold
  // thousands, and their records are compared field by field, not written out.
  std::multimap<std::string, const ActiveService*> answered;
  // Several records may share an id, hence the multimap; one equal record among them is enough.
  for (const auto& a : answer)
    if (a) answered.emplace(a->id, a.get());
  const auto equalInAnswer = [&](const ActiveServicePtr& s) {
    const auto [from, to] = answered.equal_range(s->id);
    for (auto it = from; it != to; ++it) {
      const ActiveService& a = *it->second;
      // The cheap tests come first: the same object, then the fields, and the two JSON texts only
      // if both fail.
      if (&a == s.get() || a.sameFields(*s) || a.toJson().dump() == s->toJson().dump()) return true;
    }
    return false;
  };
  if (!owner.empty()) {
    const OperationSnapshot snapshot{owner, revision};
    bool changed = false;
    for (const auto& s : listed) {
      if (!s || !equalInAnswer(s)) continue;
      const auto* stored = sel._operationSnapshots.find(s);
      // Only a listed service whose snapshot was missing or different makes the result true.
      // Recording the same answer again returns false, and the answer's own records below do not
      // count.
      if (!stored || !(*stored == snapshot)) {
        sel._operationSnapshots.set(s, snapshot);
        changed = true;
      }
      sel._serviceScopes.set(s, scope);
    }
    for (const auto& a : answer) {
      if (!a) continue;
      sel._operationSnapshots.set(a, snapshot);
      sel._serviceScopes.set(a, scope);
    }
    return changed;
  }
  // Without an owner no snapshot is stored. Only the scopes are set, provided the scope is still
  // current, and the result is false.
  if (!scope.isCurrent()) return false;
  for (const auto& s : listed) {
    if (s && equalInAnswer(s)) sel._serviceScopes.set(s, scope);
  }
  for (const auto& a : answer) {
    if (a) sel._serviceScopes.set(a, scope);
  }
  return false;
}

void ServiceSelection::_reconcileHomeCards() {
  const auto& services = ctx_.model().services._services;
  // An empty list stops here; otherwise the dismissals would be reconciled against no keys at all.
  if (services.empty()) return;
  std::set<std::string> keys;
  for (const auto& s : services) {
    if (!s) continue;
    if (auto key = _operationCardKey(*s)) keys.insert(*key);
  }
  HomeCardDismissals::instance().reconcile(keys);
}

std::optional<std::string> ServiceSelection::_operationCardKey(const ActiveService& service) {
  return ctx_.seams().operationCardKey(service);
}

}  // namespace quelvo
