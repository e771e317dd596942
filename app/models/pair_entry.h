#pragma once
// The entry options of one exit service: the domestic entry kinds the backend offers in front of
// it (free, shared, personal) with their prices and regions, the entry the exit has now with its
// trial or grace, and a switch from one entry to another. Immutable values read leniently: wrong
// types give the defaults, a missing nested object an absent record.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/scheduler.h"

namespace quelvo {

enum class EntryKind { free, shared, personal, legacyFree, unknown };
enum class EntryState {
  preparing,
  provisioning,
  trialPending,
  awaitingPayment,
  trial,
  freeSwitching,
  grace,
  freeEntry,
  directFallback,
  active,
  stopped,
  canceled,
  unknown
};
enum class EntrySwitchState { preparing, ready, awaitingConfirm, done, rolledBack, unknown };

// Exact, case-sensitive wire values of the trimmed text form; anything else is unknown.
EntryKind entryKindFromJson(const nlohmann::json& value);
EntryState entryStateFromJson(const nlohmann::json& value);
EntrySwitchState entrySwitchStateFromJson(const nlohmann::json& value);
// "free", "shared", "personal", "legacy_free"; "unknown" for the last member.
std::string entryKindWire(EntryKind kind);

// An ISO 8601 date and time; a blank in place of "T" and a missing zone (UTC) are accepted, a
// bare date is not.
std::optional<WallTime> parseEntryUtc(const nlohmann::json& value);

struct EntryMoney {
  std::string amount;
  int64_t amountMinor = 0;  // 0: free
  std::string currency;     // upper case, "" when absent
  static std::optional<EntryMoney> fromJson(const nlohmann::json& value);
  // "299 RUB", or the amount alone without a currency.
  std::string label() const;
};

struct EntryPromo {
  bool applied = false;  // only with a code
  std::optional<std::string> code, quoteId;
  std::optional<EntryMoney> price;
  std::optional<std::string> reason;
  // Never absent: anything but an object gives a promo that is not applied.
  static EntryPromo fromJson(const nlohmann::json& value);
};

struct EntryOrderSpec {
  std::string pricingId;
  std::optional<std::string> groupId, region;
  // None without a pricing id.
  static std::optional<EntryOrderSpec> fromJson(const nlohmann::json& value);
};

struct EntryRegion {
  std::string region, nameRu, nameEn;
  bool available = true;  // unless false
  static std::optional<EntryRegion> fromJson(const nlohmann::json& value);
  std::string name(std::string_view languageCode) const;
};

struct EntryOption {
  EntryKind kind = EntryKind::unknown;
  bool available = false;
  std::optional<std::string> unavailableReason;
  std::optional<EntryMoney> price;
  std::optional<EntryOrderSpec> order;
  EntryPromo promo;
  int64_t term = 1;  // only a JSON integer counts
  std::string period = "month";
  std::optional<int64_t> speedLimitMbps;
  bool recommended = false;
  std::vector<EntryRegion> regions;
  static std::optional<EntryOption> fromJson(const nlohmann::json& value);
};

struct EntryTrial {
  WallTime until;
  // None without an "until" that parses.
  static std::optional<EntryTrial> fromJson(const nlohmann::json& value);
  // Whole days between the local midnights of now and of the end: 0 on the last day.
  int64_t daysLeft(WallTime now) const;
};

struct CurrentEntry {
  EntryKind kind = EntryKind::unknown;
  EntryState state = EntryState::unknown;
  std::optional<WallTime> paidUntil;
  bool freeForever = false;
  std::optional<int64_t> speedLimitMbps;
  std::optional<EntryTrial> trial;
  std::optional<WallTime> holdUntil;
  static std::optional<CurrentEntry> fromJson(const nlohmann::json& value);
};

struct EntrySwitch {
  int64_t switchId = 0;
  EntrySwitchState state = EntrySwitchState::unknown;
  std::optional<int64_t> toEntryServiceId;
  static std::optional<EntrySwitch> fromJson(const nlohmann::json& value);
};

struct EntryOptions {
  int64_t exitServiceId = 0;
  bool enabled = false;
  EntryKind defaultKind = EntryKind::personal;
  std::vector<EntryOption> options;
  std::optional<CurrentEntry> currentEntry;
  std::optional<EntrySwitch> entrySwitch;
  int64_t orderContract = 1;

  // The reply of the entry-options call, from its top level, or from "data" when that is an
  // object and "options" is absent or null; none for anything but an object.
  static std::optional<EntryOptions> fromJson(const nlohmann::json& value);
  const EntryOption* option(EntryKind kind) const;
  // The default kind when available, else shared, else free when available, else the default.
  EntryKind initialKind() const;
};

struct EntryOrderResult {
  std::string status;
  std::optional<std::string> code, reason;
  static EntryOrderResult fromJson(const nlohmann::json& value);
  bool isFree() const { return status == "ok" && !code; }
  bool isError() const { return !isFree(); }
};

// The text key of a refused order that carries an entry for an exit: the refusal code's own key
// first, then the code with its reason, else "pe_err_generic". Anything but an object counts as
// an empty one.
std::string entryOrderRefusalKey(const nlohmann::json& body);

}  // namespace quelvo
