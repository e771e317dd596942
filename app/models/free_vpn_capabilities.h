#pragma once
// What the free tariff's capabilities answer tells home: whether the tariff is offered, its
// limits, the domestic profiles it can route by, the interface policy of its cards and the
// upsell. Immutable values; the upsell is shared so that its identity tells two reads apart.
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "models/free_domestic_policy.h"

namespace quelvo {

struct FreeVpnLimits {
  int64_t maxClients = 0;
  int64_t rateMbps = 0;
  int64_t devices = 1;
  int64_t periodDays = 30;
  std::optional<std::string> freeStartedAt;
  std::optional<int64_t> freeDaysLeft;
  std::optional<std::string> freeExpiresAt;
  std::optional<int64_t> freeActiveDays;
  std::optional<std::string> firstHourOfferUntil;
  std::optional<std::string> firstHourPromoCode;  // upper case
  std::optional<int64_t> firstHourDiscountPct;
  bool freeUnlockedByPaid = false;

  // None unless an object with "max_clients" and "rate_mbps" integers above 0, and "devices"
  // and "traffic_limit_bytes" absent, null or integers above 0.
  static std::optional<FreeVpnLimits> fromJson(const nlohmann::json& value);
};

struct FreeUIPolicy {
  bool showWithTrial = false;
  std::string configuredCardPosition = "after_paid";  // or "before_paid"
  std::string locationPickerFreePosition = "hidden";  // "bottom", "top" or "hidden"
  bool upsellHomeStrip = true;
  bool upsellCardEnabled = true;
  int64_t upsellSpeedMbps = 400;
  bool collapsedUpsellEnabled = false;

  // Any value; a value that is not an object gives the default policy.
  static FreeUIPolicy fromJson(const nlohmann::json& value);
};

struct FreeUpsell {
  bool trialAvailable = false;
  std::string currency;
  std::string sharedMonth, sharedYear, sharedYearPerMonth, personalMonth;
  std::string exitCountry;  // two capital letters or empty
  int64_t exitCityId = 0;
  std::string exitCity;
  double usdRubRate = 0;
  std::string firstHourPromoCode;
  int64_t firstHourDiscountPct = 0;
  std::string firstHourOfferUntil;
  int64_t activeDays = 0;
  bool suppressUpsell = false;

  // None unless an object.
  static std::optional<FreeUpsell> fromJson(const nlohmann::json& value);
  // Any of the four price texts is set.
  bool hasSums() const;
  // A copy with the price texts empty and the exchange rate 0.
  FreeUpsell withoutSums() const;
};
using FreeUpsellPtr = std::shared_ptr<const FreeUpsell>;

struct FreeVpnCapabilities {
  bool available = false;
  std::optional<FreeVpnLimits> limits;
  std::string blockedReason;
  std::vector<FreeDomesticPolicy> domesticProfiles;
  std::optional<FreeDomesticPolicy> defaultDomesticProfile;
  bool hasFreeConfig = false;
  FreeUIPolicy uiPolicy;
  FreeUpsellPtr upsell;

  // The "data" object of a successful capabilities answer; lenient, never fails.
  static FreeVpnCapabilities fromJson(const nlohmann::json& data);
  // Offered, with limits and at least one domestic profile to route by.
  bool ready() const;
  // The upsell says it is suppressed; false without capabilities or upsell.
  static bool isUpsellSuppressedFor(const FreeVpnCapabilities* capabilities);
};
using FreeVpnCapabilitiesPtr = std::shared_ptr<const FreeVpnCapabilities>;

}  // namespace quelvo
