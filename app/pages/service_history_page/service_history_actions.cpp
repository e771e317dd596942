// The actions of a history card: pay an unpaid order, renew, restore a deleted service, delete an
// unpaid order or a stopped service. Restore and delete-unpaid take the action token: only the
// newest of them counts, while every busy mark is removed on the way out.
#include <utility>

#include "localization/translations.h"
#include "pages/service_history_page/service_history_state.h"
#include "services/checkout_action.h"
#include "services/my_api/my_api.h"
#include "services/my_api/service_api.h"
#include "services/my_api/service_history_api.h"
#include "services/service_history_cache.h"
#include "services/service_renewal_action.h"
#include "services/telemetry/app_action_events.h"
#include "utils/whole_decimal.h"
#include "widgets/dialogs/confirm_dialog_kinds.h"
#include "widgets/notice_impression.h"
#include "widgets/route.h"
#include "widgets/snack_bar.h"
#include "widgets/suspended_services/suspended_delete.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

// The busy mark goes on every way out while the page lives, also when the action throws; the
// page is rebuilt only while `rebuild` holds.
struct HistoryBusyClear {
  // Used only after alive has been tested, because the page may be destroyed while an action
  // waits.
  ServiceHistoryPageState* page;
  Alive alive;
  std::string id;
  // An empty function means that the rebuild depends on mounted() alone, as in _pay; the token
  // actions pass their ownership test.
  std::function<bool()> rebuild;
  ~HistoryBusyClear() {
    if (!alive) return;
    // Erased whatever rebuild says: an action that lost its claim must still not leave its card
    // marked as busy.
    page->_busy.erase(id);
    if (page->mounted() && (!rebuild || rebuild())) page->setState([] {});
  }
};

}  // namespace

// Builds the callbacks for one card from the item and the busy set. A callback left empty means
// the action is not available now; _card uses that to hide the pay button and passes the other
// empty ones on to their buttons. The callbacks hold the id or a copy of the item, never the
// reference, since they run long after this call.
ServiceHistoryCardActions ServiceHistoryPageState::_actionsFor(const ServiceHistoryItem& item) {
  const Alive alive = this->alive();
  const std::string id = item.id;
  const bool busy = _busy.contains(id);
  ServiceHistoryCardActions a;
  a.toggle = [this, alive, id] {
    if (!alive || !mounted()) return;
    setState([&] {
      // erase returns the number removed: 1 means the card was open and is now closed, 0 means it
      // was closed and gets inserted.
      if (!_expanded.erase(id)) _expanded.insert(id);
    });
  };
  a.renew = [this, alive, id] {
    if (alive) spawn(_renew(id), "service history renew");
  };
  // Toggle and renew are set above this line and so stay available while another action of the
  // same card runs.
  if (busy) return a;
  if (item.payable()) {
    a.pay = [this, alive, item] {
      if (alive) spawn(_pay(item), "service history pay");
    };
  }
  if (item.canRestore) {
    a.restore = [this, alive, id] {
      if (alive) spawn(_restoreCanceled(id), "service history restore");
    };
  }
  // canDelete has three states. For a stopped service a missing value still allows deletion and
  // only an explicit false forbids it; an unpaid order below needs an explicit true.
  if (item.isSuspended() && item.canDelete != false) {
    a.remove = [this, alive, id] {
      if (alive) spawn(_deleteSuspended(id), "service history delete stopped");
    };
  } else if (item.isPending() && item.canDelete == true) {
    a.remove = [this, alive, id] {
      if (alive) spawn(_deletePending(id), "service history delete unpaid");
    };
  }
  return a;
}

// The item is taken by value, so the coroutine keeps its own copy while the page's list is
// replaced. pendingOrder is dereferenced below, so the caller has to offer only items that carry
// one, which _actionsFor leaves to payable().
Task<void> ServiceHistoryPageState::_pay(ServiceHistoryItem item) {
  // The account test comes first, so a refusal leaves no busy mark. insert reports false for an id
  // already present, which ends a second tap that arrives before the rebuild.
  if (!_consumerCurrent() || !_busy.insert(item.id).second) co_return;
  const Alive alive = this->alive();
  setState([] {});
  {
    HistoryBusyClear clear{this, alive, item.id, {}};
    const OwnerTest test = _ownerTest(alive);
    try {
      auto paying = openPendingOrder(&context(), alive, *item.pendingOrder, _consumerAccount, test);
      co_await paying;
    } catch (const std::exception&) {
      // The order form reports its own failures; the list is read again below.
    }
  }
  // The list is read again after a normal end and after a caught failure alike, because the order
  // may have changed in either case.
  if (!alive) co_return;
  auto reloading = _reloadFresh();
  co_await reloading;
}

Task<void> ServiceHistoryPageState::_renew(std::string id) {
  if (!_consumerCurrent()) co_return;
  const Alive alive = this->alive();
  RenewalPageOpenOptions options;
  options.isCurrent = _ownerTest(alive);
  auto opening =
      ServiceRenewalAction::openPage(&context(), std::move(id), _consumerAccount, options);
  co_await opening;
  if (!alive) co_return;
  auto reloading = _reloadFresh();
  co_await reloading;
}

