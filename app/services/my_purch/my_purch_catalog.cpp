// MyPurch's catalogue: the shared load, its steps and logs, the store client handle and the
// trial-policy listener.
#include <fmt/core.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "channels/plugin_registry.h"
#include "features/gift/gift_store_products.h"
#include "foundation/app_id.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "foundation/test_mode.h"
#include "localization/translations.h"
#include "services/checkout/trial_at_checkout.h"
#include "services/my_api/my_api.h"
#include "services/my_purch/my_purch.h"
#include "services/my_purch/store_catalog_query.h"
#include "utils/store_product_mapping.h"

namespace quelvo {

namespace {

constexpr Duration kMyPurchAvailabilityLimit = std::chrono::seconds(8);
// Applies to each call of myPurchQueryBatch, not to the load as a whole.
constexpr Duration kMyPurchBatchLimit = std::chrono::seconds(12);

void iapLog(const std::string& line) { logLine(LogLevel::debug, line); }

// A call that fails at once with our own text.
template <class T>
Task<T> myPurchNoStore() {
  // The task has already failed when it is returned, so the caller gets the error without any
  // wait.
  Completer<T> failed;
  failed.completeError(std::make_exception_ptr(
      StoreClientError(StoreError{"store", "store_not_available", tr("store_not_available"), ""})));
  return failed.future();
}

// What answers when no plug-in provides a store: every call fails at once.
class MyPurchMissingStore : public StoreClient {
 public:
  Task<bool> isAvailable() override { return myPurchNoStore<bool>(); }
  Task<StoreProductQuery> queryProductDetails(std::vector<std::string>) override {
    return myPurchNoStore<StoreProductQuery>();
  }
  Subscription listenToPurchaseUpdates(std::function<void(std::vector<StorePurchase>)>,
                                       std::function<void(std::exception_ptr)>) override {
    // There is no task here to carry the error, so it is thrown to the caller directly.
    // initializeRecovery passes it on.
    throw StoreClientError(
        StoreError{"store", "store_not_available", tr("store_not_available"), ""});
  }
  Task<bool> buyConsumable(StorePurchaseParam) override { return myPurchNoStore<bool>(); }
  Task<bool> buyNonConsumable(StorePurchaseParam) override { return myPurchNoStore<bool>(); }
  Task<void> completePurchase(StorePurchase) override { return myPurchNoStore<void>(); }
  Task<void> restorePurchases(std::optional<std::string>) override {
    return myPurchNoStore<void>();
  }
  Task<void> consumePurchase(StorePurchase) override { return myPurchNoStore<void>(); }
  Task<std::string> countryCode() override { return myPurchNoStore<std::string>(); }
  Task<void> presentCodeRedemptionSheet() override { return myPurchNoStore<void>(); }
};

// Forwards to the platform's store client as it is registered at the time of each call.
class MyPurchStoreHandle : public StoreClient {
 public:
  Task<bool> isAvailable() override { return client().isAvailable(); }
  Task<StoreProductQuery> queryProductDetails(std::vector<std::string> ids) override {
    return client().queryProductDetails(std::move(ids));
  }
  Subscription listenToPurchaseUpdates(std::function<void(std::vector<StorePurchase>)> onPurchases,
                                       std::function<void(std::exception_ptr)> onError) override {
    return client().listenToPurchaseUpdates(std::move(onPurchases), std::move(onError));
  }
  Task<bool> buyConsumable(StorePurchaseParam p) override {
    return client().buyConsumable(std::move(p));
  }
  Task<bool> buyNonConsumable(StorePurchaseParam p) override {
    return client().buyNonConsumable(std::move(p));
  }
  Task<void> completePurchase(StorePurchase p) override {
    return client().completePurchase(std::move(p));
  }
  Task<void> restorePurchases(std::optional<std::string> user) override {
    return client().restorePurchases(std::move(user));
  }
  Task<void> consumePurchase(StorePurchase p) override {
    return client().consumePurchase(std::move(p));
  }
  Task<std::string> countryCode() override { return client().countryCode(); }
  Task<void> presentCodeRedemptionSheet() override { return client().presentCodeRedemptionSheet(); }

