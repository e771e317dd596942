#pragma once
// The route a user tested, remembered so the purchase can keep exactly it: the trial, the exit
// and entry places, the pair and local-direct choices and the carry-over, bound to the account
// that pays. And the bridge that turns the checkout's own telemetry into keep-flow steps.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "features/nopay/models/nopay_json.h"
#include "features/nopay/models/trial_status.h"

namespace quelvo {

inline constexpr const char* kNopayTestCartKey = "nopay_test_cart_last";
inline constexpr int64_t kNopayTestCartLifeMs = 604800000;

// A place of the home engine: the country code and the names shown.
struct NopayPlace {
  std::string country;
  std::string countryName;
  std::string cityName;
  bool operator==(const NopayPlace&) const = default;
  // Name and city both empty; the code does not count.
  bool isEmpty() const { return countryName.empty() && cityName.empty(); }
  // The non-empty ones of name and city, joined by " · ".
  std::string label() const {
    if (countryName.empty() || cityName.empty()) return countryName + cityName;
    return countryName + " \u00b7 " + cityName;
  }
};

struct NopayTestCart {
  int64_t trialId = 0;
  int64_t savedAtMs = 0;
  NopayPlace exit;
  std::optional<NopayPlace> entry;
  bool pair = false;
  std::optional<CarryoverDirect> direct;
  std::optional<Carryover> carryover;
  std::string tab = "personal";  // or "shared"
  std::string account;           // empty: not bound yet

  NopayOrderedJson toJson() const;
  // None unless an object with a numeric "trial_id" and an "exit" with a country.
  static std::optional<NopayTestCart> fromJson(const NopayJson& value);
  // The JSON text with "saved_at_ms" 0: equal for carts that differ only in their save time.
  std::string signature() const;
  bool belongsTo(std::string_view accountKey) const;
  // Bound to the key when unbound and the key is not empty; else unchanged.
  NopayTestCart boundTo(std::string_view accountKey) const;
  bool operator==(const NopayTestCart&) const = default;
};

// Forwards the checkout's attempt events to the keep flow while it runs a checkout.
class NopayCheckoutBridge {
 public:
  using Sink = std::function<void(std::string step, std::optional<std::string> method,
                                  std::optional<int64_t> invoiceId)>;
  static std::optional<Sink>& sink();
  static bool& trialChosen();
  static bool& oneTimeChosen();
  static void observe(std::string_view name, const NopayJson& props);
};

}  // namespace quelvo
