/*
 * Takes one store purchase from the checks on the request to the callback that ends it.
 * StoreCheckout::buy checks the offer, claims the product in the shared StoreCheckoutState,
 * subscribes to the purchase stream and then launches the store. storeCheckoutBatch reads the
 * records that arrive and either ends the run or hands the record to the recovery.
 * StoreCheckoutRun holds the callbacks, timer and subscription of one call and lets a single
 * ending through. A launched checkout can stay listed as issued after its run has ended, so that a
 * late record can still be matched to it.
 */
#include "services/my_purch/store_checkout.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <vector>

#include "channels/method_result.h"
#include "channels/plugin_registry.h"
#include "features/gift/gift_store_products.h"
#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "foundation/saturating.h"
#include "localization/text_case.h"
#include "localization/translations.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/my_api.h"
#include "services/my_purch/my_purch.h"
#include "services/my_purch/store_purchase_recovery.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "utils/ascii_shape.h"
#include "utils/purchase_error_handler.h"
#include "utils/store_product_mapping.h"

namespace quelvo {

namespace {

struct StoreCheckoutState {
  // The checkout that currently holds each product id; a second one for the same id is turned
  // away.
  std::map<std::string, StoreCheckoutOwnerRef> owners;
  // Filled and emptied together with owners.
  std::set<std::string> inFlight;
  // Launched checkouts by product id. Releasing a product leaves this alone; storeCheckoutForget
  // is what removes an entry.
  std::map<std::string, std::vector<StoreCheckoutOwnerRef>> issued;
  // Set only while an onError callback for a pending activation is running.
  std::optional<std::string> lastFailureKind;
};

StoreCheckoutState& storeCheckoutState() {
  static StoreCheckoutState state;
  return state;
}

void storeCheckoutLog(const std::string& line) { logLine(LogLevel::debug, "[PURCHASE] " + line); }

// Restored records count as bought here; storeCheckoutBatch tells the two apart later.
bool storeCheckoutBought(const StorePurchase& record) {
  return record.status == StorePurchaseStatus::purchased ||
         record.status == StorePurchaseStatus::restored;
}

bool storeCheckoutHas(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Gives the product up only if this owner still holds it, so a late call from an old checkout
// cannot free the claim of a newer one.
void storeCheckoutRelease(const std::string& productId, const StoreCheckoutOwnerRef& owner) {
  auto& s = storeCheckoutState();
  auto it = s.owners.find(productId);
  if (it == s.owners.end() || it->second != owner) return;
  s.owners.erase(it);
  s.inFlight.erase(productId);
}

void storeCheckoutForget(const std::string& productId, const StoreCheckoutOwnerRef& owner) {
  auto& s = storeCheckoutState();
  auto it = s.issued.find(productId);
  if (it == s.issued.end()) return;
  auto& list = it->second;
  list.erase(std::remove(list.begin(), list.end(), owner), list.end());
  // An empty list must go, because issued() tests for the key alone.
  if (list.empty()) s.issued.erase(it);
}

// One running call: its callbacks under the discipline of the checkout, the timer and the
// subscription to the purchase stream.
struct StoreCheckoutRun : std::enable_shared_from_this<StoreCheckoutRun> {
  StoreBuyArgs args;
  StoreCheckoutOwnerRef owner;
  // False until buy has claimed the product. Up to then an error reaches the caller without
  // touching shared state.
  bool registered = false;
  bool ended = false;
  TimerHandle timer;
  Subscription stream;
  // Set once the product details are known; elapsed() counts from here. Failures before that point
  // pass timed as false, as there is no start to measure from.
  MonoTime found{};

  std::chrono::milliseconds elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(scheduler().now() - found);
  }
  void failed(std::string reason, std::optional<std::string> detail = std::nullopt,
              bool timed = true) const {
    TrialOfferAnalytics::PurchaseArgs p;
    p.reason = std::move(reason);
    p.detail = std::move(detail);
    if (timed) p.elapsedMs = elapsed().count();
    spawn(TrialOfferAnalytics::recordPurchase("store_purchase_failed", args.productId, p),
          "store telemetry");
  }
  void record(const char* name) const {
    spawn(TrialOfferAnalytics::recordPurchase(name, args.productId), "store telemetry");
  }
  // An ending callback (once registered): the first marks the end, then forwards if current.
  bool end() {
    if (!registered) return true;
    if (ended) return false;
    ended = true;
    timer.cancel();
    // The product is free before the caller's callback runs, so the callback may start a new
    // checkout for it.
    storeCheckoutRelease(args.productId, owner);
    return true;
  }
  void error(const std::string& text, bool activationPending = false) {
    // end() is evaluated first on purpose: a checkout whose account has changed still stops its
    // timer and releases the product, though its callback is withheld.
    if (!end() || !owner->current() || !args.onError) return;
    if (!activationPending) {
      args.onError(text);
      return;
    }
    // The kind is there for the callback to read through lastFailureKind(), and it is cleared on
    // both ways out so that a later failure does not inherit it.
    auto& kind = storeCheckoutState().lastFailureKind;
    kind = "store_activation_pending";
    try {
      args.onError(text);
    } catch (...) {
      kind.reset();
      throw;
    }
    kind.reset();
  }
  void activationPending() { error(tr("store_activation_pending"), true); }
  void done(bool bought) {
    if (end() && owner->current() && args.onDone) args.onDone(bought);
  }
  // Neither this nor refused() ends the run, so they can come before the ending callback. A
  // canceled purchase gives onCanceled, onRefused and then onDone(false).
  void canceled() const {
    if (owner->current() && args.onCanceled) args.onCanceled();
  }
  void refused(std::string kind, std::optional<std::string> detail) const {
    if (owner->current() && args.onRefused) args.onRefused({std::move(kind), detail, elapsed()});
  }
  // Turns an exception into an ending: a message if the handler wants one shown, otherwise a quiet
  // onDone(false).
  void decide(const std::exception_ptr& error) {
    const auto result = PurchaseErrorHandler::handleError(error);
    if (result.showError) {
      this->error(result.message.value_or(tr("failure_to_buy_please_try_again")));
    } else {
      done(false);
    }
  }
};

// Tells the store that the purchase is finished, if it still waits for that. A throw on starting
// the call is swallowed, since the checkout is ending anyway.
void storeCheckoutCompleteQuietly(const StorePurchase& record) {
  if (!record.pendingCompletePurchase) return;
  try {
    spawn(MyPurch::iap().completePurchase(record), "store complete");
  } catch (...) {
  }
}

// Runs the recovery for one record as recovery work; answers whether it settled.
// A checkout the user canceled: its stream ends, the refusal is noted, and the purchase is
// finished quietly and forgotten.
void storeCheckoutEndCanceled(const std::shared_ptr<StoreCheckoutRun>& run,
                              const StorePurchase& record, std::optional<std::string> shown) {
  // The stream is dropped before the callbacks run, and done() comes last because it ends the run.
  run->stream.reset();
  run->canceled();
  run->refused("canceled", std::move(shown));
  storeCheckoutCompleteQuietly(record);
  storeCheckoutForget(run->args.productId, run->owner);
  run->done(false);
}

Task<bool> storeCheckoutRecover(std::shared_ptr<StoreCheckoutRun> run, StorePurchase record) {
  // The recovery work returns nothing, so its answer comes back through this shared flag. It stays
  // false if the work never runs or throws.
  auto settled = std::make_shared<bool>(false);
  StoreCheckoutOwnerRef owner = run->owner;
  try {
    Task<void> work = MyPurch::_runRecovery(
        owner->accountScope,
        [settled, record]() -> Task<void> {
          // The inner lambda captures nothing and takes its values as parameters, which are copied
          // into the coroutine frame. Captures would live in the lambda object, which is gone once
          // the coroutine suspends and the expression ends.
          return [](std::shared_ptr<bool> out, StorePurchase r) -> Task<void> {
            Task<bool> processed = MyPurch::_recovery().process(std::move(r));
            *out = co_await processed;
          }(settled, record);
        },
        [owner] { return owner->current(); });
    co_await work;
  } catch (const std::exception&) {
    *settled = false;
  }
  co_return *settled;
}

// A purchase the checkout leaves to the recovery, once its product is released; answers whether
// the recovery settled it.
Task<bool> storeCheckoutHandOver(std::shared_ptr<StoreCheckoutRun> run, StorePurchase record) {
  // Releasing does not mark the run as ended, so the caller's later done() or error() still gets
  // through.
  storeCheckoutRelease(run->args.productId, run->owner);
  return storeCheckoutRecover(std::move(run), std::move(record));
}

// Goes through the records in order. A branch that settles the checkout returns, while continue
// leaves the run listening for a later record. The order of the tests matters: ownership and
// account are settled before the status is acted on.
Task<void> storeCheckoutBatch(std::shared_ptr<StoreCheckoutRun> run,
                              std::vector<StorePurchase> records) {
  const std::string& productId = run->args.productId;
  for (const auto& record : records) {
    // The timer or another batch may have ended the run in the meantime.
    if (run->ended) co_return;
    const bool problem = record.status == StorePurchaseStatus::error ||
                         record.status == StorePurchaseStatus::canceled;
    // A record without a product id is taken as this checkout's own if it reports an error or a
    // cancellation; otherwise it cannot be placed and is skipped.
    if (record.productId.empty() && !problem) continue;
    if (!record.productId.empty() && record.productId != productId) {
      storeCheckoutLog("waiting for " + productId);
      continue;
    }
    // The purchase is real but may belong to another checkout, so it is not credited here: the
    // caller hears that activation is pending and the recovery takes the record.
    if (run->owner->current() && storeCheckoutBought(record) &&
        !StoreCheckout::_checkoutMayVerify(record, run->owner)) {
      run->stream.reset();
      run->activationPending();
      spawn(storeCheckoutRecover(run, record), "store recovery");
      co_return;
    }
    // The account has changed since the checkout began. activationPending() then only ends the run
    // and frees the product, without a callback. The record goes straight to the recovery, because
    // storeCheckoutRecover ties its work to owner->current(), which is now false.
    if (!run->owner->current()) {
      MyPurch::_deferReceipt(MyPurch::_receiptKey(record));
      run->stream.reset();
      run->activationPending();
      if (storeCheckoutBought(record))
        spawn(MyPurch::_recovery().process(record), "store recovery");
      co_return;
    }
    // A bought trial subscription is settled by the recovery, whose answer picks between
    // onDone(true) and an error text.
    if (MyPurch::isSubscriptionProduct(productId) && isStoreTrialProductId(productId) &&
        storeCheckoutBought(record)) {
      const bool settled = co_await storeCheckoutHandOver(run, record);
      run->stream.reset();
      if (settled) {
        run->done(true);
      } else {
        // The owner is held on its own so that the wording can ask whether the account is still
        // current after its network call.
        StoreCheckoutOwnerRef owner = run->owner;
        auto wording = StoreCheckout::checkoutFailureMessage(productId, owner->accountScope,
                                                             MyPurch::lastRecoveryRefusal(),
                                                             [owner] { return owner->current(); });
        run->error(co_await wording);
      }
      co_return;
    }
    if (record.status == StorePurchaseStatus::error) {
      const StoreError error = record.error.value_or(StoreError{});
      const std::string lower = [&] {
        std::string m = error.message;
        m = lowerAscii(m);
        return m;
      }();
      // Some stores report a cancellation as an error. Codes are compared as they come but the
      // message in lower case, so "Cancelled by the User" still matches.
      const bool cancellation = storeCheckoutHas(error.code, "cancelled") ||
                                storeCheckoutHas(error.code, "canceled") ||
                                error.code == "storekit2_purchase_cancelled" ||
                                storeCheckoutHas(lower, "cancelled by the user") ||
                                storeCheckoutHas(lower, "user cancelled");
      const auto detail = MyPurch::storeRefusalDetail(error);
      if (cancellation) {
        const std::string shown = detail.value_or(error.code);
        run->failed("error_canceled", shown);
        storeCheckoutEndCanceled(run, record, shown.empty() ? std::nullopt : std::optional(shown));
        co_return;
      }
      const bool developer = storeCheckoutHas(error.code, "12") ||
                             storeCheckoutHas(error.code, "DEVELOPER_ERROR") ||
                             storeCheckoutHas(error.code, "developer_error");
      std::string text =
          developer
              ? tr("product_not_found_in_store")
              : PurchaseErrorHandler::handleError(std::make_exception_ptr(StoreClientError(error)))
                    .message.value_or(error.message);
      run->failed("stream_error", detail);
      run->refused("stream_error", detail);
      // The store's detail is added once: "Try again" with detail "E7" becomes "Try again (E7)",
      // but a text that already contains E7 stays as it is.
      if (detail && !storeCheckoutHas(text, *detail)) text += " (" + *detail + ")";
      run->stream.reset();
      storeCheckoutCompleteQuietly(record);
      // Forgotten before onError runs, so this checkout is no longer listed as issued when the
      // callback looks.
      storeCheckoutForget(productId, run->owner);
      run->error(text);
      co_return;
    }
    if (record.status == StorePurchaseStatus::canceled) {
      run->failed("canceled");
      storeCheckoutEndCanceled(run, record, std::nullopt);
      co_return;
    }
    // A restored record normally stands for an older purchase. During an upgrade, one dated within
    // this checkout is treated as the new purchase instead.
    const bool restored = record.status == StorePurchaseStatus::restored;
    const bool within =
        restored && run->owner->upgrade && StoreCheckout::_madeDuringCheckout(record, *run->owner);
    if (restored && !within) {
      const bool settled = co_await storeCheckoutHandOver(run, record);
      run->stream.reset();
      if (settled) {
        // The recovery settled an earlier purchase, so the run ends without reporting a new one as
        // bought.
        run->done(false);
      } else {
        run->activationPending();
      }
      co_return;
    }
    // Not an ending: the stream and the timer stay in place for the record that follows.
    if (record.status == StorePurchaseStatus::pending) {
      storeCheckoutLog("⏳ purchase pending for " + productId);
      continue;
    }
    if (record.status == StorePurchaseStatus::purchased || within) {
      run->record("store_purchase_completed");
      storeCheckoutLog(std::string("verification data: local ") +
                       (record.localVerificationData.empty() ? "absent" : "present") + ", server " +
                       (record.verificationData.empty() ? "absent" : "present"));
      run->error(tr("server_verification_failed"));
      run->stream.reset();
      co_return;
    }
  }
}

// Unlike a refused launch, a broken stream leaves the owner in issued, so a purchase that arrives
// later can still be matched to this checkout.
void storeCheckoutStreamError(const std::shared_ptr<StoreCheckoutRun>& run,
                              const std::exception_ptr& error) {
  if (run->ended) return;
  run->stream.reset();
  if (run->ended) return;
  run->failed("stream_on_error", MyPurch::errorDetail(error));
  run->decide(error);
}

}  // namespace

Task<void> StoreCheckout::buy(StoreBuyArgs a) {
  // Without a scope from the caller, the account is fixed here, before the first suspension, so a
  // later switch of account is noticed.
  const AccountRequestScope scope =
      a.accountScope ? *a.accountScope : MyAPI::captureAccountRequestScope();
  if (!platformService<StoreClient>())
    throw StoreClientError(
        StoreError{"store", "store_not_available", tr("store_not_available"), ""});
  auto run = std::make_shared<StoreCheckoutRun>();
  // Without a store token the identity is built from three ids: invoice "7", client "3" and
  // service "5" give "7|3|5". startedAt is wall time because it is compared with the store's
  // transaction dates.
  auto owner = std::make_shared<StoreCheckoutOwner>(StoreCheckoutOwner{
      .accountScope = scope,
      .isCurrent = a.isCurrent,
      .storeIdentity = a.storeAccountToken ? *a.storeAccountToken
                                           : a.invoiceId + "|" + a.clientId + "|" + a.serviceId,
      .upgrade = (a.subscriptionUpgrade || a.androidUpgradeFrom) && !a.giftPurpose &&
                 MyPurch::isSubscriptionProduct(a.productId),
      .startedAt = scheduler().wallNow()});
  run->owner = owner;
  // Moved only after the owner has been built from its fields; from here on they are read through
  // run->args.
  run->args = std::move(a);
  const std::string productId = run->args.productId;
  // An outdated checkout ends silently here: the account it was meant for is no longer current.
  if (!owner->current()) co_return;
  auto offerChanged = [&run] {
    run->failed("offer_changed", std::nullopt, false);
    run->error(tr("store_offer_changed"));
  };
  // Gift purchases are refused on this path, whether the caller marks them as gifts or the product
  // id shows it.
  if (run->args.giftPurpose || isGiftStoreProduct(productId) ||
      isGiftSubscriptionStoreProduct(productId)) {
    offerChanged();
    co_return;
  }
  // The renewal mode is checked only when the caller states one, but an upgrade must always name a
  // subscription product.
  if ((run->args.autoRenew && !MyPurch::matchesPurchaseMode(productId, *run->args.autoRenew)) ||
      (run->args.androidUpgradeFrom && !MyPurch::isSubscriptionProduct(productId))) {
    offerChanged();
    co_return;
  }
  StoreOfferRef resolved;
  // The caller's offer may be old, so the catalogue is loaded first and the offer must then match
  // a loaded one by fingerprint. A failed load counts as a changed offer, as nothing can confirm
  // it.
  if (run->args.offer) {
    bool loaded = true;
    try {
      Task<void> load = MyPurch::getPurchases();
      co_await load;
    } catch (const std::exception&) {
      loaded = false;
    }
    if (!loaded) {
      offerChanged();
      co_return;
    }
    if (!owner->current()) co_return;
    if (run->args.offer->id() != productId ||
        !(resolved = MyPurch::resolveOffer(*run->args.offer))) {
      offerChanged();
      co_return;
    }
  }
  std::optional<StoreProductDetails> product;
  // The details are copied, because the catalogue may be selected anew while the checkout is
  // suspended.
  if (resolved) {
    product = resolved->product;
  } else if (const auto* found = MyPurch::_productDetailsById(productId)) {
    product = *found;
  }
  if (!product) {
    // An empty catalogue and a single missing product get different messages, as only the second
    // suggests trying again.
    const bool none = MyPurch::productDetailsList().empty();
    run->failed("product_not_found",
                none ? std::optional<std::string>("no_products") : std::nullopt, false);
    std::string ids;
    for (const auto& entry : MyPurch::productDetailsList())
      ids += (ids.empty() ? "" : ", ") + entry.id;
    storeCheckoutLog("❌ product " + productId + " not found; loaded: " + ids);
    run->error(tr(none ? "product_not_found_in_store" : "can_t_find_product_please_try_again"));
    co_return;
  }
  run->record("purchase_initiated");
  run->found = scheduler().now();
  if (!owner->current()) co_return;
  auto& state = storeCheckoutState();
  // This run is not registered yet, so its error reaches the caller without disturbing the
  // checkout that holds the product. No co_await lies between this test and the claim, so another
  // coroutine on the same thread cannot slip in.
  if (state.owners.count(productId)) {
    run->activationPending();
    co_return;
  }
  state.owners[productId] = owner;
  state.inFlight.insert(productId);
  run->registered = true;

  std::exception_ptr launchError;
  bool platform = false;
  std::string platformDetail;
  try {
    // The run owns the stream, so the stream's callbacks hold the run weakly; strong references
    // would keep both alive in a cycle.
    std::weak_ptr<StoreCheckoutRun> weak = run;
    // Listening starts before the launch, so a record that arrives while the launch is still
    // awaited is not missed.
    run->stream = MyPurch::iap().listenToPurchaseUpdates(
        [weak](std::vector<StorePurchase> records) {
          if (auto r = weak.lock()) spawn(storeCheckoutBatch(r, std::move(records)), "store batch");
        },
        [weak](std::exception_ptr error) {
          if (auto r = weak.lock()) storeCheckoutStreamError(r, error);
        });
    const StorePurchaseParam param =
        purchaseParamFor(owner->storeIdentity, *product, run->args.quantity);
    // Nothing has been launched or listed as issued yet, so dropping the stream and the claim is
    // enough.
    if (!owner->current()) {
      run->stream.reset();
      run->activationPending();
      co_return;
    }
    // Listed before the launch, since a record that arrives during it is matched against this
    // list. A refused or failed launch takes the entry out again.
    state.issued[productId].push_back(owner);
    Task<bool> launch = MyPurch::isSubscriptionProduct(productId)
                            ? MyPurch::iap().buyNonConsumable(param)
                            : MyPurch::iap().buyConsumable(param);
    const bool launched = co_await launch;
    if (!launched) {
      run->failed("launch_refused");
      run->refused("launch_refused", std::nullopt);
      storeCheckoutForget(productId, owner);
      run->error(tr("failure_to_buy_please_try_again"));
      run->stream.reset();
      co_return;
    }
    // A record may have ended the run while the launch was awaited. A timer set after that would
    // no longer be cancelled by end().
    if (!run->ended) {
      // Held by the timer until it fires or the checkout ends.
      run->timer = scheduler().after(storePurchaseTimeout, [run] {
        if (run->ended) return;
        // The owner stays in issued after a timeout, because the store may still deliver the
        // purchase later.
        run->failed("timeout");
        run->stream.reset();
        run->error(tr("store_purchase_timeout"));
      });
    }
  } catch (const PlatformException& e) {
    launchError = std::current_exception();
    platform = true;
    // Code "E1" with message "No store" gives "E1: No store"; without a message it is just "E1".
    platformDetail = e.code() + (e.message().empty() ? "" : ": " + e.message());
  } catch (...) {
    rethrowIfCancelled();
    launchError = std::current_exception();
  }
  if (!launchError) co_return;
  // The launch threw, so this checkout must not go on claiming later records for the product.
  storeCheckoutForget(productId, owner);
  if (platform) {
    run->failed("platform_exception", platformDetail);
    run->refused("platform_exception", platformDetail);
  } else {
    run->failed("exception", MyPurch::errorDetail(launchError));
  }
  // If a record has already ended the run, end() drops this second ending.
  run->decide(launchError);
  run->stream.reset();
}

const std::optional<std::string>& StoreCheckout::lastFailureKind() {
  return storeCheckoutState().lastFailureKind;
}

// True from the claim until the run ends or hands its record over, whereas issued() can stay true
// beyond that.
bool StoreCheckout::inFlight(const std::string& productId) {
  return storeCheckoutState().inFlight.count(productId) != 0;
}

bool StoreCheckout::issued(const std::string& productId) {
  return storeCheckoutState().issued.count(productId) != 0;
}

StorePurchaseParam StoreCheckout::purchaseParamFor(const std::string& storeIdentity,
                                                   const StoreProductDetails& product,
                                                   int quantity) {
  StorePurchaseParam param;
  param.product = product;
  param.applicationUserName = storeIdentity;
  // A quantity of 1 is left unset, and so is any quantity for a Google Play product: 3 is passed
  // on for other stores only.
  if (quantity > 1 && !product.googlePlay()) param.quantity = quantity;
  if (const auto* offer = product.subscriptionOffer()) param.offerToken = offer->offerToken;
  return param;
}

Task<std::string> StoreCheckout::checkoutFailureMessage(std::string productId,
                                                        AccountRequestScope accountScope,
                                                        std::optional<std::string> refusal,
                                                        std::function<bool()> isCurrent) {
  // Only a definite rejection is worded as one. No refusal at all also differs from this text, so
  // it reads as a pending activation.
  if (refusal != "store_purchase_rejected") co_return tr("store_activation_pending");
  if (!MyPurch::isSubscriptionProduct(productId)) co_return tr("store_purchase_rejected");
  // The list of services must belong to the account that paid. After a switch it is not requested,
  // and the neutral wording is used.
  if (!accountScope.isCurrent() || (isCurrent && !isCurrent()))
    co_return tr("store_activation_pending");
  ActiveServicesArgs args;
  args.accountScope = accountScope;
  ActiveServiceList services;
  try {
    auto listing = ActiveServicesApi::getActiveServices(std::move(args));
    const auto answer = co_await listing;
    if (answer.isSuccess() && answer.value()) services = *answer.value();
  } catch (const std::exception&) {
    // Without the list the refusal is worded as it stands.
  }
  // A subscription the store already renews for this account explains the refusal.
  for (const auto& service : services) {
    if (service && !service->isGuest() && !service->isCorporate() &&
        service->billingMode == "subscription_apple")
      co_return tr("store_subscription_already_active");
  }
  co_return tr("store_purchase_rejected");
}

// UUIDs are lowered because a store may return one in another case than it was given. Any other
// identity, such as "7|3|5", must match exactly.
std::string StoreCheckout::_normalizeStoreIdentity(const std::string& identity) {
  if (!isUuidText(identity)) return identity;
  std::string lower = identity;
  lower = lowerAscii(lower);
  return lower;
}

std::optional<std::string> StoreCheckout::_storeIdentity(const StorePurchase& record) {
  // An empty identity counts as none, so it can never match a checkout.
  if (!record.accountIdentity || record.accountIdentity->empty()) return std::nullopt;
  return _normalizeStoreIdentity(*record.accountIdentity);
}

bool StoreCheckout::_madeDuringCheckout(const StorePurchase& record,
                                        const StoreCheckoutOwner& owner) {
  if (!record.transactionDateMs) return false;
  // A store date the clock cannot hold was not made during any checkout of ours.
  const auto made =
      representableTime<WallTime>(std::chrono::milliseconds(*record.transactionDateMs));
  // The window allows for a store clock that runs behind: a record dated exactly that long before
  // the start still counts. There is no upper limit.
  return made && *made >= owner.startedAt - madeDuringCheckoutWindow;
}

// Finds the one issued checkout with the record's product and identity. Two matches give null,
// since the record cannot tell them apart.
StoreCheckoutOwnerRef StoreCheckout::_correlatedCheckout(const StorePurchase& record) {
  const auto identity = _storeIdentity(record);
  if (!identity) return nullptr;
  const auto& issued = storeCheckoutState().issued;
  auto it = issued.find(record.productId);
  if (it == issued.end()) return nullptr;
  StoreCheckoutOwnerRef match;
  for (const auto& owner : it->second) {
    if (_normalizeStoreIdentity(owner->storeIdentity) != *identity) continue;
    if (match) return nullptr;
    match = owner;
  }
  return match;
}

// Decides whether this checkout may treat the record as its own. A unique match by identity
// settles it, and an unmatched identity passes only as an Apple upgrade. After that, every
// checkout issued for the product must be this one. If A and B have both launched the product and
// the record has no identity, neither may verify it.
bool StoreCheckout::_checkoutMayVerify(const StorePurchase& record,
                                       const StoreCheckoutOwnerRef& owner) {
  if (const auto correlated = _correlatedCheckout(record)) return correlated == owner;
  if (_storeIdentity(record) && !_appleUpgradeKeepsOldToken(record, owner)) return false;
  const auto& issued = storeCheckoutState().issued;
  auto it = issued.find(record.productId);
  if (it == issued.end()) return true;
  return std::all_of(it->second.begin(), it->second.end(),
                     [&owner](const StoreCheckoutOwnerRef& o) { return o == owner; });
}

// An Apple upgrade can come back with the identity of the earlier purchase. That is accepted for
// an upgrade made during this checkout, as long as no other issued checkout has the same identity.
bool StoreCheckout::_appleUpgradeKeepsOldToken(const StorePurchase& record,
                                               const StoreCheckoutOwnerRef& owner) {
  const auto identity = _storeIdentity(record);
  if (!owner->upgrade || !record.applePurchase || !identity || !_madeDuringCheckout(record, *owner))
    return false;
  // Goes through all products, not just the record's, because the old identity may belong to a
  // checkout of another one.
  for (const auto& [id, owners] : storeCheckoutState().issued) {
    for (const auto& other : owners) {
      if (other != owner && _normalizeStoreIdentity(other->storeIdentity) == *identity)
        return false;
    }
  }
  return true;
}

bool StoreCheckout::_sameReceiptAccount(const AccountRequestScope& a,
                                        const AccountRequestScope& b) {
  // Two scopes with empty owners are not taken as the same account, since an empty owner
  // identifies nobody.
  return a.isCurrent() || (!a.owner().empty() && a.owner() == b.owner());
}

Task<void> MyPurch::buy(StoreBuyArgs args) { return StoreCheckout::buy(std::move(args)); }

const std::optional<std::string>& MyPurch::lastFailureKind() {
  return StoreCheckout::lastFailureKind();
}

// Clears claims and issued checkouts but does not end running ones; their later releases find
// nothing and do nothing.
void StoreCheckout::resetForTest() { storeCheckoutState() = StoreCheckoutState(); }

Task<std::map<std::string, std::string>> StoreCheckoutContext::headers() {
  return readyTask(std::map<std::string, std::string>());
}

}  // namespace quelvo
