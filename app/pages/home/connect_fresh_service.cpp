// The fresh read of the selected service a connect starts from, and the no-pay own check.
#include <algorithm>

#include "features/autofix/autofix_trigger.h"
#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "localization/translations.h"
#include "pages/home/connect_operation.h"
#include "pages/home/connect_operation_run.h"
#include "pages/home/free_offers_on_home.h"
#include "pages/home/main_control_state.h"
#include "services/my_api/error_texts.h"
#include "services/my_api/my_api.h"
#include "services/my_api/state_error.h"
#include "services/my_vpn/kill_switch_settings.h"
#include "services/my_vpn/protocols/kestrix_service_advice.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/my_vpn/stores/vpn_connection_history.h"

namespace quelvo {

// Gives the service object a connect should use. It throws StateError when nothing is selected or
// the caller loses ownership; a slow or unusable answer falls back to the service already known. A
// free service is returned without a read.
Task<ActiveServicePtr> ConnectOperation::_freshServiceForConnect(OwnerCheck isCurrent) {
  HomeContext* ctx = &ctx_;
  const Alive alive = ctx->alive();
  if (!holds(isCurrent)) throw StateError(kOwnershipChanged);
  auto& m = ctx->model();
  const ActiveServicePtr selected = m.selection._selectedService;
  if (!selected) throw StateError("No VPN is selected");
  if (selected->isFree()) co_return selected;
  auto engine = ctx->enginePtr();
  const auto scope = MyAPI::captureAccountRequestScope();
  const int64_t revision = MyAPI::accountRevision().value();
  const std::string owner = homeTokenOwner();
  const int64_t servicesRevision = m.services._servicesRevision;
  const int64_t epoch = ActiveServicesCacheService::configurationGeneration();
  // Compares the present state with the values captured above. alive comes first because the model
  // may only be read while the page exists.
  OwnerCheck unchanged = [ctx, alive, revision, owner, servicesRevision, epoch] {
    return bool(alive) && MyAPI::accountRevision().value() == revision &&
           homeTokenOwner() == owner &&
           ctx->model().services._servicesRevision == servicesRevision &&
           ActiveServicesCacheService::configurationGeneration() == epoch;
  };
  // Has two effects: a service with an id and a configured protocol connects at once while the
  // read runs in the background, and one still without configuration waits for the read under the
  // shorter limit.
  const bool fastPath =
      (m.connect._selectedProtocol == VPNProtocolType::quelvoKestrix || selected->splitTunneling) &&
      selected->allowsVpnProtocol("quelvo-kestrix");
  const bool provisioning = !VPNProtocolFactory::hasAnyConfiguredProtocol(*selected);
  if (fastPath && !selected->id.empty() && !provisioning) {
    engine->trace("fresh services: kestrix fast-path immediate connect (" + selected->id + ")");
    // Leaves out isCurrent, because this read may outlast the connect that started it; account,
    // session, list and configuration must still match.
    OwnerCheck bgCurrent = [unchanged, scope] {
      return unchanged() && scope.isCurrentNativeSession();
    };
    // The lambda captures nothing and takes its values as parameters: these are copied into the
    // coroutine frame, while captures would die with the temporary closure at its first
    // suspension.
    spawn(
        [](HomeContext* c, AccountRequestScope s, OwnerCheck current, ActiveServicePtr chosen,
           ConnectOperation* self) -> Task<void> {
          const auto reading = c->seams().performActiveServicesRead(
              s, [current] { return std::optional<bool>(current()); });
          try {
            const ServicesRead answer = co_await reading;
            // Must follow the wait directly, since self and the model belong to the page and may
            // be gone by now.
            if (!current()) co_return;
            const auto applying = self->applyFreshAnswer(answer, chosen->id, true);
            co_await applying;
          } catch (...) {
            rethrowIfCancelled();
          }
        }(ctx, scope, bgCurrent, selected, this),
        "home background services read");
    co_return selected;
  }

  const Duration limit =
      fastPath ? Duration(kFreshServicesFastLimit) : Duration(kFreshServicesLimit);
  // Here the caller is waiting, so the read also depends on the connect still being the current
  // one.
  OwnerCheck requestCurrent = [unchanged, isCurrent] { return unchanged() && holds(isCurrent); };
  const MonoTime started = scheduler().now();
  const auto reading = ctx->seams().performActiveServicesRead(
      scope, [requestCurrent] { return std::optional<bool>(requestCurrent()); });
  const auto bounded = withTimeout(reading, limit);
  const std::optional<ServicesRead> answer = co_await bounded;
  if (!answer) {
    // An empty result means the time ran out. That is no reason to fail the connect: the known
    // service is used as long as the caller and the session still hold.
    if (holds(isCurrent) && scope.isCurrentNativeSession()) {
      engine->trace("fresh services: timed out after 8s, using the cached VPN");
      co_return selected;
    }
    throw StateError(kOwnershipChanged);
  }
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(scheduler().now() - started);
  engine->trace(std::string("fresh services: ") + (answer->isSuccess() ? "ok" : "failed") + " in " +
                std::to_string(ms.count()) + "ms");
  if (!holds(isCurrent) || !scope.isCurrentNativeSession()) throw StateError(kOwnershipChanged);
  // Unlike lost ownership, a changed state does not fail the connect. If the list revision went
  // from 7 to 8 during the read, the answer is dropped and the known service is used.
  if (!unchanged() || !MyAPI::auth()) co_return selected;
  const auto applying = applyFreshAnswer(*answer, selected->id, false);
  const ActiveServicePtr fresh = co_await applying;
  if (fresh) co_return fresh;
  if (!alive) co_return selected;
  // The answer was not applied, for example because it was degraded. The entry shown now under the
  // same id is preferred to the pointer taken before the wait.
  for (const auto& s : ctx->model().services._services) {
    if (s && s->id == selected->id) co_return s;
  }
  co_return selected;
}

// Returns null and leaves the model untouched when the answer has no value, is degraded, lacks the
// selected id or, in the background, comes after the selection moved.
Task<ActiveServicePtr> ConnectOperation::applyFreshAnswer(ServicesRead answer,
                                                          std::string selectedId, bool background) {
  HomeContext* ctx = &ctx_;
  if (!answer.value()) co_return nullptr;
  const ActiveServiceList list = *answer.value();
  auto& m = ctx->model();
  // An answer that lost the protocols of a service shown now keeps the shown list.
  CachedActiveServices shown;
  // The saved free service is merged in by home below, so its absence from the answer must not
  // count as a loss.
  for (const auto& s : m.services._services) {
    if (s && s->id != kSavedFreeServiceId) shown.services.push_back(s);
  }
  if (ActiveServicesCacheService::isResponseDegraded(list, shown)) co_return nullptr;
  const auto found = std::find_if(list.begin(), list.end(),
                                  [&](const auto& s) { return s && s->id == selectedId; });
  if (found == list.end()) co_return nullptr;
  // The user may have picked another service while the background read ran; applying the answer
  // would switch the selection back.
  if (background &&
      (!m.selection._selectedService || m.selection._selectedService->id != selectedId)) {
    co_return nullptr;
  }
  const ActiveServicePtr fresh = *found;
  ActiveServiceList merged = ctx->_withSavedFreeService(list);
  auto& engine = ctx->engine();
  const auto pinned =
      engine.pinnedServiceId(engine.activeServiceId(), merged, engine.splitTunnelActive());
  merged = VpnConnectionHistory::instance().sorted(merged, pinned);
  const auto origin = HomeErrorOrigin::capture();
  // List, selection and revision change together. Raising the revision makes every other read
  // begun under the old one fail its unchanged test and drop its answer.
  ctx->rebuild([&] {
    m.services._services = merged;
    m.selection._selectedService = fresh;
    ++m.services._servicesRevision;
  });
  ctx->_recordOperationSnapshot(list, m.services._services, origin->accountRevision,
                                origin->tokenOwner, origin->scope);
  // Free services are left out of the saved cache, although the list on screen keeps them.
  ActiveServiceList paid;
  for (const auto& s : list) {
    if (s && !s->isFree()) paid.push_back(s);
  }
  const auto saving = ActiveServicesCacheService::save(std::move(paid));
  co_await saving;
  co_return fresh;
}

// Takes the first service in list order that is not free and reports whether the state is
// connected once the attempt ends; with no such service it is false and nothing changes.
Task<bool> ConnectOperation::_nopayConnectOwn() {
  HomeContext* ctx = &ctx_;
  const Alive alive = ctx->alive();
  if (!alive) co_return false;
  ActiveServicePtr own;
  for (const auto& s : ctx->model().services._services) {
    if (s && !s->isFree()) {
      own = s;
      break;
    }
  }
  if (!own) co_return false;
  AutofixTrigger::markFresh(own->id);
  // Selected before connecting, because the fresh read works from the selection rather than from
  // the service in the arguments.
  ctx->rebuild([&] { ctx->model().selection._selectedService = own; });
  HomeConnectArgs args;
  args.service = own;
  args.userInitiated = true;
  const auto connecting = ctx->_connect(std::move(args));
  co_await connecting;
  // The page may have gone during the connect, so alive is tested before the model is read.
  co_return alive && ctx->model().connect.connectState == ConnectState::connect;
}

}  // namespace quelvo
