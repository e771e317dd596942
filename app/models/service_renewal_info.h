#pragma once
// How one service of the account can be renewed: its state, the price of its present term, the
// other terms on offer and the offer of automatic renewal. Read from the renewal-info answer;
// missing keys never fail a parse, each field has its default.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "models/record_json.h"

namespace quelvo {

// One term the service can be renewed for.
struct RenewalOption {
  std::string pricingId;
  int64_t term = 0;
  std::string period = "month";
  std::string price;
  std::string currency = "USD";
  std::string paidUntil;

  // None for an option without a pricing id or with a term below 1.
  static std::optional<RenewalOption> fromJson(const RecordJson& object);
  // A "year" period counts twelve months a term; every other unit counts as months.
  int64_t months() const;

  bool operator==(const RenewalOption&) const = default;
};

// The offer to switch the service to automatic renewal.
struct SubscribeOffer {
  std::vector<RenewalOption> options;
  std::string firstChargeAt;
  std::vector<std::string> methods;  // empty: no restriction
  bool store = false;                // sold through the app store rather than a web gateway

  // None unless "available" is the JSON true and at least one option is left.
  static std::optional<SubscribeOffer> fromJson(const RecordJson& object);
  // The first charge parses as a date-time after `reference`.
  bool startsLater(WallTime reference) const;

  bool operator==(const SubscribeOffer&) const = default;
};

struct ServiceRenewalInfo {
  bool canPay = true;
  std::string pricingId;
  std::string label;
  std::string vpnTier;
  std::string locationName;
  std::string ipv4;
  std::string status;
  std::string paidUntil;
  std::string restoreUntil;
  // "pay", "gateway", "apple", "google", "restoring", "unavailable"; anything else offers nothing.
  std::string renewalAction;
  std::string term;
  std::string period;
  std::string price;
  std::string currency;  // no default at this level
  std::optional<std::string> totalPrice;
  std::vector<RenewalOption> options;
  std::optional<SubscribeOffer> subscribeOffer;

  // Throws RecordTypeError when "renewal_choices" is neither an object nor null.
  static ServiceRenewalInfo fromJson(const RecordJson& data);
  bool isSharedVpn() const { return vpnTier == "shared"; }

  bool operator==(const ServiceRenewalInfo&) const = default;
};

}  // namespace quelvo
