/*
 * Keeps the latest entry options of exits in memory and raises a revision number when options are
 * stored or cleared or a notice is newly dismissed, which is what listeners follow. `check` picks
 * exits from the service list and passes them to `refresh`, which does the fetching, while `put`
 * stores options the caller already has. `noticeFor` reads the cache and leaves out dismissed
 * notices. `onConnected` confirms a pending switch through `confirmSwitch`, which then forces a
 * refetch.
 */
#include "features/pair_entry/pair_entry_watch.h"

#include <vector>

#include "foundation/log.h"
#include "services/my_api/my_api.h"
#include "services/my_api/pair_entry_api.h"
#include "utils/process_instance.h"

namespace quelvo {

namespace {

constexpr Logger kPairEntryWatchLog("PairEntry");

bool pairEntryConfirmable(const EntrySwitch& s) {
  return s.state == EntrySwitchState::preparing || s.state == EntrySwitchState::ready ||
         s.state == EntrySwitchState::awaitingConfirm;
}

// The number is turned into text because service ids and the cache keys are text.
std::optional<std::string> pairEntryNamedExit(const ActiveService& service) {
  if (!service.isRuAutoPairEntry || !service.pairedExitServiceId) return std::nullopt;
  return std::to_string(*service.pairedExitServiceId);
}

}  // namespace

PairEntryWatch& PairEntryWatch::instance() { return processInstance<PairEntryWatch>(); }

void PairEntryWatch::resetForTest() {
  static std::vector<std::unique_ptr<PairEntryWatch>> retired;
  auto& slot = processSlot<PairEntryWatch>();
  // Kept in a static list instead of destroyed, because a suspended `refresh` still writes to the
  // maps of its own instance.
  if (slot) retired.push_back(std::move(slot));
  slot = std::make_unique<PairEntryWatch>();
}

TestModeSwitch& PairEntryWatch::enabled() {
  static TestModeSwitch on;
  return on;
}

bool PairEntryWatch::isEligibleExit(const ActiveService& service) {
  return !service.isGuest() && !service.isFree() && !service.isRuAutoPairEntry &&
         !service.isExternal();
}

std::optional<std::string> PairEntryWatch::exitIdFor(const ActiveService* service) {
  if (service == nullptr) return std::nullopt;
  if (service->isRuAutoPairEntry) return pairEntryNamedExit(*service);
  if (isEligibleExit(*service)) return service->id;
  return std::nullopt;
}

Task<void> PairEntryWatch::check(ActiveServiceList services) {
  if (!enabled().on()) co_return;
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  // Options of one account must not show for another, so a changed account revision drops them.
  // The fetch times go with them, or the age check in `refresh` would hold back the new fetch. The
  // first call comes through here as well, since no revision is stored yet.
  if (accountRevision_ != scope.expectedAccountRevision()) {
    accountRevision_ = scope.expectedAccountRevision();
    cache_.clear();
    fetchedAt_.clear();
    _raise();
  }
  // The named exits are collected in a pass of their own, because an entry may stand after its
  // exit in the list.
  std::set<std::string> named;
  for (const auto& s : services) {
    if (!s) continue;
    if (auto exit = pairEntryNamedExit(*s)) named.insert(*exit);
  }
  for (const auto& s : services) {
    if (!s || !isEligibleExit(*s) || !named.count(s->id)) continue;
    Task<void> refreshing = refresh(s->id);
    co_await refreshing;
  }
}

Task<void> PairEntryWatch::refresh(std::string exitId, bool force) {
  // One fetch per exit: any refresh during it, forced or not, returns without waiting.
  if (inFlight_.count(exitId)) co_return;
  // An exit fetched 299 s ago is left alone, one fetched 300 s ago is asked for again, and one
  // without a fetch time passes straight through.
  if (!force) {
    if (auto at = fetchedAt_.find(exitId);
        at != fetchedAt_.end() && scheduler().now() - at->second < kPairEntryRefreshAge)
      co_return;
  }
  // The id has to leave this set on failure too, or the exit would not be fetched again. An
  // exception is therefore held until the id is erased and only then thrown on to the caller.
  inFlight_.insert(exitId);
  std::exception_ptr error;
  try {
    Task<DataOrFailure<EntryOptions>> asking = PairEntryApi::getEntryOptions(exitId);
    const DataOrFailure<EntryOptions> result = co_await asking;
    // A failed answer counts as a fetch as well, so unforced calls do not retry it for 300 s. The
    // options cached earlier stay in use meanwhile.
    fetchedAt_[exitId] = scheduler().now();
    if (result.value()) {
      // A new object takes the place of the old one, so a reader that still holds the old pointer
      // sees its options unchanged.
      cache_[exitId] = std::make_shared<const EntryOptions>(*result.value());
      _raise();
    } else {
      kPairEntryWatchLog.debug("entry options of {} failed", exitId);
    }
  } catch (...) {
    fetchedAt_[exitId] = scheduler().now();
    error = std::current_exception();
  }
  inFlight_.erase(exitId);
  if (error) std::rethrow_exception(error);
}

void PairEntryWatch::put(EntryOptions options) {
  // The id is read before the options are moved away. The fetch time is left as it is, so storing
  // options here does not delay the next `refresh`.
  const std::string exitId = std::to_string(options.exitServiceId);
  cache_[exitId] = std::make_shared<const EntryOptions>(std::move(options));
  _raise();
}

std::shared_ptr<const EntryOptions> PairEntryWatch::optionsFor(
    const std::optional<std::string>& exitId) const {
  if (!exitId) return nullptr;
  const auto it = cache_.find(*exitId);
  return it == cache_.end() ? nullptr : it->second;
}

std::optional<PairEntryNotice> PairEntryWatch::noticeFor(const std::string& exitId) const {
  const auto options = optionsFor(exitId);
  if (!options) return std::nullopt;
  const auto notice = pairEntryNoticeFor(*options, scheduler().wallNow());
  if (!notice) return std::nullopt;
  // The key joins exit and notice, as in "42:trial". Closing the trial notice of exit 42 therefore
  // does not hide its later "42:trialRemind".
  if (dismissed_.count(exitId + ":" + pairEntryNoticeName(*notice))) return std::nullopt;
  return notice;
}

void PairEntryWatch::dismiss(const std::string& exitId, PairEntryNotice notice) {
  if (!pairEntryNoticeDismissable(notice)) return;
  // Only a first dismissal inserts the key, so a repeated one does not wake the listeners.
  if (dismissed_.insert(exitId + ":" + pairEntryNoticeName(notice)).second) _raise();
}

Task<void> PairEntryWatch::onConnected(ActiveServicePtr service) {
  if (!service) co_return;
  const auto exitId = pairEntryNamedExit(*service);
  if (!exitId) co_return;
  const auto options = optionsFor(exitId);
  if (!options || !options->entrySwitch || !pairEntryConfirmable(*options->entrySwitch)) co_return;
  const auto target = options->entrySwitch->toEntryServiceId;
  // A connect through an entry other than the switch's target confirms nothing. A switch that
  // names no target accepts whichever entry names this exit.
  if (target && std::to_string(*target) != service->id) co_return;
  Task<bool> confirming = confirmSwitch(*exitId);
  (void)co_await confirming;
}

Task<bool> PairEntryWatch::confirmSwitch(std::string exitId) {
  // The shared pointer keeps these options alive over the wait, even if a refresh replaces them in
  // the cache. The checks are repeated here because this method can also be called on its own.
  const auto options = optionsFor(exitId);
  if (!options || !options->entrySwitch || !pairEntryConfirmable(*options->entrySwitch))
    co_return false;
  Task<DataOrFailure<bool>> confirming =
      PairEntryApi::confirmPairEntrySwitch(exitId, options->entrySwitch->switchId);
  const DataOrFailure<bool> result = co_await confirming;
  // A failed request has no value and so differs from true, just like an answer of false. In both
  // cases the cached switch stays and can be confirmed later.
  if (result.value() != std::optional<bool>(true)) co_return false;
  Task<void> refreshing = refresh(exitId, true);
  co_await refreshing;
  co_return true;
}

}  // namespace quelvo
