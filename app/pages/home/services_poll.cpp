/*
 * Keeps the home page's service list in step with the account. A tick decides whether a fetch is
 * due, a single revalidation loop runs fetches one after another, and each accepted answer is
 * merged with the shown list, sorted, published and saved to the cache. State lives in the shared
 * page model, so code that resumes after a wait first checks that the page is alive and, before
 * publishing, that account, token owner and list revision are still those it started with. Errors
 * are replaced or cleared only under an ownership test, so a background fetch does not wipe a
 * message that another action put up.
 */
#include "pages/home/services_poll.h"

#include <algorithm>
#include <set>

#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "localization/locale_tag.h"
#include "localization/translations.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/api_backoff.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_api/error_texts.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/daemon_presence.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/my_vpn/stores/new_service_watch.h"
#include "services/my_vpn/stores/vpn_connection_history.h"
#include "services/my_vpn/stores/vpn_desired_state.h"
#include "services/notifications/reminder_account.h"
#include "services/past_due/past_due_flow.h"
#include "services/purchased_service_intent.h"
#include "services/server_config_timer.h"
#include "widgets/split/split_exit_notices.h"

namespace quelvo {
namespace {

constexpr Logger kServicesPollLog("Services");

// Gives the log a label for the error's type only; the message text is left out.
std::string errorType(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const OperationTimeout&) {
    return "TimeoutException";
  } catch (const std::exception& e) {
    return typeid(e).name();
  } catch (...) {
    return "unknown";
  }
}

// Decides the wording after a failed fetch: a timeout gets the general API error text, while any
// other exception is reported as an invalid response.
bool isTimeout(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const OperationTimeout&) {
    return true;
  } catch (...) {
    return false;
  }
}

// The word for a change of IP that the new list shows ended: the place and the address it moved
// to. None when no service's change ended, or the one that did lists no address.
std::optional<std::string> endedChangeOfIp(const ActiveServiceList& before,
                                           const ActiveServiceList& after) {
  for (const auto& was : before) {
    // The first match in the old list's order wins, so one answer yields at most one notice even
    // if two changes ended together.
    if (!was || !was->operation || was->operation->kind != ServiceOperationKind::changeIp) continue;
    for (const auto& now : after) {
      // A service that vanished, or that already has another operation running, does not count as
      // a finished change.
      if (!now || now->id != was->id || now->operation || !now->ipv4 || now->ipv4->empty())
        continue;
      const std::string language = canonicalLanguageCode(Translations::language());
      return tr("change_ip_done",
                {{"place", splitExitPlaceNameIn(language, now)}, {"ip", *now->ipv4}});
    }
  }
  return std::nullopt;
}

// Drops null entries as well as the saved free entry. The partial merge in the fetch relies on
// that, since it reads the id of each previous service without a null check.
ActiveServiceList withoutSavedFree(const ActiveServiceList& services) {
  ActiveServiceList out;
  for (const auto& s : services) {
    if (s && s->id != kSavedFreeServiceId) out.push_back(s);
  }
  return out;
}

}  // namespace

bool ServicesPoll::_sameServices(const ActiveServiceList& a, const ActiveServiceList& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Shared records pass on the pointer alone, and two nulls count as equal. Order matters: [A,
    // B] against [B, A] is a change, so a new sort order also reaches the page.
    if (a[i] == b[i]) continue;
    if (!a[i] || !b[i] || !a[i]->sameFields(*b[i])) return false;
  }
  return true;
}