 private:
  StoreClient& client() {
    // Looked up anew for each call, so a store registered later is used without replacing the
    // handle. held_ keeps the client alive while the returned reference is in use; missing_
    // answers when the look-up gives null.
    held_ = platformService<StoreClient>();
    return held_ ? *held_ : missing_;
  }
  std::shared_ptr<StoreClient> held_;
  MyPurchMissingStore missing_;
};

std::string myPurchJoin(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) {
    if (!out.empty()) out += ", ";
    out += id;
  }
  return out;
}

Task<StoreProductQuery> myPurchQueryBatch(std::vector<std::string> ids) {
  if (storeCatalogLimitsSwitch.on()) {
    auto answer = co_await withTimeout(MyPurch::iap().queryProductDetails(std::move(ids)),
                                       kMyPurchBatchLimit);
    // A late batch becomes an exception, whereas a late availability answer counts as "not
    // available" in myPurchStoreAvailable.
    if (!answer) throw std::runtime_error("Product query timed out");
    co_return std::move(*answer);
  }
  co_return co_await MyPurch::iap().queryProductDetails(std::move(ids));
}

Task<bool> myPurchStoreAvailable() {
  if (storeCatalogLimitsSwitch.on()) {
    auto answer = co_await withTimeout(MyPurch::iap().isAvailable(), kMyPurchAvailabilityLimit);
    // No answer within the limit reads as false, so the load ends as storeUnavailable. An error
    // from the store itself is not turned into false but goes on to the caller.
    co_return answer.value_or(false);
  }
  co_return co_await MyPurch::iap().isAvailable();
}

void myPurchLogQueryError(const StoreError& error) {
  iapLog("❌ [IAP] Error querying products: " + error.message);
  iapLog("❌ [IAP] Error code: " + error.code);
  iapLog("❌ [IAP] Error details: " + error.details);
  // The three messages above are logged for every error. The block of likely causes below is added
  // only when the code contains "12" or the developer error name in all upper or all lower case.
  const bool developer = error.code.find("12") != std::string::npos ||
                         error.code.find("DEVELOPER_ERROR") != std::string::npos ||
                         error.code.find("developer_error") != std::string::npos;
  if (!developer) return;
  std::string line;
  for (int i = 0; i < 50; ++i) line += "═";
  iapLog(line);
  iapLog("⚠️ [IAP] Response code 12 (DEVELOPER_ERROR) detected!");
  iapLog(line);
  iapLog("Возможные причины:");
  iapLog("1. Приложение подписано не тем ключом");
  iapLog("2. Товары не опубликованы в нужном тестовом или релизном треке");
  iapLog("3. Тестовый аккаунт не добавлен в тестировщики");
  iapLog("4. Приложение не опубликовано в нужном треке");
  iapLog("5. Проблемы с лицензированием");
  iapLog(line);
}

void myPurchLogNotFound(const StoreProductQuery& answer, size_t requested) {
  iapLog("⚠️ [IAP] Products not found: " + myPurchJoin(answer.notFound));
  iapLog(fmt::format("⚠️ [IAP] Всего не найдено: {} из {}", answer.notFound.size(), requested));
  std::vector<std::string> oneTime;
  std::vector<std::string> subscriptions;
  // The two groups only make the log easier to read. An id in neither set appears just in the full
  // list logged first.
  for (const auto& id : answer.notFound) {
    if (MyPurch::productIdsOneTime().contains(id)) oneTime.push_back(id);
    if (MyPurch::isSubscriptionProduct(id)) subscriptions.push_back(id);
  }
  if (!oneTime.empty()) iapLog("⚠️ [IAP] Не найдены разовые покупки: " + myPurchJoin(oneTime));
  if (!subscriptions.empty()) iapLog("⚠️ [IAP] Не найдены подписки: " + myPurchJoin(subscriptions));
  iapLog("Проверьте в Google Play Console:");
  iapLog(fmt::format("1. Товары созданы для пакета {}", kAppId));
  iapLog("2. Разовые покупки находятся в разделе \"In-app products\"");
  iapLog("3. Подписки находятся в разделе \"Subscriptions\"");
  iapLog("4. Все товары в статусе \"Active\"");
  iapLog("5. Приложение опубликовано хотя бы для внутреннего тестирования");
  iapLog("6. Аккаунт добавлен в тестировщики лицензий");
}

// Waits for the task to finish and absorbs errors derived from std::exception; anything else
// thrown still reaches the caller.
Task<void> myPurchAwaitQuietly(Task<void> task) {
  try {
    co_await task;
  } catch (const std::exception&) {
    // The trial policy stays as it was; the load goes on.
  }
}

}  // namespace

