#pragma once
// An in-app-purchase store client: availability, product details for a set of ids, the
// process-wide purchase-update stream, buying and completing purchases, restoring them, the
// storefront country and the offer-code sheet. No desktop plug-in provides one.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/task.h"

namespace quelvo {

enum class StoreRecurrenceMode { infinite, finite, none };

struct StorePricingPhase {
  int billingCycleCount = 0;
  std::string billingPeriod;  // ISO 8601 ("P1M")
  std::string formattedPrice;
  int64_t priceAmountMicros = 0;
  std::string currencyCode;
  StoreRecurrenceMode recurrenceMode = StoreRecurrenceMode::infinite;
};

struct StoreSubscriptionOffer {
  std::string basePlanId;
  std::optional<std::string> offerId;  // none for the base plan itself
  std::string offerToken;
  std::vector<StorePricingPhase> pricingPhases;
  bool installmentPlan = false;
};

// Google Play's product record: every subscription offer of the product.
struct StorePlayProduct {
  std::string productId;
  std::vector<StoreSubscriptionOffer> subscriptionOffers;
};

struct StoreProductDetails {
  std::string id;
  std::string title;
  std::string price;  // as the store formats it
  double rawPrice = 0;
  std::string currencyCode;
  // Set for Google Play entries only; one entry per subscription offer, `offerIndex` naming it
  // (none for one-time products).
  std::shared_ptr<const StorePlayProduct> playProduct;
  std::optional<size_t> offerIndex;

  bool googlePlay() const { return playProduct != nullptr; }
  // The subscription offer at `offerIndex`, or null.
  const StoreSubscriptionOffer* subscriptionOffer() const {
    if (!playProduct || !offerIndex || *offerIndex >= playProduct->subscriptionOffers.size())
      return nullptr;
    return &playProduct->subscriptionOffers[*offerIndex];
  }
};

struct StoreError {
  std::string source;
  std::string code;
  std::string message;
  std::string details;
};

struct StoreProductQuery {
  std::vector<StoreProductDetails> found;
  std::vector<std::string> notFound;
  std::optional<StoreError> error;
};

enum class StorePurchaseStatus { pending, purchased, error, restored, canceled };

struct StorePurchase {
  std::optional<std::string> purchaseId;
  std::string productId;
  StorePurchaseStatus status = StorePurchaseStatus::pending;
  std::string verificationData;  // the server verification data (the receipt or token)
  std::string localVerificationData;
  std::string verificationSource;
  std::optional<int64_t> transactionDateMs;  // milliseconds since the epoch
  std::optional<StoreError> error;
  bool pendingCompletePurchase = false;
  bool applePurchase = false;  // of the Apple store's purchase kind
  // The application user name the checkout handed over, as the store returns it.
  std::optional<std::string> accountIdentity;
};

struct StorePurchaseParam {
  StoreProductDetails product;
  std::optional<std::string> applicationUserName;
  int quantity = 1;  // the Apple store only
  std::optional<std::string> offerToken;
};

// A failure the store client raised: its source, code, message and details.
class StoreClientError : public std::runtime_error {
 public:
  explicit StoreClientError(StoreError error)
      : std::runtime_error(error.message), error_(std::move(error)) {}
  const StoreError& error() const { return error_; }

 private:
  StoreError error_;
};

class StoreClient {
 public:
  static constexpr const char* kServiceName = "store_client";
  virtual ~StoreClient() = default;

  virtual Task<bool> isAvailable() = 0;
  virtual Task<StoreProductQuery> queryProductDetails(std::vector<std::string> ids) = 0;
  // The process-wide purchase updates; raises when the stream cannot be subscribed.
  virtual Subscription listenToPurchaseUpdates(
      std::function<void(std::vector<StorePurchase>)> onPurchases,
      std::function<void(std::exception_ptr)> onError) = 0;
  virtual Task<bool> buyConsumable(StorePurchaseParam param) = 0;
  virtual Task<bool> buyNonConsumable(StorePurchaseParam param) = 0;
  virtual Task<void> completePurchase(StorePurchase purchase) = 0;
  virtual Task<void> restorePurchases(std::optional<std::string> applicationUserName) = 0;
  virtual Task<void> consumePurchase(StorePurchase purchase) = 0;
  virtual Task<std::string> countryCode() = 0;
  virtual Task<void> presentCodeRedemptionSheet() = 0;
};

// The store's signed proof of this installation (an App Store app transaction) and the store
// environment it was issued in. No desktop plug-in provides one.
struct StoreAppProof {
  std::string signedTransaction;
  std::string environment;
};

class StoreAppEnvironment {
 public:
  static constexpr const char* kServiceName = "store_app_environment";
  virtual ~StoreAppEnvironment() = default;
  // None when the store gives no proof.
  virtual Task<std::optional<StoreAppProof>> read() = 0;
};

}  // namespace quelvo
