#pragma once
// The referral programme as the backend's "/referral" endpoints answer it: the summary (code,
// link, tiers, balance, invite plan and promo, weekly payout), invited people, rewards and payout
// requests, plus the monthly prices the invite tariff picker shows. Amounts are US dollars, rates
// basis points. The readers never throw; they answer nothing for a value that is no record.
#include <chrono>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quelvo {

using ReferralTime = std::chrono::system_clock::time_point;

namespace referral_json {
// An integer as it comes, another number truncated, a text parsed as a decimal integer; else 0.
int64_t integer(const nlohmann::json* value);
// A number, or a text parsed as a decimal; else 0.0.
double amount(const nlohmann::json* value);
// The text form; "" when absent or null.
std::string text(const nlohmann::json* value);
// True only for the JSON literal true.
bool flag(const nlohmann::json* value);
// ISO 8601 (a blank between date and time allowed); none when absent or unreadable.
std::optional<ReferralTime> date(const nlohmann::json* value);
// Basis points as a percentage: 500 "5%", 1250 "12.5%", 1234 "12.3%".
std::string percent(int64_t bps);
}  // namespace referral_json

// The tariff an invitation offers: "personal", "shared", "choice" or "free".
struct InvitePlan {
  // Trimmed and lower-cased, kept only when it is one of the four.
  static std::optional<std::string> fromLink(const nlohmann::json* value);
};

struct ReferralTier {
  int64_t level = 0;
  int64_t minCount = 0;
  int64_t rateBps = 0;
  static std::optional<ReferralTier> fromJson(const nlohmann::json& value);
  std::string ratePercent() const { return referral_json::percent(rateBps); }
};

struct ReferralInvitePlanOption {
  std::string plan;
  bool available = false;
  std::optional<std::string> reason;  // "sold_out" means something of its own to the picker
  static std::optional<ReferralInvitePlanOption> fromJson(const nlohmann::json& value);
};

struct ReferralInviteePromo {
  std::string code;  // trimmed, upper-cased
  int64_t percent = 0;
  bool enabled = false;
  bool available = false;
  static std::optional<ReferralInviteePromo> fromJson(const nlohmann::json& value);
};

struct ReservedReferralPayment {
  int64_t invoiceId = 0;
  double bonusAmount = 0;
  std::string paymentUrl;
  static std::optional<ReservedReferralPayment> fromJson(const nlohmann::json& value);
};

struct ReferralWeeklyPayout {
  double threshold = 0;
  std::optional<std::string> walletAddress;
  // The weekly object with a threshold above 0; the wallet only when it is set with an address.
  static std::optional<ReferralWeeklyPayout> fromJson(const nlohmann::json* weekly,
                                                      const nlohmann::json* wallet);
  // Up to 12 characters whole, else the first 4, "…" and the last 4.
  std::optional<std::string> walletShort() const;
};

struct ReferralSummary {
  std::string code;
  std::string link;
  std::optional<std::string> invitePlan;
  std::vector<ReferralInvitePlanOption> invitePlans;
  int64_t invited = 0;
  int64_t active = 0;
  int64_t tier = 0;
  int64_t rateBps = 0;
  int64_t firstPaymentRateBps = 0;
  int64_t nextTier = 0;
  int64_t nextTierAt = 0;
  int64_t nextTierRate = 0;
  double balance = 0;
  bool canSpend = false;
  std::vector<ReservedReferralPayment> reservedPayments;
  double pending = 0;
  double earned = 0;
  double paidOut = 0;
  int64_t holdDays = 0;
  double minPayout = 0;
  std::vector<ReferralTier> tiers;
  std::optional<ReferralInviteePromo> inviteePromo;
  std::optional<ReferralWeeklyPayout> weeklyPayout;

  // Nothing without a non-empty "code".
  static std::optional<ReferralSummary> fromJson(const nlohmann::json& value);
  // The answer of a successful reply without a summary: tier 1, 5 %, 30 days, minimum $10.
  static const ReferralSummary& empty();

  std::string ratePercent() const { return referral_json::percent(rateBps); }
  std::string firstPaymentRatePercent() const {
    return referral_json::percent(firstPaymentRateBps);
  }
  std::string nextRatePercent() const { return referral_json::percent(nextTierRate); }
  // The first matching option's flag; without one only "personal" is available.
  bool invitePlanAvailable(const std::string& plan) const;
  std::optional<std::string> invitePlanReason(const std::string& plan) const;
};

struct ReferralPayout {
  int64_t id = 0;
  double amount = 0;
  std::string destination;  // a card or wallet: never logged
  std::string status = "requested";
  std::string note;
  ReferralTime requestedAt;
  static std::optional<ReferralPayout> fromJson(const nlohmann::json& value);
  bool isOpen() const { return status == "requested"; }
  // What the page shows of the destination: its last four letters or digits behind dots,
  // whatever form the backend echoes it in.
  std::string destinationMasked() const;
};

struct ReferralReward {
  int64_t id = 0;
  std::string emailMasked;
  int64_t rateBps = 0;
  double amount = 0;
  std::string status = "pending";
  ReferralTime createdAt;
  std::optional<std::string> kind;  // exactly "first" or "repeat"
  static std::optional<ReferralReward> fromJson(const nlohmann::json& value);
  bool isReversed() const { return status == "reversed"; }
  bool isPending() const { return status == "pending"; }
  std::string ratePercent() const { return referral_json::percent(rateBps); }
};

struct ReferralPerson {
  std::string emailMasked;
  ReferralTime joinedAt;
  int64_t purchases = 0;
  double earned = 0;
  static std::optional<ReferralPerson> fromJson(const nlohmann::json& value);
};

// One catalogue price reduced to what the tariff picker needs.
struct VpnPricingSource {
  int64_t months = 0;
  std::string price;
  std::string currency;
  std::optional<std::string> sharedPrice;
  std::optional<std::string> sharedCurrency;
  bool sharedAvailable = false;
};

struct InviteTariffPrices {
  std::optional<double> personal;
  std::optional<double> shared;
  std::string currency = "USD";

  // The cheapest one-month prices in the first one-month source's currency.
  static InviteTariffPrices fromCatalog(const std::vector<VpnPricingSource>& sources);
  // "$3.99" for USD, else "2.54 eur"; cents half away from zero, the discount truncated.
  std::optional<std::string> format(std::optional<double> price, int64_t percentOff = 0) const;
};

}  // namespace quelvo