void ServicesPoll::_servicesPollTick() {
  auto& m = ctx_.model();
  const bool signedIn = MyAPI::auth();
  // Token upkeep and the auto-resume tick come before the background check, so they also run while
  // the page is in the background.
  if (signedIn) spawn(ClientDiagnostics::background(MyAPI::keepTokenFresh), "home token upkeep");
  ctx_._autoResumeTick();
  if (!m.lifecycle._inBackground) spawn(ctx_._syncLiveTunnelStatus(), "home live status");
  if (m.lifecycle._inBackground || !signedIn) return;

  const bool provisioningFast =
      m.services._pollPolicy.provisioningFast(provisioningIds(), scheduler().now());
  bool fast = false;
  if (m.services._fastPollsLeft > 0) {
    // The budget drops by one per foreground tick, whether or not provisioning would have asked
    // for a fetch anyway. With 5 s ticks, 12 fast polls last a minute.
    --m.services._fastPollsLeft;
    fast = true;
  }
  if (!fast && !provisioningFast) {
    // Scheduled fetches come every 6 ticks (30 s) while the app is active and every 60 ticks (5
    // min) while it is inactive. Fast fetches skip both this count and the backoff below.
    const int ticks = ++m.services._ticksSinceRevalidate;
    if (ticks < (m.lifecycle._appInactive ? kScheduledTicksInactive : kScheduledTicksActive)) {
      return;
    }
    // The counter stays, so the first tick after the backoff fetches.
    if (!ApiBackoff::instance().allow()) return;
  }
  // Fast fetches reset the counter too, so the next scheduled one comes a full interval after the
  // last fetch of either kind.
  m.services._ticksSinceRevalidate = 0;
  if (!m.trial._hasSavedFree) spawn(ctx_._loadFreeAvailable(), "home free tariff");
  spawn(ctx_._revalidateActiveServersInBackground(), "home revalidation");
}

const std::set<std::string>& ServicesPoll::provisioningIds() {
  const auto& shown = ctx_.model().services._services;
  // The records never change in place: the same pointers are the same services.
  if (shown != provisioningOf_) {
    provisioning_.clear();
    for (const auto& s : shown) {
      if (s && !VPNProtocolFactory::hasAnyConfiguredProtocol(*s)) provisioning_.insert(s->id);
    }
    provisioningOf_ = shown;
  }
  return provisioning_;
}

std::function<bool()> ServicesPoll::ownsAdmittedErrorNow() {
  const auto& e = ctx_.model().error;
  // Copies the error as it stands now; the test holds only while text, origin and serial are all
  // unchanged. The serial is compared as well, so equal text alone is not enough.
  return [alive = ctx_.alive(), ctx = &ctx_, text = e._homeError, origin = e._homeErrorOrigin,
          serial = e._homeErrorSerial] {
    if (!alive) return false;
    const auto& now = ctx->model().error;
    return now._homeError == text && now._homeErrorOrigin == origin &&
           now._homeErrorSerial == serial;
  };
}

// Callers share one run: if a loop is active, they get its future instead of a second fetch. That
// future completes without an error even when the loop failed, so callers learn the outcome from
// the model, not from an exception.
Task<void> ServicesPoll::_revalidateActiveServersInBackground(bool force) {
  auto& s = ctx_.model().services;
  if (!ctx_.alive() || !MyAPI::auth()) return readyTask();
  auto owns = ownsAdmittedErrorNow();
  if (!s._revalidation) {
    Completer<void> done;
    // Stored before the loop is spawned, so a call made while the loop starts up already finds it
    // and joins.
    s._revalidation = done.future();
    spawn(_revalidationLoop(done, std::move(owns)), "home revalidation loop");
    return done.future();
  }
  if (force) {
    // The fetch in flight stops being current; one more pass follows with this test.
    s._revalidateAgain = true;
    // The test is taken at the moment of the forced call. If several arrive during one fetch, the
    // last one's test is used and they share a single extra pass.
    s._revalidateAgainOwnsError = std::move(owns);
  }
  return *s._revalidation;
}

