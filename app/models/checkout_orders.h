/*
 * Plain value types for unpaid orders and suspended services, filled by static fromJson readers
 * and compared field by field. An order owns its failure, locations and split, so a copy shares
 * nothing with the original. Prices and amounts stay as the backend's text, while dates become
 * time points or none. Only the forward header of the JSON library is included here, so code that
 * builds or inspects JSON values needs the full one.
 */
#pragma once
// The order records checkout reads from the backend: the unpaid order with its split routing and
// last failed payment, and the suspended service that can still be restored.
#include <chrono>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/record_json.h"

namespace quelvo {

// Filled by position in fromJson: swapping the two texts would compile and silently exchange their
// meaning.
struct PendingPaymentFailure {
  std::string reason;
  std::string detailReason;

  // None unless the value is an object.
  static std::optional<PendingPaymentFailure> fromJson(const RecordJson& value);
  // A message key for the failures the user can be guided through, none for the others.
  std::optional<std::string> recoveryMessageKey() const;
  bool operator==(const PendingPaymentFailure&) const = default;
};

// The reader fills the four texts by position, so their order here must match the one in
// PendingOrderSplit::fromJson.
struct PendingOrderSplitRule {
  std::string country;
  std::string countryName;
  std::string exitPackageId;
  std::string exitServiceId;
  bool operator==(const PendingOrderSplitRule&) const = default;
};

struct PendingOrderSplit {
  bool homeDirect = false;
  std::string homeCountryName;
  std::string entryPackageId;
  std::string entryServiceId;
  std::vector<PendingOrderSplitRule> rules;

  static PendingOrderSplit fromJson(const RecordJson& object);
  bool operator==(const PendingOrderSplit&) const = default;
};

struct PendingOrderLocation {
  // None when the backend names no city; the reader does not store an empty text here.
  std::optional<std::string> cityId;
  std::string groupId;
  bool operator==(const PendingOrderLocation&) const = default;
};

struct PendingOrder {
  using Time = std::chrono::system_clock::time_point;

  std::string vpnTier = "personal";
  // At least 1 when read from JSON.
  std::optional<int64_t> entryForExit;
  std::optional<PendingPaymentFailure> lastFailure;
  std::string invoiceId;
  std::string serviceId;
  std::string pricingId;
  std::string packageId;
  std::string amount;
  std::string currency;
  std::string billingMode;
  std::string location;
  std::optional<Time> dateBilled;
  std::optional<Time> dateDue;
  std::string groupId;
  // 0 when the backend sent no usable whole number.
  int64_t termMonths = 0;
  bool subscription = false;
  int64_t quantity = 0;
  std::vector<PendingOrderLocation> locations;
  std::optional<PendingOrderSplit> split;

  static PendingOrder fromJson(const RecordJson& object);
  static PendingOrder fromJson(const nlohmann::json& object);
  // "2025-03-01 10:20:30" (local unless zoned), else the first ten characters as a local date.
  static std::optional<Time> parseClockDate(std::optional<std::string_view> text);
  PendingOrder withEntryForExit(int64_t exitServiceId) const;

  bool operator==(const PendingOrder&) const = default;
};

struct SuspendedService {
  std::string id;
  std::string tier = "personal";  // "personal", "shared" or "free"
  std::string label;
  std::string locationName;
  std::string country;
  std::string ipv4;
  std::optional<std::chrono::system_clock::time_point> restoreUntil;
  std::string price;
  std::string currency;
  std::string renewalAction;
  std::string flag;
  std::string location;
  bool canDelete = true;

  static SuspendedService fromJson(const RecordJson& object);
  static SuspendedService fromJson(const nlohmann::json& object);
  // Compares the exact text; for a record read from JSON, a "restoring" string also means
  // canDelete is false.
  bool restoring() const { return renewalAction == "restoring"; }

  bool operator==(const SuspendedService&) const = default;
};

}  // namespace quelvo
