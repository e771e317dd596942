#pragma once
// A scripted in-app-purchase store for tests of the code that runs where a store exists. Not part
// of FakePlatform (the desktop has no store); a test provides it:
//
//   auto store = std::make_shared<FakeStoreClient>();
//   store->entries = FakeStoreClient::playSubscription(id, {FakeStoreClient::basePlan("P1M")});
//   platform.registry.provide<StoreClient>(store);
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "platform/store_client.h"

namespace quelvo::fake {

class FakeStoreClient : public StoreClient {
 public:
  // What the store holds, in its order.
  std::vector<StoreProductDetails> entries;

  bool available = true;
  bool silentAvailability = false;  // isAvailable never answers
  Duration queryDelay{0};           // every product query answers after this (on the scheduler)
  // A batch holding one of these ids raises this many times before it answers.
  std::map<std::string, int> raiseFor;
  // A batch holding one of these ids answers with this error (and what it found).
  std::map<std::string, StoreError> errorFor;
  // The ids of every product query, in call order, and how many ran at once at most.
  std::vector<std::vector<std::string>> queries;
  int inFlight = 0;
  int maxInFlight = 0;

  bool failSubscribe = false;  // listenToPurchaseUpdates raises
  int subscriptions = 0;
  std::optional<std::string> country = "US";  // none: countryCode fails

  bool buyAnswer = true;
  bool failBuy = false;
  std::vector<StorePurchaseParam> buys;
  std::vector<StorePurchase> completed;
  std::vector<StorePurchase> consumed;
  int restores = 0;
  std::vector<StorePurchase> restoreAnswer;  // emitted on the stream by restorePurchases
  int redemptionSheets = 0;

  // Delivers purchase updates or a stream error to the listeners.
  void emitPurchases(std::vector<StorePurchase> purchases);
  void emitStreamError(std::exception_ptr error);
  bool listening() const { return !listeners_.empty(); }

  Task<bool> isAvailable() override;
  Task<StoreProductQuery> queryProductDetails(std::vector<std::string> ids) override;
  Subscription listenToPurchaseUpdates(std::function<void(std::vector<StorePurchase>)> onPurchases,
                                       std::function<void(std::exception_ptr)> onError) override;
  Task<bool> buyConsumable(StorePurchaseParam param) override;
  Task<bool> buyNonConsumable(StorePurchaseParam param) override;
  Task<void> completePurchase(StorePurchase purchase) override;
  Task<void> restorePurchases(std::optional<std::string> applicationUserName) override;
  Task<void> consumePurchase(StorePurchase purchase) override;
  Task<std::string> countryCode() override;
  Task<void> presentCodeRedemptionSheet() override;

  // Building entries.
  static StoreProductDetails oneTime(std::string id, std::string price, double rawPrice,
                                     bool googlePlay = true);
  static StorePricingPhase phase(std::string period, int64_t micros,
                                 StoreRecurrenceMode mode = StoreRecurrenceMode::infinite,
                                 int cycles = 0);
  // A base plan of one infinite phase.
  static StoreSubscriptionOffer basePlan(std::string period, int64_t micros = 4990000,
                                         std::string basePlanId = "base");
  // "trial-7-days": a free week of one cycle, then the paid phase.
  static StoreSubscriptionOffer weekTrial(std::string period, int64_t micros = 4990000,
                                          std::string basePlanId = "base");
  // One Google Play entry per offer of one product.
  static std::vector<StoreProductDetails> playSubscription(
      std::string id, std::vector<StoreSubscriptionOffer> offers);

 private:
  struct Listener {
    std::function<void(std::vector<StorePurchase>)> onPurchases;
    std::function<void(std::exception_ptr)> onError;
  };
  std::map<int, Listener> listeners_;
  int nextListener_ = 0;
  std::map<std::string, int> raised_;
  std::vector<Completer<bool>> silent_;
};

}  // namespace quelvo::fake
