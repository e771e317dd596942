#pragma once
// One store checkout for an order the backend already created: it owns its product id while it
// runs, listens to the store's purchase stream, decides which records are its own, waits at most
// 300 s for the store's answer and reports only while its caller and account are current. Without
// a store client (this desktop) a call fails at its first step: no callback, nothing registered.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "platform/store_client.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_purch/store_offer.h"
#include "services/my_purch/store_refusal.h"

namespace quelvo {

struct SharedStoreQuote;

struct StoreCheckoutOwner {
  AccountRequestScope accountScope;
  std::function<bool()> isCurrent;
  std::string storeIdentity;
  bool upgrade = false;
  WallTime startedAt;
  bool current() const { return accountScope.isCurrent() && (!isCurrent || isCurrent()); }
};
using StoreCheckoutOwnerRef = std::shared_ptr<const StoreCheckoutOwner>;

struct StoreBuyArgs {
  std::string productId;
  std::optional<AccountRequestScope> accountScope;
  std::string clientId;
  StoreOfferRef offer;
  std::optional<bool> autoRenew;
  std::string invoiceId;
  std::function<bool()> isCurrent;
  std::function<void()> onCanceled;
  std::function<void(std::string)> onError;
  std::function<void(bool bought)> onDone;
  std::string serviceId;
  std::optional<std::string> storeAccountToken;
  std::optional<std::string> androidUpgradeFrom;
  bool giftPurpose = false;
  std::function<void(StoreRefusal)> onRefused;
  int quantity = 1;
  const SharedStoreQuote* sharedStoreQuote = nullptr;  // accepted; no effect here
  bool subscriptionUpgrade = false;
};

class StoreCheckout {
 public:
  static constexpr std::chrono::seconds storePurchaseTimeout{300};
  static constexpr std::chrono::seconds madeDuringCheckoutWindow{900};

  static Task<void> buy(StoreBuyArgs args);
  // "store_activation_pending" while a checkout's onError reports the activation-pending text.
  static const std::optional<std::string>& lastFailureKind();
  static bool inFlight(const std::string& productId);
  static bool issued(const std::string& productId);

  static StorePurchaseParam purchaseParamFor(const std::string& storeIdentity,
                                             const StoreProductDetails& product, int quantity);
  // The text for a checkout the recovery did not settle: a receipt the backend refused is worded
  // by the account's services when it was a subscription.
  static Task<std::string> checkoutFailureMessage(std::string productId,
                                                  AccountRequestScope accountScope,
                                                  std::optional<std::string> refusal,
                                                  std::function<bool()> isCurrent);
  static std::string _normalizeStoreIdentity(const std::string& identity);
  static std::optional<std::string> _storeIdentity(const StorePurchase& record);
  static bool _madeDuringCheckout(const StorePurchase& record, const StoreCheckoutOwner& owner);
  static StoreCheckoutOwnerRef _correlatedCheckout(const StorePurchase& record);
  static bool _checkoutMayVerify(const StorePurchase& record, const StoreCheckoutOwnerRef& owner);
  static bool _appleUpgradeKeepsOldToken(const StorePurchase& record,
                                         const StoreCheckoutOwnerRef& owner);
  static bool _sameReceiptAccount(const AccountRequestScope& a, const AccountRequestScope& b);

  static void resetForTest();
};

class StoreCheckoutContext {
 public:
  // The store context headers checkout requests add: none on this desktop, at once.
  static Task<std::map<std::string, std::string>> headers();
};

}  // namespace quelvo
