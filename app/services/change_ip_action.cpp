/*
 * Carries one change-IP request from a stored preference to an opened page. enqueue writes the id
 * to the preferences and starts a periodic poll; a tick that finds a navigator, a signed-in
 * account and an empty in-flight id cancels the poll and proceeds. Proceeding removes the stored
 * id, finds the service in the account's list and awaits the page opener. The steps share the
 * process's one ChangeIpQueue, and its opener has to be set before a tick proceeds, or the request
 * ends with a warning in the log.
 */
#include "services/change_ip_action.h"

#include <exception>
#include <memory>
#include <optional>

#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/my_api.h"
#include "services/prefs/prefs.h"
#include "services/startup/startup_seams.h"
#include "utils/navigator_ready.h"
#include "utils/process_instance.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

namespace quelvo {
namespace {

constexpr Logger kChangeIpActionLog("change_ip_action");

struct ChangeIpQueue {
  TimerHandle poll;
  std::string inFlight;
  ChangeIpAction::OpenPage open = nullptr;
};

ChangeIpQueue& changeIpQueue() { return processInstance<ChangeIpQueue>(); }

void changeIpSnack(const std::string& key, const std::string& message) {
  NavigatorState* root = navigatorOfKey(oskelNavigatorKey());
  // Without a root navigator or a snack bar host the message is dropped silently.
  if (root == nullptr) return;
  if (SnackBarHostState* host = snackBarsOf(root->context())) {
    host->show({.key = Key(key), .message = message});
  }
}

// Clears the in-flight id on every way out of a proceeding tick.
struct ChangeIpInFlight {
  explicit ChangeIpInFlight(std::string id) { changeIpQueue().inFlight = std::move(id); }
  ~ChangeIpInFlight() { changeIpQueue().inFlight.clear(); }
  ChangeIpInFlight(const ChangeIpInFlight&) = delete;
  ChangeIpInFlight& operator=(const ChangeIpInFlight&) = delete;
};

Task<void> changeIpProceed(std::string id) {
  ChangeIpInFlight guard(id);
  {
    // The stored id is removed before the list is read, so a failed read or a vanished service is
    // not tried again by restore on the next run.
    auto getting = Prefs::instance();
    Prefs* prefs = co_await getting;
    if (prefs != nullptr) {
      auto removing = prefs->remove(kPendingChangeIpKey);
      co_await removing;
    }
  }
  auto reading = ActiveServicesApi::getActiveServices();
  const DataOrFailure<ActiveServiceList> read = co_await reading;
  // Looked up afresh, since the navigator the tick saw may have gone during the awaits above.
  NavigatorState* root = navigatorOfKey(oskelNavigatorKey());
  if (root == nullptr || !root->mounted()) co_return;
  // An unreadable list is dropped without a word: it says nothing about the service.
  if (!read.isSuccess()) co_return;
  ActiveServicePtr service;
  for (const ActiveServicePtr& s : read.value().value_or(ActiveServiceList{})) {
    if (s && s->id == id) {
      service = s;
      break;
    }
  }
  if (!service) {
    changeIpSnack("change-ip-vpn-gone", tr("change_ip_vpn_gone"));
    co_return;
  }
  const ChangeIpAction::OpenPage open = changeIpQueue().open;
  if (open == nullptr) {
    kChangeIpActionLog.warn("no server settings page to open");
    co_return;
  }
  auto opening = open(*root, service);
  co_await opening;
}

Task<void> changeIpTick(std::string id) {
  auto& q = changeIpQueue();
  // A blocked tick returns with the poll still running, so a later tick tries again.
  if (navigatorOfKey(oskelNavigatorKey()) == nullptr || !MyAPI::auth() || !q.inFlight.empty())
    co_return;
  // Cancelled before the first await, so the poll cannot start a second opening of this id once
  // the page closes.
  q.poll.cancel();
  auto proceeding = changeIpProceed(std::move(id));
  co_await proceeding;
}

Task<void> changeIpEnqueueSeam(std::string serviceId) {
  return ChangeIpAction::enqueue(std::move(serviceId));
}

Task<void> changeIpRestoreSeam() { return ChangeIpAction::restore(); }

}  // namespace

Task<void> ChangeIpAction::enqueue(std::string serviceId) {
  // The id is parsed back from behind its prefix and has to return unchanged; one that is rejected
  // or altered is dropped before it reaches the preferences.
  const auto valid = changeIpServiceId("change_ip:" + serviceId);
  if (!valid || *valid != serviceId) co_return;
  // A repeat of the id being opened would otherwise be stored, polled for and opened again after
  // the current page closes.
  if (changeIpQueue().inFlight == serviceId) co_return;
  auto getting = Prefs::instance();
  Prefs* prefs = co_await getting;
  if (prefs != nullptr) {
    auto writing = prefs->setString(kPendingChangeIpKey, serviceId);
    co_await writing;
  }
  auto& q = changeIpQueue();
  // Cancelling here makes the newer request win: with "a" waiting, enqueue("b") has overwritten
  // the stored id and now replaces the poll as well.
  q.poll.cancel();
  q.poll = scheduler().periodic(kChangeIpPollInterval,
                                [serviceId] { spawn(changeIpTick(serviceId), "change ip tick"); });
}

Task<void> ChangeIpAction::restore() {
  auto getting = Prefs::instance();
  Prefs* prefs = co_await getting;
  if (prefs == nullptr) co_return;
  const std::optional<std::string> stored = prefs->getString(kPendingChangeIpKey);
  if (!stored || stored->empty()) co_return;
  auto enqueuing = enqueue(*stored);
  co_await enqueuing;
}

ChangeIpAction::OpenPage& ChangeIpAction::openPage() { return changeIpQueue().open; }

const std::string& ChangeIpAction::inFlightId() { return changeIpQueue().inFlight; }

bool ChangeIpAction::polling() { return changeIpQueue().poll.active(); }

void ChangeIpAction::install() {
  auto& s = startupSeams();
  s.enqueueChangeIp.install(changeIpEnqueueSeam);
  s.restoreChangeIp.install(changeIpRestoreSeam);
}

void ChangeIpAction::resetForTest() {
  // The opener stays as it was; only the poll and the in-flight id are reset.
  if (auto& q = processSlot<ChangeIpQueue>()) {
    q->poll.cancel();
    q->inFlight.clear();
  }
}

}  // namespace quelvo
