#pragma once
// The prices of a catalogue package and their shared-VPN quotes. Plain immutable values.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/record_json.h"

namespace quelvo {

// The price of the same term for a shared VPN, with its store availability.
struct SharedVpnQuote {
  std::string price;
  std::string currency;
  bool available = false;
  bool autoRenewAvailable = false;
  int64_t maxClients = 10;
  std::map<std::string, std::string> storeProductIds;
  std::map<std::string, bool> storeAvailableByPlatform;
  bool trialAvailable = false;
  int64_t maxQuantity = 1;
  std::map<std::string, bool> storeSubscriptionAvailableByPlatform;
  std::map<std::string, bool> storeQuantityAvailableByPlatform;

  // Throws RecordTypeError when "store_product_ids" or "store_available_by_platform" is not an
  // object.
  static SharedVpnQuote fromJson(const RecordJson& object);
  RecordJson toJson() const;
  bool operator==(const SharedVpnQuote&) const = default;
};

// One price of a package: amount, currency, term and period, all as the backend's texts.
struct Pricing {
  std::optional<SharedVpnQuote> sharedVpn;
  std::string id;
  std::string price;
  std::string currency;
  std::string term;
  std::string period;
  std::string pricingId;

  // Throws RecordTypeError when one of the six text members is not text.
  static Pricing fromJson(const RecordJson& object);
  RecordJson toJson() const;
  // The same price with the shared VPN's amount and currency; only for prices with a quote.
  Pricing forSharedVpn() const;
  bool operator==(const Pricing&) const = default;
};

// The prices on sale for a shared VPN (an available shared quote), each at the shared amount.
std::vector<Pricing> sharedVpnPrices(const std::vector<Pricing>& prices);

}  // namespace quelvo
