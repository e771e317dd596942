/*
 * Collects purchases the store reports outside a running checkout and tries to settle them for the
 * current account. Records come in through the store's purchase stream, after a restore request or
 * on their own; process files each under its receipt key, and a verified one is completed and
 * dropped from the pending set. Recovery and restore operations share one static state, and each
 * waits for the one before it. An account change starts a recovery by itself. The account is
 * checked again after waits, because it can change meanwhile.
 */
#include "services/my_purch/store_purchase_recovery.h"

#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "features/gift/gift_store_products.h"
#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "services/my_api/my_api.h"
#include "services/my_purch/my_purch.h"
#include "services/my_purch/store_checkout.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/telemetry/trial_offer_analytics.h"

namespace quelvo {

namespace {

struct MyPurchRecoveryState {
  std::unique_ptr<StorePurchaseRecovery> recovery;
  std::optional<std::string> lastRecoveryRefusal;
  std::set<std::string> refusedReceipts;
  // Receipts that did not fit the current account or caller, or were set aside by _deferReceipt.
  // They are skipped when the stream delivers them outside recovery work, while a recovery or
  // restore tries them again.
  std::set<std::string> deferredReceipts;
  // The recovery work running now: its scope and caller test, read by the verifier.
  std::optional<AccountRequestScope> workScope;
  std::function<bool()> workIsCurrent;
  uint64_t workSeq = 0;
  // The running recovery operation and the scope that started it.
  std::optional<Task<void>> running;
  std::optional<AccountRequestScope> runningScope;
  uint64_t runSeq = 0;
  Subscription accountRevision;
};

MyPurchRecoveryState& myPurchRecovery() {
  static MyPurchRecoveryState state;
  return state;
}

Task<bool> myPurchRecoveryVerify(StorePurchase record) {
  auto& r = myPurchRecovery();
  const std::string key = MyPurch::_receiptKey(record);
  if (!r.workScope && r.deferredReceipts.count(key)) co_return false;
  const AccountRequestScope scope =
      r.workScope ? *r.workScope : MyAPI::captureAccountRequestScope();
  if (MyPurch::_receiptBelongsTo(record, scope) && (!r.workIsCurrent || r.workIsCurrent())) {
    if (r.refusedReceipts.count(MyPurch::_refusalKey(record, scope))) {
      r.lastRecoveryRefusal = "store_purchase_rejected";
      co_return false;
    }
    r.lastRecoveryRefusal.reset();
    // No verification request exists here, so nothing can be verified.
    MyPurch::_noteRefusal(record, scope, std::nullopt);
    TrialOfferAnalytics::PurchaseArgs args;
    args.reason = "recovery";
    args.ok = false;
    Task<void> recorded =
        TrialOfferAnalytics::recordPurchase("purchase_verified", record.productId, args);
    co_await recorded;
    co_return false;
  }
  // Reached when the scope or caller is no longer current, or when the receipt belongs to another
  // account's checkout. The record itself stays in pending_ for work started later.
  r.deferredReceipts.insert(key);
  co_return false;
}

Task<void> myPurchCompleteDelivered(StorePurchase record) {
  if (record.pendingCompletePurchase) {
    Task<void> done = MyPurch::iap().completePurchase(record);
    co_await done;
  }
}

StorePurchaseRecovery& myPurchRecoveryInstance() {
  auto& r = myPurchRecovery();
  if (!r.recovery) {
    r.recovery = std::make_unique<StorePurchaseRecovery>(StorePurchaseRecovery::Hooks{
        .recoverable = [](const std::string& id) { return MyPurch::_recoverable(id); },
        .signedIn = [] { return MyAPI::auth(); },
        .verify = myPurchRecoveryVerify,
        .complete = myPurchCompleteDelivered,
        .consumedAfterDelivery = [](const StorePurchase&) { return false; }});
  }
  return *r.recovery;
}

Task<void> myPurchRecoverCurrent(AccountRequestScope scope) {
  try {
    MyPurch::initializeRecovery();
    if (!scope.isCurrent()) co_return;
    Task<bool> available = MyPurch::iap().isAvailable();
    if (!co_await available || !scope.isCurrent()) co_return;
    Task<void> redelivered = MyPurch::iap().restorePurchases(std::nullopt);
    co_await redelivered;
    if (!scope.isCurrent()) co_return;
    // Redelivery covers what the store still reports; this also retries records kept from earlier,
    // for example those that arrived while signed out.
    Task<bool> retried = myPurchRecoveryInstance().retryPending();
    co_await retried;
  } catch (const std::exception&) {
    // Recovery is best effort: the next account change or restore tries again.
  }
}

Task<void> myPurchRestoreWork(AccountRequestScope scope, std::function<void(std::string)> onError,
                              std::function<void(bool)> onDone) {
  std::optional<std::string> failure;
  try {
    if (!scope.isCurrent()) co_return;
    MyPurch::initializeRecovery();
    // The tally and the refusal are both cleared before the store is asked, so the outcome below
    // is not mixed with that of an earlier restore.
    myPurchRecoveryInstance().resetTally();
    myPurchRecovery().lastRecoveryRefusal.reset();
    if (!scope.isCurrent()) co_return;
    Task<void> redelivered = MyPurch::iap().restorePurchases(std::nullopt);
    co_await redelivered;
    if (!scope.isCurrent()) co_return;
    // Redelivered records reach process through the stream, not through the awaited call, so they
    // get time to arrive before they are counted.
    co_await sleep(MyPurch::restoreSettle);
    if (!scope.isCurrent()) co_return;
    Task<bool> retried = myPurchRecoveryInstance().retryPending();
    co_await retried;
    if (!scope.isCurrent()) co_return;
    const auto tally = myPurchRecoveryInstance().tally();
    const auto message = MyPurch::restoreOutcomeMessage(tally.seen, tally.pending,
                                                        myPurchRecovery().lastRecoveryRefusal);
    if (message) {
      onError(*message);
      co_return;
    }
    Task<void> refreshed = ActiveServicesCacheService::requestRefresh();
    co_await refreshed;
    if (scope.isCurrent()) onDone(tally.seen > 0);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure && scope.isCurrent()) onError(*failure);
}

Task<void> myPurchRecoveryStep(std::optional<Task<void>> previous, AccountRequestScope scope,
                               std::function<Task<void>()> work, std::function<bool()> isCurrent,
                               uint64_t seq) {
  if (previous) {
    try {
      co_await *previous;
    } catch (...) {
      rethrowIfCancelled();
      // The previous piece's failure belongs to its own caller.
    }
  }
  auto& r = myPurchRecovery();
  std::exception_ptr error;
  // Checked after the wait, since the account may have changed while this piece was queued. Stale
  // work is skipped and the operation still ends normally.
  if (scope.isCurrent() && (!isCurrent || isCurrent())) {
    const uint64_t mine = ++r.workSeq;
    r.workScope = scope;
    r.workIsCurrent = isCurrent;
    try {
      Task<void> running = work();
      co_await running;
    } catch (...) {
      // The error is held back until the shared state below is cleared; thrown here it would leave
      // workScope set, and later stream deliveries would be judged against an old account.
      error = std::current_exception();
    }
    if (r.workSeq == mine) {
      r.workScope.reset();
      r.workIsCurrent = nullptr;
    }
  }
  // If operation 2 was queued while operation 1 ran, runSeq is 2 and operation 1 leaves running
  // alone, as it already refers to operation 2.
  if (r.runSeq == seq) {
    r.running.reset();
    r.runningScope.reset();
  }
  if (error) std::rethrow_exception(error);
}

void myPurchGiftRefused(const MyPurch::GiftFailed& failed) {
  if (failed) failed(tr("store_offer_changed"));
}

}  // namespace

Task<bool> StorePurchaseRecovery::process(StorePurchase record) {
  const bool bought = record.status == StorePurchaseStatus::purchased ||
                      record.status == StorePurchaseStatus::restored;
  if (!bought || !hooks_.recoverable(record.productId)) return readyTask(false);
  const std::string key = MyPurch::_receiptKey(record);
  // The record is filed before the sign-in check, so a purchase that arrives while signed out is
  // kept for retryPending. A later delivery of the same receipt replaces the stored copy.
  pending_[key] = record;
  seen_.insert(key);
  if (!hooks_.signedIn()) return readyTask(false);
  // A second delivery of a receipt still being verified gets the running task, so verify is not
  // called twice for it at the same time.
  if (auto it = inFlight_.find(key); it != inFlight_.end()) return it->second.second;
  const uint64_t seq = ++seq_;
  Task<bool> run = _run(key, std::move(record), seq);
  // A run already finished has passed its own erase, so storing it now would leave an entry that
  // answers later calls with the old result.
  if (!run.done()) inFlight_.insert_or_assign(key, std::make_pair(seq, run));
  return run;
}

Task<bool> StorePurchaseRecovery::_run(std::string key, StorePurchase record, uint64_t seq) {
  Task<bool> verified = _verifyAndComplete(key, std::move(record));
  const bool ok = co_await verified;
  if (auto it = inFlight_.find(key); it != inFlight_.end() && it->second.first == seq)
    inFlight_.erase(it);
  co_return ok;
}

Task<bool> StorePurchaseRecovery::_verifyAndComplete(std::string key, StorePurchase record) {
  bool ok = false;
  try {
    // A false answer or an exception, also one thrown while completing, leaves the record in
    // pending_, so the next retry starts again from verification. Cancellation is passed on.
    Task<bool> verified = hooks_.verify(record);
    if (co_await verified) {
      const bool consumed = hooks_.consumedAfterDelivery && hooks_.consumedAfterDelivery(record);
      if (record.pendingCompletePurchase || consumed) {
        Task<void> completed = hooks_.complete(record);
        co_await completed;
      }
      ok = true;
    }
  } catch (...) {
    rethrowIfCancelled();
    ok = false;
  }
  if (ok) {
    pending_.erase(key);
    completed_.insert(key);
  }
  co_return ok;
}

Task<bool> StorePurchaseRecovery::retryPending() {
  std::vector<Task<bool>> runs;
  std::vector<StorePurchase> records;
  // The records are copied out first because process writes to pending_ and a finished run can
  // erase from it, which could invalidate the loop.
  for (const auto& [key, record] : pending_) records.push_back(record);
  for (auto& record : records) runs.push_back(process(std::move(record)));
  bool all = true;
  // The co_await stands on the left of && so each run is awaited even after one has answered
  // false. With nothing pending the answer is true.
  for (auto& run : runs) all = (co_await run) && all;
  co_return all;
}

void StorePurchaseRecovery::listen(StoreClient& store) {
  if (listening_) return;
  listening_ = true;
  // The callback holds a bare this, so the instance must outlive the subscription in stream_.
  stream_ = store.listenToPurchaseUpdates(
      [this](std::vector<StorePurchase> records) {
        for (auto& record : records) spawn(process(std::move(record)), "store recovery");
      },
      [](std::exception_ptr) {});
}

// Only the counts start over; pending_ keeps its records, and retryPending puts the recoverable
// ones back into seen_ through process.
void StorePurchaseRecovery::resetTally() {
  seen_.clear();
  completed_.clear();
}

Task<bool> StoreRestoreOffer::maybeOffer() {
  (void)enabled;
  return readyTask(false);
}

const ValueNotifier<int64_t>& StoreRestoreOffer::restoredRevision() {
  static const ValueNotifier<int64_t> revision{0};
  return revision;
}

StorePurchaseRecovery& MyPurch::_recovery() { return myPurchRecoveryInstance(); }

std::string MyPurch::_receiptKey(const StorePurchase& record) {
  return record.productId + "|" + record.purchaseId.value_or("") + "|" + record.verificationData;
}

bool MyPurch::_recoverable(std::string_view productId) {
  // A running checkout settles its own product.
  return (isSubscriptionProduct(productId) || isSharedConsumable(productId) ||
          isGiftSubscriptionStoreProduct(productId)) &&
         !StoreCheckout::inFlight(std::string(productId));
}

void MyPurch::_deferReceipt(const std::string& receiptKey) {
  myPurchRecovery().deferredReceipts.insert(receiptKey);
}

std::string MyPurch::_refusalKey(const StorePurchase& record, const AccountRequestScope& scope) {
  return scope.owner() + "|" + _receiptKey(record);
}

void MyPurch::_noteRefusal(const StorePurchase&, const AccountRequestScope&,
                           const std::optional<std::string>&) {
  // Only a product the client consumes itself after delivery would count; there is none.
}

// A receipt that matches no checkout belongs to whichever account is current; one that matches is
// limited to the account that started that checkout.
bool MyPurch::_receiptBelongsTo(const StorePurchase& record, const AccountRequestScope& scope) {
  if (!scope.isCurrent()) return false;
  const auto owner = StoreCheckout::_correlatedCheckout(record);
  return !owner || StoreCheckout::_sameReceiptAccount(owner->accountScope, scope);
}

std::optional<std::string> MyPurch::lastRecoveryRefusal() {
  return myPurchRecovery().lastRecoveryRefusal;
}

void MyPurch::initializeRecovery() {
  auto& c = catalog();
  if (c.recoveryInitialized) return;
  c.recoveryInitialized = true;
  myPurchRecoveryInstance().listen(iap());
  myPurchRecovery().accountRevision = MyAPI::accountRevision().addListener(
      [] { spawn(recoverPendingPurchases(), "store recovery"); });
}

Task<void> MyPurch::_runRecovery(AccountRequestScope scope, std::function<Task<void>()> work,
                                 std::function<bool()> isCurrent) {
  auto& r = myPurchRecovery();
  std::optional<Task<void>> previous = r.running;
  const uint64_t seq = ++r.runSeq;
  Task<void> op =
      myPurchRecoveryStep(std::move(previous), scope, std::move(work), std::move(isCurrent), seq);
  // An operation that ended at once has already cleared running, and storing it again would make
  // recoverPendingPurchases return a finished task instead of starting a new recovery.
  if (!op.done()) {
    r.running = op;
    r.runningScope = scope;
  }
  return op;
}

Task<void> MyPurch::recoverPendingPurchases() {
  auto& r = myPurchRecovery();
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  // A running operation for a still current account is joined, even when it is a restore;
  // otherwise a new one queues behind it.
  if (r.running && r.runningScope && r.runningScope->isCurrent() && scope.isCurrent())
    return *r.running;
  return _runRecovery(scope, [scope] { return myPurchRecoverCurrent(scope); });
}

Task<void> MyPurch::restore(std::function<void(std::string)> onError,
                            std::function<void(bool)> onDone) {
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  return _runRecovery(
      scope, [scope, onError, onDone] { return myPurchRestoreWork(scope, onError, onDone); },
      [scope] { return scope.isCurrent(); });
}

std::optional<std::string> MyPurch::restoreOutcomeMessage(
    size_t seen, size_t pending, const std::optional<std::string>& refusal) {
  // With 2 seen and 0 pending there is nothing to report; with 2 seen and 1 pending the refusal
  // picks between the two texts.
  if (seen == 0 || pending == 0) return std::nullopt;
  if (refusal == "store_purchase_rejected") return tr("store_purchase_rejected");
  return tr("store_activation_pending");
}

Task<void> MyPurch::buyGiftApple(AccountRequestScope, GiftFailed failed) {
  myPurchGiftRefused(failed);
  return readyTask();
}

Task<void> MyPurch::buyGiftSubscriptionApple(AccountRequestScope, GiftFailed failed) {
  myPurchGiftRefused(failed);
  return readyTask();
}

Task<void> MyPurch::buyGiftGoogle(AccountRequestScope scope, std::function<bool()> isCurrent,
                                  GiftFailed failed) {
  // An empty isCurrent counts as not current here, so the refusal is not reported;
  // myPurchRecoveryStep treats an empty one as current.
  if (scope.isCurrent() && isCurrent && isCurrent()) myPurchGiftRefused(failed);
  return readyTask();
}

Task<void> MyPurch::buyGiftSubscriptionGoogle(AccountRequestScope scope,
                                              std::function<bool()> isCurrent, GiftFailed failed) {
  return buyGiftGoogle(std::move(scope), std::move(isCurrent), std::move(failed));
}

void MyPurch::_resetRecoveryForTest() { myPurchRecovery() = MyPurchRecoveryState(); }

}  // namespace quelvo