// The body of one catalogue load, run by MyPurch::_loadPurchases: it gathers the ids, asks for
// availability, queries the products, waits for the trial policy and selects the offers. An
// expected bad outcome is recorded in CatalogState::failure and the task ends normally; an
// exception is left to _loadPurchases, which clears the catalogue and raises it again.
struct MyPurchCatalogSteps {
  // Steps 4 to 12 of a load; raises for step 13 to handle.
  static Task<void> run(Task<void> trialKnown) {
    auto& c = MyPurch::catalog();
    // The id set is rebuilt on each load. add drops duplicates, so sets that overlap do not
    // request an id twice.
    c.productIds = StoreProductIds();
    c.productIds.addAll(MyPurch::productIdsOneTime());
    for (const auto suffix : kGiftStoreSuffixes)
      c.productIds.add(std::string(kAppId) + std::string(suffix));
    for (const auto suffix : kGiftSubscriptionStoreSuffixes)
      c.productIds.add(std::string(kAppId) + std::string(suffix));
    c.productIds.addAll(MyPurch::productIdsSharedOneTime());
    c.productIds.addAll(MyPurch::productIdsSharedSubscription());
    c.productIds.addAll(MyPurch::productIdsSharedQuantityTiers());
    c.productIds.addAll(MyPurch::productIdsSubscription());
    c.productIds.addAll(MyPurch::productIdsQuantityTiers());
    c.productIds.addAll(MyPurch::productIdsOneTimeTiers());
    c.productIds.addAll(MyPurch::productIdsSharedOneTimeTiers());
    // Taken after duplicates are gone, because it is compared with the number of ids not found at
    // the end.
    const size_t requested = c.productIds.size();

    iapLog(fmt::format("🛒 [IAP] Querying product details for {} IDs", requested));
    iapLog("🛒 [IAP] Product IDs: {" + myPurchJoin(c.productIds.ids()) + "}");
    iapLog(fmt::format("🛒 [IAP] One-time purchases: {}", MyPurch::productIdsOneTime().size()));
    iapLog(fmt::format("🛒 [IAP] Subscriptions: {}", MyPurch::productIdsSubscription().size()));

    if (!co_await myPurchStoreAvailable()) {
      iapLog("❌ [IAP] Store not available on this device");
      // _clearCatalog leaves failure alone, so the reason set here survives the clearing and can
      // be shown to the user.
      MyPurch::catalog().failure = StoreCatalogFailure::storeUnavailable;
      MyPurch::_clearCatalog();
      // The load does not end before the trial policy has settled, even though there is nothing to
      // select offers from.
      co_await myPurchAwaitQuietly(trialKnown);
      co_return;
    }
    iapLog("✅ [IAP] Store is available");

    Task<StoreProductQuery> query =
        queryStoreCatalog(MyPurch::catalog().productIds, StoreCatalogQueryFn(myPurchQueryBatch));
    StoreProductQuery answer = co_await query;
    // A query error does not end the load: whatever products came with it are still used below,
    // and the failure may be withdrawn once offers are selected.
    if (answer.error) {
      MyPurch::catalog().failure = StoreCatalogFailure::queryFailed;
      myPurchLogQueryError(*answer.error);
    }
    if (!answer.notFound.empty()) myPurchLogNotFound(answer, requested);

    // The policy must settle before _selectOffers, so that offers are not chosen while the answer
    // is still pending.
    co_await myPurchAwaitQuietly(trialKnown);
    auto& after = MyPurch::catalog();
    // Until this line a reload leaves the earlier products and offers in place. Only found is
    // moved out of the answer; notFound is still read further down.
    after.allStoreProducts = std::move(answer.found);
    after.appleDetails.clear();
    after.giftAppleDetails.clear();
    MyPurch::_selectOffers();

    // A partly failed query counts as a success once one offer that is not shared was selected.
    // With shared offers alone, queryFailed stays set even though products were loaded.
    if (after.failure == StoreCatalogFailure::queryFailed) {
      for (const auto& offer : after.offers) {
        if (!isSharedStoreProductId(offer->id())) {
          after.failure.reset();
          break;
        }
      }
    }
    if (!after.productDetailsList.empty()) {
      iapLog("");
      iapLog(fmt::format("✅ [IAP] Successfully loaded {} product(s)",
                         after.productDetailsList.size()));
      for (const auto& entry : after.productDetailsList)
        iapLog("   ✓ " + entry.id + ": " + entry.title + " - " + entry.price);
      co_return;
    }
    // An earlier queryFailed is kept, as it says more than an empty result does.
    if (!after.failure) after.failure = StoreCatalogFailure::noProductsPublished;
    iapLog("❌ [IAP] No products loaded!");
    iapLog(fmt::format("   Requested: {}", requested));
    iapLog("   Found: 0");
    iapLog(fmt::format("   Not found: {}", answer.notFound.size()));
    // If all requested ids are missing, single unpublished products are an unlikely cause, so the
    // log points at the configuration instead.
    if (answer.notFound.size() == requested) {
      iapLog("❌ [IAP] Все товары отсутствуют!");
      iapLog("Это указывает на проблему конфигурации в Google Play Console.");
    }
  }
};

