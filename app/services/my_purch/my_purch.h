#pragma once
// The process-wide store purchase service. This part holds the fixed id sets the catalogue load
// and the offer selection iterate (each built once, in insertion order) and their predicates; no
// store client exists on this desktop.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quelvo {

// Ids in insertion order with a set for look-ups.
class StoreProductIds {
 public:
  void add(std::string id);
  void addAll(const StoreProductIds& other);
  bool contains(std::string_view id) const;
  const std::vector<std::string>& ids() const { return ids_; }
  size_t size() const { return ids_.size(); }

 private:
  std::vector<std::string> ids_;
  std::unordered_set<std::string> index_;
};

class MyPurch {
 public:
  static const StoreProductIds& productIdsOneTime();
  static const StoreProductIds& productIdsSubscription();
  static const StoreProductIds& productIdsOneTimeTiers();
  static const StoreProductIds& productIdsQuantityTiers();
  static const StoreProductIds& productIdsSharedOneTime();
  static const StoreProductIds& productIdsSharedSubscription();
  static const StoreProductIds& productIdsSharedQuantityTiers();
  static const StoreProductIds& productIdsSharedOneTimeTiers();
  // A new set on every call: subscriptions, their tiers, shared subscriptions, their tiers.
  static StoreProductIds allSubscriptionProductIds();

  static bool isSubscriptionProduct(std::string_view productId);
  static bool isSharedConsumable(std::string_view productId);

  // Telemetry tells shared store products apart through isSharedStoreProductId.
  static void install();
};

}  // namespace quelvo