Task<void> ServicesPoll::_revalidationLoop(Completer<void> done, std::function<bool()> owns) {
  const Alive alive = ctx_.alive();
  std::exception_ptr error;
  try {
    for (;;) {
      auto& s = ctx_.model().services;
      // Must be cleared before the fetch starts, because the fetch treats a raised flag as a sign
      // that it has been overtaken.
      s._revalidateAgain = false;
      s._revalidateAgainOwnsError = nullptr;
      const auto fetch = _fetchActiveServers(owns);
      co_await fetch;
      // The page may have gone during the wait, so nothing of it is touched before this check.
      if (!alive) break;
      auto& after = ctx_.model().services;
      owns = after._revalidateAgainOwnsError ? after._revalidateAgainOwnsError
                                             : std::function<bool()>([] { return false; });
      if (!after._revalidateAgain || !MyAPI::auth()) break;
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (alive) {
    auto& s = ctx_.model().services;
    s._revalidateAgainOwnsError = nullptr;
    // Cleared before the waiters are released, so one that asks again starts a new run instead of
    // joining the finished one.
    s._revalidation.reset();
  }
  // Completes on failure too, otherwise joined callers would wait forever. The error then leaves
  // through the spawned task.
  done.complete();
  if (error) std::rethrow_exception(error);
}

Task<ServicesRead> ServicesPoll::_readActiveServices(AccountRequestScope scope,
                                                     OwnerTest isCurrent) {
  return ctx_.seams().performActiveServicesRead(std::move(scope), std::move(isCurrent));
}

// Puts up a list from the cache without raising the services revision itself, so a fetch already
// in flight can still deliver its newer answer.
void ServicesPoll::showCachedList(const ActiveServiceList& cached) {
  ctx_.rebuild([&] {
    auto& m = ctx_.model();
    m.services._services = cached;
    ctx_._ensureSelectedService();
    ctx_._syncSelectedProtocolWithService();
    m.services._servicesLoading = false;
  });
}

// Runs one read against a time limit, with both feeding the same completer. Up to the merge a
// result must pass current() and revisionSame(); the merge then raises the revision, so later
// steps test only current() or alive. Early exits jump to the end label, which releases the timer
// and the completer.
Task<void> ServicesPoll::_fetchActiveServers(std::function<bool()> ownsAdmittedError) {
  const Alive alive = ctx_.alive();
  HomeContext* ctx = &ctx_;
  auto& m = ctx_.model();
  const auto origin = HomeErrorOrigin::capture();
  const auto errorText = m.error._homeError;
  const auto errorOrigin = m.error._homeErrorOrigin;
  const auto errorSerial = m.error._homeErrorSerial;
  const int64_t revision = m.services._servicesRevision;
  const int64_t accountRevision = MyAPI::accountRevision().value();
  const std::string owner = homeTokenOwner();
  // The reminders get the list only for the account it was asked for.
  const ReminderAccountScope reminderScope = ReminderAccount::capture();
  const auto fetchAlive = std::make_shared<bool>(true);

  // True while page, session, account revision and token owner are those of the start and no
  // forced pass is waiting. A forced call therefore discards this fetch's answer.
  const auto current = [alive, ctx, origin, accountRevision, owner] {
    return bool(alive) && origin->isCurrent() && MyAPI::auth() &&
           MyAPI::accountRevision().value() == accountRevision && homeTokenOwner() == owner &&
           !ctx->model().services._revalidateAgain;
  };
  const auto revisionSame = [alive, ctx, revision] {
    return bool(alive) && ctx->model().services._servicesRevision == revision;
  };
  // Handed to the read so that it can tell when its answer is no longer wanted: after the time
  // limit, an account change, a forced pass or a newer list.
  const OwnerTest requestCurrent = [fetchAlive, current, revisionSame]() -> std::optional<bool> {
    return *fetchAlive && current() && revisionSame();
  };
  // There are two ways to own the error: it is the one present when this pass was asked for and
  // when it began, or a user's reload cleared it and nothing has replaced it since.
  const auto ownsError = [alive, ctx, ownsAdmittedError, errorText, errorOrigin, errorSerial] {
    if (!alive) return false;
    const auto& e = ctx->model().error;
    if (ownsAdmittedError && ownsAdmittedError() && e._homeError == errorText &&
        e._homeErrorOrigin == errorOrigin && e._homeErrorSerial == errorSerial) {
      return true;
    }
    const auto& refresh = ctx->model().services._refreshOwnsClearedError;
    return refresh && (*refresh)();
  };
  const auto showError = [ctx, origin](std::string text) {
    ctx->rebuild([&] { ctx->_setHomeError(std::move(text), origin); });
  };

  std::exception_ptr error;
  try {
    if (m.services._pollPolicy.suspendedDue(scheduler().now())) {
      spawn(ctx_._loadSuspendedServices(), "home suspended services");
    }
    Completer<ServicesRead> fetch;
    // Kept in the model so that failPendingFetch() can end the wait when the page is disposed.
    m.services._servicesFetch = fetch;
    // After 95 s the flag falls first, so the read sees itself as outdated, and then the waiting
    // fetch fails with a timeout.
    m.services._servicesFetchTimeout = scheduler().after(kServicesFetchLimit, [fetch, fetchAlive] {
      *fetchAlive = false;
      fetch.completeError(std::make_exception_ptr(OperationTimeout("services refresh")));
    });
    spawn(ctx_._refreshDaemonProtocols(), "home daemon protocols");
    const auto read = _readActiveServices(origin->scope, requestCurrent);
    // The frame keeps the read; the callback must not, or a read that never ends keeps itself.
    read.onDone([weak = std::weak_ptr(read.state()), fetch] {
      const auto state = weak.lock();
      if (!state) return;
      const Task<ServicesRead> finished(state);
      // get() rethrows the read's own exception, so success and failure both reach the waiting
      // fetch.
      try {
        fetch.complete(ServicesRead(finished.get()));
      } catch (...) {
        fetch.completeError(std::current_exception());
      }
    });
    const auto answered = fetch.future();
    const ServicesRead result = co_await answered;
    if (!current() || !revisionSame()) goto end;

    // A refused answer leaves a shown list as it is. Only an empty page is filled, first from the
    // list in memory and then from the slower cache read, after which everything is checked again.
    if (!result.isSuccess()) {
      ctx_._servicesFailedForPurchase();
      if (ctx_.model().services._services.empty()) {
        ctx_._seedFromPrimedCache();
        if (!ctx_.model().services._services.empty()) ctx_.rebuild();
      }
      if (ctx_.model().services._services.empty()) {
        const auto cachedRead = ActiveServicesCacheService::getCached();
        const auto cached = co_await cachedRead;
        if (!current() || !revisionSame()) goto end;
        if (ctx_.model().services._services.empty() && cached && !cached->services.empty()) {
          showCachedList(cached->services);
        }
      }
      const auto& s = ctx_.model().services;
      // A failed background poll stays silent over a shown list; the message appears only when
      // there is nothing to show or the user asked for the reload.
      if (ownsError() && (s._services.empty() || s._servicesRefreshing)) {
        showError(result.message()->display());
      }
      goto end;
    }

    {
      const ActiveServiceList answer = *result.value();
      auto& s = ctx_.model().services;
      s._servicesLoadedOnce = true;
      // Uses the raw answer, before entries kept from the old list are merged in, so only services
      // the server listed count as seen.
      std::vector<std::string> paidIds;
      for (const auto& svc : answer) {
        if (svc && !svc->isFree()) paidIds.push_back(svc->id);
      }
      NewServiceWatch::instance().observe(owner, paidIds);
      const ActiveServiceList previous = withoutSavedFree(s._services);
      ActiveServiceList merged = ActiveServicesCacheService::reconcile(answer, previous);
      const bool partial = ActiveServicesApi::lastServicesSummaryPartial();
      if (partial && !previous.empty()) {
        // A partial answer never removes services.
        std::set<std::string> listed;
        for (const auto& x : merged)
          if (x) listed.insert(x->id);
        // With [A, B, C] shown and a partial answer [A, C], B is appended to give [A, C, B]; the
        // sort below then sets the order. Insertion into the set also keeps duplicates out.
        for (const auto& svc : previous)
          if (listed.insert(svc->id).second) merged.push_back(svc);
      }
      // The saved free entry was stripped from the previous list, so it is put back here, before
      // sorting and comparing. Otherwise its absence would look like a change on every poll.
      merged = ctx_._withSavedFreeService(merged);
      const auto pinned = ctx_.engine().pinnedServiceId(ctx_.engine().activeServiceId(), merged,
                                                        ctx_.engine().splitTunnelActive());
      merged = VpnConnectionHistory::instance().sorted(merged, pinned);
      // Rises for every accepted answer, even an unchanged one. A cache read that began earlier
      // then sees that it is too late to show its list.
      const int64_t newRevision = ++s._servicesRevision;
      const bool changed = !_sameServices(merged, s._services);
      // Noted before the error may be cleared below, so that clearing it still causes a redraw.
      const bool errorShown = ctx_.model().error._homeError.has_value();
      // The daemon's reason stands while the daemon is missing, and a daemon that did not answer
      // stays named: a services answer mends neither.
      const auto daemonReason = DaemonPresence::instance().reasonKey();
      const auto& homeError = ctx_.model().error._homeError;
      const bool daemonsOwn = (daemonReason && homeError == tr(*daemonReason)) ||
                              homeError == tr("linux_daemon_not_answering");
      if (ownsError() && !daemonsOwn) ctx_._setHomeError(std::nullopt, origin);
      if (changed) {
        // Needs the old list, so it runs before the replacement. Selection then works on the new
        // list, and the protocol follows the selected service.
        const auto ended = endedChangeOfIp(s._services, merged);
        if (ended) ctx_._showTunnelHealthNotice(*ended, std::nullopt);
        s._services = merged;
        ctx_._ensureSelectedService();
        ctx_._syncSelectedProtocolWithService();
        std::vector<std::string> corporate;
        for (const auto& svc : s._services) {
          if (svc && svc->isCorporate()) corporate.push_back(svc->id);
        }
        ctx_.seams().businessCorporateServicesSeen(corporate);
      }
      // Recorded even when the list did not change, and a changed snapshot is by itself a reason
      // to redraw.
      const bool snapshotChanged =
          ctx_._recordOperationSnapshot(answer, s._services, accountRevision, owner, origin->scope);
      if (changed || errorShown || s._servicesLoading || snapshotChanged) {
        ctx_.rebuild([&] { s._servicesLoading = false; });
      }
      ActiveServiceList paid;
      std::vector<std::string> listedIds;
      for (const auto& svc : s._services) {
        if (!svc) continue;
        listedIds.push_back(svc->id);
        // Free services count as listed but are not written to the cache.
        if (!svc->isFree()) paid.push_back(svc);
      }
      // A copy, because the function returns a reference to a set that a later tick may rebuild
      // during the waits below.
      const std::set<std::string> provisioningIds = this->provisioningIds();
      const ActiveServiceList shown = s._services;
      // The cache already holding these very records is not written again on every poll.
      const auto known = ActiveServicesCacheService::lastKnownForCurrentAccount();
      if (!known || *known != paid) {
        const auto save = ActiveServicesCacheService::save(paid);
        co_await save;
        if (!current()) goto end;
      }
      // A partial answer says nothing about the services it lacks, so the saved desired state is
      // trimmed only after a full one.
      if (!partial) {
        const auto forget = VpnDesiredState::forgetUnlessListed(listedIds);
        (void)co_await forget;
        if (!alive) goto end;
      }
      {
        const auto retain = ServerConfigTimer::retainOnlyProvisioning(provisioningIds);
        co_await retain;
      }
      if (!alive) goto end;
      if (changed) ctx_.seams().reminderRefresh(shown, reminderScope);
      if (alive) {
        spawn(PastDueFlow::maybeShow(
                  static_cast<BuildContext*>(ctx_.buildContext()), shown, origin->scope,
                  [alive, ctx, newRevision] {
                    // The flow is tied to the revision this fetch produced; once a newer answer is
                    // merged, this test turns false.
                    return bool(alive) && ctx->model().services._servicesRevision == newRevision;
                  },
                  [alive] { return bool(alive); }),
              "past due");
      }
    }
  } catch (...) {
    // Cancellation is not a failed refresh: it leaves here before the error is recorded, so
    // neither a message nor the purchase fallback follows.
    rethrowIfCancelled();
    error = std::current_exception();
  }
  if (error) {
    kServicesPollLog.debug("screen refresh failed type={}", errorType(error));
    if (current()) ctx_._servicesFailedForPurchase();
    if (current() && ownsError()) {
      const auto& s = ctx_.model().services;
      if (s._services.empty() || s._servicesRefreshing) {
        showError(isTimeout(error) ? MyAPI::formatErrorForUser(error).display()
                                   : tr("services_invalid_response"));
      }
    }
  }
// The gotos jump here out of the try block, so an initialised variable declared at function level
// between that block and this label would not compile.
end:
  *fetchAlive = false;
  if (!alive) co_return;
  auto& s = ctx_.model().services;
  s._servicesFetchTimeout.cancel();
  s._servicesFetch.reset();
  // A fetch overtaken by a forced pass leaves the loading state to that pass.
  if (current() && s._servicesLoading) ctx_.rebuild([&] { s._servicesLoading = false; });
}

void ServicesPoll::failPendingFetch() {
  auto& s = ctx_.model().services;
  if (s._servicesFetch && !s._servicesFetch->isCompleted()) {
    s._servicesFetch->completeError(std::make_exception_ptr(std::runtime_error("disposed")));
  }
}

// Works from memory without waiting and does not redraw; the failure path in the fetch calls
// rebuild() itself afterwards.
void ServicesPoll::_seedFromPrimedCache() {
  if (!MyAPI::auth()) return;
  // Only the current account's list: a switch must not show the previous account's services.
  const auto cached = ActiveServicesCacheService::lastKnownForCurrentAccount();
  if (!cached || cached->empty()) return;
  auto& m = ctx_.model();
  m.services._services = *cached;
  ctx_._ensureSelectedService();
  m.services._servicesLoading = false;
}

// Connection history is loaded first because the merge sorts by it, and the pair migration is
// awaited before a cached list can trigger a selection.
Task<void> ServicesPoll::_loadActiveServers() {
  if (!MyAPI::auth()) co_return;
  const Alive alive = ctx_.alive();
  const int64_t accountRevision = MyAPI::accountRevision().value();
  const std::string owner = homeTokenOwner();
  const int64_t revision = ctx_.model().services._servicesRevision;
  const auto same = [&] {
    return bool(alive) && MyAPI::auth() && MyAPI::accountRevision().value() == accountRevision &&
           homeTokenOwner() == owner;
  };
  const auto history = VpnConnectionHistory::instance().load();
  co_await history;
  if (!alive) co_return;
  const auto pairs = ctx_.seams().loadPairSelectionMigration();
  co_await pairs;
  if (!same()) co_return;
  if (ctx_.model().services._services.empty()) {
    const auto cachedRead = ActiveServicesCacheService::getCached();
    const auto cached = co_await cachedRead;
    if (!same()) co_return;
    const auto& s = ctx_.model().services;
    // An answer that arrived during the cache read has raised the revision or filled the list, and
    // the older cached list must not replace it.
    if (s._servicesRevision == revision && s._services.empty() && cached &&
        !cached->services.empty()) {
      showCachedList(cached->services);
    }
  }
  const auto revalidation = ctx_._revalidateActiveServersInBackground();
  co_await revalidation;
}

Task<void> ServicesPoll::_refreshActiveServers() {
  auto& m = ctx_.model();
  if (!ctx_.alive() || !MyAPI::auth() || m.services._servicesRefreshing) co_return;
  const Alive alive = ctx_.alive();
  ctx_.rebuild([&] {
    ctx_._setHomeError(std::nullopt, m.error._homeErrorOrigin);
    m.services._servicesRefreshing = true;
  });
  ctx_.seams().businessRefresh();
  spawn(ctx_._loadFreeAvailable(), "home free tariff");
  // Read after the error was cleared, so the test below holds until another error is set or the
  // serial moves.
  const int64_t serial = m.error._homeErrorSerial;
  HomeContext* ctx = &ctx_;
  const auto test = std::make_shared<std::function<bool()>>([alive, ctx, serial] {
    if (!alive) return false;
    const auto& e = ctx->model().error;
    return !e._homeError && e._homeErrorSerial == serial;
  });
  // If the reload joins a fetch already running, that fetch's own test dates from before the
  // clearing and may no longer hold. This one lets it report its failure all the same.
  m.services._refreshOwnsClearedError = test;
  std::exception_ptr error;
  try {
    const auto revalidation = ctx_._revalidateActiveServersInBackground();
    co_await revalidation;
  } catch (...) {
    error = std::current_exception();
  }
  if (alive) {
    auto& s = ctx_.model().services;
    // Compared by pointer, so a test installed by someone else in the meantime is not removed.
    if (s._refreshOwnsClearedError == test) s._refreshOwnsClearedError.reset();
    ctx_.rebuild([&] { s._servicesRefreshing = false; });
  }
  if (error) std::rethrow_exception(error);
}

// Acts once while the flag is down, and only if the current token owner has a purchase pending.
// The flag is set before the selection runs again, so that run already sees the failure.
void ServicesPoll::_servicesFailedForPurchase() {
  auto& m = ctx_.model();
  if (m.selection._purchaseServicesFailed) return;
  if (!PurchasedServiceIntent::instance().pendingFor(homeTokenOwner())) return;
  m.selection._purchaseServicesFailed = true;
  if (!ctx_.alive()) return;
  ctx_.rebuild([&] { ctx_._ensureSelectedService(); });
  ctx_._syncSelectedProtocolWithService();
}

}  // namespace quelvo