StoreClient& MyPurch::iap() {
  // One handle serves the whole process, so callers may keep the reference; the client behind it
  // is looked up on each call.
  static MyPurchStoreHandle handle;
  return handle;
}

MyPurch::CatalogState& MyPurch::catalog() {
  static CatalogState state;
  return state;
}

void MyPurch::initializeRecovery() {
  auto& c = catalog();
  if (c.recoveryInitialized) return;
  c.recoveryInitialized = true;
  c.purchaseUpdates = iap().listenToPurchaseUpdates(
      [](std::vector<StorePurchase>) {},
      [](std::exception_ptr) { iapLog("❌ [IAP] Purchase stream error"); });
}

// Registers one listener for both the trial policy and the account revision, once per catalogue
// state. Its subscriptions are stored in that state next to the listening flag.
void MyPurch::_listenToTrialPolicy() {
  auto& c = catalog();
  if (c.listening) return;
  c.listening = true;
  auto onChange = [] {
    auto& s = catalog();
    // Offers are selected again from the products already loaded, without asking the store. If
    // they were selected with trials allowed and allowed() now gives false, they are redone; a
    // notification that leaves the value unchanged does nothing. Before the first selection, or
    // with an empty catalogue, there is nothing to redo.
    if (!s.allStoreProducts.empty() && s.selectedTrialAllowed &&
        *s.selectedTrialAllowed != TrialAtCheckout::allowed())
      _selectOffers();
  };
  c.trialPolicy = TrialAtCheckout::changes.addListener(onChange);
  c.accountRevision = MyAPI::accountRevision().addListener(onChange);
}

