#pragma once
// What the free tariff's capabilities answer tells its readers: whether the tariff is offered,
// its limits, the domestic profiles it can route by, the recommended route, server texts, the
// interface policy of its cards and the upsell. Immutable values; the upsell is shared so that its
// identity tells two reads apart.
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "foundation/result.h"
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
  bool notificationsRequired = false;  // never while unlocked by a paid service
  std::optional<std::string> notificationsMissingReason;
  int64_t freeReferralsCount = 0;
  int64_t freeReferralBonusDays = 0;
  std::optional<int64_t> trafficLimitBytes;

  // None unless an object with "max_clients" and "rate_mbps" integers above 0, and "devices"
  // and "traffic_limit_bytes" absent, null or integers above 0.
  static std::optional<FreeVpnLimits> fromJson(const nlohmann::json& value);
};

struct FreeUIPolicy {
  bool showWithTrial = false;
  std::string unconfiguredCardMode = "below_cta";     // or "top_card", "hidden"
  std::string configuredCardPosition = "after_paid";  // or "before_paid"
  std::string locationPickerFreePosition = "hidden";  // "bottom", "top" or "hidden"
  bool upsellHomeStrip = true;
  bool upsellCardEnabled = true;
  std::string upsellCardPosition = "bottom";  // an object without the key reads "top"
  int64_t upsellSpeedMbps = 400;
  bool autoPromoEnabled = true;
  std::string autoPromoCode = "BLUM83";  // case kept
  bool preConnectOfferEnabled = false;
  std::string preOfferPrimaryTier = "personal";    // or "shared"
  std::optional<int64_t> upsellDefaultTermMonths;  // 1, 3, 6 or 12
  std::optional<std::string> upsellPromoCode;      // upper case
  bool collapsedUpsellEnabled = false;
  std::string experimentArm;

  // Any value; a value that is not an object gives the default policy. Fails, naming the key,
  // when one of the text keys holds something other than a text.
  static Result<FreeUIPolicy> fromJson(const nlohmann::json& value);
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
  // A price text to show: none when empty, and none for a dollar text in a rouble upsell.
  std::optional<std::string> _sum(const std::string& text) const;
  std::optional<std::string> personalMonthSum() const { return _sum(personalMonth); }
  std::optional<std::string> sharedMonthSum() const { return _sum(sharedMonth); }
  std::optional<std::string> sharedYearSum() const { return _sum(sharedYear); }
};
using FreeUpsellPtr = std::shared_ptr<const FreeUpsell>;

struct FreeVpnCapabilities {
  bool available = false;
  std::optional<FreeVpnLimits> limits;
  std::string blockedReason;
  std::optional<std::string> recommendedCountryCode;
  std::optional<int64_t> recommendedEntryCityId;
  std::optional<int64_t> recommendedExitCityId;
  std::optional<int64_t> recommendedSingleCityId;
  std::vector<FreeDomesticPolicy> domesticProfiles;
  std::optional<FreeDomesticPolicy> defaultDomesticProfile;
  bool invitePlansFree = false;
  bool hasFreeConfig = false;
  bool notificationsRequired = false;
  std::optional<std::string> notificationsMissingReason;
  // message key -> language code -> text
  std::map<std::string, std::map<std::string, std::string>> messages;
  FreeUIPolicy uiPolicy;
  FreeUpsellPtr upsell;

  // The "data" object of a successful capabilities answer. Lenient, except that a
  // "domestic_profiles" that is not a list, or a policy text key of another type, fails the
  // whole parse with an error naming the key.
  static Result<FreeVpnCapabilities> fromJson(const nlohmann::json& data);
  // Offered, with limits and at least one domestic profile to route by.
  bool ready() const;
  // The home countries a user may pick, in display order.
  std::vector<std::string> directCountryCodes() const;
  // The domestic policy of a home country: the listed profile, else the default one relabelled.
  std::optional<FreeDomesticPolicy> policyFor(const std::optional<std::string>& countryCode) const;
  // The server's text for a key in the language, else in "en"; none when blank.
  std::optional<std::string> messageFor(const std::string& key,
                                        const std::string& languageCode) const;
  // The upsell says it is suppressed; false without capabilities or upsell.
  static bool isUpsellSuppressedFor(const FreeVpnCapabilities* capabilities);
};
using FreeVpnCapabilitiesPtr = std::shared_ptr<const FreeVpnCapabilities>;

}  // namespace quelvo
