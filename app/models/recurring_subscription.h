/*
 * Plain value structs whose member initialisers hold the values that stand when nothing better is
 * read. Static fromJson readers return the struct itself, not an optional, so a caller gets an
 * object in each case and has to look at its fields to tell a sparse answer from a full one.
 * SubscriptionSlots owns its list of SubscriptionSlotSource; its const methods hand back new
 * values and leave the list as it was.
 */
#pragma once
// Recurring subscriptions and the account's subscription slots per tariff tier, as the backend
// describes them. Lenient readers: no value fails.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/record_json.h"

namespace quelvo {

struct RecurringSubscription {
  using Time = std::chrono::system_clock::time_point;

  int64_t id = 0;
  std::string provider;
  std::string paymentMethod;
  std::string status;
  int64_t termMonths = 0;
  int64_t quantity = 0;
  int64_t pendingQuantity = 0;
  double unitAmount = 0;
  double totalAmount = 0;
  std::string currency = "USD";
  // Optional because a default time_point is the clock's epoch, a real date that could be mistaken
  // for a period long over.
  std::optional<Time> currentPeriodEnd;
  bool cancelAtPeriodEnd = false;
  int64_t serviceId = 0;
  int64_t usedSlots = 0;
  bool canResume = false;
  bool canChangeQuantity = false;
  std::string managedBy = "gateway";
  std::optional<std::string> manageUrl;
  std::vector<int64_t> serviceIds;
  bool canCancel = false;
  bool awaitingConfirmation = false;
  std::string reference;
  int64_t freeSlots = 0;
  std::optional<Time> trialUntil;
  bool onTrial = false;
  bool canPayRenewal = false;
  int64_t renewalServiceId = 0;
  std::string vpnTier;
  bool resubscribeRequired = false;
  std::string resubscribeState;
  std::optional<Time> resubscribeChargeAt;
  bool resubscribeChargeNow = false;
  std::optional<Time> accessUntil;

  static RecurringSubscription fromJson(const RecordJson& object);

  bool isActive() const;
  bool isStoreManaged() const;
  bool isEndedOrCanceled() const;
  int64_t effectiveRenewalServiceId() const;
  bool canPayOrRenew() const;
  bool needsPaymentConfirmation() const;
};

struct SubscriptionSlotSource {
  std::string vpnTier;
  std::string managedBy = "gateway";
  int64_t recurringId = 0;
  int64_t quantity = 0;
  int64_t free = 0;

  static SubscriptionSlotSource fromJson(const RecordJson& object);
  // "slot_source_apple", "slot_source_google" or "slot_source_gateway" with the id, translated.
  std::string label() const;
  // SubscriptionSlots needs this for its own defaulted comparison, which compares the source
  // vectors element by element.
  bool operator==(const SubscriptionSlotSource&) const = default;
};

struct SubscriptionSlots {
  int64_t quantity = 0;
  int64_t available = 0;
  std::vector<SubscriptionSlotSource> sources;

  // A reference to a const object, unlike the values the other methods return; take a copy before
  // changing anything.
  static const SubscriptionSlots& empty();
  static SubscriptionSlots fromJson(const RecordJson& object);

  SubscriptionSlots forTier(const std::string& tier, bool serverFlag) const;
  SubscriptionSlots withoutStore() const;
  std::optional<SubscriptionSlotSource> storeSource(const std::string& managedBy) const;
  std::vector<SubscriptionSlotSource> withFreeSlots() const;
  std::string describeFreeSlots() const;
  // Order counts: the same sources listed differently compare unequal.
  bool operator==(const SubscriptionSlots&) const = default;
};

// The answer to a quantity change or a resume; `message` is set exactly when it failed.
struct RecurringQuantityResult {
  std::string status;
  std::optional<std::string> approveUrl;
  std::optional<std::string> message;
};

}  // namespace quelvo