// Empties the products and everything selected from them. productIds, failure,
// selectedTrialAllowed, the running load and the subscriptions stay. With allStoreProducts empty,
// the trial-policy listener does nothing until the next load fills it.
void MyPurch::_clearCatalog() {
  auto& c = catalog();
  c.productDetailsList.clear();
  c.offers.clear();
  c.allStoreProducts.clear();
  c.appleDetails.clear();
  c.giftAppleDetails.clear();
  c.offersById = StoreOfferMap();
  c.paidOffersById = StoreOfferMap();
  c.giftSubscriptionOffers.clear();
}

Task<void> MyPurch::_loadPurchases() {
  initializeRecovery();
  _listenToTrialPolicy();
  // The pending recoveries are retried here once recovery keeps any.
  Task<void> trialKnown = TrialAtCheckout::ensureKnown();
  // Reset before the steps run, so a reason left by the previous load is not taken for this one's.
  catalog().failure.reset();
  std::exception_ptr error;
  try {
    co_await MyPurchCatalogSteps::run(trialKnown);
  } catch (...) {
    // Kept for later because co_await is not allowed inside a catch handler, and the clean-up
    // below has to wait for the trial policy.
    error = std::current_exception();
  }
  if (!error) co_return;
  _clearCatalog();
  // The steps may have thrown before reaching their own wait, so the policy is awaited here as
  // well before the error goes out.
  co_await myPurchAwaitQuietly(trialKnown);
  std::rethrow_exception(error);
}

// Wraps a load so that the shared slot is emptied on success and on failure alike. The slot is
// emptied before the error is raised again, so a caller that retries on the error starts a new
// load instead of receiving the failed one.
Task<void> MyPurch::_runLoad(uint64_t seq) {
  std::exception_ptr error;
  try {
    co_await _loadPurchases();
  } catch (...) {
    error = std::current_exception();
  }
  // The slot is emptied only if the counter still holds this run's number: run 3 clears it while
  // loadSeq is 3 and leaves it alone otherwise.
  if (catalog().loadSeq == seq) catalog().load.reset();
  if (error) std::rethrow_exception(error);
}

// Callers that arrive during a load get the same task, and with it the same result or error. A
// call made after it has ended starts a new load.
Task<void> MyPurch::getPurchases() {
  auto& c = catalog();
  if (c.load) return *c.load;
  const uint64_t seq = ++c.loadSeq;
  Task<void> load = _runLoad(seq);
  load.setTag("MyPurch::getPurchases");
  // A load can finish before _runLoad returns, for example when the store fails at once. Its reset
  // of the slot has then already run, so storing the finished task here would make later calls
  // return it forever.
  if (!load.done()) c.load = load;
  return load;
}

Task<std::string> MyPurch::storeCountryCode() { return iap().countryCode(); }

// Assigning a fresh state also resets the set-up flags, so the next load subscribes and registers
// its listeners again.
void MyPurch::resetForTest() { catalog() = CatalogState(); }

std::vector<std::string> emptyStoreCatalogKeys(std::optional<StoreCatalogFailure> failure,
                                               bool payOnSite) {
  std::vector<std::string> keys;
  // No recorded reason includes a load that ended in an exception before setting one, so this key
  // is the general message.
  if (!failure) {
    keys.emplace_back(TrKey("products_not_available"));
  } else if (*failure == StoreCatalogFailure::storeUnavailable) {
    keys.emplace_back(TrKey("products_store_unavailable"));
  } else if (*failure == StoreCatalogFailure::queryFailed) {
    keys.emplace_back(TrKey("products_query_failed"));
  } else {
    keys.emplace_back(TrKey("products_not_published"));
  }
  // Added after the reason, never instead of it: queryFailed with payOnSite gives
  // "products_query_failed", then "products_pay_on_site".
  if (payOnSite) keys.emplace_back(TrKey("products_pay_on_site"));
  return keys;
}

}  // namespace quelvo