// Confirmation and deletion are left to the shared dialog flow. The first callback is a plain
// function that returns a task, not a coroutine, so the task does not depend on the closure's
// captures staying alive.
Task<void> ServiceHistoryPageState::_deleteSuspended(std::string id) {
  if (!_consumerCurrent()) co_return;
  const Alive alive = this->alive();
  ServiceHistoryPageState* page = this;
  auto deleting = confirmDeleteStoppedVpn(
      &context(), alive, std::move(id),
      [page, alive]() -> Task<void> {
        if (!alive) return readyTask();
        return page->_afterDelete();
      },
      *_consumerAccount, [page, alive] { return alive && page->_consumerCurrent(); });
  co_await deleting;
}

Task<void> ServiceHistoryPageState::_restoreCanceled(std::string id) {
  const std::optional<std::function<bool()>> claimed = _claimAction(id);
  if (!claimed) co_return;
  const std::function<bool()> owned = *claimed;
  const Alive alive = this->alive();
  _busy.insert(id);
  setState([] {});
  bool restored = false;
  {
    HistoryBusyClear clear{this, alive, id, owned};
    auto restoring = ServiceHistoryApi::restoreCanceledService(
        id, *_consumerAccount, [owned] { return std::optional<bool>(owned()); });
    const DataOrFailure<Nothing> result = co_await restoring;
    // The claim has passed to another action or no longer holds: no notice, no reload, and the
    // mark is still removed by clear.
    if (!owned()) co_return;
    restored = result.isSuccess();
    if (SnackBarHostState* host = snackBarsOf(context())) {
      host->show(
          {.key = Key("service-history-restore-snack-" + id),
           .message = restored ? tr("service_history_restored") : result.message()->display()});
    }
  }
  // After a failed restore the list is left as it is; only a success leads to a new read.
  if (!restored || !alive) co_return;
  auto after = _afterDelete();
  co_await after;
}

Task<void> ServiceHistoryPageState::_deletePending(std::string id) {
  const std::optional<std::function<bool()>> claimed = _claimAction(id);
  if (!claimed) co_return;
  const std::function<bool()> owned = *claimed;
  const Alive alive = this->alive();
  // A weak pointer, because the notice's test below may be kept for longer than the route and must
  // not prolong its life.
  std::weak_ptr<Route> route;
  if (Route* r = routeAround(context())) route = r->shared_from_this();
  // Taken before the dialog opens, so a change of account during the question or the request makes
  // the later notice out of date.
  const int64_t revision = MyAPI::accountRevision().value();
  // The serial is raised here, so two deletions under the same revision give their notices
  // different identities, such as 5:12 and 5:13.
  const std::pair<int64_t, int64_t> episode{revision, ++_loadSerial};
  _busy.insert(id);
  setState([] {});
  bool sent = false;
  {
    HistoryBusyClear clear{this, alive, id, owned};
    AppActionEvents::send("pending_order_hide_opened", {{"service_id", id}});
    auto asking = showAppConfirmDialog(
        context(), tr("pending_order_delete_body"), "service-history-delete-confirm-" + id,
        tr("suspended_delete"), tr("pending_order_delete_title"), dangerConfirmExtras());
    const std::optional<bool> answer = co_await asking;
    if (!alive) co_return;
    // Closing the dialog without a choice gives an empty answer, which also differs from true and
    // is recorded as kept.
    if (answer != true) {
      AppActionEvents::send("pending_order_hide_submitted", {{"service_id", id}, {"kept", true}});
      co_return;
    }
    // Asked again after the dialog, since a newer action may have taken the token while the
    // question was open.
    if (!owned()) co_return;
    const auto whole = wholeDecimal<int64_t>(id);
    // Not a whole number: nothing can be sent, and nothing is recorded.
    if (!whole) co_return;
    CancelServiceArgs args;
    args.accountScope = *_consumerAccount;
    args.isCurrent = [owned] { return std::optional<bool>(owned()); };
    args.pendingOrder = true;
    auto cancelling = ServiceApi::cancelSubscriptionService(*whole, args);
    const DataOrFailure<std::string> result = co_await cancelling;
    const bool ok = result.isSuccess();
    nlohmann::ordered_json props = {{"service_id", id}, {"ok", ok}};
    // The event carries a fixed word; the message to the user goes only into the notice.
    if (!ok) props["error"] = "status";
    AppActionEvents::send("pending_order_hide_submitted", std::move(props));
    // Marks that the request went out, not that it succeeded: the list is read again after a
    // failure too, unlike in _restoreCanceled.
    sent = true;
    if (owned()) {
      if (SnackBarHostState* host = snackBarsOf(context())) {
        const std::string text = ok ? tr("pending_order_deleted") : result.message()->display();
        const auto still = [owned, route, revision]() -> std::optional<bool> {
          const auto r = route.lock();
          return owned() && MyAPI::accountRevision().value() == revision && r && r->isCurrent();
        };
        host->show(
            {.key = Key("service-history-delete-snack-" + id),
             .content = NoticeImpression(
                 {.reason = ok ? "pending_order_deleted" : "pending_order_delete_failed",
                  .severity = ok ? "info" : "error",
                  .presentation = "snackbar",
                  .screen = std::string(kServiceHistoryScreen),
                  .identity = std::to_string(episode.first) + ":" + std::to_string(episode.second),
                  .stillCurrent = still,
                  .child = Text(text)})});
      }
    }
  }
  if (!sent || !alive) co_return;
  auto after = _afterDelete();
  co_await after;
}

}  // namespace quelvo
